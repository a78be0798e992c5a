/*
 * Uploads a pixel kernel that writes nothing on the first call and returns its address, which
 * later calls return again.
 */
#include "device/device.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "platform/program.h"

namespace TORVA {

GpuAddress GraphicsPipelineState::NullPixelShader() {
  static constexpr ProgramRecord WritesNothing;

  const std::lock_guard lock(Packets.Mutex());
  // Checked under the lock, so that only one caller uploads.
  if (m_nullPixelShader.Used() == 0) {
    m_nullPixelShader.Allocate(GetDevice().GeneralPool,
                               KernelBufferSlot::WithKernel(0, sizeof WritesNothing));
    m_nullPixelShader.UploadKernel(BytesOf(WritesNothing));
  }
  return m_nullPixelShader.Allocation().GpuVa;
}

}  // namespace TORVA
