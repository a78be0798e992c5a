#include "adapter/video_sibling.h"

#include <mutex>

#include "base/exception.h"

namespace TORVA {
namespace {

// One for the process, because the sibling's own state is not per adapter. It also guards each
// adapter's reference count and library handle.
std::mutex siblingMutex;

uint64_t SiblingDeviceTableSize(DdiVersion version) {
  const size_t length = DeviceTableLength(version);
  return sizeof(AnyFunction) * (length ? length : DeviceTableLength({Interface12_30}));
}

// The sibling fills private tables, because other threads may be calling through the adapter's.
void OpenSibling(Adapter& adapter) {
  adapter.SiblingLibrary = DynamicLibrary(adapter.Libraries.VideoSibling);
  const auto open = adapter.SiblingLibrary.Find<OpenVideoSiblingFunction>(OpenVideoSiblingSymbol);
  Require(open, E_FAIL);

  const DdiVersion version = adapter.Version();
  VideoAdapterFuncs adapterFuncs;
  adapterFuncs.Set(AdapterDdi::GetCaps, adapter.SiblingAdapterFuncs[AdapterDdi::GetCaps]);
  open(&adapterFuncs, version.Packed());

  DeviceFuncs deviceFuncs;
  if (const auto fill = adapterFuncs[AdapterDdi::FillDdiTable]) {
    fill(adapter.Handle(), DdiTableType::DeviceCore, &deviceFuncs, SiblingDeviceTableSize(version),
         CommandListTableVariant::Direct, nullptr);
  }
  adapter.SiblingDeviceFuncs.Publish(deviceFuncs);
  adapter.SiblingAdapterFuncs.Publish(adapterFuncs);
}

// Whether that was the last reference on a loaded library.
bool DropSiblingReference(Adapter& adapter) {
  return --adapter.SiblingRefCount <= 0 && adapter.SiblingLibrary;
}

}  // namespace

void LoadVideoSibling(Adapter& adapter) {
  const std::scoped_lock lock(siblingMutex);
  if (adapter.SiblingLibrary) return;

  const HRESULT result = Guard([&] { OpenSibling(adapter); });
  if (Failed(result) && DropSiblingReference(adapter)) adapter.SiblingLibrary = {};
  ThrowIfFailed(result);
}

void AddVideoSiblingReference(Adapter& adapter) {
  const std::scoped_lock lock(siblingMutex);
  ++adapter.SiblingRefCount;
}

void ReleaseVideoSibling(Adapter& adapter) noexcept {
  const std::scoped_lock lock(siblingMutex);
  if (!DropSiblingReference(adapter)) return;
  adapter.SiblingAdapterFuncs.Publish({});
  adapter.SiblingDeviceFuncs.Publish({});
  adapter.SiblingLibrary = {};
}

}  // namespace TORVA
