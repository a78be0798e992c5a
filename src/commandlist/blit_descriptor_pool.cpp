#include "commandlist/blit_descriptor_pool.h"

#include "device/device.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

constexpr uint32_t BlitHeapBytes = 4 * KiB;

// These DDIs have reported their failure when they answer 0.
template <class Signature, class Argument>
auto AskSize(Device& device, Slot<Signature> ddi, Argument argument) {
  const auto size = device.GetAdapter().InternalDeviceFuncs[ddi](device.Handle(), argument);
  Require(size, E_FAIL);
  return size;
}

}  // namespace

BlitDescriptorPool::BlitDescriptorPool(Device& device)
    : DescriptorSize(
          AskSize(device, DeviceDdi::GetDescriptorSizeInBytes, DescriptorHeapType::CbvSrvUav)),
      HeapDescription{.Type = DescriptorHeapType::CbvSrvUav,
                      .NumDescriptors = BlitHeapBytes / DescriptorSize,
                      .Flags = DescriptorHeapFlags::CpuVisible | DescriptorHeapFlags::ShaderVisible,
                      .NodeMask = 1},
      HeapPrivateSize(AskSize(device, DeviceDdi::CalcPrivateDescriptorHeapSize, &HeapDescription)) {
}

}  // namespace TORVA
