// The context's operations on address ranges and on the memory that the library owns.

#include <atomic>
#include <optional>

#include "sim/layout/library.h"

namespace TORVA::sim::layout {
namespace {

constexpr std::string_view RangeEntry = "address range";
constexpr std::string_view AllocationEntry = "layout-library allocation";

// Ranges and allocations draw on one counter, so a handle names one or the other and
// MakeHandlesResident can tell them apart. The first handle is 2^32 + 1, which cut to 32 bits
// would be 1, and 0 stays free to mean none.
RlmHandle NextHandle() {
  static std::atomic<RlmHandle> last = RlmHandle{1} << 32;  // No handle survives a cut to 32 bits.
  return ++last;
}

// For calls that have succeeded. Pending changes only the answer, as the work is already done by
// then.
RlmStatus PagingStatus() {
  return Settings().PagingIsPending ? RlmStatus::Pending : RlmStatus::Done;
}

// Answers a copy, because the lock ends with this function and another thread may erase the entry
// afterwards. Callers can then go to the runtime without holding the mutex.
std::optional<OwnedAllocation> FindAllocation(Context& context, RlmHandle handle) {
  std::lock_guard lock(context.Mutex);
  const auto found = context.Allocations.find(handle);
  if (!Expect(found != context.Allocations.end(), "unknown layout-library allocation")) return {};
  return found->second;
}

// Reports nothing for an unknown handle, since MakeHandlesResident also asks it about allocations.
bool IsRange(Context& context, RlmHandle handle) {
  std::lock_guard lock(context.Mutex);
  return context.Ranges.contains(handle);
}

RlmStatus CreateAddressRange(LayoutContext* self, const RlmRangeRecord* record,
                             uint32_t pagingQueue, RlmHandle* range) {
  StandInCall call("RlmCreateRange");
  // Written down before the call can be refused, so a script sees failed attempts too.
  if (ScriptAccess script{}) script->Ranges.push_back(*record);
  Context& context = ContextOf(self);
  // An empty range, with Start equal to End, is refused as well. The caller's handle is not
  // written on refusal.
  if (call.Fails() || !context.FindSpace(pagingQueue) || record->Start >= record->End) {
    return RlmStatus::Refused;
  }
  *range = NextHandle();
  Ledger::Enter(RangeEntry, *range);
  std::lock_guard lock(context.Mutex);
  context.Ranges[*range] = *record;
  return RlmStatus::Done;
}

void ResetAddressRange(LayoutContext* self, RlmHandle range, uint64_t, uint64_t) {
  StandInCall call("RlmResetRange", CallKind::Infallible);
  Expect(range == 0 || IsRange(ContextOf(self), range), "an unknown address range was reset");
}

void ReleaseAddressRange(LayoutContext* self, RlmHandle range) {
  StandInCall call("RlmReleaseRange", CallKind::Releasing);
  // Releasing 0 does nothing, and only a handle that the ledger strikes is taken out of the map.
  if (range == 0 || !Ledger::Strike(RangeEntry, range)) return;
  std::lock_guard lock(ContextOf(self).Mutex);
  ContextOf(self).Ranges.erase(range);
}

RlmStatus MakeHandlesResident(LayoutContext* self, uint32_t pagingQueue, uint32_t count,
                              const RlmHandle* handles, uint32_t, uint64_t* fenceValue, void*) {
  StandInCall call("RlmMakeResident");
  Context& context = ContextOf(self);
  *fenceValue = 0;
  if (call.Fails() || !context.FindSpace(pagingQueue)) return RlmStatus::Refused;
  for (const RlmHandle handle : std::span(handles, count)) {
    // A range has no memory of its own to make resident, so it is passed over. If all the handles
    // are ranges, the fence value stays 0.
    if (IsRange(context, handle)) continue;
    const auto allocation = FindAllocation(context, handle);
    // The first failure ends the call, and the allocations before it stay resident. Each call is
    // given the same fence value to update.
    if (!allocation || Failed(allocation->Space->MakeResident(allocation->Handle, *fenceValue))) {
      return RlmStatus::Refused;
    }
  }
  return PagingStatus();
}

RlmStatus CreateDescriptor(LayoutContext* self, const RlmMemoryDescriptorRecord* record,
                           uint32_t pagingQueue, RlmMemoryDescriptor** descriptor) {
  StandInCall call("RlmCreateMemoryDescriptor");
  if (ScriptAccess script{}) script->MemoryDescriptors.push_back(*record);
  // A scripted failure leaves here as an exception, not as a status, and after the record was
  // noted.
  call.ThrowIfFails();
  Context& context = ContextOf(self);
  const AddressSpace* space = context.FindSpace(pagingQueue);
  if (!space) return RlmStatus::Refused;
  // The context owns the descriptor and the caller only borrows it. Its address holds while the
  // vector grows, because the vector stores pointers.
  std::lock_guard lock(context.Mutex);
  *descriptor = context.Descriptors.emplace_back(new RlmMemoryDescriptor{space, *record}).get();
  return RlmStatus::Done;
}

// The whole allocation is mapped at once, so a layout's address is a matter of adding its offset.
RlmHandle AllocateMapped(Context& context, const RlmMemoryDescriptor& descriptor, uint64_t size) {
  const InfoFlags visibility = FlagsIf(
      descriptor.Record.Type == RlmMemoryDescriptorRecord::Kind::GpuOnly, InfoFlags::NotCpuVisible);
  // This layout only describes the memory to the runtime and is gone when the function returns.
  const std::unique_ptr<Layout> heap(
      NewLayout(RlmBufferRecord(size, {UsageFlags::Heap | UsageFlags::NoTilingRestrictions,
                                       InfoFlags::Linear | visibility})));
  if (!heap) return 0;
  // NewLayout entered it in the ledger. It is struck at once so that each return below can simply
  // let the pointer delete it.
  StrikeLayout(heap.get());

  const AddressSpace& space = *descriptor.Space;
  D3DDDI_MAPGPUVIRTUALADDRESS mapping{.hPagingQueue = space.PagingQueue(),
                                      .MinimumAddress = descriptor.Record.MinimumAddress,
                                      .MaximumAddress = descriptor.Record.MaximumAddress,
                                      .SizeInPages = heap->Size() / GpuPageSize,
                                      .Protection = GpuProtection::Write};
  if (Failed(space.Allocate(*heap, mapping.hAllocation))) return 0;
  if (Failed(space.Map(mapping))) {
    // The runtime's allocation exists by now but has no handle in the context yet, so nothing else
    // could free it later.
    space.Deallocate(mapping.hAllocation);
    return 0;
  }

  const RlmHandle handle = NextHandle();
  Ledger::Enter(AllocationEntry, handle);
  // Locked only now, with the runtime calls over, as Context requires.
  std::lock_guard lock(context.Mutex);
  context.Allocations[handle] = {&space, mapping.hAllocation, mapping.VirtualAddress, heap->Size(),
                                 mapping.PagingFenceValue};
  return handle;
}

void FreeAllocation(Context& context, RlmHandle handle) {
  // Striking comes first because extract must find its entry: an unknown handle would give an
  // empty node, from which mapped may not be called.
  if (!Ledger::Strike(AllocationEntry, handle)) return;
  std::unique_lock lock(context.Mutex);
  const OwnedAllocation allocation = context.Allocations.extract(handle).mapped();
  // Released before the call into the runtime.
  lock.unlock();
  allocation.Space->Deallocate(allocation.Handle);
}

Layout* NewLightLayout(const RlmLightRecord& record, uint64_t offset) {
  // The script's lock ends with this if statement. It must, because NewLayout below reads the
  // settings, which takes the same mutex, and a thread cannot lock that twice.
  if (ScriptAccess script{}) {
    auto& creation =
        script->CreatedLight.emplace_back(LayoutScript::LightCreation{record, {}, offset});
    // The links are copied from the head on, but their Next pointers still lead into the caller's
    // chain.
    for (auto* link = record.Extensions; link; link = link->Next) {
      creation.Extensions.push_back(*link);
    }
  }
  if (!Expect(record.Version == RlmLightRecord::CurrentVersion, "unknown light record")) return {};
  Layout* layout = NewLayout(ExpandLightRecord(record));
  // ReleaseLightLayout accepts without a violation only layouts that carry this mark.
  if (layout) layout->Memory.FromLightRecord = true;
  return layout;
}

// Undoes NewLightLayout and always answers Refused, so that a caller can return its result
// directly.
RlmStatus DiscardLayout(Layout* layout) {
  if (StrikeLayout(layout)) delete layout;
  return RlmStatus::Refused;
}

RlmStatus AllocateAlone(LayoutContext* self, RlmMemoryDescriptor* descriptor, uint64_t size,
                        uint64_t, RlmHandle* allocation) {
  StandInCall call("RlmAllocate");
  *allocation = call.Fails() ? 0 : AllocateMapped(ContextOf(self), *descriptor, size);
  return *allocation ? PagingStatus() : RlmStatus::Refused;
}

RlmStatus AllocateForLayout(LayoutContext* self, RlmMemoryDescriptor* descriptor,
                            const RlmLightRecord* record, RlmHandle* allocation,
                            RlmLayout** result) {
  StandInCall call("RlmAllocateWithLayout");
  Layout* layout = call.Fails() ? nullptr : NewLightLayout(*record, 0);
  if (!layout) return RlmStatus::Refused;
  // The layout comes first because its size decides how much to allocate. If the allocation fails,
  // the layout is already in the ledger and has to be discarded.
  const RlmHandle handle = AllocateMapped(ContextOf(self), *descriptor, layout->Size());
  if (!handle) return DiscardLayout(layout);
  layout->Memory.Address = FindAllocation(ContextOf(self), handle)->Address;
  *allocation = layout->Memory.Allocation = handle;
  *result = layout;
  return RlmStatus::Done;
}

RlmStatus PlaceLightLayout(LayoutContext* self, const RlmLightRecord* record, RlmHandle handle,
                           uint64_t offset, RlmLayout** result) {
  StandInCall call("RlmPlaceLayout");
  Layout* layout = call.Fails() ? nullptr : NewLightLayout(*record, offset);
  if (!layout) return RlmStatus::Refused;
  // Handle 0 places a layout without memory, and then the offset is not checked.
  if (handle != 0) {
    const auto allocation = FindAllocation(ContextOf(self), handle);
    // The offset is tested first so that the subtraction cannot wrap. In an allocation of 100
    // bytes, offset 96 leaves 4, and a layout of 8 is refused.
    if (!allocation || offset > allocation->Size || layout->Size() > allocation->Size - offset) {
      return DiscardLayout(layout);
    }
  }
  layout->Memory.Allocation = handle;
  *result = layout;
  return RlmStatus::Done;
}

RlmStatus MapLightLayout(LayoutContext* self, RlmMapRequest* request) {
  StandInCall call("RlmMapAddress");
  if (call.Fails()) return RlmStatus::Refused;
  const auto allocation = FindAllocation(ContextOf(self), request->Allocation);
  if (!allocation || request->PagingQueue != allocation->Space->PagingQueue() ||
      request->Offset + request->Size > allocation->Size) {
    return RlmStatus::Refused;
  }
  // AllocateMapped has mapped the whole allocation, so no call to the runtime is needed: base
  // 0x100000 and offset 0x2000 give 0x102000. The fence value is the one from that first mapping.
  request->Address = allocation->Address + request->Offset;
  request->PagingFenceValue = allocation->PagingFenceValue;
  request->Layout->SetAddress(request->Address);
  return PagingStatus();
}

// There is no status to return, so a failure shows only in that the caller's pointer is left as it
// was.
void LockAllocation(LayoutContext* self, RlmHandle handle, void** address) {
  StandInCall call("RlmMapForCpu");
  const auto allocation = FindAllocation(ContextOf(self), handle);
  if (allocation && !call.Fails()) *address = allocation->Space->Lock(allocation->Handle);
}

void ReleaseLightLayout(LayoutContext* self, RlmLayout* layout, bool withAllocation, uint64_t,
                        uint64_t) {
  StandInCall call("RlmReleaseLayout", CallKind::Releasing);
  if (StrikeLayout(layout)) {
    // Takes ownership once the ledger has let the layout go. It is deleted at the end of this
    // block, after its allocation handle has been read.
    const std::unique_ptr<Layout> owned(&LayoutOf(layout));
    Expect(owned->Memory.FromLightRecord, "a layout of the driver's was released, not destroyed");
    if (withAllocation) FreeAllocation(ContextOf(self), owned->Memory.Allocation);
  }
  // Comes last, so that a call scripted to fail has still released everything.
  call.ThrowIfFails();
}

}  // namespace

void AddMemoryOperations(LayoutContextSlots::Table& table) {
  using Op = LayoutContextSlots;
  table.Set(Op::CreateRange, CreateAddressRange);
  table.Set(Op::ResetRange, ResetAddressRange);
  table.Set(Op::ReleaseRange, ReleaseAddressRange);
  table.Set(Op::MakeResident, MakeHandlesResident);
  table.Set(Op::NotifyResidency, [](LayoutContext*, const RlmResidencyNotice* notice) {
    StandInCall call("RlmNotifyResidency", CallKind::Infallible);
    if (ScriptAccess script{}) script->ResidencyNotices.push_back(*notice);
  });
  table.Set(Op::CreateMemoryDescriptor, CreateDescriptor);
  table.Set(Op::Allocate, AllocateAlone);
  table.Set(Op::AllocateWithLayout, AllocateForLayout);
  table.Set(Op::PlaceLayout, PlaceLightLayout);
  table.Set(Op::MapAddress, MapLightLayout);
  table.Set(Op::MapForCpu, LockAllocation);
  table.Set(Op::ReleaseLayout, ReleaseLightLayout);
  // Frees the memory alone. Layouts placed in it live on and still hold its handle.
  table.Set(Op::ReleaseAllocation, [](LayoutContext* self, RlmHandle allocation) {
    StandInCall call("RlmReleaseAllocation", CallKind::Releasing);
    FreeAllocation(ContextOf(self), allocation);
  });
}

}  // namespace TORVA::sim::layout
