#include "ddi/device/command_queue_ddis.h"

#include "ddi/frames.h"
#include "device/pending_extension.h"
#include "platform/extension_record.h"
#include "queue/command_queue.h"

namespace TORVA {
namespace {

void TakeQueuePriority(CommandQueue& queue) {
  const auto record =
      PendingExtension::Take(ExtensionFunction::CommandQueue, ExtensionFunction::CommandQueue2);
  if (record) queue.Priority = record->ReadOrZero<uint32_t>(CommandQueueRecord::Priority);
}

}  // namespace

HRESULT DdiDeviceCommandQueue::CreateCommandQueue_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const CreateCommandQueueArgs_Ddi12_2* args) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    TakeQueuePriority(
        CommandQueue::Create(args->hQueue, device, args->Queue, QueueCreationFlags::None));
  });
}

uint64_t DdiDeviceCommandQueue::CalcPrivateCommandQueueSize(
    D3D12DDI_HDEVICE hDevice, const CreateCommandQueueArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateCommandQueueSize, args));
}

HRESULT DdiDeviceCommandQueue::CreateCommandQueue(D3D12DDI_HDEVICE hDevice,
                                                  const CreateCommandQueueArgs* args,
                                                  D3D12DDI_HCOMMANDQUEUE hQueue,
                                                  RuntimeHandle hRTQueue) noexcept {
  return ResultFrame(
      hDevice, Sibling(DeviceDdi::CreateCommandQueue, args, hQueue, hRTQueue), [&](Device& device) {
        Require(args);
        TakeQueuePriority(CommandQueue::Create(hQueue, device, args->Queue, args->Creation));
      });
}

void DdiDeviceCommandQueue::DestroyCommandQueue(D3D12DDI_HDEVICE hDevice,
                                                D3D12DDI_HCOMMANDQUEUE hQueue) noexcept {
  DestroyFrame(DeviceDdi::DestroyCommandQueue, hDevice, hQueue);
}

uint64_t DdiDeviceProtectedSession::CalcPrivateProtectedResourceSessionSize(
    D3D12DDI_HDEVICE hDevice, const void* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateProtectedResourceSessionSize, args),
                   [](Device&) { return uint64_t{0}; });
}

HRESULT DdiDeviceProtectedSession::CreateProtectedResourceSession(
    D3D12DDI_HDEVICE hDevice, const void* args, D3D12DDI_HPROTECTEDRESOURCESESSION hSession,
    RuntimeHandle hRTSession) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device&) {
    ThrowIfFailed(
        Sibling(DeviceDdi::CreateProtectedResourceSession, args, hSession, hRTSession)(hDevice));
  });
}

void DdiDeviceProtectedSession::DestroyProtectedResourceSession(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HPROTECTEDRESOURCESESSION hSession) noexcept {
  ForwardOnlyFrame(hDevice, Sibling(DeviceDdi::DestroyProtectedResourceSession, hSession));
}

}  // namespace TORVA
