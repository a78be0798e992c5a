// The kernel of the storage metacommand. It is a compute shader of the driver's own, created with
// its root signature through the driver's own DDIs into the metacommand's memory, compiled with a
// forced SIMD width and register count, and on one product replaced by its assembly.
//
// No instruction set is available, so the shader containers hold program records of the project's
// own format that compute nothing: on the simulated GPU an execution records the right dispatch
// and decodes no stream.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "device/memory/allocation_info.h"
#include "device/memory/chunk_list.h"
#include "device/pipeline_select.h"
#include "ml/metacommand/kernel_slot.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "platform/assembler.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// The options of the compile: bit 1 forces SIMD16, bit 0 256 registers.
uint32_t DStorageKernelFlags(const AdapterInfo& info);
std::string DStorageKernelOptions(uint32_t flags);

// Assembles `text` into `binary`, which it replaces only when the whole assembly succeeds. Any
// failure of the assembler leaves the binary as it was.
bool AssembleKernelBinary(const AssemblerFuncs& assembler, const AdapterInfo& info,
                          const char* text, std::vector<std::byte>& binary);

class DStorageKernel : Immovable {
 public:
  // The handles of the shader and its root signature live in `memory`, which must outlive this.
  DStorageKernel(Device& device, DeviceGpuPool& memory);
  ~DStorageKernel();

  // The groups of one execution: eleven for each thread that the GPU can hold.
  uint32_t ThreadGroups() const;

  Device& Owner;
  const PipelineSelectCommands Select;
  D3D12DDI_HROOTSIGNATURE RootSignature{};
  D3D12DDI_HSHADER Shader{};
  RootLayout Layout{};
  ComputeRecord Compiled{};        // The container's program, as the compiler took it.
  ComputeOutput CompilerOutput{};  // The compiler's kernel, which it releases.
  ComputeOutput Program{};         // The kernel that runs: the compiler's, or the assembled one.
  std::vector<std::byte> AssembledBinary;
  KernelUpload Upload;
  ComputeKernel Compute;
  uint64_t KernelId = 0;  // As a performance tool knows it.
  // The private memory that the program asks for, from the device's CPU-visible pool; empty
  // when it asks for none.
  AllocationInfo PrivateMemory{};

 private:
  void Build(DeviceGpuPool& memory);
  void UploadKernel(Device& device);
  void Release() noexcept;
};

}  // namespace TORVA
