/*
 * Writes the stage commands of a pipeline state into the graphics batch once more and lets a
 * tool's callback replace their kernel starts. Each command is copied from the one prepared in the
 * pipeline state and then changed in place in the batch, so the pipeline state itself stays as it
 * was. One StageOverrides object per draw carries the tool, the device and the identity of the
 * call to every stage. Stages that the pipeline state lacks get no command.
 */
#include "draw/instrumentation.h"

#include "pipeline/kernel_report.h"

namespace TORVA {
namespace {

class StageOverrides {
 public:
  StageOverrides(CommandList& list, const GraphicsPipelineState& pipeline, uint64_t drawIndex)
      : m_tool(list.GetAdapter().ExecutionHook),
        m_device(list.GetDevice()),
        m_pipelineId(pipeline.Id),
        m_call{pipeline.Id, list.Desc().ToolId, drawIndex} {}

  // Gives the kernel of `slot` the tool's start, if it has one.
  template <class Command, class Field>
  void Offer(Command& command, Field field, KernelSlot slot) const {
    // Without a callback the commands still go into the batch, with the pipeline state's own
    // kernels.
    if (!m_tool.OverrideKernel) return;
    const uint32_t start =
        m_tool.OverrideKernel(m_device, KernelReportId(m_pipelineId, slot), m_call);
    // Only the start's low dword is the tool's; the bits below the kernel alignment stay.
    constexpr uint32_t StartMask = 0xFFFFFFC0;
    // KeepKernel is compared before masking, so it must be returned exactly. A start of 0x12345678
    // is stored as 0x12345640.
    if (start != ToolInterface::KeepKernel) command.Set(field, start & StartMask);
  }

 private:
  const ToolInterface& m_tool;
  Device& m_device;
  const uint64_t m_pipelineId;
  const ReportedCall m_call;
};

void EmitInstrumentedDomainState(ChunkList& batch, const GraphicsPipelineState& pipeline,
                                 const StageOverrides& overrides) {
  auto& ds = batch.Emit<hw::Ds>(pipeline.Stages.Ds);
  overrides.Offer(ds, hw::Ds::KernelStart, KernelSlot::Domain);
  // The second kernel is offered only in dual patch mode, where the command has a kernel start for
  // it.
  if (ds.Get(hw::Ds::DispatchMode) == hw::DomainDispatch::DualPatch)
    overrides.Offer(ds, hw::Ds::DualPatchKernelStart, KernelSlot::DualPatchDomain);
}

// Which kernels the tool is offered follows the dispatch widths that the stage enables.
void EmitInstrumentedPixelState(ChunkList& batch, const GraphicsPipelineState& pipeline,
                                const StageOverrides& overrides) {
  auto& ps = batch.Emit<hw::Ps>(pipeline.Stages.Ps);
  const uint32_t enables = ps.Get(hw::Ps::DispatchEnables);
  const bool simd8 = (enables & PixelWidth::Simd8) != 0;
  // Also true for SIMD8 alone; it is false for SIMD16 alone, SIMD32 alone or no width. A single
  // width thus uses KernelStart. With SIMD16 and SIMD32 together, KernelStart is not offered,
  // KernelStart1 belongs to SIMD32 and KernelStart2 to SIMD16; adding SIMD8 brings KernelStart
  // back.
  const bool several = (enables & (PixelWidth::Simd8 | PixelWidth::Simd32)) != 0 &&
                       (enables & (PixelWidth::Simd8 | PixelWidth::Simd16)) != 0;
  if (ps.Get(hw::Ps::KernelStart) != 0 && (simd8 || !several))
    overrides.Offer(ps, hw::Ps::KernelStart, KernelSlot::Pixel0);
  if (ps.Get(hw::Ps::KernelStart1) != 0 && (enables & PixelWidth::Simd32) && several)
    overrides.Offer(ps, hw::Ps::KernelStart1, KernelSlot::Pixel1);
  if (ps.Get(hw::Ps::KernelStart2) != 0 && (enables & PixelWidth::Simd16) && several)
    overrides.Offer(ps, hw::Ps::KernelStart2, KernelSlot::Pixel2);
}

}  // namespace

void EmitInstrumentedStageState(CommandList& list, const GraphicsPipelineState& pipeline,
                                uint64_t drawIndex) {
  if (!list.GetAdapter().ExecutionHook.Enabled) return;
  const StageOverrides overrides(list, pipeline, drawIndex);
  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  if (pipeline.HasStage(ShaderStage::Vertex)) {
    auto& vs = batch.Emit<hw::Vs>(pipeline.Stages.Vs);
    overrides.Offer(vs, hw::Vs::KernelStart, KernelSlot::Vertex);
  }
  if (pipeline.HasStage(ShaderStage::Geometry)) {
    auto& gs = batch.Emit<hw::Gs>(pipeline.Stages.Gs);
    overrides.Offer(gs, hw::Gs::KernelStart, KernelSlot::Geometry);
  }
  if (pipeline.HasStage(ShaderStage::Hull)) {
    auto& hs = batch.Emit<hw::Hs>(pipeline.Stages.Hs);
    overrides.Offer(hs, hw::Hs::KernelStart, KernelSlot::Hull);
  }
  if (pipeline.HasStage(ShaderStage::Domain))
    EmitInstrumentedDomainState(batch, pipeline, overrides);
  if (pipeline.HasStage(ShaderStage::Pixel)) EmitInstrumentedPixelState(batch, pipeline, overrides);
}

}  // namespace TORVA
