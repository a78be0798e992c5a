/*
 * Moves a command list between kinds of work and keeps track of which hardware pipeline is
 * selected. Switch compares the wanted kind with the last one and, if needed, has EmitTransition
 * write flushes, the pipeline select and the state that the new kind expects. Most of this goes to
 * the end of the stream being left, so that it runs before the work that follows. The selects pass
 * through EmitSelect, which updates m_selected, and later calls use that to skip a select that is
 * already in force.
 */
#include "commandlist/pipeline_mode_state.h"

#include <cstring>

#include "commandlist/command_list.h"
#include "commandlist/compute_commands.h"
#include "commandlist/pipeline_packets.h"
#include "commandlist/state_commands.h"
#include "hw/raster_commands.h"

namespace TORVA {
namespace {

using hw::Pipe;

constexpr hw::PipelineSelect Select3D{hw::Pipeline::Render};
constexpr hw::PipelineSelect SelectGpgpu{hw::Pipeline::Gpgpu};

// The stall goes to the list's current batch and the invalidation to the given one, which may be
// different streams.
void EmitStateCacheInvalidate(CommandList& list, ChunkList& batch) {
  list.Batch().Emit<hw::PipeControl>(Pipe::CsStall);
  batch.Emit<hw::PipeControl>(Pipe::StateCacheInvalidate);
}

// Such a pipeline leaves the vertex stage no share of the URB.
bool IsMeshPipeline(const GraphicsPipelineState& pipeline) {
  return pipeline.Description.ShaderOf(ShaderStage::Mesh) ||
         pipeline.Description.ShaderOf(ShaderStage::Amplification);
}

constexpr FlushRequest FlushBeforeSelect3D{
    FlushPreset::BeforeSelect3D,
    PipeControls<Pipe::HdcPipelineFlush | Pipe::MediaStateClear | Pipe::CsStall>};
constexpr FlushRequest FlushBeforeSelectGpgpu{
    FlushPreset::BeforeSelectGpgpu,
    PipeControls<Pipe::HdcPipelineFlush | Pipe::DepthCacheFlush | Pipe::RenderTargetCacheFlush |
                     Pipe::CsStall,
                 Pipe::ReadOnlyCacheInvalidate | Pipe::VfCacheInvalidate>};
constexpr FlushRequest InvalidateStateBeforeSelect{FlushPreset::StateCacheWorkaround,
                                                   EmitStateCacheInvalidate, FlushTiming::Deferred};
constexpr FlushRequest FlushBeforeMetaCommands{FlushPreset::BlitToMetaCommand,
                                               PipeControls<Pipe::CsStall>};
constexpr FlushRequest FlushBeforeFirstBaseAddress{
    FlushPreset::StateHeapSwitch,
    PipeControls<Pipe::StateCacheInvalidate | Pipe::TextureCacheInvalidate |
                 Pipe::RenderTargetCacheFlush | Pipe::CsStall>,
    FlushTiming::Isolated};

}  // namespace

// Repeating a kind costs nothing unless the pipeline has changed since, and for blits not even
// then. The copy engine gets no transition but is still remembered, so the next kind starts as if
// no stream came before it.
void PipelineModeState::Switch(PipelineKind kind) {
  const bool settled =
      kind == m_lastMode && (kind == PipelineKind::Blit || !m_list.Current().PipelineChanged);
  if (!settled && kind != PipelineKind::CopyEngine) EmitTransition(kind);
  m_lastMode = kind;
}

void PipelineModeState::EmitTransition(PipelineKind kind) {
  using enum PipelineKind;
  // Set ahead of the early returns below, so that compute state is rebuilt however the new kind is
  // entered. EnterCompute takes it back if no pipeline is bound.
  if (kind == Graphics || kind == Compute) m_list.Compute.Rebuild = true;
  if (kind == MetaCommand) m_list.MetaCommandCompute.Rebuild = true;

  // There is no earlier stream on this engine to carry a transition.
  if (m_lastMode == None || m_lastMode == CopyEngine)
    return EmitStateBaseAddress(m_list.Batch(kind));

  // The transition is written behind the work of the kind being left, not into the new kind's
  // stream.
  ChunkList& batch = m_list.Batch(m_lastMode);
  if (kind == Blit) return EnterBlitMode(batch, m_lastMode != Graphics);
  if (kind == MetaCommand) return EnterMetaCommands(batch);
  if (kind == Graphics) {
    EnterGraphics(batch);
  } else {
    EnterCompute(batch);
  }
  // Cleared only when the kind stays the same. If the flag is set while going from graphics to
  // compute, it survives, and the next switch to compute runs the transition again and clears it.
  if (kind == m_lastMode) m_list.Current().PipelineChanged = false;
}

// Selects the pipeline first, then sends the bound pipeline state's packets again. With none
// bound, only the last depth bounds are restored, if any were set.
void PipelineModeState::EnterGraphics(ChunkList& batch) {
  PipelineState* const pipeline = m_list.Current().Graphics;
  WritePipelineSelect(pipeline ? pipeline->Select.Select : Select3D, batch);
  if (pipeline) {
    CopyPipelineStatePackets(m_list, batch, pipeline->AsGraphics());
  } else if (m_list.Draw.LastDepthBounds) {
    // The driver's own draws overwrite the range, and binding a pipeline state leaves it alone.
    batch.Emit<hw::DepthBounds>(*m_list.Draw.LastDepthBounds);
  }
}

void PipelineModeState::EnterCompute(ChunkList& batch) {
  PipelineState* const pipeline = m_list.Current().Compute;
  WritePipelineSelect(pipeline ? pipeline->Select.Select : SelectGpgpu, batch);
  if (!pipeline) {
    // EmitTransition has asked for a rebuild, but without a pipeline there is nothing to rebuild
    // from.
    m_list.Compute.Rebuild = false;
    return;
  }
  // The select goes to the stream being left, but the header goes to the compute stream.
  // HeaderWritten records that it is already there.
  EmitComputeStateHeader(m_list, m_list.Batch(PipelineKind::Compute), pipeline->AsCompute().Kernel);
  m_list.Compute.HeaderWritten = true;
}

// fromCompute also covers meta commands. A repeated blit never gets here, and neither does a blit
// after the copy engine or at the start of a list.
void PipelineModeState::EnterBlitMode(ChunkList& batch, bool fromCompute) {
  PipelineState* const pipeline = m_list.Current().Graphics;
  if (fromCompute) WritePipelineSelect(pipeline ? pipeline->Select.Select : Select3D, batch);
  // Coming from graphics, the blit's URB split is always written. Coming from compute, it is
  // needed only if a mesh pipeline is bound, since that leaves the vertex stage without a share.
  if (!fromCompute || (pipeline && IsMeshPipeline(pipeline->AsGraphics())))
    EmitBlitUrbAllocation(batch, m_list.Info());

  const auto saved = fromCompute ? BlitEntryFromCompute : BlitEntryFromGraphics;
  // The prepared packets are copied as raw bytes, and an empty set reserves nothing.
  if (!saved.empty()) std::memcpy(batch.Reserve(saved.size()), saved.data(), saved.size());
  batch.Emit<hw::PrimitiveReplication>();
}

// Coming from compute or from other meta commands nothing is written. After blits their pending
// work is flushed first, then GPGPU is selected.
void PipelineModeState::EnterMetaCommands(ChunkList& batch) {
  if (m_lastMode == PipelineKind::Compute || m_lastMode == PipelineKind::MetaCommand) return;
  if (m_lastMode == PipelineKind::Blit)
    m_list.RequestFlush(FlushBeforeMetaCommands, batch, PipelineKind::Blit);
  WritePipelineSelect(SelectGpgpu, batch);
}

void PipelineModeState::EmitStateBaseAddress(ChunkList& batch) {
  const GpuAddress heap = m_list.Streams.SurfaceStates.Current().Record.GpuVa;
  // Written once: a filled BaseAddress marks it as done. While there is no surface-state heap it
  // stays empty, so that a later transition can still write it.
  if (heap == 0 || BaseAddress.Cpu) return;
  m_list.RequestFlush(FlushBeforeFirstBaseAddress, batch, m_list.CurrentKind());
  BaseAddress = EmitSurfaceStateBase(batch, m_list.GetAdapter(), heap);
}

void PipelineModeState::FlushForPipelineSelect(hw::Pipeline pipeline, ChunkList& batch) {
  // What is written is the pending work of the pipeline that is left.
  if (pipeline != hw::Pipeline::Gpgpu)
    return m_list.RequestFlush(FlushBeforeSelect3D, batch, PipelineKind::Compute);

  // The workaround's invalidation is requested before the flush that comes with the select.
  if (m_list.Workarounds().InvalidateStateBeforeGpgpuSelect) {
    m_list.RequestFlush(InvalidateStateBeforeSelect, batch, m_list.CurrentKind());
  }
  m_list.RequestFlush(FlushBeforeSelectGpgpu, batch, PipelineKind::Graphics);
}

// The flushes must precede the select, because they finish the work of the pipeline being left.
// Any `when` other than Needed writes the select even if that pipeline is already selected.
void PipelineModeState::WritePipelineSelect(hw::PipelineSelect select, ChunkList& batch,
                                            SelectWhen when) {
  const hw::Pipeline pipeline = select.Get(select.Selection);
  if (when == SelectWhen::Needed && pipeline == m_selected) return;

  FlushForPipelineSelect(pipeline, batch);
  if (pipeline == hw::Pipeline::Gpgpu && m_list.Workarounds().FlushBeforeGpgpuSelect) {
    batch.Emit<hw::PipeControl>(Pipe::RenderTargetCacheFlush | Pipe::CsStall);
  }
  if (when == SelectWhen::AlwaysWithExtraMask) select.Set(select.ExtraMask);
  EmitSelect(select, batch);
}

void PipelineModeState::EmitSelect(hw::PipelineSelect select, ChunkList& batch) {
  batch.Emit<hw::PipelineSelect>(select);
  m_selected = select.Get(select.Selection);
  // Lets UndoSelect3D tell a list that has written a select from one that has not.
  m_hasSelected = true;
}

void PipelineModeState::WritePipelineSelect(const PipelineSelectCommands& commands,
                                            ChunkList& batch) {
  // Checked here as well, so that the register loads are skipped together with the select.
  if (commands.Select.Get(commands.Select.Selection) == m_selected) return;
  WritePipelineSelect(commands.Select, batch);
  batch.Emit<PipelineSelectCommands::RegisterLoads>(commands.Registers);
}

// Uses the bound graphics pipeline's own select and registers. With none bound, it falls back to a
// plain 3D select followed by registers made for the render kind.
void PipelineModeState::WriteGraphicsPipelineSelect(ChunkList& batch) {
  if (const PipelineState* const graphics = m_list.Current().Graphics) {
    return WritePipelineSelect(graphics->Select, batch);
  }
  if (m_selected == hw::Pipeline::Render) return;
  WritePipelineSelect(Select3D, batch);
  EmitPipelineSelectRegisters(batch,
                              PipelineSelectCommands(PipelineSelectKind::Render, m_list.Info()));
}

// Does nothing on a list that is compute by default.
void PipelineModeState::EmitDeferred3DSelect() {
  if (!m_list.IsComputeByDefault()) WritePipelineSelect(Select3D, m_list.Batch());
}

// Returns to GPGPU, but only if this list has written a select before; otherwise there is nothing
// to undo.
void PipelineModeState::UndoSelect3D() {
  if (m_hasSelected) WritePipelineSelect(SelectGpgpu, m_list.Batch());
}

}  // namespace TORVA
