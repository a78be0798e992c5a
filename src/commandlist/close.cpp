// The end of a recording: the hardware is left as the next list expects to find it, and the
// segments are joined into runs that a queue can submit.

#include <algorithm>

#include "commandlist/command_list.h"
#include "commandlist/command_pool.h"
#include "commandlist/state_commands.h"
#include "hw/raster_commands.h"

namespace TORVA {
namespace {

// Lets a performance tool read all that the list has written.
constexpr hw::Pipe FlushForTool = hw::Pipe::HdcPipelineFlush | hw::Pipe::DepthCacheFlush |
                                  hw::Pipe::DcFlush | hw::Pipe::RenderTargetCacheFlush |
                                  hw::Pipe::TileCacheFlush | hw::Pipe::CsStall;

}  // namespace

void CommandList::Close() {
  const bool recording = m_kind != PipelineKind::None;
  if (!recording || !Work.HasWork()) return;

  RestoreSamplePattern();
  if (HasAny(m_desc.Queue, QueueFlags::Graphics)) Filtered.Notify(m_device.SubObjects, Handle());
  Indirect.CloseIndirectBatch(Streams.IndirectPatches);
  FlushBarrierBatch();
  Coherency.FlushAllPendingPipeControls(Batch());
  if (m_adapter.ExecutionHook.Enabled)
    WritePipeControl(Batch(PipelineKind::Graphics), FlushForTool);
  EmitCloseStallWorkaround();
  RestoreObjectPreemption();
  if (m_desc.Markers != MarkerTracking::None) SelectPipeline(PipelineKind::Graphics);
  if (Markers) Markers->EndRegion();
  Mode.EmitDeferred3DSelect();
  if (m_computeByDefault) RestoreGpgpuSelection();

  CloseSegment();
  ChainSegments(m_history);
  ReleaseOpenSegments();

  Streams.UploadShadowChunks();
  Submission.RequiredPagingFence =
      std::max({Submission.RequiredPagingFence, m_recorder->TargetPool->HighestRangeFence(),
                Streams.HighestPagingFence()});
}

void CommandList::RestoreSamplePattern() {
  // The last change may still wait in the 3D stream, to be dropped or to run after this one.
  if (Draw.ChangedSamplePattern) SelectPipeline(PipelineKind::Graphics);
  if (!Draw.CustomSamplePattern) return;
  Emit<hw::SamplePattern>();
  Draw.CustomSamplePattern = false;
}

void CommandList::EmitCloseStallWorkaround() {
  if (Workarounds().OverrideRegister2580 && Draw.PipelineOverridesPreemption)
    EmitPreemptionOverride(Batch(), false);
}

void CommandList::RestoreObjectPreemption() {
  if (!Draw.ObjectPreemptionDisabled) return;
  // In the stream of a kind that is not current, the commands would be dropped.
  SelectPipeline(PipelineKind::Graphics);
  EmitObjectPreemption(Batch(), true);
  Draw.ObjectPreemptionDisabled = false;
}

// The next list on the compute engine dispatches without selecting a pipeline.
void CommandList::RestoreGpgpuSelection() {
  if (Submission.EndOfWorkFlushDue) EmitEndOfWorkFlush();
  Mode.UndoSelect3D();
}

void CommandList::ReleaseOpenSegments() {
  for (Segment& segment : m_openSegments) segment.Discard();
}

}  // namespace TORVA
