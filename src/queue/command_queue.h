// The driver's object for one command queue: the engine contexts that its work runs on, the fences
// that order that work across them, and a stream for batches of the driver's own.
//
// One thread uses a queue at a time, so it has no lock. Only the register of its GPU memory is also
// read from other threads, and has a mutex of its own. The runtime destroys a queue only when its
// work is done.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/device.h"
#include "device/layout_command_callbacks.h"
#include "platform/ddi/command_queue.h"
#include "platform/ddi/object.h"
#include "queue/address_updates.h"
#include "queue/engine_plan.h"
#include "queue/list_chain.h"
#include "queue/monitored_fence.h"
#include "queue/progress_markers.h"
#include "queue/queue_memory.h"
#include "queue/slice_hashing.h"
#include "queue/submitter.h"

namespace TORVA {

class CommandQueue final : public DdiObject<CommandQueue>, public LayoutCommandTarget {
 public:
  static constexpr uint32_t HighPriority = 255;

  // Constructs a queue into the handle, and returns when the GPU has set its contexts up.
  static CommandQueue& Create(D3D12DDI_HCOMMANDQUEUE handle, Device& device, QueueFlags flags,
                              QueueCreationFlags creation);

  CommandQueue(D3D12DDI_HCOMMANDQUEUE handle, Device& device, QueueFlags flags,
               QueueCreationFlags creation);
  ~CommandQueue();

  Device& GetDevice() const { return m_device; }
  uint64_t Id() const { return m_id; }

  // Where the queue's draws run, for a present to wait on.
  ContextHandle GraphicsContext() const {
    return m_submitter->NormalContext(m_plan.ByKind[PipelineKind::Graphics]);
  }
  HardwareQueueHandle GraphicsHardwareQueue() const {
    return m_submitter->HardwareQueueOf(m_plan.ByKind[PipelineKind::Graphics]);
  }

  // Calls `visit` with each GPU buffer that the queue holds and the buffer's GPU address, under the
  // register's mutex.
  template <class Visit>
  void VisitAllocations(Visit visit) const {
    m_pools.Allocations.ForEach(visit);
  }

  // What was submitted before a failure stays submitted.
  void ExecuteCommandLists(std::span<const D3D12DDI_HCOMMANDLIST> lists);

  // The requests need hold only the application's arguments; a copy also its two layout objects.
  void UpdateTileMappings(Resource& resource, const Heap* heap, RlmTileUpdate update);
  void CopyTileMappings(RlmTileCopy copy);
  // Serves the layout library's requests during those two, and when it reserves addresses.
  static HRESULT SubmissionCallback(uint64_t adapterHandle, const RlmTileCallbackContext* context,
                                    void* updateBuffers) noexcept;

  // Both are set through the vendor extension.
  uint32_t Priority = 0;
  uint64_t ExtensionKey = 0;

 private:
  // What the lists of one submission share.
  struct Execution {
    uint64_t RequiredPagingFence = 0;
    std::optional<Segment> Tail;  // Until it has been submitted.
  };

  const Device& OwningDevice() const override { return m_device; }
  // The open batch decides, for a copy of mappings does not follow the latest submission's engine.
  bool IsOnCopyEngine() const override {
    return m_ring.front().OpenSegment.Kind == PipelineKind::CopyEngine;
  }
  ChunkList& LayoutCommandStream() override { return m_ring.front().Stream; }

  void AllocateScratch();
  void RegisterToolFence();
  void SetUpContexts();
  void SubmitInitialState(PipelineKind kind, bool isProtected);
  void ForgetQueueFence() noexcept;

  // Batches of the driver's own. The first answers the stream to write to.
  ChunkList& AdvanceRing(PipelineKind kind);
  void CloseInternalBatch(EngineContext context);
  void MakeCurrent(Engine engine, PipelineKind kind);

  void GatherLists(std::span<const D3D12DDI_HCOMMANDLIST> lists);
  void FindPendingEntry();
  Execution LinkLists();
  void NotifyTool();
  void SubmitLists(Execution& execution);
  void SubmitListSegments(CommandList& list, bool startsRun, Execution& execution);
  EngineContext ContextFor(const CommandList& list, PipelineKind kind) const;
  void OrderBehindEarlierWork(EngineContext context, uint64_t requiredPagingFence);
  SubmissionPrivateData PrivateDataFor(const CommandList& list, bool flushesAtEnd) const;
  void SignalToolFence();
  AilWaitOnDestroyPSO_Enabled::Submission NextQueueFenceValue();

  template <class CallLibrary>
  void ChangeTileMappings(PipelineKind kind, CallLibrary callLibrary);
  void UpdateCompressionEntries(const Resource& resource);

  Device& m_device;
  Adapter& m_adapter;
  const EnginePlan m_plan;
  const uint64_t m_id;

  // Those of the latest submission.
  Engine m_currentEngine = Engine::Render;
  PipelineKind m_currentKind = PipelineKind::None;

  // Kept between submissions for their capacity.
  std::vector<CommandList*> m_lists;  // Those that hold work.
  std::vector<ChainedList> m_chain;   // Those of them that have segments.

  // The constructor fills these in its own order. They are declared so that the contexts are
  // destroyed before the fences, and those before the memory that the contexts refer to.
  QueuePools m_pools;
  std::array<QueueRingEntry, 3> m_ring;  // Only the first receives batches.
  QueueConfigStream m_configuration;
  const SliceHashing m_sliceHashing;
  ProgressMarkers m_markers;
  MemoryChunk m_scratch;
  UpdateFence m_updateFence;
  MonitoredFence m_engineFence;  // Orders the work of one engine behind that of another.
  uint64_t m_lastEngineValue = 0;
  std::unique_ptr<Submitter> m_submitter;
};

}  // namespace TORVA
