/*
 * Builds a command signature from argument descriptions: the driver first states the private size
 * it needs, then creates the object.
 */
#include "sim/runtime/command_signature.h"

namespace TORVA::sim {

CommandSignature::CommandSignature(Device& device,
                                   const std::vector<IndirectArgumentDesc>& arguments,
                                   uint32_t byteStride, D3D12DDI_HROOTSIGNATURE root)
    : CommandSignature() {
  const CreateCommandSignatureArgs args{.ByteStride = byteStride,
                                        .NumArgumentDescs = uint32_t(arguments.size()),
                                        .ArgumentDescs = arguments.data(),
                                        .RootSignature = root};
  // The base starts out empty so that `args` can be built in the body and serve both driver calls;
  // the finished object is then assigned to it.
  static_cast<Object&>(*this) =
      Object(device, device.Check(DeviceDdi::CalcPrivateCommandSignatureSize, &args),
             DeviceDdi::DestroyCommandSignature, [&](D3D12DDI_HCOMMANDSIGNATURE handle) {
               device.Check(DeviceDdi::CreateCommandSignature, &args, handle);
             });
}

}  // namespace TORVA::sim
