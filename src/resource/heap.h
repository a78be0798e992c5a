// A heap: one GPU allocation, in which a committed resource or any number of placed ones lie. It
// lives in its DDI handle. The one thing that changes after creation, the CPU address, is atomic,
// and its mutex makes the first map of the heap's allocation happen once.

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/memory/allocation_info.h"
#include "platform/ddi/object.h"
#include "platform/ddi/resource.h"
#include "platform/layout_library.h"

namespace TORVA {

class ExtensionHeap;

// From this size on, the layout library owns a heap's memory instead of the runtime.
inline constexpr uint64_t LargeHeapSize = 4 * GiB;

enum class MemoryKind : uint32_t {
  Unknown = 0,
  WriteCombined = 1,
  GpuOnly = 2,
  WriteBack = 4,
  CpuVisibleLocal = 8,
  Opened = 16,
};

MemoryKind MemoryKindOf(const HeapArgs& args);

// The memory of a heap, or of a reserved resource's auxiliary mapping table.
class HeapAllocation : Immovable {
 public:
  HeapAllocation(Device& device, RuntimeHandle runtimeResource, MemoryKind kind)
      : RuntimeResource(runtimeResource), Kind(kind), m_device(device) {}
  ~HeapAllocation() { Release(); }

  // Gets memory from the runtime and maps it. `resource`, if any, is the one it is laid out for.
  void Allocate(const HeapArgs& args, Resource* resource, bool committed);

  // Maps the allocation that an opened resource came with.
  void AllocateOpened(const Resource& resource);

  Device& GetDevice() const { return m_device; }

  AllocationInfo Memory;  // All zero for an extension heap.
  const RuntimeHandle RuntimeResource;
  const MemoryKind Kind;
  std::shared_ptr<ExtensionHeap> Extension;

 private:
  void AllocateFor(Resource& resource, bool committed);
  void AllocateThroughRuntime(RlmLayout& contents);
  void AssignAddress(uint64_t size, GpuAddress requested);
  void Release() noexcept;
  void Deallocate() noexcept;

  Device& m_device;
};

class Heap : public DdiObject<Heap>, public HeapAllocation {
 public:
  enum class Backing { GpuMemory, ExtensionBuffer };

  // Allocates the memory and gives `resource`, if there is one, its addresses in it.
  Heap(D3D12DDI_HHEAP handle, Device& device, RuntimeHandle runtimeResource, const HeapArgs& args,
       Resource* resource, Backing backing);

  // The heap of an opened resource.
  Heap(D3D12DDI_HHEAP handle, Device& device, RuntimeHandle runtimeResource, Resource& opened);

  // A large heap. It gets its memory together with its resource.
  Heap(D3D12DDI_HHEAP handle, Device& device, const HeapArgs& args);

  // The first call maps the heap, and it stays mapped until it is destroyed.
  void* Map();

  // Its allocation record with the CPU address that Map has found since.
  AllocationInfo MappedMemory() const;

  RlmMemoryDescriptor* MemoryDescriptor() const { return m_memoryDescriptor; }

 private:
  void Host(Resource& resource);
  std::byte* Lock();
  void MoveToCpuVisibleSegment();

  std::mutex m_firstMapMutex;
  std::atomic<std::byte*> m_cpuAddress = nullptr;
  RlmMemoryDescriptor* m_memoryDescriptor = nullptr;
};

}  // namespace TORVA
