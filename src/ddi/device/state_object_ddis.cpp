/*
 * Creates state objects, alone or as additions to existing ones, and answers a few questions about
 * them and about the device. Calls with a device handle run in a frame that also gets the sibling
 * of the same slot; where the driver has nothing of its own to do, the frame just forwards. Calls
 * that get a state object and no device check the handle under a guard and return a fixed answer.
 * Among the members of DdiDevice, QueryNodeMap and SetDeviceOption64 have a body of their own.
 */
#include "ddi/device/state_object_ddis.h"

#include <algorithm>
#include <span>

#include "ddi/frames.h"
#include "pipeline/state_object.h"

namespace TORVA {
namespace {

// A state object's own share is larger than the handle area for an addition.
constexpr uint64_t AdditionShare = 32;

// The guard's result is dropped, so the caller gets the same answer whether or not the handle
// passes the check. Answer is deduced from the argument, so uint64_t{0} or uint32_t{0} at the call
// sets the return type.
template <class Answer>
Answer ForHandle(D3D12DDI_HSTATEOBJECT hStateObject, Answer answer) noexcept {
  static_cast<void>(Guard([&] { Require(hStateObject); }));
  return answer;
}

}  // namespace

uint64_t DdiDeviceStateObject::CalcPrivateStateObjectSize(D3D12DDI_HDEVICE hDevice,
                                                          const StateObjectDesc* desc,
                                                          const void* further) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateStateObjectSize, desc, further));
}

HRESULT DdiDeviceStateObject::CreateStateObject(D3D12DDI_HDEVICE hDevice,
                                                const StateObjectDesc* desc,
                                                D3D12DDI_HSTATEOBJECT hStateObject,
                                                RuntimeHandle runtime) noexcept {
  const auto sibling = Sibling(DeviceDdi::CreateStateObject, desc, hStateObject, runtime);
  return ResultFrame(hDevice, sibling, [&](Device&) {
    const StateObjectDesc& given = Required(desc);
    // The object is made from the description alone; the runtime handle goes to the sibling.
    CreateObject<StateObject>(hStateObject, given);
  });
}

void DdiDeviceStateObject::DestroyStateObject(D3D12DDI_HDEVICE hDevice,
                                              D3D12DDI_HSTATEOBJECT hStateObject) noexcept {
  DestroyFrame(DeviceDdi::DestroyStateObject, hDevice, hStateObject);
}

uint64_t DdiDeviceStateObject::CalcPrivateAddToStateObjectSize(D3D12DDI_HDEVICE hDevice,
                                                               const AddToStateObjectDesc* desc,
                                                               const void* further) noexcept {
  // The share is the same 32 bytes for each addition: the body does not read desc, and both
  // pointers just go to the sibling.
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateAddToStateObjectSize, desc, further),
                   [](Device&) { return AdditionShare; });
}

HRESULT DdiDeviceStateObject::AddToStateObject(D3D12DDI_HDEVICE hDevice,
                                               const AddToStateObjectDesc* desc,
                                               D3D12DDI_HSTATEOBJECT hStateObject,
                                               RuntimeHandle runtime) noexcept {
  const auto sibling = Sibling(DeviceDdi::AddToStateObject, desc, hStateObject, runtime);
  return ResultFrame(hDevice, sibling, [&](Device&) {
    const AddToStateObjectDesc& addition = Required(desc);
    // An addition needs an object to add to, so a null handle is refused before the new object is
    // made.
    Require(addition.Existing);
    // The last argument points into the caller's description. CreateStateObject passes no such
    // argument, which is how the two kinds of object differ at creation.
    CreateObject<StateObject>(hStateObject, addition.Addition, &addition.Existing);
  });
}

void DdiDeviceStateObject::GetRaytracingAccelerationStructurePrebuildInfo(D3D12DDI_HDEVICE hDevice,
                                                                          const void* inputs,
                                                                          void* info) noexcept {
  ForwardOnlyFrame(
      hDevice, Sibling(DeviceDdi::GetRaytracingAccelerationStructurePrebuildInfo, inputs, info));
}

uint32_t DdiDeviceStateObject::CheckDriverMatchingIdentifier(D3D12DDI_HDEVICE hDevice,
                                                             uint32_t kind,
                                                             const void* identifier) noexcept {
  // The frame's result is not used, so the caller gets 0 from here. The adapter mask and the
  // present data size below are answered in the same way.
  ForwardOnlyFrame(hDevice, Sibling(DeviceDdi::CheckDriverMatchingIdentifier, kind, identifier));
  return 0;
}

uint64_t DdiDeviceStateObject::GetShaderIdentifier(D3D12DDI_HSTATEOBJECT hStateObject, WideName,
                                                   void*) noexcept {
  // The name is ignored, and nothing is written through the output pointer.
  return ForHandle(hStateObject, uint64_t{0});
}

uint32_t DdiDeviceStateObject::GetShaderStackSize(D3D12DDI_HSTATEOBJECT hStateObject,
                                                  WideName) noexcept {
  return ForHandle(hStateObject, uint32_t{0});
}

uint32_t DdiDeviceStateObject::GetPipelineStackSize(D3D12DDI_HSTATEOBJECT hStateObject) noexcept {
  return ForHandle(hStateObject, uint32_t{0});
}

void DdiDeviceStateObject::SetPipelineStackSize(D3D12DDI_HSTATEOBJECT hStateObject,
                                                uint64_t) noexcept {
  // The size is dropped, so GetPipelineStackSize still gives 0 after this call.
  ForHandle(hStateObject, 0);
}

uint32_t DdiDevice::GetImplicitPhysicalAdapterMask(D3D12DDI_HDEVICE hDevice) noexcept {
  ForwardOnlyFrame(hDevice, Sibling(DeviceDdi::GetImplicitPhysicalAdapterMask));
  return 0;
}

uint32_t DdiDevice::GetPresentPrivateDriverDataSize(D3D12DDI_HDEVICE hDevice) noexcept {
  ForwardOnlyFrame(hDevice, Sibling(DeviceDdi::GetPresentPrivateDriverDataSize));
  return 0;
}

void DdiDevice::QueryNodeMap(D3D12DDI_HDEVICE hDevice, uint32_t physicalAdapterCount,
                             uint32_t* nodeMap) noexcept {
  const auto sibling = Sibling(DeviceDdi::QueryNodeMap, physicalAdapterCount, nodeMap);
  VoidFrame(hDevice, sibling, [&](Device&) {
    // With a count of 0 the map may be null, as this return comes before the check. It also
    // ensures that entry 0 exists for the lines below.
    if (physicalAdapterCount == 0) return;
    const std::span map(&Required(nodeMap), physicalAdapterCount);
    map[0] = 0;
    // Entry 0 is node 0 and the others get 0xFFFFFFFF: a count of 3 gives {0, 0xFFFFFFFF,
    // 0xFFFFFFFF}. A count of 1 leaves an empty span and nothing to fill.
    std::ranges::fill(map.subspan(1), 0xFFFFFFFF);
  });
}

void DdiDevice::SetDeviceOption64(D3D12DDI_HDEVICE hDevice, uint32_t option,
                                  uint64_t value) noexcept {
  // The mode is taken from option; value is passed to the sibling alone.
  VoidFrame(hDevice, Sibling(DeviceDdi::SetDeviceOption64, option, value),
            [&](Device& device) { device.TaskQueue.Mode = BackgroundProcessingMode(option); });
}

void DdiDevice::ForwardOnlySlot121(D3D12DDI_HDEVICE hDevice, const void* args) noexcept {
  ForwardOnlyFrame(hDevice, Sibling(DeviceDdi::ForwardOnlySlot121, args));
}

}  // namespace TORVA
