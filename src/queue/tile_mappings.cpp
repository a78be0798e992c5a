// Which heap pages back the tiles of reserved resources. The layout library does the arithmetic,
// and calls back with each change to the page tables.

#include <memory>
#include <mutex>

#include "queue/command_queue.h"
#include "resource/heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// A bit in the mask is not enough for HiZ or multisample control: the surface must also have a
// layout. Render compression of the main surface is enough by itself.
bool NeedsAuxiliaryTable(const Resource& resource) {
  return resource.Main.LayoutResource->Has(InfoFlags::RenderCompressed) ||
         (resource.Has(AuxMask::HiZ) && resource.Aux.HiZ.LayoutResource) ||
         (resource.Has(AuxMask::MultisampleControl) &&
          resource.Aux.MultisampleControl.LayoutResource);
}

// Sizes the table from the main layout and rounds it up to whole tiles. The buffer resource is a
// local that merely describes the contents to Allocate; the returned allocation is what the caller
// keeps.
std::unique_ptr<HeapAllocation> CreateAuxiliaryTable(Device& device, const RlmLayout& layout) {
  const uint64_t size = AlignUp(device.Layout().AuxiliaryTableSize(layout), TileSize);
  const ResourceArgs buffer{
      .Dimension = ResourceDimension::Buffer, .Width = size, .Layout = TextureLayout::RowMajor};
  Resource contents({}, device, {}, Describe(buffer), LayoutOptions{});

  auto table = std::make_unique<HeapAllocation>(device, nullptr, MemoryKind::GpuOnly);
  table->Allocate({.ByteSize = size, .Alignment = TileSize}, &contents, /*committed=*/true);
  return table;
}

// The memory behind a reserved resource's auxiliary surfaces, which no heap of the application has.
RlmTileMemory ResidentAuxiliaryTable(Device& device, Resource& resource) {
  if (!NeedsAuxiliaryTable(resource)) return {};
  // Two threads may map tiles of the same resource at once. The lock makes the second one find the
  // table of the first instead of creating another.
  std::scoped_lock lock(resource.Mutex);
  if (!resource.Backing)
    resource.Backing = CreateAuxiliaryTable(device, *resource.Main.LayoutResource);

  const AllocationInfo& table = resource.Backing->Memory;
  // Residency is requested on every call, also for a table that an earlier update created.
  D3DDDI_MAKERESIDENT request{device.PagingQueue.Handle, 1, &table.Handle};
  const HRESULT result = device.Callbacks.Kernel(KernelCallback::MakeResident, &request);
  // The paging queue is given both the result and the fence value, as MakeResident can succeed
  // with the paging still pending. Any outcome other than S_OK is reported as lack of memory.
  Require(device.PagingQueue.Complete(result, request.PagingFenceValue) == S_OK, E_OUTOFMEMORY);
  return {table.Handle, table.GpuVa};
}

// Reserves a range for the whole layout within the adapter's bounds for tiled resources. A layout
// address of 0 means that none is wished for, and the one chosen is then read back from the range.
HRESULT MapWholeLayout(Device& device, void* queue, RlmLayout& layout) {
  const GpuAddress wanted = layout.Address();
  const GpuAddressRange& bounds = device.Info().AddressRanges.Tiled;
  RlmTiledRange range{.PagingQueue = device.PagingQueue.Handle,
                      .MinimumAddress = bounds.Base,
                      .MaximumAddress = bounds.Limit,
                      .Size = layout.Size(),
                      .Address = wanted};
  const HRESULT result = device.LayoutCallbacks->ReserveRange(queue, range);
  // A layout that came with an address keeps it and its placement. Otherwise the placement is
  // cleared even on failure, but the address is stored only on success.
  if (wanted == 0) {
    layout.SetPlacement({});
    if (Succeeded(result)) layout.SetAddress(range.Address);
  }
  return result;
}

// Whole-layout requests are carried out at once. Map, unmap and copy are only collected in
// `updates`, so their S_OK means accepted; ChangeTileMappings flushes them once the library has
// returned.
HRESULT ServeTileRequest(Device& device, const RlmTileRequest& request, AddressUpdates* updates) {
  using enum RlmTileRequest::Code;
  switch (request.Operation) {
    case MapWhole:
      Require(device.LayoutCallbacks, E_FAIL);
      return MapWholeLayout(device, request.Queue, *request.Whole);
    case UnmapWhole:
      Require(device.LayoutCallbacks, E_FAIL);
      return device.LayoutCallbacks->ReleaseRange(
          request.Queue, {request.Whole->Address(), request.Whole->Size()});
    case Map:
    case Unmap:
    case Copy:
      Require(updates, E_FAIL);  // Reserving addresses comes without buffers.
      updates->Add(request);
      break;
  }
  return S_OK;
}

}  // namespace

HRESULT CommandQueue::SubmissionCallback(uint64_t adapterHandle,
                                         const RlmTileCallbackContext* context,
                                         void* updateBuffers) noexcept {
  Device& device = *static_cast<Device*>(context->Device);
  RlmTileRequest& request = *context->Request;
  if (request.Kind != request.LayoutLibraryKind || request.SubKind != request.TileMappingSubKind)
    return E_FAIL;

  const AdapterFeatures& features = device.Info().Features;
  // Here the request goes on to the kernel-mode driver as it stands, with its full size, and the
  // update buffers are not touched.
  if (features.TileMappingInBatch && !features.TileMappingInUserMode) {
    return device.Callbacks.Escape(adapterHandle, &request, context->RequestSize);
  }
  // Require throws, and this function is noexcept, so an exception that got past this point would
  // end the process.
  return Guard([&] {
    return ServeTileRequest(device, request, static_cast<AddressUpdates*>(updateBuffers));
  });
}

// Frames one call into the layout library. `updates` has to live across the call, since the
// library's callbacks fill it, and is flushed on the normal context of the kind's engine.
template <class CallLibrary>
void CommandQueue::ChangeTileMappings(PipelineKind kind, CallLibrary callLibrary) {
  const bool inBatch = m_adapter.Info.Features.TileMappingInBatch;
  AddressUpdates updates(m_device, m_submitter->NormalContext(m_plan.ByKind[kind]), m_updateFence);
  RlmTileQueue target{static_cast<LayoutCommandTarget*>(this), &updates};
  if (inBatch) {
    // The ring must advance before the library is called, because the target is given the fence of
    // the batch now at its front. The commands that the library writes belong to that batch, which
    // is closed after the flush.
    AdvanceRing(kind);
    target.RingFence = m_ring.front().Fence.Handle();
    target.RingFenceValue = m_ring.front().LastFenceValue;
  }
  Require(callLibrary(target) == RlmStatus::Done, E_FAIL);
  updates.Flush();
  if (inBatch) CloseInternalBatch(m_plan.ContextFor(kind));
}

void CommandQueue::UpdateTileMappings(Resource& resource, const Heap* heap, RlmTileUpdate update) {
  // Declared outside the condition because `update` keeps a pointer to it until the library has
  // run.
  RlmTileMemory heapMemory{};
  if (heap) {
    heapMemory = {heap->Memory.Handle, heap->Memory.GpuVa};
    update.HeapCount = 1;
    update.Heaps = &heapMemory;
  }
  update.Layout = resource.Main.LayoutResource;
  // Done before the library is called, so that the table is resident by the time its entries are
  // written. It is empty for a resource that needs none.
  update.AuxiliaryTable = ResidentAuxiliaryTable(m_device, resource);

  ChangeTileMappings(m_currentKind, [&](const RlmTileQueue& target) {
    update.Target = target;
    return m_device.Layout().UpdateTileMappings(m_device.TileClient(), update,
                                                m_device.LayoutCallbacks);
  });
  // Only in this mode did the call close a batch of its own on the kind's context.
  if (m_adapter.Info.Features.TileMappingInBatch) m_currentEngine = m_plan.ByKind[m_currentKind];
  if (update.Layout->Has(InfoFlags::RenderCompressed)) UpdateCompressionEntries(resource);
}

// Uses an internal batch of its own, whether or not tile mappings go into batches. With
// compression off or no callbacks the batch is still opened and closed, and the current engine is
// still set.
void CommandQueue::UpdateCompressionEntries(const Resource& resource) {
  AdvanceRing(m_currentKind);
  if (m_adapter.IsCompressionEnabled() && m_device.LayoutCallbacks) {
    m_device.LayoutCallbacks->UpdateCompression({.Queue = static_cast<LayoutCommandTarget*>(this),
                                                 .Layout = resource.Main.LayoutResource,
                                                 .Address = resource.Address(),
                                                 .Map = true});
  }
  CloseInternalBatch(m_plan.ContextFor(m_currentKind));
  m_currentEngine = m_plan.ByKind[m_currentKind];
}

// Runs as graphics work whatever the queue's current kind is. The copy is taken by value because
// the target is written into it.
void CommandQueue::CopyTileMappings(RlmTileCopy copy) {
  ChangeTileMappings(PipelineKind::Graphics, [&](const RlmTileQueue& target) {
    copy.Target = target;
    return m_device.Layout().CopyTileMappings(m_device.TileClient(), copy,
                                              m_device.LayoutCallbacks);
  });
}

}  // namespace TORVA
