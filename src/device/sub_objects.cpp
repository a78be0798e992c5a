/*
 * Builds the two optional image filters in the device's private memory and takes them down again.
 * PrivateSize reports the room they need before the device exists, and Create later hands it out,
 * A before B; both measure with SubObjectStorage, so the sizes agree. During Create the adapter's
 * version and one core-layer entry are replaced, and they are put back before it returns.
 */
#include "device/sub_objects.h"

#include <utility>

#include "device/device.h"

namespace TORVA {
namespace {

// Rounding up keeps the filter that follows aligned: with an alignment of 16, a PrivateSize of 100
// would take 112 bytes.
size_t SubObjectStorage(bool enabled, const SubObjectKind& kind) {
  return enabled ? AlignUp(kind.PrivateSize, ObjectAlignment) : 0;
}

// The filters' command lists are not the runtime's, which must not hear of them.
void IgnoreCommandListTable(RuntimeHandle, RuntimeHandle) {}

}  // namespace

SubObjects::SubObjects(const Adapter& adapter)
    : AEnabled(adapter.SubObjectAEnabled),
      BEnabled(adapter.SubObjectBEnabled),
      AReplacesMultisampling(adapter.SubObjectAEnabled && adapter.Settings.SubObjectASetting == 1),
      m_settings(adapter.Settings) {}

size_t SubObjects::PrivateSize(const Adapter& adapter) {
  return SubObjectStorage(adapter.SubObjectAEnabled, adapter.Settings.SubObjectA) +
         SubObjectStorage(adapter.SubObjectBEnabled, adapter.Settings.SubObjectB);
}

void SubObjects::Create(Device& device) {
  if (!AEnabled && !BEnabled) return;

  // The filters are written against interface 12.50, whatever the runtime speaks.
  Adapter& adapter = device.GetAdapter();
  CoreLayerCallbacks& table = device.Callbacks.CoreLayerTable;
  // The old version and entry are captured here, before the two lines below replace them, and come
  // back on an exception too.
  const ScopeExit restore(
      [&, version = adapter.Version(), entry = table[CoreCallback::SetCommandListDdiTable]] {
        table.Set(CoreCallback::SetCommandListDdiTable, entry);
        adapter.SetVersion(version);
      });
  table.Set(CoreCallback::SetCommandListDdiTable, IgnoreCommandListTable);
  adapter.SetVersion({Interface12_50, device.Version.VersionWord});

  // Filled in after the swap, so Version carries the 12.50 interface and not the runtime's.
  const SubObjectSetup setup{.hAdapter = adapter.Handle(),
                             .hDevice = device.Handle(),
                             .hRTDevice = device.Callbacks.hRTDevice,
                             .RuntimeCommandListTable = adapter.RuntimeCommandListTable,
                             .FillDdiTable = adapter.SiblingFillDdiTable,
                             .KernelThunkTable = &device.Callbacks.KernelThunkTable,
                             .Version = adapter.Version().Packed(),
                             .Paging = &device.PagingQueue,
                             .PagingSyncObject = device.PagingQueue.SyncObject};

  // A filter that could not be made ready has destroyed itself, and the device goes on without it.
  auto* storage = reinterpret_cast<std::byte*>(device.Handle().Area + 1);
  // Only a filter that is enabled and has a Create function takes room, so without A, B starts
  // directly behind the handle area. The place stays used up even if creation fails.
  const auto create = [&](std::atomic<bool>& enabled, const SubObjectKind& kind, uint32_t value,
                          ImageFilter*& filter) -> void* {
    if (!enabled || !kind.Create) return nullptr;
    void* const place = std::exchange(storage, storage + SubObjectStorage(true, kind));
    if (!kind.Create(setup, place, value)) {
      enabled = false;
      return nullptr;
    }
    filter = kind.Filter ? kind.Filter(place) : nullptr;
    return place;
  };
  A = create(AEnabled, m_settings.SubObjectA, 0, FilterA);
  // The creation of A may just have cleared AEnabled, and a filter that does not exist cannot
  // replace multisampling.
  if (!AEnabled) AReplacesMultisampling = false;
  B = create(BEnabled, m_settings.SubObjectB,
             m_settings.SubObjectBSetting == 1 ? m_settings.SubObjectBValue : 0, FilterB);
}

// Clearing the pointers makes a second call do nothing, which matters because the destructor calls
// this again after an explicit Destroy.
void SubObjects::Destroy() noexcept {
  if (A) m_settings.SubObjectA.Destroy(A);
  A = nullptr;
  FilterA = nullptr;
  if (B) m_settings.SubObjectB.Destroy(B);
  B = nullptr;
  FilterB = nullptr;
}

}  // namespace TORVA
