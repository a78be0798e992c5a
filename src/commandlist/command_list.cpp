// How a list comes into being and begins to record, and the operations that every encoder uses.

#include "commandlist/command_list.h"

#include <array>
#include <cmath>
#include <memory>

#include "commandlist/command_pool.h"
#include "commandlist/state_commands.h"

namespace TORVA {
namespace {

constexpr bool IsCopyListDesc(const CommandListDesc& desc) {
  // The queue must be Copy and nothing else. Copy together with Compute makes a compute list,
  // because IsComputeList masks the Copy flag out.
  return desc.Queue == QueueFlags::Copy && desc.Markers != MarkerTracking::Timestamps &&
         desc.Markers != MarkerTracking::RegisterStores;
}

// The constructor keeps the result, so one flag stands for all of these conditions. A new
// workaround that adds commands to draws must be listed here too.
bool NeedsDrawWorkarounds(const Adapter& adapter) {
  const AdapterWorkarounds& workarounds = adapter.Info.Workarounds;
  return workarounds.ReemitsHullShader() || workarounds.OcclusionPixelState ||
         workarounds.GuardsStripPreemption() || workarounds.StallEveryFiftyDraws ||
         adapter.AilFeatures.AilForceSOLForceRenderingOn.IsEnabled();
}

// Isolated timing writes the stall at once and neither joins nor releases the pending work of the
// kind.
constexpr FlushRequest StallForRegisterWrite{
    FlushPreset::RegisterWriteStall, PipeControls<hw::Pipe::CsStall>, FlushTiming::Isolated};

}  // namespace

hw::CpsState EncodeShadingRate(const ShadingRate& rate) {
  hw::CpsState state;
  state.Set(state.Enable);
  state.Set(state.Mode, rate.Mode);
  // The sizes are left unset, so all rates of mode 0 encode alike and WriteShadingRateState sees
  // no change between them.
  if (rate.Mode == 0) return state;

  // Converts to fixed point, dropping any fraction below one unit. As a float, INT32_MAX rounds up
  // to 2147483648, so the strict comparison admits at most 2147483520, which still fits. Larger
  // values, infinities and NaN fail the comparison and become 0, since casting them would be
  // undefined.
  const auto units = [](float pixels) {
    const float size = pixels * hw::CpsState::UnitsPerPixel;
    // The vendor extension may pass any float.
    return std::abs(size) < static_cast<float>(INT32_MAX) ? static_cast<int32_t>(size) : 0;
  };
  state.Set(state.MinSizeX, units(rate.MinWidth));
  state.Set(state.MinSizeY, units(rate.MinHeight));
  state.Set(state.MaxSizeX, units(rate.MaxWidth));
  state.Set(state.MaxSizeY, units(rate.MaxHeight));
  return state;
}

CommandList& CommandList::Create(D3D12DDI_HCOMMANDLIST handle, Device& device,
                                 const CommandListDesc& desc, CommandAllocator* allocator) {
  return CreateObject<CommandList>(handle, device, desc, allocator);
}

// The initializers call methods that read earlier members: IsComputeList needs m_desc, and Info
// needs m_adapter. Members are initialized in the order of their declaration, so that order must
// be kept in the class.
CommandList::CommandList(D3D12DDI_HCOMMANDLIST handle, Device& device, const CommandListDesc& desc,
                         CommandAllocator* allocator)
    : DdiObject(handle),
      m_device(device),
      m_adapter(device.GetAdapter()),
      m_desc(desc),
      m_computeByDefault(IsComputeList() && Info().HasComputeEngine()),
      m_copyList(IsCopyListDesc(desc)),
      m_immediateBarriers(m_adapter.AilFeatures.AilDisableGFXCache.IsEnabled()),
      m_drawWorkarounds(NeedsDrawWorkarounds(m_adapter)),
      Submission{.RunsMetaCommands = m_computeByDefault},
      BlitDescriptors(device) {
  if (allocator) Reset(allocator->Recorder);
}

// Static, so that a failure can be reported from the description alone, without a constructed
// list.
void CommandList::ReportError(const Device& device, const CommandListDesc& desc, HRESULT result) {
  if (OwnCall::Take(result)) return;
  device.Callbacks.CoreLayerTable[CoreCallback::SetCommandListError](desc.Runtime, result);
}

void CommandList::Reset(CommandRecorder& recorder) {
  const CommandPool& pool = Required(recorder.TargetPool);
  m_recorder = &recorder;
  Work.CallIndex = 0;
  // The streams come first, because the segments are opened on them and the initial state is
  // written to them.
  Streams.Attach(pool.Pools(), Indirect.Enabled);
  OpenInitialSegments();
  EmitInitialState();
}

void CommandList::OpenInitialSegments() {
  // Every kind gets an open segment now, because SwitchPipeline does not open one for the kind it
  // selects.
  for (const PipelineKind kind : AllPipelineKinds)
    m_openSegments[kind] = Segment::Open(Batch(kind), kind);
}

void CommandList::EmitInitialState() {
  Draw.ProfilingInterval = m_device.PresentCount.load(std::memory_order_relaxed);
  // Until this call no kind is current, and the flush that follows writes to the current kind's
  // stream.
  SelectPipeline(DefaultKind());
  EmitStallingFlush(true);

  // No predicate is set up on a copy queue, yet draws and dispatches always test it.
  if (m_desc.Queue == QueueFlags::Copy) {
    for (const PipelineKind kind :
         {PipelineKind::Graphics, PipelineKind::Blit, PipelineKind::Compute}) {
      EmitPredicationOff(Batch(kind), Info());
    }
  }
  // The default rate is mode 1 with a minimum of 1 by 1 pixel. It goes to the graphics stream even
  // if the list begins on compute.
  WriteShadingRateState({});
  // On a list that begins on compute, this closes the compute segment, so the setup written there
  // comes first in the history.
  if (m_desc.Markers != MarkerTracking::None) SelectPipeline(PipelineKind::Graphics);
  if (TracksMarkers()) BeginMarkerRegion();
}

void CommandList::BeginMarkerRegion() {
  // Without a region, the list must not have a record either.
  MarkerStateRecord record(Batch(PipelineKind::Graphics), Streams.Markers, Workarounds());
  record.BeginRegion(m_desc.Markers);
  Markers.emplace(std::move(record));
}

// Mode.Switch runs even when the kind stays the same, because IsPipelineSelected also fails on a
// changed mode or pipeline. From Graphics to Compute, the pending graphics flushes join those of
// compute, the graphics segment moves to the history and a new one opens in its place. m_kind
// changes last, since CloseSegment works on the kind being left.
void CommandList::SwitchPipeline(PipelineKind kind) {
  Mode.Switch(kind);
  if (kind == m_kind) return;
  if (m_kind != PipelineKind::None) {
    Coherency.MovePendingWork(m_kind, kind);
    CloseSegment();
  }
  m_kind = kind;
}

void CommandList::EmitEndOfWorkFlush() {
  using hw::Pipe;
  // Set before CloseSegment copies the open segment, so that the copy in the history carries the
  // mark.
  m_openSegments[m_kind].FlushesAtEnd = true;
  if (m_kind == PipelineKind::Compute)
    Mode.EmitSelect(hw::PipelineSelect(hw::Pipeline::Render), Batch());
  // The data port is flushed behind a stall of its own before the second command flushes the
  // render target and tile caches as well.
  WritePipeControl(Batch(), Pipe::HdcPipelineFlush | Pipe::CsStall);
  WritePipeControl(Batch(), Pipe::HdcPipelineFlush | Pipe::CsStall | Pipe::RenderTargetCacheFlush |
                                Pipe::CopySourceFlush | Pipe::TileCacheFlush);
  Submission.EndOfWorkFlushDue = false;
}

void CommandList::CloseSegment() {
  if (Submission.EndOfWorkFlushDue) EmitEndOfWorkFlush();

  // Whichever of the two steps fails, the segment stays open.
  m_history.push_back(m_openSegments[m_kind]);
  // Close works on the copy in the history, so the open segment is untouched if it throws, and
  // this guard then removes the copy.
  ScopeExit undo([this] { m_history.pop_back(); });
  m_history.back().Close();
  undo.Dismiss();
  m_openSegments[m_kind] = Segment::Open(Batch(), m_kind);
}

void CommandList::RequestFlush(const FlushRequest& request, ChunkList& batch, PipelineKind kind) {
  if (m_immediateBarriers) {
    // In this mode nothing is tracked, and a request without an Immediate function writes nothing.
    if (request.Immediate) request.Immediate(*this, batch);
    return;
  }
  // With Now, Tracked is merged and written if due before ThenTracked is looked at, so the two can
  // become separate commands. With Deferred, both merge into the same pending work.
  for (const FlushWork* work : {&request.Tracked, &request.ThenTracked}) {
    switch (request.Timing) {
      case FlushTiming::Now: Coherency.RequestFlush(kind, *work, batch); break;
      case FlushTiming::Deferred: Coherency.Merge(kind, *work); break;
      case FlushTiming::Isolated: EmitPipelineFlush(batch, *work); break;
    }
  }
}

void CommandList::EmitStallingFlush(bool d16Mode) {
  RequestFlush(StallForRegisterWrite);
  // The bit is the inverse of the argument: d16Mode true writes SingleSampledD16 as false.
  Emit<hw::LoadRegisterImm>(hw::Register::PixelBackendControl,
                            hw::MaskedWrite(hw::PixelBackendControl::SingleSampledD16, !d16Mode));
  Targets.D16Mode = d16Mode;
}

void CommandList::WriteShadingRateState(const ShadingRate& rate) {
  const hw::CpsState state = EncodeShadingRate(rate);
  // The encoded forms are compared, so rates that differ by less than one hardware unit can count
  // as equal.
  if (state == Draw.ShadingRate) return;

  std::array<hw::CpsState, MaxViewports> states;
  states.fill(state);
  EmitShadingRates(states);
  // EmitShadingRates does not update the remembered rate, so it is stored here once the states are
  // written.
  Draw.ShadingRate = state;
}

void CommandList::EmitShadingRates(std::span<const hw::CpsState> states) {
  // The states are written through the CPU address, while the command below refers to the same
  // block by its GPU address.
  const StreamPosition block =
      Streams.SecondDynamicState.ReserveAligned(states.size_bytes(), hw::CpsState::Alignment);
  std::uninitialized_copy(states.begin(), states.end(), reinterpret_cast<hw::CpsState*>(block.Cpu));
  Batch(PipelineKind::Graphics).Emit<hw::CpsPointers>(block.GpuVa);
}

void CommandList::SetProtectedSession(D3D12DDI_HPROTECTEDRESOURCESESSION hSession) {
  using hw::Pipe;
  constexpr Pipe Flush = Pipe::RenderTargetCacheFlush | Pipe::CsStall;
  const bool enter = static_cast<bool>(hSession);
  // Entering again while in a session does nothing, even with a different handle.
  if (enter == m_inProtectedSession) return;

  if (enter) {
    if (Info().Features.ProtectedContent) Submission.UsesProtectedContent = true;
    const auto tagOf = m_adapter.SiblingAdapterFuncs[VideoAdapterDdi::GetProtectionTag];
    // Without the sibling adapter's function, the application id is 0.
    const uint32_t applicationId = tagOf ? tagOf(hSession.Area) : 0;
    WritePipeControl(Batch(), Flush);
    // The id is changed while protected memory is off: earlier work is flushed, protection is
    // disabled, the id is set, and only then is protection enabled.
    WritePipeControl(Batch(), Flush | Pipe::ProtectedMemoryDisable);
    Emit<hw::SetAppId>(applicationId);
    WritePipeControl(Batch(), Flush | Pipe::ProtectedMemoryEnable);
  } else {
    WritePipeControl(Batch(), Flush | Pipe::ProtectedMemoryDisable);
  }
  m_inProtectedSession = enter;
}

}  // namespace TORVA
