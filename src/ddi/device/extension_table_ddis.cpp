#include "ddi/device/extension_table_ddis.h"

#include <algorithm>

#include "commandlist/command_list.h"
#include "ddi/frames.h"

namespace TORVA {

// It owns nothing.
class ExtensionObject : public DdiObject<ExtensionObject> {
 public:
  explicit ExtensionObject(ExtensionObjectHandle handle) : DdiObject(handle) {}
};

HRESULT DdiDeviceExtension::CreateExtensionObject(D3D12DDI_HDEVICE hDevice, const void*,
                                                  ExtensionObjectHandle hObject) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device&) { CreateObject<ExtensionObject>(hObject); });
}

void DdiDeviceExtension::DestroyExtensionObject(D3D12DDI_HDEVICE hDevice,
                                                ExtensionObjectHandle hObject) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    Require(hObject);
    DestroyObject(hObject);
  });
}

void DdiDeviceExtension::EnumerateExtensionModes(D3D12DDI_HDEVICE hDevice, uint64_t,
                                                 uint32_t* count, uint64_t* modes) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    constexpr uint32_t ModeCount = 3;
    constexpr uint64_t OnlyMode = 3;
    if (modes) {
      std::fill_n(modes, Required(count), OnlyMode);
    } else if (count) {
      *count = ModeCount;
    }
  });
}

uint32_t DdiDeviceExtension::GetExtensionVersion(D3D12DDI_HDEVICE hDevice) noexcept {
  constexpr uint32_t Version = 2;
  return VoidFrame(hDevice, NoSibling, [](Device&) { return Version; });
}

void DdiCommandListExtension::ExtensionSlot4(D3D12DDI_HCOMMANDLIST hList, const void* args,
                                             uint32_t) noexcept {
  ExtensionSlot5(hList, args);
}

void DdiCommandListExtension::ExtensionSlot5(D3D12DDI_HCOMMANDLIST hList,
                                             const void* args) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(args);
    // A list that selected no pipeline yet has no memory to write to until it is reset.
    if (list.CurrentKind() == PipelineKind::CopyEngine) list.SelectPipeline(PipelineKind::Graphics);
  });
}

}  // namespace TORVA
