// The GPU memory of one pipeline state: its kernels, their data, and their share of scratch space.

#pragma once

#include <cstdint>

#include "base/bits.h"
#include "base/bytes.h"
#include "device/kernel_memory.h"
#include "device/memory/chunk_list.h"
#include "platform/compiler_records.h"

namespace TORVA {

// One buffer, which is filled front to back while its pipeline state is constructed.
class KernelBufferSlot {
 public:
  static constexpr uint64_t KernelAlignment = 64;
  static constexpr uint64_t KernelGap = 512;  // The GPU prefetches past a kernel's end.

  // How much is used once a kernel has been added to `used` bytes.
  static constexpr uint64_t WithKernel(uint64_t used, uint64_t kernelSize) {
    return AlignUp(used, KernelAlignment) + kernelSize + KernelGap;
  }

  // A size of 0 leaves it without memory.
  void Allocate(GpuMemoryPool& pool, uint64_t size) { m_buffer.Init(pool, size); }

  // Both answer the GPU address of the copy, which is 0 for a stage that asks for no data.
  GpuAddress UploadKernel(Bytes kernel);
  GpuAddress UploadData(const DriverConstants& constants);

  const AllocationInfo& Allocation() const { return m_buffer.Record; }
  const MemoryChunk& Buffer() const { return m_buffer; }
  uint64_t Used() const { return m_buffer.Used; }

 private:
  GpuAddress Upload(Bytes bytes, uint64_t offset, uint64_t end);

  MemoryChunk m_buffer;
};

struct PipelineBufferSizes {
  uint64_t Kernels = 0;
  uint64_t Data = 0;
  uint64_t GpuOnlyData = 0;  // A compile asks for none.
  bool TwoGpuOnlyBuffers = false;
};

struct PipelineBuffers {
  void Allocate(Device& device, const PipelineBufferSizes& sizes);

  KernelBufferSlot Kernels;
  KernelBufferSlot Data;
  KernelBufferSlot GpuOnlyData;
  KernelBufferSlot SecondGpuOnlyData;
};

// Whether scratch can be assigned: a code that has no block is E_FAIL, and a block beyond 32 bits
// E_OUTOFMEMORY.
void CheckScratch(uint32_t sizeCode, uint32_t bytesPerThread, uint64_t threads);

// The kernel-heap offset of the set's block for a per-thread size code, checked as above.
GpuAddress AssignScratch(ShaderKernelAllocations& set, uint32_t sizeCode, uint32_t bytesPerThread,
                         uint64_t threads);

}  // namespace TORVA
