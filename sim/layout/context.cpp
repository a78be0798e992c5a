// The library's two entries, and the context's operations on formats, layouts and devices.

#include <algorithm>

#include "base/bytes.h"
#include "sim/layout/library.h"

namespace TORVA::sim::layout {
namespace {

// Each of these names is used both to enter an object in the ledger and to strike it out, so the
// two sides must agree.
constexpr std::string_view ContextEntry = "layout context";
constexpr std::string_view CallbackAddressesEntry = "callback addresses";

// The PlatformInfo query hands out this object's address, so it must outlive its callers.
const RlmPlatformInfo Platform{.AddressBitsPerResource = AddressBitsPerResource};

// Carries the paging queue from SetUpDeviceAddressSpace to RegisterCallbacks, which is given none.
// Both must therefore run on the same thread, in that order; on another thread the value is still
// zero.
thread_local KernelHandle lastPagingQueueSetUp = 0;

RlmLayout* CreateLayoutObject(LayoutContext*, const RlmCreateRecord* record) {
  StandInCall call("RlmCreateLayout");
  // Recorded before the failure is looked at, so that the script also sees requests that are
  // refused.
  if (ScriptAccess script{}) script->Created.push_back(*record);
  return call.Fails() ? nullptr : NewLayout(*record);
}

RlmLayout* RebuildLayoutObject(LayoutContext*, const void* privateData) {
  StandInCall call("RlmRebuildLayout");
  return call.Fails() ? nullptr : CopyLayout(privateData);
}

void DestroyLayoutObject(LayoutContext*, RlmLayout* layout) {
  StandInCall call("RlmDestroyLayout", CallKind::Releasing);
  if (StrikeLayout(layout)) {
    // Takes ownership before the checks, so that the layout is freed however they end.
    const std::unique_ptr<Layout> owned(&LayoutOf(layout));
    Expect(!owned->Memory.FromLightRecord, "a library-owned layout was destroyed, not released");
    Expect(owned->Memory.ReservedAddress == 0,
           "a layout was destroyed with its addresses reserved");
  }
  // Comes last, so that the layout is already gone when a failure is thrown.
  call.ThrowIfFails();
}

void SetUpDeviceAddressSpace(LayoutContext* self, RlmAddressSpaceArgs* args) {
  StandInCall call("RlmSetUpAddressSpace", CallKind::Infallible);
  if (ScriptAccess script{}) script->AddressSpaces.push_back(*args->SetUp);
  // Remembered for the RegisterCallbacks call that follows on this thread.
  lastPagingQueueSetUp = args->SetUp->PagingQueue;
  std::lock_guard lock(ContextOf(self).Mutex);
  // A second set-up for the same queue replaces the earlier space instead of adding another.
  ContextOf(self).Spaces.insert_or_assign(lastPagingQueueSetUp, AddressSpace(*args));
}

RlmPageTableManager* RegisterCallbacks(LayoutContext* self, const RlmCommandCallbacks* callbacks,
                                       uint32_t) {
  StandInCall call("RlmRegisterCommandCallbacks");
  if (ScriptAccess script{}) script->CommandCallbacks = *callbacks;
  // Null tells the driver that it gets no page-table manager, whether the call failed or the
  // settings decline one.
  if (call.Fails() || Settings().DeclinesPageTables) return nullptr;
  // FindSpace takes the context's lock itself, so it is called without holding it.
  const AddressSpace* space = ContextOf(self).FindSpace(lastPagingQueueSetUp);
  return space ? NewPageTableManager(*space, *callbacks) : nullptr;
}

void AddDeviceOperations(LayoutContextSlots::Table& table) {
  using Op = LayoutContextSlots;
  // Answers 1 for success and 0 for failure. The escape callback is looked at only when the call
  // is not to fail anyway.
  table.Set(Op::SetUpDevice, [](LayoutContext*, RuntimeHandle, RuntimeHandle, AnyFunction escape,
                                uint64_t, uint64_t, uint64_t, uint64_t, RlmDeviceOptions) {
    StandInCall call("RlmSetUpDevice");
    return !call.Fails() && Expect(escape, "device set up without the escape callback") ? 1u : 0u;
  });
  table.Set(Op::SetUpAddressSpace, SetUpDeviceAddressSpace);
  table.Set(Op::RegisterCallbackAddresses, [](LayoutContext*, const RlmCallbackAddresses* record) {
    StandInCall call("RlmRegisterCallbackAddresses", CallKind::Infallible);
    // The Allocate address stands for the whole record, so the withdrawal must bring the same
    // address, though it may come in another record.
    Ledger::Enter(CallbackAddressesEntry, record->Allocate);
  });
  table.Set(Op::WithdrawCallbackAddresses, [](LayoutContext*, const RlmCallbackAddresses* record) {
    StandInCall call("RlmWithdrawCallbackAddresses", CallKind::Releasing);
    Ledger::Strike(CallbackAddressesEntry, record->Allocate);
  });
  table.Set(Op::RegisterCommandCallbacks, RegisterCallbacks);
  table.Set(Op::UnregisterCommandCallbacks, [](LayoutContext*, RlmPageTableManager* manager) {
    StandInCall call("RlmUnregisterCommandCallbacks", CallKind::Releasing);
    // Null is accepted here, because RegisterCallbacks may have answered null.
    if (manager) DeletePageTableManager(manager);
  });
}

// These queries open no StandInCall, unlike the device operations. They answer from their
// arguments and fixed tables and change nothing in the context.
void AddContextQueries(LayoutContextSlots::Table& table) {
  using Op = LayoutContextSlots;
  table.Set(Op::CacheControl, [](LayoutContext*, const RlmLayout*, RlmUsage usage) {
    return CacheControlFor(usage);
  });
  // Takes the usage from the layout's creation record, where the query above is told it by the
  // caller.
  table.Set(Op::CacheControlOf, [](LayoutContext*, const RlmLayout* layout) {
    return CacheControlFor(LayoutOf(layout).Record.Usage);
  });
  table.Set(Op::PlatformInfo, [](LayoutContext*) { return &Platform; });
  // Any number of chroma planes makes a format planar, while the next query asks for exactly one.
  // A format with two is planar but answers false there.
  table.Set(Op::IsPlanar,
            [](LayoutContext*, uint32_t format) { return ElementOf(format).ChromaPlanes != 0; });
  table.Set(Op::HasChromaPlane,
            [](LayoutContext*, uint32_t format) { return ElementOf(format).ChromaPlanes == 1; });
  table.Set(Op::IsPackedVideo,
            [](LayoutContext*, uint32_t format) { return IsPackedVideo(format); });
  // Only the height decides: elements four rows high answer true, and those of a single row answer
  // false whatever their width.
  table.Set(Op::IsBlockCompressed,
            [](LayoutContext*, uint32_t format) { return ElementOf(format).BlockHeight > 1; });
  table.Set(Op::HardwareFormat,
            [](LayoutContext*, uint32_t format) { return ElementOf(format).HardwareFormat; });
  // A description begins with the masks that it was made from; the wide one has them twice.
  table.Set(Op::DescribeSwizzle, [](LayoutContext*, const RlmSwizzleMasks* masks, uint32_t,
                                    void* caps) { StoreUnaligned(caps, *masks); });
  table.Set(Op::DescribeWideSwizzle,
            [](LayoutContext*, const RlmSwizzleMasks* masks, uint32_t, void* caps) {
              // The wide description starts with the same masks twice, so the caller's memory must
              // have room for both copies.
              StoreUnaligned(caps, std::array{*masks, *masks});
            });
  table.Set(Op::TileExtent, [](LayoutContext*, uint32_t shape, uint32_t*, uint32_t*,
                               uint32_t* depth) { *depth = shape; });
}

// One table serves all contexts, each of which points to it. The helpers fill in the slots group
// by group before the table becomes constant.
const LayoutContextSlots::Table ContextOperations = [] {
  LayoutContextSlots::Table table;
  table.Set(LayoutContextSlots::CreateLayout, CreateLayoutObject);
  table.Set(LayoutContextSlots::RebuildLayout, RebuildLayoutObject);
  table.Set(LayoutContextSlots::DestroyLayout, DestroyLayoutObject);
  AddContextQueries(table);
  AddDeviceOperations(table);
  AddMemoryOperations(table);
  AddTileOperations(table);
  return table;
}();

}  // namespace

// Answers null, after a complaint, for a queue that was never set up. The lock covers only the
// search, and the pointer leads into Spaces itself, not to a copy.
const AddressSpace* Context::FindSpace(KernelHandle pagingQueue) {
  std::lock_guard lock(Mutex);
  const auto found = Spaces.find(pagingQueue);
  return Expect(found != Spaces.end(), "no address space was set up for this paging queue")
             ? &found->second
             : nullptr;
}

extern "C" RlmStatus InitializeRlm(const RlmInitRecord* record, LayoutContext** context) {
  StandInCall call("InitializeRlm");
  // Copied before the checks, so that the script also sees a record that is refused.
  if (ScriptAccess script{}) script->Initialization = *record;
  *context = nullptr;
  // The tests stop at the first that fails. A call that is to fail skips both checks, and the
  // reserved words are looked at only in a record that is otherwise complete.
  if (call.Fails() ||
      !Expect(record->Client == RlmInitRecord::Direct3D12Client && record->Features &&
                  record->Workarounds && record->HardwareTables && record->DeviceName,
              "incomplete initialization record for the layout library") ||
      !Expect(record->Reserved == 0 && record->ReservedTail[0] == 0 &&
                  record->ReservedTail[1] == 0 && record->ReservedTail[2] == 0 &&
                  record->ReservedEnd == 0,
              "reserved words of the layout library's initialization record are not zero")) {
    return RlmStatus::Refused;
  }
  *context = new Context{{&ContextOperations}};
  // Entered only on success, so a refused call leaves nothing to destroy.
  Ledger::Enter(ContextEntry, *context);
  return RlmStatus::Done;
}

extern "C" void RlmAdapterDestroy(LayoutContext** context) {
  StandInCall call("RlmAdapterDestroy", CallKind::Releasing);
  // Only a context that the ledger accepts is deleted, through the full type that InitializeRlm
  // allocated.
  if (Ledger::Strike(ContextEntry, *context)) delete &ContextOf(*context);
}

}  // namespace TORVA::sim::layout
