// How a queue comes into being and ends, and the batches that it submits on its own behalf.

#include "queue/command_queue.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "queue/initial_state.h"

namespace TORVA {
namespace {

// Counts from 1, so no queue has id 0. The atomic keeps ids distinct when queues are created on
// several threads; RegisterToolFence uses them as keys.
uint64_t NewQueueId() {
  static std::atomic<uint64_t> last = 0;
  return ++last;
}

}  // namespace

CommandQueue& CommandQueue::Create(D3D12DDI_HCOMMANDQUEUE handle, Device& device, QueueFlags flags,
                                   QueueCreationFlags creation) {
  return CreateObject<CommandQueue>(handle, device, flags, creation);
}

// Members are initialized in the order of their declaration, which puts m_pools before the ring
// and configuration built on it. In the body, SetUpContexts has to follow the scratch and fence
// calls, because its batches carry the scratch address and use the first ring entry's fence.
CommandQueue::CommandQueue(D3D12DDI_HCOMMANDQUEUE handle, Device& device, QueueFlags flags,
                           QueueCreationFlags creation)
    : DdiObject(handle),
      m_device(device),
      m_adapter(device.GetAdapter()),
      m_plan(device.Info(), flags),
      m_id(NewQueueId()),
      m_pools(device),
      m_ring{QueueRingEntry(m_pools), QueueRingEntry(m_pools), QueueRingEntry(m_pools)},
      m_configuration(m_pools),
      m_sliceHashing(device.Info(), m_configuration),
      m_markers(m_adapter),
      m_submitter(Submitter::Create(device, m_plan, creation)) {
  AllocateScratch();
  m_engineFence.Create(device.Callbacks);
  m_updateFence.Create(device.Callbacks);
  RegisterToolFence();
  for (QueueRingEntry& entry : m_ring) entry.Fence.Create(device.Callbacks);
  SetUpContexts();
}

CommandQueue::~CommandQueue() { ForgetQueueFence(); }

void CommandQueue::AllocateScratch() {
  const uint64_t size = uint64_t{m_adapter.Info.QueueScratchMiB} * MiB;
  if (!m_adapter.Info.UsesSystemRoutine() || size == 0) return;
  m_scratch.Init(m_pools.Scratch, size);
  std::memset(m_scratch.CpuBase, 0, size);
}

// The tool may read the fence after the queue has gone, so the device destroys it.
void CommandQueue::RegisterToolFence() {
  ExecutionHookState& tool = m_adapter.ExecutionHook;
  if (!tool.Enabled) return;
  std::scoped_lock lock(tool.Mutex);
  const auto [entry, isNew] = tool.Fences.try_emplace(m_id);
  if (!isNew) return;
  // The entry is made before the fence, so a failed insertion leaves no fence behind, and this
  // removes the empty entry if creating the fence throws.
  ScopeExit undo([&] { tool.Fences.erase(entry); });
  const FenceHandles fence = CreateMonitoredFence(m_device.Callbacks);
  entry->second = {fence.Handle, static_cast<const uint64_t*>(fence.ValueAddress)};
  undo.Dismiss();
}

void CommandQueue::ForgetQueueFence() noexcept {
  AilWaitOnDestroyPSO_Enabled& table = m_adapter.AilFeatures.AilWaitOnDestroyPSO;
  std::unique_lock lock(table.Mutex);
  // The table is keyed by the queue's address, which a later queue may reuse, so the entry must
  // not outlive this one. Extracting it lets the fence be destroyed after the mutex is released.
  const auto entry = table.Submissions.extract(this);
  lock.unlock();
  if (entry) DestroyMonitoredFence(m_device.Callbacks, entry.mapped().SyncObject);
}

void CommandQueue::SetUpContexts() {
  const auto setUp = [&](PipelineKind kind) {
    SubmitInitialState(kind, false);
    if (m_adapter.Info.Features.ProtectedContent) SubmitInitialState(kind, true);
  };
  // A queue with both kinds ends on graphics, because each batch makes its own kind current. With
  // protected content that makes four batches.
  if (m_plan.IsCompute) setUp(PipelineKind::Compute);
  if (m_plan.ContextCounts[Engine::Render] != 0) setUp(PipelineKind::Graphics);
}

void CommandQueue::SubmitInitialState(PipelineKind kind, bool isProtected) {
  ChunkList& batch = AdvanceRing(kind);
  if (kind == PipelineKind::Compute) {
    EmitComputeContextState(batch, m_device, m_scratch.Record.GpuVa);
  } else {
    EmitRenderContextState(batch, m_device, m_scratch.Record.GpuVa, m_sliceHashing);
  }
  // These calls write to the ring entry's stream through LayoutCommandStream, so they have to run
  // between AdvanceRing and CloseInternalBatch.
  if (RlmPageTableManager* const pageTables = m_device.LayoutCallbacks) {
    LayoutCommandTarget* const target = this;
    if (pageTables->NeedsTileTableSetUp()) pageTables->SetUpTileTable(target);
    if (pageTables->NeedsCompressionTableSetUp()) pageTables->SetUpCompressionTable(target);
  }
  CloseInternalBatch(m_plan.ContextFor(kind, isProtected));
  MakeCurrent(m_plan.ByKind[kind], kind);

  const QueueRingEntry& entry = m_ring.front();
  RequireOk(m_device.Callbacks.WaitFromCpu(entry.Fence.Handle(), entry.LastFenceValue));
}

ChunkList& CommandQueue::AdvanceRing(PipelineKind kind) {
  QueueRingEntry& entry = m_ring.front();
  // Rewinding lets the stream be overwritten, so it waits until the GPU has reached the entry's
  // last value. Until then a new segment goes behind the earlier ones.
  if (entry.Fence.HasReached(entry.LastFenceValue)) entry.Rewind();
  entry.OpenSegment = Segment::Open(entry.Stream, kind);
  return entry.Stream;
}

// The batches of one entry run in order, whichever engine each is on.
void CommandQueue::CloseInternalBatch(EngineContext context) {
  QueueRingEntry& entry = m_ring.front();
  entry.OpenSegment.Close();
  // With LastFenceValue at 3, the batch waits for 3 and signals 4, which the next batch then waits
  // for.
  m_submitter->WaitFromGpu(context, entry.Fence.Handle(), entry.LastFenceValue);
  m_submitter->Submit(context, CommandRun(entry.OpenSegment));
  m_submitter->SignalFromGpu(context, entry.Fence.Handle(), ++entry.LastFenceValue);
}

void CommandQueue::MakeCurrent(Engine engine, PipelineKind kind) {
  m_currentEngine = engine;
  m_currentKind = kind;
}

}  // namespace TORVA
