/*
 * Fills the buffers of a pipeline state front to back, each upload moving Used forward, and checks
 * scratch requests before a block is acquired. Allocate comes first, since uploads are held to the
 * buffer's limit.
 */
#include "pipeline/pipeline_buffers.h"

#include <algorithm>

#include "device/device.h"

namespace TORVA {

GpuAddress KernelBufferSlot::UploadKernel(Bytes kernel) {
  // With 100 bytes used, a 200-byte kernel goes to offset 128 and Used becomes 128 + 200 + 512 =
  // 840.
  return Upload(kernel, AlignUp(Used(), KernelAlignment), WithKernel(Used(), kernel.size()));
}

// Data without initial contents still gets its room.
GpuAddress KernelBufferSlot::UploadData(const DriverConstants& constants) {
  if (!constants.DataAddress.Present) return 0;
  return Upload(constants.Data.View(), Used(), Used() + constants.Data.Count);
}

GpuAddress KernelBufferSlot::Upload(Bytes bytes, uint64_t offset, uint64_t end) {
  Require(end <= m_buffer.Limit, E_FAIL);
  const StreamPosition place = m_buffer.At(offset);
  // Without a CPU address nothing is copied, but the room is still taken and the GPU address
  // answered.
  if (place.Cpu) std::ranges::copy(bytes, place.Cpu);
  m_buffer.Used = end;
  return place.GpuVa;
}

void PipelineBuffers::Allocate(Device& device, const PipelineBufferSizes& sizes) {
  Kernels.Allocate(device.GeneralPool, sizes.Kernels);
  Data.Allocate(device.CpuVisiblePool, sizes.Data);
  GpuOnlyData.Allocate(device.GpuOnlyPool, sizes.GpuOnlyData);
  SecondGpuOnlyData.Allocate(device.GpuOnlyPool, sizes.TwoGpuOnlyBuffers ? sizes.GpuOnlyData : 0);
}

void CheckScratch(uint32_t sizeCode, uint32_t bytesPerThread, uint64_t threads) {
  Require(sizeCode < ShaderKernelAllocations::SizeCodeCount, E_FAIL);
  // The thread count is tested first: once it fits 32 bits, its product with another 32-bit number
  // cannot overflow 64 bits, so the second test sees the true size.
  Require(Fits32(threads) && Fits32(threads * bytesPerThread), E_OUTOFMEMORY);
}

GpuAddress AssignScratch(ShaderKernelAllocations& set, uint32_t sizeCode, uint32_t bytesPerThread,
                         uint64_t threads) {
  CheckScratch(sizeCode, bytesPerThread, threads);
  return set.Acquire(sizeCode, threads * bytesPerThread);
}

}  // namespace TORVA
