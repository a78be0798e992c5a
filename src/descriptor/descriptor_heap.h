// A descriptor heap: one block of memory, in which a few null descriptors come before the
// application's. Shader-visible heaps of views and samplers lie in GPU memory and all others in
// host memory. The object never changes; its descriptors are the application's to synchronize.

#pragma once

#include <cstddef>
#include <cstdint>

#include "descriptor/target_descriptors.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "hw/sampler_state.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/object.h"

namespace TORVA {

// Throws E_INVALIDARG for a type that does not exist.
inline uint32_t DescriptorSize(DescriptorHeapType type) {
  static constexpr uint32_t Sizes[] = {sizeof(hw::SurfaceState), sizeof(hw::SamplerState),
                                       RenderTargetViewDescriptor::Size,
                                       DepthStencilViewDescriptor::Size};
  Require(ToUnderlying(type) < DescriptorHeapTypeCount);
  return Sizes[ToUnderlying(type)];
}

class DescriptorHeap : public DdiObject<DescriptorHeap> {
 public:
  DescriptorHeap(D3D12DDI_HDESCRIPTORHEAP handle, Device& device,
                 const CreateDescriptorHeapArgs& args);
  // A shader-visible heap of views over memory that its owner keeps, such as the blit descriptors
  // of a command list. It holds nothing that needs destroying, so that memory may simply be reused.
  DescriptorHeap(D3D12DDI_HDESCRIPTORHEAP handle, Device& device,
                 const CreateDescriptorHeapArgs& args, const StreamPosition& store);
  ~DescriptorHeap();

  // The bytes that a heap of views needs for `count` descriptors, its null descriptors included.
  static uint64_t StoreSize(uint32_t count);

  DescriptorHeapType Type() const { return m_type; }
  uint32_t Count() const { return m_count; }
  bool IsShaderVisible() const { return HasAny(m_flags, DescriptorHeapFlags::ShaderVisible); }

  // Unique on its device, and never 0.
  uint32_t Id() const { return m_id; }

  // The block, from its first null descriptor on.
  const AllocationInfo& Store() const { return m_block.Record; }

  D3D12DDI_CPU_DESCRIPTOR_HANDLE CpuStart() const;
  D3D12DDI_GPU_DESCRIPTOR_HANDLE GpuStart() const;

  // The bytes of the descriptor that a GPU handle into this heap names.
  const std::byte* Resolve(D3D12DDI_GPU_DESCRIPTOR_HANDLE descriptor) const {
    return m_block.CpuBase + Low32(descriptor.Value);
  }

 private:
  void WriteNullSurfaces(const Device& device);
  void WriteNullSampler();

  const DescriptorHeapType m_type;
  const DescriptorHeapFlags m_flags;
  const uint32_t m_count;
  const uint32_t m_id;
  GpuMemoryPool m_pool;
  MemoryChunk m_block;  // What counts as used is the null descriptors.
  bool m_borrowed = false;
};

}  // namespace TORVA
