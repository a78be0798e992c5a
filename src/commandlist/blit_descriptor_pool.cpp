/*
 * Builds small descriptor heaps inside a list's blit streams and hands out their descriptors one
 * by one. The constructor asks the device for the sizes, Reserve starts a new heap when the
 * current one is too short, and Take moves a cursor without checking it. Each run of Take calls
 * must therefore be covered by an earlier Reserve.
 */
#include "commandlist/blit_descriptor_pool.h"

#include "commandlist/command_streams.h"
#include "descriptor/descriptor_heap.h"
#include "device/device.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

constexpr uint32_t BlitHeapBytes = 4 * KiB;
// The bindless base of a heap must lie on a page.
constexpr uint32_t BlitHeapAlignment = 4 * KiB;

// These DDIs have reported their failure when they answer 0.
template <class Signature, class Argument>
auto AskSize(Device& device, Slot<Signature> ddi, Argument argument) {
  const auto size = device.GetAdapter().InternalDeviceFuncs[ddi](device.Handle(), argument);
  Require(size, E_FAIL);
  return size;
}

}  // namespace

// Each initializer uses the member before it, so the order of declaration in the class matters.
BlitDescriptorPool::BlitDescriptorPool(Device& device)
    : DescriptorSize(
          AskSize(device, DeviceDdi::GetDescriptorSizeInBytes, DescriptorHeapType::CbvSrvUav)),
      HeapDescription{.Type = DescriptorHeapType::CbvSrvUav,
                      .NumDescriptors = BlitHeapBytes / DescriptorSize,
                      .Flags = DescriptorHeapFlags::CpuVisible | DescriptorHeapFlags::ShaderVisible,
                      .NodeMask = 1},
      HeapPrivateSize(AskSize(device, DeviceDdi::CalcPrivateDescriptorHeapSize, &HeapDescription)) {
}

bool BlitDescriptorPool::Reserve(Device& device, CommandStreams& streams, uint32_t count) {
  if (Used + count <= Capacity) return false;
  // Checked before any stream space is taken, so a request that is too large leaves the pool as it
  // was.
  Require(count <= HeapDescription.NumDescriptors);
  const StreamPosition object =
      streams.BlitObjects.ReserveAligned(sizeof(DescriptorHeap), alignof(DescriptorHeap));
  const StreamPosition store = streams.BlitDescriptors.ReserveAligned(
      DescriptorHeap::StoreSize(HeapDescription.NumDescriptors), BlitHeapAlignment);
  HeapHandle = {};
  auto* const heap = new (object.Cpu) DescriptorHeap(Heap(), device, HeapDescription, store);
  HeapHandle.Object = heap;
  Next = {heap->CpuStart().Address, heap->GpuStart()};
  // Descriptors left in the old heap are given up: with 120 of 128 used, a request for 10 leaves 8
  // unused.
  Used = 0;
  Capacity = heap->Count();
  return true;
}

BlitDescriptorPool::Place BlitDescriptorPool::Take() {
  const Place place = Next;
  Next.Cpu += DescriptorSize;
  Next.Gpu.Value += DescriptorSize;
  ++Used;
  return place;
}

}  // namespace TORVA
