#include "ddi/device/command_pool_ddis.h"

#include "commandlist/command_pool.h"
#include "ddi/frames.h"

namespace TORVA {

uint64_t DdiDeviceCommandAllocator::CalcPrivateCommandAllocatorSize(
    D3D12DDI_HDEVICE hDevice, const CreateCommandAllocatorArgs* args) noexcept {
  return SizeFrameWithArgs(DeviceDdi::CalcPrivateCommandAllocatorSize, hDevice, args);
}

HRESULT DdiDeviceCommandAllocator::CreateCommandAllocator(
    D3D12DDI_HDEVICE hDevice, const CreateCommandAllocatorArgs* args) noexcept {
  return ResultFrame(
      hDevice, Sibling(DeviceDdi::CreateCommandAllocator, args),
      [&](Device& device) { CreateObject<CommandAllocator>(Required(args).hAllocator, device); });
}

void DdiDeviceCommandAllocator::DestroyCommandAllocator(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HCOMMANDALLOCATOR hAllocator) noexcept {
  DestroyFrame(DeviceDdi::DestroyCommandAllocator, hDevice, hAllocator);
}

void DdiDeviceCommandAllocator::ResetCommandAllocator(
    D3D12DDI_HCOMMANDALLOCATOR hAllocator) noexcept {
  // Without a device handle there is nobody to tell of a failure.
  Guard([&] { Required(hAllocator).Pool.Reset(); });
}

uint64_t DdiDeviceCommandPool::CalcPrivateCommandPoolSize(
    D3D12DDI_HDEVICE hDevice, const CreateCommandPoolArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateCommandPoolSize, args));
}

HRESULT DdiDeviceCommandPool::CreateCommandPool(D3D12DDI_HDEVICE hDevice,
                                                const CreateCommandPoolArgs* args,
                                                D3D12DDI_HCOMMANDPOOL hPool) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::CreateCommandPool, args, hPool),
                     [&](Device& device) {
                       Require(args);
                       CreateObject<CommandPool>(hPool, device);
                     });
}

void DdiDeviceCommandPool::DestroyCommandPool(D3D12DDI_HDEVICE hDevice,
                                              D3D12DDI_HCOMMANDPOOL hPool) noexcept {
  DestroyFrame(DeviceDdi::DestroyCommandPool, hDevice, hPool);
}

void DdiDeviceCommandPool::ResetCommandPool(D3D12DDI_HDEVICE hDevice,
                                            D3D12DDI_HCOMMANDPOOL hPool) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::ResetCommandPool, hPool),
            [&](Device&) { Required(hPool).Reset(); });
}

uint64_t DdiDeviceCommandRecorder::CalcPrivateCommandRecorderSize(
    D3D12DDI_HDEVICE hDevice, const CreateCommandRecorderArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateCommandRecorderSize, args));
}

HRESULT DdiDeviceCommandRecorder::CreateCommandRecorder(
    D3D12DDI_HDEVICE hDevice, const CreateCommandRecorderArgs* args,
    D3D12DDI_HCOMMANDRECORDER hRecorder) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::CreateCommandRecorder, args, hRecorder),
                     [&](Device&) {
                       Require(args);
                       CreateObject<CommandRecorder>(hRecorder);
                     });
}

void DdiDeviceCommandRecorder::DestroyCommandRecorder(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HCOMMANDRECORDER hRecorder) noexcept {
  DestroyFrame(DeviceDdi::DestroyCommandRecorder, hDevice, hRecorder);
}

void DdiDeviceCommandRecorder::CommandRecorderSetCommandPoolAsTarget(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HCOMMANDRECORDER hRecorder,
    D3D12DDI_HCOMMANDPOOL hPool) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CommandRecorderSetCommandPoolAsTarget, hRecorder, hPool),
            [&](Device&) { Required(hRecorder).TargetPool = &Required(hPool); });
}

}  // namespace TORVA
