/*
 * Releases what was built for the driver's own compute kernels, and goes on after a failure so
 * that the remaining kernels still get their turn.
 */
#include "device/compute_preamble.h"

#include "device/device.h"

namespace TORVA {

ComputePreamble::ComputePreamble(Device& device)
    : PipelineSelect(PipelineSelectKind::Gpgpu, device.Info()),
      Pool(device, DynamicStatePoolPolicy),
      DynamicState(Pool, 4 * KiB) {}

ComputePreamble::~ComputePreamble() {
  Device& device = Pool.GetDevice();
  if (Layout) Guard([&] { device.Compiler().ReleaseRootLayout(Layout.get()); });
  for (Kernel& kernel : Kernels) {
    if (kernel.Present) Guard([&] { ReleaseKernel(kernel); });
    // A ReleaseKernel that failed in the compiler stopped before the buffer, so it is released
    // here.
    device.GeneralPool.Release(kernel.Buffer);
  }
}

void ComputePreamble::ReleaseKernel(Kernel& kernel) {
  Device& device = Pool.GetDevice();
  device.Compiler().Call(&CompilerTable::DestroyComputeShader, &kernel.Program.Info.Handle);
  kernel.Program = {};
  device.Compiler().Call(&CompilerTable::ReleaseComputePipeline, &kernel.Code);
  kernel.Code = {};
  device.GeneralPool.Release(kernel.Buffer);
  // Cleared last, so a failure part-way leaves the kernel marked as present.
  kernel.Present = false;
}

}  // namespace TORVA
