/*
 * Implements the entry points through which the runtime opens an adapter, agrees on an interface
 * version, fetches function tables and closes the adapter again. OpenAdapter creates the adapter
 * and hands out the table of the other entry points, which then find the adapter through its
 * handle. Their bodies run inside Guard, and Require and Required reject bad arguments there.
 * Requests for video tables may go to a sibling driver, whose reference is taken while opening and
 * given back while closing.
 */
#include "ddi/adapter/adapter_ddis.h"

#include <array>
#include <memory>

#include "adapter/video_sibling.h"
#include "base/exception.h"
#include "ddi/tables.h"

namespace TORVA {
namespace {

// Ordered from oldest to newest, because SupportedVersionCount returns the length of a prefix. An
// entry added anywhere shifts the counts after it, which must then change too.
constexpr std::array SupportedVersions{
    DdiVersion::Of(Interface12_2, 8),   DdiVersion::Of(Interface12_10, 5),
    DdiVersion::Of(Interface12_20, 8),  DdiVersion::Of(Interface12_30, 4),
    DdiVersion::Of(Interface12_40, 3),  DdiVersion::Of(Interface12_50, 4),
    DdiVersion::Of(Interface12_60, 4),  DdiVersion::Of(Interface12_70, 6),
    DdiVersion::Of(Interface12_80, 1),  DdiVersion::Of(Interface12_80, 4),
    DdiVersion::Of(Interface12_80, 8),  DdiVersion::Of(Interface12_80, 9),
    DdiVersion::Of(Interface12_80, 92), DdiVersion::Of(Interface12_80, 99),
};

// How many of those the kernel-mode driver is ready for.
uint32_t SupportedVersionCount(const DdiCapabilities& ddi) {
  // The newest capability decides, so the order of these tests matters. An adapter with Ddi12_70
  // but nothing newer gets 8, which ends the list at 12.70. The last four entries are offered only
  // together.
  if (ddi.Ddi12_80Build99) return SupportedVersions.size();
  // Both builds are needed for the tenth entry; with just one of them, Ddi12_80 still gives 9.
  if (ddi.Ddi12_80Build2 && ddi.Ddi12_80Build4) return 10;
  if (ddi.Ddi12_80) return 9;
  if (ddi.Ddi12_70) return 8;
  if (ddi.Ddi12_60) return 7;
  if (ddi.Ddi12_50) return 6;
  if (ddi.Ddi12_40) return 5;
  if (ddi.Ddi12_30) return 4;
  return ddi.Ddi12_20 ? 3 : 2;
}

// Publishes the device-core table of the newest version that the GPU allows, if that is 12.30 or
// later.
void FillVersionTable(Adapter& adapter) {
  struct Entry {
    bool Allowed;
    DdiVersion Version;
  };
  const DdiCapabilities& ddi = adapter.Info.Ddi;
  // Also ordered from oldest to newest. An entry's index is its slot in DeviceTables, so the two
  // must keep the same order.
  const std::array<Entry, 6> entries{{{ddi.Ddi12_30, {Interface12_30}},
                                      {ddi.Ddi12_40, {Interface12_40}},
                                      {ddi.Ddi12_50, {Interface12_50}},
                                      {ddi.Ddi12_60, {Interface12_60}},
                                      {ddi.Ddi12_70, {Interface12_70}},
                                      {ddi.Ddi12_80, DdiVersion::Of(Interface12_80, 8)}}};

  AdapterVersionTable& table = adapter.VersionTable;
  table.SecondWordOf = Adapter::GetAccessorTableEntry1;
  table.ThirdWordOf = Adapter::GetAccessorTableEntry2;
  // Runs from 5 down to 0. The test comes before the decrement, so the unsigned index does not
  // wrap inside the body. If 12.50 is the newest allowed, only slot 2 is filled; if none is
  // allowed, no slot is.
  for (size_t i = entries.size(); i-- > 0;) {
    if (!entries[i].Allowed) continue;
    adapter.OwnDeviceFuncs = MakeDeviceFuncs(entries[i].Version);
    // The slot points into the adapter itself, so the table is valid only as long as the adapter
    // lives.
    table.DeviceTables[i] = &adapter.OwnDeviceFuncs;
    return;
  }
}

}  // namespace

// The arguments are left alone until nothing can fail any more.
HRESULT DdiAdapter::OpenAdapter(OpenAdapterArgs* args, const AdapterConfig& config) noexcept {
  return Guard([&] {
    AdapterInfoBlock& block = Required(Required(args).InfoBlock);
    Require(block.InterfaceVersion == AdapterInfoBlock::ExpectedVersion);
    AdapterFuncs& funcs = Required(args->Funcs);
    block.AdapterCount = 1;

    // Owned here until the end, so that a failure on the way frees the area. The release below
    // passes it to the handle, and CloseAdapter takes it back.
    auto area = std::make_unique<DdiHandleArea>();
    Adapter& adapter = Adapter::Create({area.get()}, *args, block.Record, config);
    FillAdapterTables(funcs, adapter);
    args->hAdapter = {area.release()};
  });
}

void DdiAdapter::FillAdapterTables(AdapterFuncs& funcs, Adapter& adapter) {
  funcs.Set(AdapterDdi::CalcPrivateDeviceSize, CalcPrivateDeviceSize);
  funcs.Set(AdapterDdi::CreateDevice, CreateDevice);
  funcs.Set(AdapterDdi::CloseAdapter, CloseAdapter);
  funcs.Set(AdapterDdi::GetSupportedVersions, GetSupportedVersions);
  funcs.Set(AdapterDdi::GetCaps, GetCaps);
  funcs.Set(AdapterDdi::GetOptionalDdiTables, GetOptionalDdiTables);
  funcs.Set(AdapterDdi::FillDdiTable, FillDdiTable);
  funcs.Set(AdapterDdi::DestroyDevice, DestroyDevice);

  // The driver's own tables have fixed versions, independent of the one that the runtime picks.
  adapter.InternalCommandListFuncs = MakeDirectCommandListFuncs({Interface12_70});
  adapter.InternalDeviceFuncs = MakeDeviceFuncs({Interface12_20});
  AddVideoSiblingReference(adapter);
  InstallSiblingCapsDefault(adapter.SiblingAdapterFuncs);
  FillVersionTable(adapter);
  if (adapter.SubObjectAEnabled || adapter.SubObjectBEnabled) {
    adapter.SiblingFillDdiTable = FillDdiTable;
  }
}

void DdiAdapter::InstallSiblingCapsDefault(SharedTable<VideoAdapterFuncs>& table) {
  VideoAdapterFuncs funcs;
  // GetCaps is the only entry set, so a lookup of another one has to allow for its absence, as
  // FillDdiTable does.
  funcs.Set(AdapterDdi::GetCaps, GetSiblingCapsDefault);
  table.Publish(funcs);
}

HRESULT DdiAdapter::CloseAdapter(D3D12DDI_HADAPTER hAdapter) noexcept {
  return Guard([&] {
    Adapter& adapter = Required(hAdapter);
    // Declared first so that it is destroyed last: the area must outlast both calls below, which
    // still use the adapter.
    const std::unique_ptr<DdiHandleArea> area(adapter.Handle().Area);
    ReleaseVideoSibling(adapter);
    DestroyObject(adapter.Handle());
  });
}

HRESULT DdiAdapter::GetSupportedVersions(D3D12DDI_HADAPTER hAdapter, uint32_t* count,
                                         uint64_t* versions) noexcept {
  return Guard([&] {
    const uint32_t supported = SupportedVersionCount(Required(hAdapter).Info.Ddi);
    Required(count) = supported;
    // A caller may ask for the count alone, then call again with an array. The incoming count is
    // not read, so the array must have room for as many versions as were reported.
    if (!versions) return;
    for (uint32_t i = 0; i < supported; ++i) versions[i] = SupportedVersions[i].Packed();
  });
}

HRESULT DdiAdapter::GetOptionalDdiTables(D3D12DDI_HADAPTER hAdapter, uint32_t* count) noexcept {
  return Guard([&] {
    Require(hAdapter);
    Required(count) = 0;
  });
}

HRESULT DdiAdapter::FillDdiTable(D3D12DDI_HADAPTER hAdapter, DdiTableType type, void* table,
                                 uint64_t sizeInBytes, CommandListTableVariant variant,
                                 RuntimeHandle runtimeTable) noexcept {
  return Guard([&] {
    Adapter& adapter = Required(hAdapter);
    Require(table);
    if (IsVideoTable(type) && adapter.Version().Interface >= Interface12_30) {
      // Succeeds with the table untouched.
      if (adapter.Info.Features.NoVideoTables) return;
      // Must come before the lookup, since the table starts out with nothing but the default
      // GetCaps.
      LoadVideoSibling(adapter);
      const auto fill = adapter.SiblingAdapterFuncs[AdapterDdi::FillDdiTable];
      // A sibling without this function ends the request as a success, and so does one that fills
      // the table. Only if its call fails does the driver's own table serve instead.
      if (!fill || fill(hAdapter, type, table, sizeInBytes, variant, runtimeTable) == S_OK) return;
    }
    adapter.FillDdiTable(type, table, sizeInBytes, variant, runtimeTable);
  });
}

}  // namespace TORVA
