// The driver's own compute kernels on compute lists. They are created and recorded through the
// driver's own DDIs, as an application's kernels would be: the device's tables keep the root
// signatures, shaders and pipeline states, and a recording borrows the list's compute bindings and
// gives them back afterwards.

#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

#include "base/memory.h"
#include "commandlist/command_list.h"
#include "device/internal_memory.h"
#include "device/own_calls.h"
#include "platform/ddi/command_list_ddis.h"
#include "platform/ddi/root_signature.h"
#include "platform/ddi/views.h"
#include "platform/program.h"

namespace TORVA {

// The internal clear and copy kernels take this many elements of a row in one thread group.
inline constexpr uint32_t ElementsPerGroup = 16;

// The root signature of every internal kernel: a table of unordered-access views in parameter 0,
// and 32-bit constants in parameter 1. It points into itself, so it stays where it was made.
class InternalSignature : Immovable {
 public:
  InternalSignature(uint32_t views, uint32_t constants);

  RootSignatureDesc Desc() const { return {2, m_parameters, 0, nullptr, 0}; }

  static constexpr uint32_t ViewTable = 0;
  static constexpr uint32_t Constants = 1;

 private:
  DescriptorRange m_range;
  RootParameter m_parameters[2];
};

// Each throws the creation's failure, E_FAIL where the DDI answers none, and leaves no handle.
D3D12DDI_HROOTSIGNATURE CreateInternalRootSignature(Device& device, InternalObjects& objects,
                                                    const RootSignatureDesc& desc);
D3D12DDI_HSHADER CreateInternalShader(Device& device, InternalObjects& objects,
                                      D3D12DDI_HROOTSIGNATURE rootSignature, const Program& code);
D3D12DDI_HPIPELINESTATE CreateInternalPipeline(Device& device, InternalObjects& objects,
                                               D3D12DDI_HROOTSIGNATURE rootSignature,
                                               D3D12DDI_HSHADER shader);

struct InternalPipeline {
  D3D12DDI_HROOTSIGNATURE RootSignature;
  D3D12DDI_HPIPELINESTATE PipelineState;
};

// Creates what the entry and its root signature lack, under the table's lock, so that each is
// created once on a device. What failed is tried again by the next use.
template <class Key, size_t EntryCount, size_t RootSignatureCount>
InternalPipeline EnsureInternalPipeline(
    Device& device, InternalPipelineTable<Key, EntryCount, RootSignatureCount>& table, size_t entry,
    const Program& code, size_t variant, const RootSignatureDesc& signature) {
  std::scoped_lock lock(table.Mutex);
  D3D12DDI_HROOTSIGNATURE& rootSignature = table.RootSignatures[variant];
  if (!rootSignature) rootSignature = CreateInternalRootSignature(device, table, signature);
  auto& slot = table.Entries[entry];
  if (!slot.Shader) slot.Shader = CreateInternalShader(device, table, rootSignature, code);
  if (!slot.PipelineState)
    slot.PipelineState = CreateInternalPipeline(device, table, rootSignature, slot.Shader);
  return {rootSignature, slot.PipelineState};
}

// Calls one of the list's own DDIs on the list, as the runtime would, and throws its failure, so
// that the operation that calls it fails as a whole.
template <class Signature, class... Args>
void CallListDdi(CommandList& list, Slot<Signature> ddi, Args... args) {
  const OwnCall call;
  list.GetAdapter().InternalCommandListFuncs[ddi](list.Handle(), args...);
  call.ThrowFailure();
}

struct GroupRange {
  uint32_t X = 0, Y = 0, Z = 0;
};

// Lends the list's compute bindings to internal kernels while it lives. Finish gives them back
// and writes what the application's next dispatch needs; if an exception comes first, the
// destructor still makes the application's state, root signature and arguments current again.
class InternalComputePass {
 public:
  explicit InternalComputePass(CommandList& list);
  ~InternalComputePass();

  CommandList& List() const { return m_list; }

  void Bind(const InternalPipeline& pipeline);

  // Makes room for `count` descriptors, and binds the heap that holds them where it is new.
  void ReserveDescriptors(uint32_t count);
  BlitDescriptorPool::Place TakeDescriptor() { return m_list.BlitDescriptors.Take(); }
  // Copies a view into the next descriptor.
  BlitDescriptorPool::Place WriteDescriptor(const hw::SurfaceState& view);
  // Creates a view in the next descriptor through the device's DDI.
  BlitDescriptorPool::Place CreateView(const UnorderedAccessViewDesc& desc);

  // Groups from `start` up to `end` in each dimension. A dispatch that writes no walker, because a
  // count is 0, leaves every earlier walker as it was.
  void Dispatch(const GroupRange& end, const GroupRange& start = {});

  void Finish();

 private:
  void MakeApplicationStateCurrent() noexcept;
  void RebindApplicationState();
  void RebindApplicationHeaps();

  CommandList& m_list;
  PipelineState* const m_pipeline;
  const RootArguments m_arguments;
  const HeapState m_heaps;
  bool m_heapBound = false;
  bool m_finished = false;
};

}  // namespace TORVA
