// The library's calls into the runtime, and the page-table manager that is built on them.

#include "base/bytes.h"
#include "sim/layout/library.h"

namespace TORVA::sim::layout {
namespace {

// The index of the entry in the caller's partition array that AddressSpace keeps as its tiled
// range.
constexpr uint32_t TiledPartition = 5;
// Creation and deletion must use the same ledger name, or the deletion would not find its entry.
constexpr std::string_view ManagerEntry = "page-table manager";

// The register pairs that hold the roots of the two tables, and roots to put there.
constexpr uint64_t TileTableRegisters = 0x4404'0000'4400;
constexpr uint64_t CompressionTableRegisters = 0x4204'0000'4200;
constexpr GpuAddress TileTableRoot = 0x7000'1000'0000;
constexpr GpuAddress CompressionTableRoot = 0x7000'2000'0000;

// The driver holds a pointer to the base, and the callbacks below get back to this type through
// ManagerOf. Space is a reference, so the address space must outlive the manager.
struct Manager : RlmPageTableManager {
  const AddressSpace& Space;
  RlmCommandCallbacks Callbacks;
};

// Valid only for a manager that NewPageTableManager made, since the cast checks nothing.
Manager& ManagerOf(RlmPageTableManager* manager) { return *static_cast<Manager*>(manager); }

HRESULT ReserveTiledRange(RlmPageTableManager* self, void*, RlmTiledRange* range, bool) {
  StandInCall call("RlmReserveRange");
  // A call that is to fail returns before the runtime is asked, so no addresses are reserved that
  // the driver would not know of.
  if (call.Fails()) return call.Result();
  D3DDDI_RESERVEGPUVIRTUALADDRESS reservation{.hPagingQueue = range->PagingQueue,
                                              .BaseAddress = range->Address,
                                              .MinimumAddress = range->MinimumAddress,
                                              .MaximumAddress = range->MaximumAddress,
                                              .Size = range->Size,
                                              .Type = ReservationType{range->ReservationType}};
  const HRESULT result = ManagerOf(self).Space.Reserve(reservation);
  // Address comes in as the wished place and goes out as the one granted. After a failure both
  // fields keep their old values.
  if (Succeeded(result)) range->Address = range->Reservation = reservation.VirtualAddress;
  return result;
}

HRESULT MapTiledRun(RlmPageTableManager* self, const RlmRunMapping* run, bool) {
  StandInCall call("RlmMapRun");
  if (call.Fails()) return call.Result();
  // A run may begin at the start of its reservation but not below it: with a reservation at
  // 0x20000, a run at 0x20000 passes and one at 0x1F000 is refused. A zero reservation means that
  // none was made.
  if (!Expect(run->Reservation != 0 && run->Address >= run->Reservation,
              "run mapped outside its reservation")) {
    return E_INVALIDARG;
  }
  D3DDDI_MAPGPUVIRTUALADDRESS mapping{.hPagingQueue = run->PagingQueue,
                                      .BaseAddress = run->Address,
                                      .hAllocation = run->Allocation,
                                      .OffsetInPages = run->OffsetInPages,
                                      .SizeInPages = run->SizeInPages,
                                      .Protection = GpuProtection{run->Protection}};
  return ManagerOf(self).Space.Map(mapping);
}

HRESULT ReleaseTiledRange(RlmPageTableManager* self, void*, const RlmRangeRelease* range) {
  StandInCall call("RlmReleaseTiledRange", CallKind::Releasing);
  // The range is freed before the call's own failure is looked at. A call that is to fail changes
  // only the result, and the addresses do not leak.
  const HRESULT result = ManagerOf(self).Space.Free(range->Address, range->Size);
  return call.Fails() ? call.Result() : result;
}

HRESULT SubmitAddressUpdates(RlmPageTableManager* self, void* const* queues,
                             const VirtualAddressUpdate* update, bool) {
  StandInCall call("RlmSubmitUpdates");
  if (call.Fails()) return call.Result();
  // The two arrays run in parallel: queues[i] belongs to operation i. A missing queue is reported,
  // and the loop still goes on to record the remaining operations.
  for (uint32_t i = 0; i < update->OperationCount; ++i) {
    Expect(queues[i] != nullptr, "address operation without its queue");
    if (ScriptAccess script{}) script->AddressOperations.push_back(update->Operations[i]);
  }
  return ManagerOf(self).Space.Update(*update);
}

// No table entry is written here. The update is checked against its layout and kept in the script.
void UpdateCompressionEntries(RlmPageTableManager*, const RlmCompressionUpdate* update) {
  StandInCall call("RlmUpdateCompression", CallKind::Infallible);
  Expect(update->Layout && update->Layout->Has(InfoFlags::Compressed),
         "compression entries updated for an uncompressed surface");
  if (ScriptAccess script{}) script->CompressionUpdates.push_back(*update);
}

// One table serves all managers, which keep a pointer to it, so it has to live as long as the
// program does.
const RlmPageTableSlots::Table ManagerOperations = [] {
  using Op = RlmPageTableSlots;
  Op::Table table;
  for (const auto slot : {Op::NeedsTileTableSetUp, Op::NeedsCompressionTableSetUp}) {
    // The setting is read at each call and not when the table is built. Both questions get the
    // same answer.
    table.Set(slot, [](RlmPageTableManager*) { return Settings().NeedsQueueSetUp; });
  }
  table.Set(Op::SetUpTileTable, [](RlmPageTableManager* self, void* queue, uint32_t) {
    StandInCall call("RlmSetUpTileTable", CallKind::Infallible);
    // The registers are not written from here. The driver's own callback is asked to emit the
    // loads into the given queue.
    CallDriver(ManagerOf(self).Callbacks.EmitRegisterLoads, queue, TileTableRoot,
               TileTableRegisters);
  });
  table.Set(Op::SetUpCompressionTable, [](RlmPageTableManager* self, void* queue, uint32_t) {
    StandInCall call("RlmSetUpCompressionTable", CallKind::Infallible);
    CallDriver(ManagerOf(self).Callbacks.EmitRegisterLoads, queue, CompressionTableRoot,
               CompressionTableRegisters);
  });
  table.Set(Op::ReserveRange, ReserveTiledRange);
  table.Set(Op::MapRun, MapTiledRun);
  table.Set(Op::ReleaseRange, ReleaseTiledRange);
  table.Set(Op::SubmitUpdates, SubmitAddressUpdates);
  table.Set(Op::UpdateCompression, UpdateCompressionEntries);
  // Eviction changes nothing that the manager keeps, so the call is only announced.
  table.Set(Op::NotifyEviction, [](RlmPageTableManager*, void*, uint32_t) {
    StandInCall call("RlmNotifyEviction", CallKind::Infallible);
  });
  return table;
}();

}  // namespace

// The partitions come as untyped memory, so the entry is found by byte offset and loaded without
// asking for alignment. If a range takes 16 bytes, entry 5 begins at byte 80.
AddressSpace::AddressSpace(const RlmAddressSpaceArgs& args)
    : m_runtime(*args.SetUp),
      m_tiledRange(LoadUnaligned<decltype(m_tiledRange)>(
          static_cast<const std::byte*>(args.Partitions) + TiledPartition * sizeof m_tiledRange)) {}

// The callbacks are stored without their signature and cast back here. The compiler can't check
// the match, so each caller must pass the very record type that its callback takes.
template <class Record>
HRESULT AddressSpace::Call(AnyFunction callback, Record& record) const {
  if (!Expect(callback != nullptr, "the layout library was not given a callback that it needs")) {
    return E_FAIL;
  }
  return reinterpret_cast<HRESULT (*)(RuntimeHandle, Record*)>(callback)(m_runtime.RuntimeDevice,
                                                                         &record);
}

// Makes a paging operation look synchronous. Record must have a PagingFenceValue, which the
// runtime fills in when it answers E_PENDING.
template <class Record>
HRESULT AddressSpace::CallAndWait(AnyFunction callback, Record& record) const {
  const HRESULT result = Call(callback, record);
  // Any other result, success or failure, is final and needs no wait.
  if (result != E_PENDING) return result;
  // The fence value is passed by pointer into the record, so the record has to stay alive until
  // the wait returns.
  const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{1, &m_runtime.PagingFence,
                                                          &record.PagingFenceValue};
  return Call(m_runtime.WaitFromCpu, wait);
}

HRESULT AddressSpace::Allocate(RlmLayout& layout, KernelHandle& allocation) const {
  // The layout itself travels as the allocation's private data, so it can be rebuilt from there.
  D3DDDI_ALLOCATIONINFO2 info{
      .Base = {.pPrivateDriverData = &layout, .PrivateDriverDataSize = RlmLayoutSize},
      .Priority = D3DDDI_ALLOCATIONPRIORITY_NORMAL};
  D3DDDICB_ALLOCATE args{.NumAllocations = 1, .pAllocationInfo2 = &info};
  // The core callback is preferred when the runtime gave one. Deallocate chooses in the same way,
  // so that an allocation goes back by the route it came.
  const HRESULT result =
      Call(m_runtime.CoreAllocate ? m_runtime.CoreAllocate : m_runtime.Allocate, args);
  // The info starts out zeroed, so a failed call that leaves it alone gives a zero handle.
  allocation = info.Base.hAllocation;
  return result;
}

void AddressSpace::Deallocate(KernelHandle allocation) const {
  // AssumeNotInUse tells the system not to check for pending work, so the caller must be sure that
  // the GPU has finished with the allocation.
  const D3DDDICB_DEALLOCATE2 args{
      .NumAllocations = 1,
      .HandleList = &allocation,
      .Flags = DeallocateFlags::AssumeNotInUse | DeallocateFlags::SynchronousDestroy};
  Call(m_runtime.CoreDeallocate ? m_runtime.CoreDeallocate : m_runtime.Deallocate, args);
}

HRESULT AddressSpace::Reserve(D3DDDI_RESERVEGPUVIRTUALADDRESS& range) const {
  return CallAndWait(m_runtime.ReserveAddress, range);
}

HRESULT AddressSpace::Map(D3DDDI_MAPGPUVIRTUALADDRESS& mapping) const {
  return CallAndWait(m_runtime.MapAddress, mapping);
}

HRESULT AddressSpace::Free(GpuAddress address, uint64_t size) const {
  const D3DDDICB_FREEGPUVIRTUALADDRESS args{address, size};
  return Call(m_runtime.FreeAddress, args);
}

HRESULT AddressSpace::MakeResident(KernelHandle allocation, uint64_t& pagingFenceValue) const {
  D3DDDI_MAKERESIDENT args{PagingQueue(), 1, &allocation};
  const HRESULT result = CallAndWait(m_runtime.MakeResident, args);
  // Only ever raised, so that one value can gather several calls: after 7, a call that gives 5
  // leaves 7. A record left at zero changes nothing.
  pagingFenceValue = std::max(pagingFenceValue, args.PagingFenceValue);
  return result;
}

HRESULT AddressSpace::Update(const VirtualAddressUpdate& update) const {
  return Call(m_runtime.UpdateAddresses, update);
}

void* AddressSpace::Lock(KernelHandle allocation) const {
  D3DDDICB_LOCK2 args{allocation};
  // Anything but a plain S_OK counts as failure, other success codes included.
  return Call(m_runtime.Lock, args) == S_OK ? args.pData : nullptr;
}

RlmPageTableManager* NewPageTableManager(const AddressSpace& space,
                                         const RlmCommandCallbacks& callbacks) {
  auto* manager = new Manager{{&ManagerOperations}, space, callbacks};
  Ledger::Enter(ManagerEntry, manager);
  return manager;
}

void DeletePageTableManager(RlmPageTableManager* manager) {
  // A pointer that the ledger does not accept is left alone. The delete goes through ManagerOf,
  // because the object was allocated as a Manager.
  if (Ledger::Strike(ManagerEntry, manager)) delete &ManagerOf(manager);
}

}  // namespace TORVA::sim::layout
