// The road from closed command lists to the engines.

#include <algorithm>
#include <mutex>
#include <utility>

#include "queue/command_queue.h"

namespace TORVA {

// The order of the steps matters. Links are written into the lists before any of them is
// submitted, because SubmitLists goes by the plan that LinkLists leaves in m_chain. NotifyTool
// announces a fence value before the work goes out, and SignalToolFence signals that value behind
// it. If no list has work, the call ends before any of this and signals no fence.
void CommandQueue::ExecuteCommandLists(std::span<const D3D12DDI_HCOMMANDLIST> lists) {
  GatherLists(lists);
  if (m_lists.empty()) return;

  if (m_device.ExtensionContext.IsEnabled()) FindPendingEntry();
  Execution execution = LinkLists();
  if (m_adapter.ExecutionHook.Enabled) NotifyTool();
  SubmitLists(execution);

  if (m_adapter.ExecutionHook.Enabled) SignalToolFence();
  if (m_adapter.AilFeatures.AilWaitOnDestroyPSO.IsEnabled()) {
    const auto [fence, value] = NextQueueFenceValue();
    m_submitter->SignalFromGpu(m_plan.ContextFor(PipelineKind::Graphics), fence, value);
  }
}

// Fills two lists in submission order: m_lists with each list that has work, m_chain with those
// that also have segments. For A with segments, B with work but no segments and C with segments,
// they are A, B, C and A, C. SubmitLists relies on that shared order to walk both side by side.
void CommandQueue::GatherLists(std::span<const D3D12DDI_HCOMMANDLIST> lists) {
  m_lists.clear();
  m_chain.clear();
  for (const D3D12DDI_HCOMMANDLIST hList : lists) {
    CommandList& list = Required(hList);
    if (!list.Work.HasWork()) continue;
    m_lists.push_back(&list);
    if (!list.History().empty()) m_chain.push_back({&list});
  }
}

// Tells the extension component of the submission, or forgets a key that it has withdrawn.
void CommandQueue::FindPendingEntry() {
  if (ExtensionKey == 0) return;
  const ExtensionContext& extension = m_device.ExtensionContext;
  // A key that has lost its handle is set to 0, so later submissions leave at the check above.
  if (!extension.HasRuntimeHandle(ExtensionKey)) {
    ExtensionKey = 0;
    return;
  }
  uint32_t status = 0;
  // A missing callback or a nonzero result fails the call with E_FAIL before any list is linked or
  // submitted.
  Require(extension.Notify && extension.Notify(ExtensionKey, &status) == 0, E_FAIL);
}

CommandQueue::Execution CommandQueue::LinkLists() {
  if (m_chain.empty()) return {};
  PlanChain(m_chain);
  m_markers.BeginSubmission(m_chain);

  CommandList& first = *m_chain.front().List;
  SubmissionTail tail(first);
  for (size_t i = 0; i < m_chain.size(); ++i) {
    CommandList& list = *m_chain[i].List;
    m_markers.RecordListMarkers(list, i, tail);
    WriteLink(m_chain[i], i + 1 < m_chain.size() ? &m_chain[i + 1] : nullptr, tail);
    // The first list's run may carry on into later lists, and PrivateDataFor looks only at the
    // list that starts a run, so the first list gathers the flag of the whole chain.
    first.Submission.RunsMetaCommands |= list.Submission.RunsMetaCommands;
  }

  Execution execution{.Tail = tail.CloseSubmissionTail()};
  for (const CommandList* list : m_lists) {
    // The highest value is enough for one wait, since a fence that has reached it has passed the
    // lower ones too. Lists without segments count as well.
    execution.RequiredPagingFence =
        std::max(execution.RequiredPagingFence, list->Submission.RequiredPagingFence);
  }
  return execution;
}

void CommandQueue::NotifyTool() {
  ExecutionHookState& tool = m_adapter.ExecutionHook;
  if (!tool.NotifyExecute) return;

  std::vector<uint64_t> listIds;
  for (const CommandList* list : m_lists) listIds.push_back(list->Desc().ToolId);

  std::unique_lock lock(tool.Mutex);
  const auto fence = tool.Fences.find(m_id);
  // A queue without an entry reports the value that a new ToolFence starts with. SignalToolFence
  // then finds no entry and signals nothing.
  const uint64_t value =
      fence == tool.Fences.end() ? ToolFence{}.NextValue : fence->second.NextValue;
  // The mutex is not held while the tool's own code runs.
  lock.unlock();
  tool.NotifyExecute(m_device, m_id, listIds, value);
}

void CommandQueue::SubmitLists(Execution& execution) {
  auto link = m_chain.begin();
  bool reachedByJump = false;
  for (CommandList* const list : m_lists) {
    Require(!list->IsBundle());
    // The link iterator must not advance here, because a list without segments has no entry in
    // m_chain.
    if (list->History().empty()) continue;
    SubmitListSegments(*list, !reachedByJump, execution);
    // Only now is it certain that the GPU's copy of the slot is as the plan says.
    reachedByJump = list->Submission.MayJumpOnward = link++->JumpsToNext;
  }
}

// Only a segment that starts a run is submitted. The others are reached through chain slots.
void CommandQueue::SubmitListSegments(CommandList& list, bool startsRun, Execution& execution) {
  bool flushesAtEnd = false;
  bool isListsFirstRun = true;
  for (const Segment& segment : list.History()) {
    flushesAtEnd |= segment.FlushesAtEnd;
    // The exchange comes first in the condition, so startsRun forces out the first segment only.
    // With startsRun set and segments of engine classes X, X, Y, the first and third are submitted
    // and the second is reached by a jump.
    if (!std::exchange(startsRun, false) && SameEngineClass(segment.Kind, m_currentKind)) continue;

    const EngineContext context = ContextFor(list, segment.Kind);
    OrderBehindEarlierWork(context, execution.RequiredPagingFence);

    // The first run of the call takes the tail, if there is one, in place of the segment. The tail
    // ends in a jump to that segment, so it still runs, and the exchange keeps later runs from
    // starting with the tail again.
    CommandRun run(std::exchange(execution.Tail, std::nullopt).value_or(segment));
    run.PrivateData = PrivateDataFor(list, std::exchange(flushesAtEnd, false));
    if (list.Markers)
      run.Markers = m_markers.NextLog(*list.Markers, std::exchange(isListsFirstRun, false));
    m_submitter->Submit(context, run);
    MakeCurrent(context.Engine, segment.Kind);
  }
}

EngineContext CommandQueue::ContextFor(const CommandList& list, PipelineKind kind) const {
  EngineContext context = m_plan.ContextFor(kind, list.Submission.UsesProtectedContent);
  // On a compute queue the plan names the compute engine for compute work. With this workaround, a
  // list that is compute by default and has a compute pipeline selected goes to the render engine
  // instead.
  if (m_adapter.Info.Workarounds.RenderEngineFor3dWork && list.IsComputeByDefault() &&
      list.Pipeline.SelectedComputePipeline) {
    context.Engine = Engine::Render;
  }
  return context;
}

void CommandQueue::OrderBehindEarlierWork(EngineContext context, uint64_t requiredPagingFence) {
  if (context.Engine != m_currentEngine) {
    // Each change of engine gets a value of its own. If the last one was 4, the old engine signals
    // 5 and the new one waits for 5 before it runs what is submitted next.
    const uint64_t value = ++m_lastEngineValue;
    m_submitter->SignalFromGpu({m_currentEngine, context.Protected}, m_engineFence.Handle(), value);
    m_submitter->WaitFromGpu(context, m_engineFence.Handle(), value);
  }
  const PagingQueue& paging = m_device.PagingQueue;
  // The CPU reads the fence first, so a GPU wait is queued only while paging is still behind. A
  // required value of 0 never waits.
  if (ReadFenceValue(paging.FenceCpuAddress) < requiredPagingFence) {
    m_submitter->WaitFromGpu(context, paging.SyncObject, requiredPagingFence);
  }
}

SubmissionPrivateData CommandQueue::PrivateDataFor(const CommandList& list,
                                                   bool flushesAtEnd) const {
  return {.Kind = list.Submission.RunsMetaCommands ? Workload::MetaCommands : Workload::Ordinary,
          .Flags = FlagsIf(!flushesAtEnd, SubmitFlags::NeedsFlush) |
                   FlagsIf(Priority == HighPriority, SubmitFlags::HighPriority)};
}

void CommandQueue::SignalToolFence() {
  ExecutionHookState& tool = m_adapter.ExecutionHook;
  std::scoped_lock lock(tool.Mutex);
  const auto entry = tool.Fences.find(m_id);
  if (entry == tool.Fences.end()) return;
  ToolFence& fence = entry->second;
  // Signals the stored value and then moves on: with NextValue at 7, the tool was told 7, 7 is
  // signalled here and 8 is left for the next call.
  m_submitter->SignalFromGpu({m_currentEngine}, fence.SyncObject, fence.NextValue);
  ++fence.NextValue;
}

AilWaitOnDestroyPSO_Enabled::Submission CommandQueue::NextQueueFenceValue() {
  AilWaitOnDestroyPSO_Enabled& table = m_adapter.AilFeatures.AilWaitOnDestroyPSO;
  std::scoped_lock lock(table.Mutex);
  const auto [entry, isNew] = table.Submissions.try_emplace(this);
  if (isNew) {
    // If creating the fence throws, the guard removes the new entry. Otherwise the next call would
    // find it, take it for complete and use it without a fence.
    ScopeExit undo([&] { table.Submissions.erase(this); });
    entry->second.SyncObject = CreateMonitoredFence(m_device.Callbacks).Handle;
    undo.Dismiss();
  }
  // The value is raised under the mutex and returned as a copy, so the caller can signal after the
  // lock is gone.
  ++entry->second.FenceValue;
  return entry->second;
}

}  // namespace TORVA
