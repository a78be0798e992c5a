// Heaps and resources as an application gets them from the runtime. Failures are thrown.
//
//   const Resource target = Resource::Committed(device, RenderTargetArgs(format, 64, 64));
//   const Resource vertices = UploadBuffer(device, BytesOf(triangle));

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "platform/ddi/query_heap.h"
#include "platform/ddi/residency.h"
#include "platform/ddi/resource.h"
#include "sim/runtime/device.h"
#include "sim/runtime/object.h"

namespace TORVA::sim {

constexpr ResourceArgs BufferArgs(uint64_t size, ResourceFlags flags = {}) {
  return {.Dimension = ResourceDimension::Buffer,
          .Width = size,
          .Layout = TextureLayout::RowMajor,
          .Flags = flags};
}

constexpr ResourceArgs TextureArgs(Format format, uint32_t width, uint32_t height,
                                   ResourceFlags flags = {}, uint16_t mipLevels = 1,
                                   uint16_t arraySize = 1) {
  return {.Dimension = ResourceDimension::Texture2D,
          .Width = width,
          .Height = height,
          .DepthOrArraySize = arraySize,
          .MipLevels = mipLevels,
          .Format = format,
          .Flags = flags};
}

constexpr ResourceArgs RenderTargetArgs(Format format, uint32_t width, uint32_t height) {
  return TextureArgs(format, width, height, ResourceFlags::RenderTarget);
}

constexpr ResourceArgs DepthBufferArgs(Format format, uint32_t width, uint32_t height) {
  return TextureArgs(format, width, height, ResourceFlags::DepthStencil);
}

constexpr ResourceArgs Multisampled(ResourceArgs args, uint32_t sampleCount) {
  args.SampleCount = sampleCount;
  return args;
}

constexpr ResourceArgs WithLayout(ResourceArgs args, TextureLayout layout) {
  args.Layout = layout;
  return args;
}

// A size of 0 stands for what the resource needs.
inline constexpr HeapArgs DefaultHeap{.Alignment = 64 * KiB};
inline constexpr HeapArgs UploadHeap{.Alignment = 64 * KiB,
                                     .CpuPage = CpuPageProperty::WriteCombine};
inline constexpr HeapArgs ReadbackHeap{.Alignment = 64 * KiB,
                                       .CpuPage = CpuPageProperty::WriteBack};
inline constexpr HeapArgs PresentableHeap{.Alignment = 64 * KiB, .Flags = HeapFlags::Presentable};

// What a creation takes beside its descriptions.
struct ResourceExtras {
  std::optional<ClearValue> Clear;
  MipRegion FeedbackRegion;
  ProtectedSessionHandle Session = nullptr;
};

// What one CreateHeapAndResource or OpenHeapAndResource call made. A new heap is resident.
class Resource {
 public:
  static Resource Committed(Device& device, const ResourceArgs& args, HeapArgs heap = DefaultHeap,
                            const ResourceExtras& extras = {});
  // A heap to place resources in, with the buffer that stands for it.
  static Resource Heap(Device& device, uint64_t size, HeapArgs heap = DefaultHeap);
  static Resource Placed(const Resource& heap, uint64_t offset, ResourceArgs args,
                         const ResourceExtras& extras = {});
  static Resource Reserved(Device& device, const ResourceArgs& args);
  // `shared` must have a heap of its own, and outlive what is opened from it.
  static Resource Opened(Device& device, const Resource& shared);

  // The bare call, in the device's version. It takes the records as they are, and may change
  // `args`.
  Resource(Device& device, const HeapArgs* heap, ResourceArgs* args,
           const ResourceExtras& extras = {});

  // Without an object, it stands for the null handle.
  Resource() = default;
  Resource(Resource&&) = default;
  Resource& operator=(Resource&& other);
  ~Resource() { Reset(); }

  void Reset();

  Device& Owner() const { return *m_device; }
  const ResourceArgs& Args() const { return m_args; }
  D3D10DDI_HRESOURCE Handle() const { return {m_resource.Area()}; }
  D3D12DDI_HHEAP HeapHandle() const { return {m_heap.Area()}; }
  operator D3D10DDI_HRESOURCE() const { return Handle(); }
  Pageable AsPageable() const { return {m_heap.Area(), HandleType::Heap}; }

  GpuAddress Address() const;

  // The bytes of a committed buffer, through MapHeap.
  MutableBytes Map() const;
  void Unmap() const;

  // The bytes of any buffer as the GPU sees them.
  template <PlainData T = std::byte>
  std::span<T> Contents() const {
    const MutableBytes bytes = m_device->MemoryAt(Address(), m_args.Width);
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
  }

  // For tests, which know the driver's types.
  TORVA::Resource& Driver() const { return *Handle().Object(); }
  TORVA::Heap& DriverHeap() const { return *HeapHandle().Object(); }

 private:
  void ReserveHandles(HeapAndResourceSizes sizes);
  RuntimeHandle RuntimeName() const { return m_heap.Area() ? m_heap.Area() : m_resource.Area(); }

  Device* m_device = nullptr;
  ResourceArgs m_args;
  PrivateMemory m_heap;
  PrivateMemory m_resource;
};

// What the driver says that a resource needs, in the device's version.
ResourceAllocation QueryAllocation(Device& device, const ResourceArgs& args,
                                   const MipRegion& feedbackRegion = {});

inline Resource Buffer(Device& device, uint64_t size, ResourceFlags flags = {}) {
  return Resource::Committed(device, BufferArgs(size, flags));
}
inline Resource UploadBuffer(Device& device, uint64_t size) {
  return Resource::Committed(device, BufferArgs(size), UploadHeap);
}
Resource UploadBuffer(Device& device, Bytes contents);
inline Resource ReadbackBuffer(Device& device, uint64_t size) {
  return Resource::Committed(device, BufferArgs(size), ReadbackHeap);
}

// A pending request counts as done, as the stand-in has then carried it out.
void MakeResident(Device& device, Pageable object);

// It is resident.
Object<QueryHeap> CreateQueryHeap(Device& device, QueryHeapType type, uint32_t count);

}  // namespace TORVA::sim
