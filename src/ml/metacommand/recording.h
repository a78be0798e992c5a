// How a metacommand's kernels get into GPU memory, and how their dispatches are recorded. A kernel
// is built and uploaded once at creation; a dispatch writes its argument block into the list's
// dynamic memory and copies the prebuilt walker, so that a warm dispatch allocates nothing.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "ml/metacommand/kernel_plan.h"
#include "ml/metacommand/kernel_slot.h"
#include "pipeline/compute/compute_pipeline_state.h"

namespace TORVA {

class CommandList;
struct PipelineSelectCommands;

// A planned kernel, built from the cache or by the front end under `key`, then uploaded.
class MlKernelSlot : Immovable {
 public:
  MlKernelSlot(Device& device, const KernelPlan& plan, Bytes key);

  const KernelPlan Plan;
  MetaCommandKernel Kernel;
  ComputeKernel Compute;  // What the list's compute state takes.
};

// The buffer values of one dispatch, in the kernel's order.
struct KernelValues {
  void Add(uint32_t value) { Values[Count++] = value; }
  std::span<const uint32_t> View() const { return {Values.data(), Count}; }

  std::array<uint32_t, 6> Values{};
  uint32_t Count = 0;
};

// The descriptor handles of the first `Count` bindings of a stage: the low 32 bits of each, which
// the dispatches write. Parameters that end before the last of them are refused with E_INVALIDARG.
template <size_t Count>
std::array<uint32_t, Count> ReadBindings(Bytes parameters) {
  const BoundedReader reader(parameters);
  reader.Slice(0, Count * sizeof(uint64_t));
  std::array<uint32_t, Count> bindings;
  for (size_t i = 0; i < Count; ++i) bindings[i] = reader.ReadAt<uint32_t>(i * sizeof(uint64_t));
  return bindings;
}

// What a dispatch needs of a kernel that is built and uploaded.
struct DispatchedKernel {
  const ComputeKernel& Compute;
  const KernelUpload& Upload;
  const RootLayout& Layout;  // Where the arguments lie in the block.
  uint64_t KernelId = 0;     // As a performance tool knows it.
};

// The arguments of one dispatch, in the order of the layout: the buffer values, the addresses (an
// address of 0 is not written), then the words one after the other.
struct KernelArguments {
  std::span<const uint32_t> Values;
  std::span<const GpuAddress> Addresses;
  std::span<const uint32_t> Words;
};

// Records the dispatches of one initialisation or execution: it enters the metacommands'
// pipeline, and then each dispatch adds its kernel's state, arguments and walker.
class MetaCommandRecorder {
 public:
  MetaCommandRecorder(CommandList& list, const PipelineSelectCommands& select);

  // A barrier first lets the kernel see what the dispatches before it wrote.
  void Dispatch(const DispatchedKernel& kernel, const KernelArguments& arguments,
                const std::array<uint32_t, 3>& groups, bool barrier = false);
  void Dispatch(const MlKernelSlot& slot, std::span<const uint32_t> values,
                std::span<const uint32_t> words, const std::array<uint32_t, 3>& groups,
                bool barrier = false) {
    Dispatch({slot.Compute, slot.Kernel.Upload, slot.Kernel.DispatchLayout, slot.Kernel.KernelId},
             {values, {}, words}, groups, barrier);
  }
  void Dispatch(const MlKernelSlot& slot, const KernelValues& values, bool barrier = false) {
    Dispatch(slot, values.View(), slot.Plan.Arguments, slot.Plan.ThreadGroups, barrier);
  }

 private:
  GpuAddress WriteArguments(const DispatchedKernel& kernel, const KernelArguments& arguments);
  [[gnu::cold]] void ReportDispatch(uint64_t kernelId);

  CommandList& m_list;
};

// Copies a tensor from its binding into the persistent resource, `destination` elements in, with
// the tensor copy kernel of the slot.
void CopyIntoPersistent(MetaCommandRecorder& recorder, const MlKernelSlot& copy,
                        const MetaCommandTensorDesc& tensor, uint32_t binding, uint32_t persistent,
                        uint32_t destination);

}  // namespace TORVA
