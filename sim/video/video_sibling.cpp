/*
 * Plays the video library for tests, from whichever VideoSibling object currently exists.
 * OpenDxva12 hands the driver the object's adapter entries, among them FillVideoDdiTable, which
 * later fills tables from the same object and logs each request in it.
 */
#include "sim/video/video_sibling.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/common/calls.h"
#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

VideoSibling* scriptedSibling = nullptr;

HRESULT FillVideoDdiTable(D3D12DDI_HADAPTER hAdapter, DdiTableType type, void* table,
                          uint64_t sizeInBytes, CommandListTableVariant variant,
                          RuntimeHandle runtimeTable) {
  const StandInCall call("VideoFillDdiTable");
  VideoSibling& sibling = Required(scriptedSibling);
  // Recorded before the scripted failure is looked at, so failed requests show up too.
  sibling.FillRequests.push_back({hAdapter, type, sizeInBytes, variant, runtimeTable});
  if (call.Fails()) return call.Result();

  if (IsVideoTable(type)) {
    std::fill_n(static_cast<AnyFunction*>(table), sizeInBytes / sizeof(AnyFunction),
                VideoSibling::VideoEntry);
  } else if (type == DdiTableType::DeviceCore && sizeInBytes <= sizeof(DeviceFuncs)) {
    // A shorter table receives just the leading entries; a longer one is refused below.
    std::memcpy(table, &sibling.DeviceEntries, sizeInBytes);
  } else {
    Ledger::Violation("the video sibling was asked for a table that it does not have");
    return E_INVALIDARG;
  }
  return S_OK;
}

}  // namespace

VideoSibling::VideoSibling() {
  AdapterEntries.Set(AdapterDdi::FillDdiTable, FillVideoDdiTable);
  // There is one pointer, so only one sibling should exist at a time.
  scriptedSibling = this;
}

VideoSibling::~VideoSibling() { scriptedSibling = nullptr; }

HRESULT VideoSibling::Load(const AdapterFuncs& driver, D3D12DDI_HADAPTER hAdapter) {
  // The filled table is thrown away: only the driver's result and the recorded calls matter.
  std::array<AnyFunction, 4> table{};
  return CallDriver(driver[AdapterDdi::FillDdiTable], hAdapter, VideoTable, &table, sizeof table,
                    CommandListTableVariant::Direct, nullptr);
}

void VideoSibling::VideoEntry() {}

extern "C" HRESULT OpenDxva12(VideoAdapterFuncs* funcs, uint64_t packedVersion) {
  const StandInCall call("OpenDxva12");
  call.ThrowIfFails();
  if (!scriptedSibling) return S_OK;

  scriptedSibling->OpenedVersion = DdiVersion::Unpack(packedVersion);
  // Merges in place: a slot that the sibling leaves null keeps the driver's entry.
  std::ranges::transform(scriptedSibling->AdapterEntries.Entries, funcs->Entries,
                         funcs->Entries.begin(),
                         [](AnyFunction own, AnyFunction passed) { return own ? own : passed; });
  return S_OK;
}

}  // namespace TORVA::sim
