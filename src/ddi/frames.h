// The frames in which DDI bodies run. A frame checks the leading handle, runs the work, hands the
// call on to the video sibling and routes any exception to the runtime, so that a body says only
// what is particular to its DDI:
//
//   const auto sibling = Sibling(DeviceDdi::CreateFence, hFence, args);
//   return ResultFrame(hDevice, sibling, [&](Device& device) {
//     CreateObject<Fence>(hFence, device, Required(args));
//   });
//
// A frame that succeeds allocates nothing and takes no lock.

#pragma once

#include <cstdint>
#include <type_traits>

#include "adapter/adapter.h"
#include "base/exception.h"
#include "device/device.h"
#include "platform/ddi/command_list_ddis.h"
#include "platform/ddi/device_ddis.h"
#include "platform/ddi/object.h"

namespace TORVA {

// Tells the runtime of a failure, unless the handle leads to no object to tell it through.
[[gnu::cold]] void ReportError(D3D12DDI_HDEVICE hDevice, HRESULT result) noexcept;
[[gnu::cold]] void ReportError(D3D12DDI_HCOMMANDLIST hList, HRESULT result) noexcept;

// The same DDI of the video sibling, with the arguments that follow the device handle. The call
// answers zero while the sibling's slot is empty.
template <class Result, class... Params>
auto Sibling(Slot<Result(D3D12DDI_HDEVICE, Params...)> slot, std::type_identity_t<Params>... args) {
  return [=](D3D12DDI_HDEVICE hDevice) -> Result {
    const auto entry = hDevice.Object()->GetAdapter().SiblingDeviceFuncs[slot];
    if (entry) [[unlikely]]
      return entry(hDevice, args...);
    return Result();
  };
}

// For a DDI that the sibling does not hear of, or whose work calls the sibling itself.
inline constexpr auto NoSibling = [](D3D12DDI_HDEVICE) { return uint64_t{0}; };

namespace detail {

// The sibling is called unless the work throws, and its answer is dropped.
template <class SiblingCall, class Work>
auto RunChained(D3D12DDI_HDEVICE hDevice, SiblingCall& sibling, Work& work) {
  Device& device = Required(hDevice);
  if constexpr (std::is_void_v<decltype(work(device))>) {
    work(device);
    sibling(hDevice);
  } else {
    const auto answer = work(device);
    sibling(hDevice);
    return answer;
  }
}

}  // namespace detail

// For a DDI that returns an HRESULT: the work's own, S_OK if it has none, or the one it threw.
template <class SiblingCall, class Work>
HRESULT ResultFrame(D3D12DDI_HDEVICE hDevice, SiblingCall sibling, Work work) noexcept {
  return Guard([&] { return detail::RunChained(hDevice, sibling, work); });
}

// For a DDI that returns nothing or a value. A failure goes to the error callback and answers zero.
template <class SiblingCall, class Work>
auto VoidFrame(D3D12DDI_HDEVICE hDevice, SiblingCall sibling, Work work) noexcept {
  using Answer = std::invoke_result_t<Work&, Device&>;
  try {
    return detail::RunChained(hDevice, sibling, work);
  } catch (...) {
    ReportError(hDevice, CurrentExceptionResult());
    return Answer();
  }
}

// For the CalcPrivate*Size DDIs: the driver's share of the handle's memory plus the sibling's.
template <class SiblingCall, class OwnShare>
uint64_t SizeFrame(D3D12DDI_HDEVICE hDevice, SiblingCall sibling, OwnShare ownShare) noexcept {
  return VoidFrame(hDevice, NoSibling, [&](Device& device) -> uint64_t {
    const uint64_t own = ownShare(device);
    return own + sibling(hDevice);
  });
}

template <class SiblingCall>
uint64_t SizeFrame(D3D12DDI_HDEVICE hDevice, SiblingCall sibling) noexcept {
  return SizeFrame(hDevice, sibling, [](Device&) { return sizeof(DdiHandleArea); });
}

// The whole of a CalcPrivate*Size DDI whose one argument record is required.
template <class Args>
uint64_t SizeFrameWithArgs(Slot<uint64_t(D3D12DDI_HDEVICE, const Args*)> slot,
                           D3D12DDI_HDEVICE hDevice, const Args* args) noexcept {
  return SizeFrame(hDevice, Sibling(slot, args), [&](Device&) {
    Require(args);
    return sizeof(DdiHandleArea);
  });
}

// The whole of a CalcPrivate*Size DDI that the sibling does not hear of.
template <class... Params>
uint64_t UnchainedSize(D3D12DDI_HDEVICE hDevice, Params...) noexcept {
  return SizeFrame(hDevice, NoSibling);
}

// The whole of an ordinary Destroy DDI. The sibling finds the handle already cleared.
template <class T>
void DestroyFrame(Slot<void(D3D12DDI_HDEVICE, DdiHandle<T>)> slot, D3D12DDI_HDEVICE hDevice,
                  DdiHandle<T> hObject) noexcept {
  VoidFrame(hDevice, Sibling(slot, hObject), [&](Device&) {
    Require(hObject);
    DestroyObject(hObject);
  });
}

// For a DDI in which only the sibling has work.
template <class SiblingCall>
void ForwardOnlyFrame(D3D12DDI_HDEVICE hDevice, SiblingCall sibling) noexcept {
  VoidFrame(hDevice, sibling, [](Device&) {});
}

// For every command-list DDI. What the work wrote before it failed stays in the list.
// It is always inlined, or the arguments that the work captures would pass through memory.
template <class Work>
[[gnu::always_inline]] inline void ListFrame(D3D12DDI_HCOMMANDLIST hList, Work work) noexcept {
  if (!hList) [[unlikely]]
    return;
  try {
    work(*hList.Object());
  } catch (...) {
    ReportError(hList, CurrentExceptionResult());
  }
}

}  // namespace TORVA
