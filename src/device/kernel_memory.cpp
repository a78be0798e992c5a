/*
 * Hands out GPU memory that kernels share, creating a block on the first request for it and
 * answering later requests from the same block. Scratch blocks are found by stage and then by size
 * code, other buffers by key, and each holder locks a mutex of its own while it looks one up.
 * Kernels are kept by stage, and their compiler outputs go back when the maps are destroyed.
 */
#include "device/kernel_memory.h"

#include "device/device.h"
#include "device/memory/fast_memcpy.h"
#include "platform/compiler_stages.h"

namespace TORVA {

ShaderKernelAllocations::ShaderKernelAllocations(Device& device) : m_heap(device.KernelHeap) {}

GpuAddress ShaderKernelAllocations::Acquire(uint32_t sizeCode, uint64_t totalSize) {
  Require(sizeCode < SizeCodeCount, E_FAIL);
  std::scoped_lock lock(m_mutex);
  AllocationInfo& block = m_blocks[sizeCode];
  if (block.IsEmpty()) block = m_heap.Allocate(totalSize);
  return block.GpuVa;
}

void ShaderKernelAllocations::Release() noexcept {
  for (AllocationInfo& block : m_blocks) m_heap.Release(block);
}

StageOwners::StageOwners(Device& device) : m_defaultSet(device) {
  for (const StageInfo& stage : StageTable) m_sets.try_emplace(stage.Stage, device);
}

ShaderKernelAllocations& StageOwners::operator[](ShaderStage stage) {
  const auto set = m_sets.find(stage);
  return set != m_sets.end() ? set->second : m_defaultSet;
}

AllocationInfo KeyedBuffers::Acquire(uint32_t key, uint64_t size,
                                     std::span<const std::byte> contents) {
  if (size == 0) return {};
  std::scoped_lock lock(m_mutex);
  // The chunk is built, and so allocates, only for a new key. If the allocation throws, no entry
  // stays behind and the next call tries again.
  const auto [entry, isNew] = m_buffers.try_emplace(key, m_pool, size);
  const AllocationInfo& buffer = entry->second.Record;
  if (isNew && !contents.empty()) FastMemcpy(buffer.CpuVa, contents.data(), contents.size());
  return buffer;
}

CompiledKernelMaps::~CompiledKernelMaps() {
  for (Map& map : Maps) ReleaseCompilerOutputs(map);
}

void CompiledKernelMaps::ReleaseCompilerOutputs(Map& map) noexcept {
  const auto release = StageInfoOf(map.Stage).Entries.ReleaseOutput;
  if (!release) return;
  for (auto& entry : map.Kernels) {
    Kernel& kernel = entry.second;
    // Arrays that a kernel owns go with its own host blocks, so the compiler must not be asked to
    // release that record.
    if (!kernel.OwnsArrays) Guard([&] { (m_compiler.*release)(kernel.Output.data()); });
  }
}

}  // namespace TORVA
