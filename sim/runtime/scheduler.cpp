/*
 * Carries out the GPU work of drivers on simulated engines and kernel fences. A submission, signal
 * or wait becomes a GpuOperation and passes through Accept, which runs it at once or keeps it
 * while the scheduler holds. CarryOut then runs it and logs it under the thread that asked for it.
 * Contexts, queues, held operations and logs share one mutex, which the public methods take and
 * the private ones expect to be held. A hardware queue is a handle that maps to the context it was
 * created on.
 */
#include "sim/runtime/scheduler.h"

#include <utility>

namespace TORVA::sim {
namespace {

MarkerReport CopyMarkerLog(const MarkerLogHead& head, const void* entries) {
  MarkerReport report{head.Kind, head.Sequence};
  const auto add = [&](const MarkerListRecord& list) {
    report.Lists.push_back(
        {list.hRTList, list.ListId, {list.SlotIds, list.SlotIds + list.SlotIdCount}});
  };
  // The kind decides how the head is read. With ListIdOrCount 7, a log of one list has the list ID
  // 7 and its entries are slot IDs, SlotIdCount of them. In any other kind the 7 is a count, and
  // the entries are seven list records with slot IDs of their own.
  if (head.Kind == MarkerLogKind::OneList) {
    add({nullptr, head.ListIdOrCount, head.SlotIdCount, static_cast<const uint32_t*>(entries)});
  } else {
    for (const auto& list :
         std::span(static_cast<const MarkerListRecord*>(entries), head.ListIdOrCount))
      add(list);
  }
  return report;
}

}  // namespace

Scheduler::Context::Context(const D3DDDICB_CREATECONTEXTVIRTUAL& created, GpuMemory memory,
                            uint64_t& clock)
    : Engine(NodeOrdinal{created.NodeOrdinal}, std::move(memory), clock),
      Protected(created.pPrivateDriverData->Protected),
      ForHardwareQueue(HasAny(created.Flags, ContextFlags::HardwareQueues)) {}

void Scheduler::Hold() {
  std::scoped_lock lock(m_mutex);
  m_holding = true;
}

void Scheduler::Resume() {
  std::scoped_lock lock(m_mutex);
  m_holding = false;
  // Runs in order of arrival and under the lock, so no new operation gets in between. The results
  // are dropped, as the callers were already given S_OK by Accept.
  for (Pending& pending : std::exchange(m_held, {})) CarryOut(pending);
}

std::vector<GpuOperation> Scheduler::TakeLog() {
  std::scoped_lock lock(m_mutex);
  // Operations still held are missing here, because they are logged only when carried out.
  return std::exchange(m_logs[std::this_thread::get_id()], {});
}

Engine& Scheduler::EngineOf(ContextHandle context) {
  std::scoped_lock lock(m_mutex);
  // Throws std::out_of_range for an unknown context. The reference outlives the lock, since a map
  // does not move its elements, but it ends with the context.
  return m_contexts.at(context).Engine;
}

void Scheduler::AddContext(const D3DDDICB_CREATECONTEXTVIRTUAL& created) {
  std::scoped_lock lock(m_mutex);
  const GpuMemory memory = [this](GpuAddress address) { return m_memory.Resolve(address); };
  // Builds the context in place. A handle that is already present keeps its old context.
  m_contexts.try_emplace(created.hContext, created, memory, m_clock);
}

void Scheduler::RemoveContext(ContextHandle handle) {
  std::scoped_lock lock(m_mutex);
  // An unknown handle gives an empty node, and nothing happens.
  const auto context = m_contexts.extract(handle);
  if (context && context.mapped().ProgressFence)
    m_kernel.DestroySyncObject(context.mapped().ProgressFence);
}

HRESULT Scheduler::CreateHardwareQueue(D3DDDICB_CREATEHWQUEUE& request) {
  std::scoped_lock lock(m_mutex);
  Context* const context = FindContext(request.hContext);
  // A progress fence that is not 0 shows that the context already has its queue, so there is at
  // most one queue for each context.
  if (!context || !context->ForHardwareQueue || context->ProgressFence) {
    return Refuse("a hardware queue needs a context of its own that was made for it");
  }
  request.hProgressFence = context->ProgressFence = m_kernel.CreateSyncObject();
  request.ProgressFenceCPUVirtualAddress = m_kernel.FenceValue(request.hProgressFence);
  // The upper half keeps queue handles apart from plain kernel handles: a new kernel handle of 5
  // gives 0xD000000005.
  request.hHwQueue = HardwareQueueHandle{0xD0} << 32 | NewKernelHandle();
  m_hardwareQueues[request.hHwQueue] = request.hContext;
  return S_OK;
}

HRESULT Scheduler::Submit(const D3DDDICB_SUBMITCOMMAND& request) {
  std::scoped_lock lock(m_mutex);
  const Context* const context = FindContext(request.Contexts[0]);
  if (request.ContextCount != 1 || !context || context->ForHardwareQueue) {
    return Refuse("a submission names no context that takes commands");
  }

  // Fence stays 0, so CarryOut signals nothing after the commands.
  GpuOperation submission{
      .Context = request.Contexts[0], .Start = request.Commands, .Length = request.CommandLength};
  if (request.MarkerLog.Kind != MarkerLogKind::None) {
    submission.Markers = CopyMarkerLog(request.MarkerLog, request.pMarkerEntries);
    // Here the marker buffers are named by kernel handles and have to be looked up; for a hardware
    // queue, ReportMarkers gets addresses and sizes.
    for (const KernelHandle buffer : std::span(request.MarkerBuffers, request.MarkerBufferCount)) {
      submission.Markers->Buffers.push_back(m_memory.Find(buffer).Memory);
    }
  }
  return AcceptBatch(std::move(submission), request.pPrivateDriverData,
                     request.PrivateDriverDataSize);
}

HRESULT Scheduler::Submit(const D3DDDICB_SUBMITCOMMANDTOHWQUEUE& request) {
  std::scoped_lock lock(m_mutex);
  Context* const context = FindContext(ContextOf(request.hHwQueue));
  if (!context) return Refuse("a submission names an unknown hardware queue");
  // Values must rise strictly from the initial 0, so the first is at least 1, and after 5 another
  // 5 is refused.
  if (request.ProgressFenceValue <=
      std::exchange(context->LastProgress, request.ProgressFenceValue)) {
    return Refuse("a hardware queue's progress does not rise");
  }

  GpuOperation submission{.Context = ContextOf(request.hHwQueue),
                          .Fence = context->ProgressFence,
                          .Value = request.ProgressFenceValue,
                          .Start = request.Commands,
                          .Length = request.CommandLength};
  // An announcement serves only the next submission. If markers were announced for 8 and the
  // submission has 7, they are dropped and the submission goes on without any.
  const auto markers = std::exchange(context->AnnouncedMarkers, std::nullopt);
  if (markers && markers->first == request.ProgressFenceValue) submission.Markers = markers->second;
  return AcceptBatch(std::move(submission), request.pPrivateDriverData,
                     request.PrivateDriverDataSize);
}

HRESULT Scheduler::ReportMarkers(const D3DDDICB_SUBMITMARKERSTOHWQUEUE& request) {
  std::scoped_lock lock(m_mutex);
  Context* const context = FindContext(ContextOf(request.hHwQueue));
  if (!context) return Refuse("markers name an unknown hardware queue");

  MarkerReport report = CopyMarkerLog(request.MarkerLog, request.pMarkerEntries);
  for (uint32_t i = 0; i < request.MarkerBufferCount; ++i) {
    // A view of the memory, not a copy, so a reader of the report sees what the buffer holds at
    // that time.
    report.Buffers.emplace_back(static_cast<const std::byte*>(request.MarkerBufferAddresses[i]),
                                request.MarkerBufferSizes[i]);
  }
  // Has to come before the submission with the same progress value. A second announcement replaces
  // the first.
  context->AnnouncedMarkers.emplace(request.ProgressFenceValue, std::move(report));
  return S_OK;
}

HRESULT Scheduler::Synchronize(GpuOperation::Type what, ContextHandle context,
                               const FenceList& fences) {
  // Checked before the arrays are read, as only their first elements are used below.
  if (fences.ObjectCount != 1) return Refuse("fences are signalled and awaited one at a time");
  std::scoped_lock lock(m_mutex);
  return Accept({.What = what,
                 .Context = context,
                 .Fence = *fences.ObjectHandleArray,
                 .Value = *fences.FenceValueArray});
}

HRESULT Scheduler::SynchronizeHardwareQueue(GpuOperation::Type what, HardwareQueueHandle queue,
                                            const FenceList& fences) {
  std::unique_lock lock(m_mutex);
  const ContextHandle context = ContextOf(queue);
  // Synchronize takes the same mutex, which is not recursive, so keeping the lock would deadlock.
  lock.unlock();
  return Synchronize(what, context, fences);
}

Scheduler::Context* Scheduler::FindContext(ContextHandle handle) {
  const auto context = m_contexts.find(handle);
  return context == m_contexts.end() ? nullptr : &context->second;
}

ContextHandle Scheduler::ContextOf(HardwareQueueHandle queue) const {
  const auto found = m_hardwareQueues.find(queue);
  // The 0 stands for an unknown queue. FindContext then finds nothing, provided that no context
  // has the handle 0.
  return found == m_hardwareQueues.end() ? 0 : found->second;
}

HRESULT Scheduler::AcceptBatch(GpuOperation submission, const SubmissionPrivateData* data,
                               uint32_t size) {
  // Checked on arrival even while the scheduler holds, because the data is copied below and the
  // caller's pointer is not kept.
  if (!data || size != sizeof *data || submission.Length == 0)
    return Refuse("a submission is not properly described");
  submission.What = GpuOperation::Type::Submit;
  submission.PrivateData = *data;
  return Accept(std::move(submission));
}

HRESULT Scheduler::Accept(GpuOperation operation) {
  // The thread is noted now, since Resume may carry the operation out on another one, and the log
  // belongs to the thread that asked.
  Pending pending{std::move(operation), std::this_thread::get_id()};
  if (!m_holding) return CarryOut(pending);
  m_held.push_back(std::move(pending));
  return S_OK;
}

HRESULT Scheduler::CarryOut(Pending& pending) {
  GpuOperation& operation = pending.Operation;
  // Looked up only now, so an operation whose context was removed while it was held is refused,
  // and is not logged.
  Context* const context = FindContext(operation.Context);
  if (!context) return Refuse("an operation names a context that does not exist");
  operation.Node = context->Engine.Node();
  operation.Protected = context->Protected;

  const HRESULT result = CarryOut(operation, *context);
  // Logged after the run, which fills in Commands, and also when the run failed. This empties the
  // pending operation.
  m_logs[pending.Thread].push_back(std::move(operation));
  return result;
}

HRESULT Scheduler::CarryOut(GpuOperation& operation, Context& context) try {
  using enum GpuOperation::Type;
  if (operation.What == Wait) return m_kernel.WaitFromCpu({1, &operation.Fence, &operation.Value});
  if (operation.What == Submit) operation.Commands = context.Engine.Run(operation.Start);
  if (operation.What == Submit && !operation.Fence) return S_OK;
  // Reached by a signal, and by a submission to a hardware queue, whose progress fence is
  // signalled once its commands have run. A fault in Run skips this, so the fence keeps its value.
  return m_kernel.Signal(operation.Fence, operation.Value);
} catch (const GpuFault& fault) {
  return Refuse(fault.what());
}

}  // namespace TORVA::sim
