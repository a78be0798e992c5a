// The driver's object for one command list or bundle: the streams that its work is written to, the
// order in which that work runs, the flushes that are still owed, and one record of state for each
// area of the encoders. It serves a single recording; a reset replaces it with a new object.
//
// One thread uses a list at a time, so it has no lock. While it records, some pipeline kind is
// always current.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commandlist/blit_descriptor_pool.h"
#include "commandlist/bundle_calls.h"
#include "commandlist/coherency_tracker.h"
#include "commandlist/command_streams.h"
#include "commandlist/filtered_resources.h"
#include "commandlist/flush_request.h"
#include "commandlist/indirect_batch.h"
#include "commandlist/markers.h"
#include "commandlist/pipeline_mode_state.h"
#include "commandlist/segment.h"
#include "commandlist/state/blit_state.h"
#include "commandlist/state/compute_state.h"
#include "commandlist/state/current_state.h"
#include "commandlist/state/draw_state.h"
#include "commandlist/state/heap_state.h"
#include "commandlist/state/pipeline_binding_state.h"
#include "commandlist/state/restore_state.h"
#include "commandlist/state/root_argument_state.h"
#include "commandlist/state/stream_output_state.h"
#include "commandlist/state/submission_state.h"
#include "commandlist/state/target_state.h"
#include "commandlist/state/work_counters.h"
#include "device/device.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/copy.h"
#include "platform/ddi/object.h"
#include "platform/ddi/tiles.h"

namespace TORVA {

struct Point3D;
struct TextureLocation;

struct CommandListDesc {
  RuntimeHandle Runtime;
  CommandListType Type;
  QueueFlags Queue;
  uint64_t ToolId;  // Names the list to a performance tool.
  MarkerTracking Markers;
};

// In pixels. Mode 0 turns coarse shading off.
struct ShadingRate {
  uint32_t Mode = 1;
  float MinWidth = 1;
  float MinHeight = 1;
  float MaxWidth = 0;
  float MaxHeight = 0;
};

hw::CpsState EncodeShadingRate(const ShadingRate& rate);

class CommandList : public DdiObject<CommandList> {
 public:
  // Constructs a list into the handle. Without an allocator it cannot record before Reset.
  static CommandList& Create(D3D12DDI_HCOMMANDLIST handle, Device& device,
                             const CommandListDesc& desc, CommandAllocator* allocator);

  CommandList(D3D12DDI_HCOMMANDLIST handle, Device& device, const CommandListDesc& desc,
              CommandAllocator* allocator);

  Device& GetDevice() const { return m_device; }
  Adapter& GetAdapter() const { return m_adapter; }
  const AdapterInfo& Info() const { return m_adapter.Info; }
  const AdapterWorkarounds& Workarounds() const { return m_adapter.Info.Workarounds; }
  const CommandListDesc& Desc() const { return m_desc; }

  bool IsBundle() const { return m_desc.Type == CommandListType::Bundle; }
  bool IsComputeList() const { return (m_desc.Queue & ~QueueFlags::Copy) == QueueFlags::Compute; }
  // A compute list on a GPU that has an engine for it.
  bool IsComputeByDefault() const { return m_computeByDefault; }
  // Its copies go to the copy engine. One that tracks markers needs the render engine for them.
  bool IsCopyList() const { return m_copyList; }
  bool TracksMarkers() const {
    return HasAny(m_desc.Markers, MarkerTracking::Timestamps | MarkerTracking::RegisterStores);
  }
  bool UsesImmediateBarriers() const { return m_immediateBarriers; }
  // Whether the adapter has any of the workarounds that add commands to every draw.
  bool HasDrawWorkarounds() const { return m_drawWorkarounds; }

  // The only way in which a command-list DDI can fail. An OwnCall takes the failure instead.
  void ReportError(HRESULT result) const { ReportError(m_device, m_desc, result); }
  static void ReportError(const Device& device, const CommandListDesc& desc, HRESULT result);

  // Life cycle.

  // Begins the recording of a list that is not yet bound.
  void Reset(CommandRecorder& recorder);
  void Close();
  bool IsBound() const { return m_recorder != nullptr; }
  // The closed segments, in the order in which they run.
  std::span<Segment> History() { return m_history; }

  // Pipelines and command space.

  // Whether selecting `kind` would write nothing.
  bool IsPipelineSelected(PipelineKind kind) const {
    return kind == m_kind && kind == Mode.LastMode() && !m_current->PipelineChanged;
  }
  void SelectPipeline(PipelineKind kind) {
    if (!IsPipelineSelected(kind)) [[unlikely]]
      SwitchPipeline(kind);
  }
  PipelineKind CurrentKind() const { return m_kind; }
  PipelineKind DefaultKind() const {
    return m_computeByDefault ? PipelineKind::Compute : PipelineKind::Graphics;
  }

  // What is written for a kind that is not current runs when that kind is next selected, or never.
  BatchStream& Batch(PipelineKind kind) { return Streams.Batches[kind]; }
  BatchStream& Batch() { return Batch(m_kind); }

  // Constructs a command in the current kind's stream.
  template <class Command, class... Args>
  Command& Emit(Args&&... args) {
    return Batch().Emit<Command>(std::forward<Args>(args)...);
  }

  // Flushes.

  void RequestFlush(const FlushRequest& request) { RequestFlush(request, Batch(), m_kind); }
  // Joins the pending work of `kind`, whichever stream it is written to.
  void RequestFlush(const FlushRequest& request, ChunkList& batch, PipelineKind kind);

  // Where an operation needs earlier barriers to be in effect. None is ever held back: each call of
  // a barrier DDI applies its records before it returns.
  void FlushBarrierBatch() const {}

  // Writes the current kind's pending flushes.
  void EnsurePipelineState() {
    if (OwesPipelineState()) [[unlikely]]
      Coherency.EmitPendingPipeControl(m_kind, Batch());
  }
  bool OwesPipelineState() const {
    return Coherency.Pending(m_kind).IsDue() && !m_immediateBarriers;
  }

  // Copies, in blit/copy/. One with a null resource only counts as work.

  // A null box stands for the whole source.
  void CopyTextureRegion(const TextureLocation& destination, const Point3D& position,
                         const TextureLocation& source, const Box* box);
  void ResourceCopy(const Resource* destination, const Resource* source);
  void CopyBufferRegion(const Resource* destination, uint64_t destinationOffset,
                        const Resource* source, uint64_t sourceOffset, uint64_t byteCount);
  // An element size other than 4 or 8 copies nothing.
  void AtomicCopyBufferUINT64(const Resource* destination, uint64_t destinationOffset,
                              const Resource* source, uint64_t sourceOffset, uint32_t elementSize);
  // Either direction flag, and a tiled resource whose tiles have a standard shape, or E_INVALIDARG.
  void CopyTiles(const Resource* tiled, const TiledResourceCoordinate& start,
                 const TileRegionSize& size, const Resource* buffer, uint64_t bufferOffset,
                 TileCopyFlags flags);
  // Without modes, all writes are of the default one.
  void WriteBufferImmediate(uint32_t count, const WriteBufferImmediateParameter* writes,
                            const WriteBufferImmediateMode* modes);

  // Resolves, in blit/resolve/. A single-sampled source is copied instead.
  void ResourceResolveSubresource(const Resource& destination, uint32_t destinationSubresource,
                                  const Resource& source, uint32_t sourceSubresource,
                                  Format format);
  // The sampler-feedback modes also take AllSubresources for either index.
  void ResourceResolveSubresourceRegion(const Resource& destination,
                                        uint32_t destinationSubresource, uint32_t x, uint32_t y,
                                        const Resource& source, uint32_t sourceSubresource,
                                        const Rect* sourceRect, Format format, ResolveMode mode);

  // State that recording itself sets up or undoes.

  // Sets TargetState::D16Mode, behind the stall that the register needs.
  void EmitStallingFlush(bool d16Mode);
  // Writes nothing when the rate is the one in force.
  void WriteShadingRateState(const ShadingRate& rate);
  // One state for each viewport. This always writes.
  void EmitShadingRates(std::span<const hw::CpsState> states);
  // A null handle leaves the session. Neither entering nor leaving nests.
  void SetProtectedSession(D3D12DDI_HPROTECTEDRESOURCESESSION hSession);
  bool IsInProtectedSession() const { return m_inProtectedSession; }

  // The application's record, unless the driver is recording a pass of its own.
  CurrentState& Current() { return *m_current; }
  bool IsInternalStateCurrent() const { return m_current == &InternalState; }
  bool IsRecordingForApplication() const {
    return !IsInternalStateCurrent() && m_current->Flags == 0;
  }
  void MakeCurrent(CurrentState& state) { m_current = &state; }

 private:
  void SwitchPipeline(PipelineKind kind);
  void CloseSegment();
  void EmitEndOfWorkFlush();
  void BeginMarkerRegion();
  void OpenInitialSegments();
  void ReleaseOpenSegments();
  void EmitInitialState();
  void RestoreSamplePattern();
  void EmitCloseStallWorkaround();
  void RestoreObjectPreemption();
  void RestoreGpgpuSelection();

  Device& m_device;
  Adapter& m_adapter;
  const CommandListDesc m_desc;
  const bool m_computeByDefault;
  const bool m_copyList;
  const bool m_immediateBarriers;
  const bool m_drawWorkarounds;
  bool m_inProtectedSession = false;
  PipelineKind m_kind = PipelineKind::None;
  CurrentState* m_current = &ApplicationState;
  CommandRecorder* m_recorder = nullptr;
  PerPipelineKind<Segment> m_openSegments;
  std::vector<Segment> m_history;

 public:
  CommandStreams Streams;
  PipelineModeState Mode{*this};
  CoherencyTracker Coherency;
  WorkCounters Work;
  SubmissionState Submission;
  std::optional<MarkerStateRecord> Markers;  // While a list that tracks them records, and after.

  CurrentState ApplicationState;
  CurrentState InternalState;
  RestoreState Restore;

  PipelineBindingState Pipeline;
  RootArguments GraphicsArguments;
  RootArguments ComputeArguments;
  StageConstantState StageConstants;
  DescriptorTableMemory RememberedTables;

  DrawState Draw;
  TargetState Targets;
  HeapState Heaps;
  StreamOutputState StreamOutput;

  ComputeState Compute{.Kind = PipelineKind::Compute, .TableCapacity = 16};
  ComputeState MetaCommandCompute{.Kind = PipelineKind::MetaCommand, .TableCapacity = 8};
  DispatchState Dispatch;
  IndirectBatch Indirect;

  BlitState Blit;
  BlitDescriptorPool BlitDescriptors;

  FilteredResources Filtered;

  BundleCalls Bundle;
};

}  // namespace TORVA
