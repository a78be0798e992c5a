#include "pipeline/kernel_report.h"

#include "device/device.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

constexpr uint32_t GeometryStageWidth = 8;
constexpr uint32_t DualPatchWidth = 4;

bool ToolTakesReports(const PipelineState& pipeline) {
  const ToolInterface& tool = pipeline.GetDevice().GetAdapter().ExecutionHook;
  return tool.Enabled && tool.ReportKernel;
}

void ReportKernel(const PipelineState& pipeline, KernelSlot slot, ReportedStage stage,
                  uint32_t width, const KernelInfo& info, const KernelCode& code) {
  Device& device = pipeline.GetDevice();
  device.GetAdapter().ExecutionHook.ReportKernel(device,
                                                 {.Stage = stage,
                                                  .SimdWidth = width,
                                                  .Instructions = code.Data,
                                                  .InstructionSize = code.Count,
                                                  .KernelKey = info.Key,
                                                  .ReportId = KernelReportId(pipeline.Id, slot),
                                                  .PipelineId = pipeline.Id,
                                                  .DebugData = info.DebugData,
                                                  .DebugMap = info.DebugMap,
                                                  .DebugDataSize = info.DebugDataSize});
}

// The first kernel has the 8-pixel form or the only one. 0 where a kernel has none.
std::array<uint32_t, 3> PixelKernelWidths(uint32_t enables) {
  const bool only16 = enables == PixelWidth::Simd16;
  const bool only32 = enables == PixelWidth::Simd32;
  return {enables & PixelWidth::Simd8 ? 8u
          : only16                    ? 16u
          : only32                    ? 32u
                                      : 0u,
          enables & PixelWidth::Simd32 ? 32u : 0u,
          enables & PixelWidth::Simd16 && !only16 ? 16u : 0u};
}

uint32_t WalkerWidth(const hw::GpgpuWalker& walker) {
  switch (walker.Get(walker.Simd)) {
    case hw::SimdSize::Simd8: return 8;
    case hw::SimdSize::Simd16: return 16;
    case hw::SimdSize::Simd32: return 32;
  }
  return 0;
}

}  // namespace

void ReportKernels(const GraphicsPipelineState& pipeline) {
  if (!ToolTakesReports(pipeline)) return;
  const auto report = [&](KernelSlot slot, ReportedStage stage, uint32_t width,
                          ConstStageRecord record, size_t kernel = 0) {
    const KernelCode& code = record.Kernels()[kernel];
    if (!pipeline.HasStage(record.Stage().Stage) || code.View().empty() || width == 0) return;
    ReportKernel(pipeline, slot, stage, width, record.Info(), code);
  };

  const GraphicsRecords& records = pipeline.Context.Records();
  report(KernelSlot::Vertex, ReportedStage::Vertex, GeometryStageWidth, records.Vertex);
  report(KernelSlot::Geometry, ReportedStage::Geometry, GeometryStageWidth, records.Geometry);
  report(KernelSlot::Hull, ReportedStage::Hull, GeometryStageWidth, records.Hull);
  report(KernelSlot::Domain, ReportedStage::Domain, GeometryStageWidth, records.Domain);
  if (pipeline.Stages.Ds.Get(hw::Ds::DispatchMode) == hw::DomainDispatch::DualPatch) {
    report(KernelSlot::DualPatchDomain, ReportedStage::Domain, DualPatchWidth, records.Domain, 1);
  }
  const auto widths = PixelKernelWidths(pipeline.Stages.Ps.Get(hw::Ps::DispatchEnables));
  for (uint32_t i = 0; i < widths.size(); ++i) {
    const KernelSlot slot{ToUnderlying(KernelSlot::Pixel0) + i};
    report(slot, ReportedStage::Pixel, widths[i], records.Pixel, i);
  }
}

void ReportKernels(const ComputePipelineState& pipeline) {
  if (!ToolTakesReports(pipeline)) return;
  const ComputeRecord& record = pipeline.CompileState.Record();
  ReportKernel(pipeline, KernelSlot::Compute, ReportedStage::Compute,
               WalkerWidth(pipeline.Kernel.Walker), record.Info, record.Kernel);
}

}  // namespace TORVA
