// A device's two optional image filters: A, the adaptive one, and B, the simple one. They live in
// the private memory behind the device's handle area and use the driver as a runtime would.

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "adapter/adapter.h"
#include "base/memory.h"
#include "device/image_filter.h"
#include "device/runtime_callbacks.h"

namespace TORVA {

struct SubObjectSetup {
  uint64_t Reserved;
  D3D12DDI_HADAPTER hAdapter;
  D3D12DDI_HDEVICE hDevice;
  RuntimeHandle hRTDevice;
  RuntimeHandle RuntimeCommandListTable;
  decltype(AdapterDdi::FillDdiTable)::Function FillDdiTable;
  const D3DDDI_DEVICECALLBACKS* KernelThunkTable;
  uint64_t Version;
  const PagingQueue* Paging;
  KernelHandle PagingSyncObject;
};
static_assert(sizeof(SubObjectSetup) == 80);

class SubObjects : Immovable {
 public:
  explicit SubObjects(const Adapter& adapter);
  ~SubObjects() { Destroy(); }

  // What they need behind the handle area.
  static size_t PrivateSize(const Adapter& adapter);

  // The device must be complete, because the filters call its DDIs.
  void Create(Device& device);
  void Destroy() noexcept;

  // Those that get a record in a presentable resource, in the order of the records; else null.
  std::array<ImageFilter*, 2> FiltersFor(uint32_t sampleCount) const {
    const bool singleSampled = sampleCount < 2;
    return {AEnabled && (singleSampled || AReplacesMultisampling) ? FilterA : nullptr,
            BEnabled && singleSampled ? FilterB : nullptr};
  }

  // Null for a filter that does not exist.
  void* A = nullptr;
  void* B = nullptr;
  // The same two, as command lists call them.
  ImageFilter* FilterA = nullptr;
  ImageFilter* FilterB = nullptr;

  // Resource creation clears these when a filter cannot serve a resource.
  std::atomic<bool> AEnabled;
  std::atomic<bool> BEnabled;
  std::atomic<bool> AReplacesMultisampling;

 private:
  const AdapterSettings& m_settings;
};

}  // namespace TORVA
