#include "ddi/device/extension_memory_ddis.h"

#include <array>
#include <memory>

#include "ddi/frames.h"
#include "resource/extension_memory_context.h"

namespace TORVA {
namespace {

// What the caller holds in place of a handle from the runtime.
struct ExtensionMemoryBlock {
  DdiHandleArea Area;
  std::array<std::byte, 408> CallerData;

  DdiHandle<ExtensionMemoryContext> Handle() { return {&Area}; }
};
static_assert(sizeof(ExtensionMemoryBlock) == 432);

template <class Work>
HRESULT EnabledFrame(D3D12DDI_HDEVICE hDevice, Work work) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(device.ExtensionContext.IsEnabled(), E_ACCESSDENIED);
    work(device);
  });
}

}  // namespace

HRESULT DdiDeviceExtensionMemory::Enable(D3D12DDI_HDEVICE hDevice, uint64_t contextValue) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(device.ExtensionContext.Capabilities != 0, E_ACCESSDENIED);
    device.ExtensionContext.Enable(contextValue);
  });
}

HRESULT DdiDeviceExtensionMemory::Create(D3D12DDI_HDEVICE hDevice,
                                         ExtensionMemoryArgs* args) noexcept {
  return EnabledFrame(hDevice, [&](Device& device) {
    Require(Required(args).MustBeZero == 0);
    auto block = std::make_unique<ExtensionMemoryBlock>();
    CreateObject<ExtensionMemoryContext>(block->Handle(), device, *args);
    args->Object = block.release();
  });
}

HRESULT DdiDeviceExtensionMemory::Query(D3D12DDI_HDEVICE hDevice, void* object,
                                        ExtensionMemoryRequest* request) noexcept {
  return EnabledFrame(hDevice, [&](Device&) {
    auto& block = Required(static_cast<ExtensionMemoryBlock*>(object));
    block.Handle().Object()->Dispatch(Required(request));
  });
}

HRESULT DdiDeviceExtensionMemory::Destroy(D3D12DDI_HDEVICE hDevice, void* object) noexcept {
  return EnabledFrame(hDevice, [&](Device&) {
    const std::unique_ptr<ExtensionMemoryBlock> block(static_cast<ExtensionMemoryBlock*>(object));
    DestroyObject(Required(block.get()).Handle());
  });
}

HRESULT DdiDeviceExtensionMemory::RegisterRuntimeHandle(D3D12DDI_HDEVICE hDevice,
                                                        uint64_t* handle) noexcept {
  return EnabledFrame(hDevice, [&](Device& device) {
    Require(handle);
    *handle = TORVA::RegisterRuntimeHandle(device);
  });
}

HRESULT DdiDeviceExtensionMemory::UnregisterRuntimeHandle(D3D12DDI_HDEVICE hDevice,
                                                          const uint64_t* handle) noexcept {
  return EnabledFrame(
      hDevice, [&](Device& device) { TORVA::UnregisterRuntimeHandle(device, Required(handle)); });
}

}  // namespace TORVA
