#include "ddi/device/command_list_ddis.h"

#include <algorithm>

#include "commandlist/command_list.h"
#include "ddi/frames.h"

namespace TORVA {
namespace {

constexpr bool IsVideoQueue(QueueFlags queue) {
  return queue == QueueFlags::VideoDecode || queue == QueueFlags::VideoProcess ||
         queue == QueueFlags::VideoEncode;
}

RuntimeHandle RuntimeTableFor(const Adapter& adapter, CommandListType type) {
  Require(type == CommandListType::Direct || type == CommandListType::Bundle);
  return type == CommandListType::Bundle ? adapter.RuntimeBundleTable
                                         : adapter.RuntimeCommandListTable;
}

template <class SiblingCall>
HRESULT CreateListOrHandOver(Device& device, D3D12DDI_HCOMMANDLIST hList,
                             const CommandListDesc& desc, D3D12DDI_HCOMMANDALLOCATOR hAllocator,
                             SiblingCall sibling) {
  if (IsVideoQueue(desc.Queue)) {
    Required(hList.Area) = {};
    return std::min(sibling(device.Handle()), S_OK);
  }
  const RuntimeHandle table = RuntimeTableFor(device.GetAdapter(), desc.Type);
  CommandList::Create(hList, device, desc, hAllocator.ObjectOrNull());
  device.Callbacks.CoreLayerTable[CoreCallback::SetCommandListDdiTable](desc.Runtime, table);
  return S_OK;
}

}  // namespace

uint64_t DdiDeviceCommandList::CalcPrivateCommandListSize_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const CreateCommandListArgs_Ddi12_2* args) noexcept {
  return SizeFrameWithArgs(DeviceDdi::CalcPrivateCommandListSize_Ddi12_2, hDevice, args);
}

uint64_t DdiDeviceCommandList::CalcPrivateCommandListSize(
    D3D12DDI_HDEVICE hDevice, const CreateCommandListArgs* args) noexcept {
  return SizeFrameWithArgs(DeviceDdi::CalcPrivateCommandListSize, hDevice, args);
}

HRESULT DdiDeviceCommandList::CreateCommandList_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const CreateCommandListArgs_Ddi12_2* args) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    const CommandListDesc desc{args->hRTList, args->Type, args->Queue, args->ToolId, args->Markers};
    return CreateListOrHandOver(device, args->hList, desc, args->hAllocator,
                                Sibling(DeviceDdi::CreateCommandList_Ddi12_2, args));
  });
}

HRESULT DdiDeviceCommandList::CreateCommandList(D3D12DDI_HDEVICE hDevice,
                                                const CreateCommandListArgs* args,
                                                D3D12DDI_HCOMMANDLIST hList,
                                                RuntimeHandle hRTList) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    const CommandListDesc desc{hRTList, args->Type, args->Queue, args->ToolId, args->Markers};
    return CreateListOrHandOver(device, hList, desc, {},
                                Sibling(DeviceDdi::CreateCommandList, args, hList, hRTList));
  });
}

void DdiDeviceCommandList::DestroyCommandList(D3D12DDI_HDEVICE hDevice,
                                              D3D12DDI_HCOMMANDLIST hList) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    Require(hList);
    // The driver builds no object for the sibling's lists.
    if (hList.Object()) {
      DestroyObject(hList);
    } else {
      Sibling(DeviceDdi::DestroyCommandList, hList)(hDevice);
    }
  });
}

}  // namespace TORVA
