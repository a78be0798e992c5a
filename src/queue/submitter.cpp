/*
 * Carries a queue's work to the kernel-mode driver in one of two ways, which Submitter::Create
 * picks from the adapter's features. Both subclasses create their contexts through
 * Submitter::CreateContext, which records them in m_engines, and the base destructor destroys what
 * was recorded there. ContextSubmitter addresses its calls to those contexts.
 * HardwareQueueSubmitter puts a hardware queue on top of each context and numbers its submissions
 * with a progress value. The free functions at the end signal and wait on a bare context and
 * return the result instead of throwing.
 */
#include "queue/submitter.h"

#include <unistd.h>

#include "device/device.h"

namespace TORVA {
namespace {

// Indexed by Engine, so the entries have to stand in the order of that enumeration.
constexpr PerEngine<NodeOrdinal> NodeOrdinals{
    {NodeOrdinal::Render, NodeOrdinal::Compute, NodeOrdinal::Copy}};

class ContextSubmitter final : public Submitter {
 public:
  // The base is complete before any context is created. If a later creation throws, ~Submitter
  // therefore still runs and destroys the contexts recorded so far.
  ContextSubmitter(const Device& device, const EnginePlan& plan, QueueCreationFlags flags)
      : Submitter(device) {
    CreateEngineContexts(plan, flags);
  }

  void SignalFromGpu(EngineContext on, KernelHandle fence, uint64_t value) override {
    RequireOk(SignalOnContext(m_callbacks, HandleOf(on), fence, value));
  }

  void WaitFromGpu(EngineContext on, KernelHandle fence, uint64_t value) override {
    RequireOk(WaitOnContext(m_callbacks, HandleOf(on), fence, value));
  }

  void Submit(EngineContext on, const CommandRun& run) override {
    // The request borrows the private data by address, so the run has to live until the callback
    // returns.
    D3DDDICB_SUBMITCOMMAND request{.Commands = run.Start,
                                   .CommandLength = run.Length,
                                   .ContextCount = 1,
                                   .Contexts = {HandleOf(on)},
                                   .pPrivateDriverData = &run.PrivateData,
                                   .PrivateDriverDataSize = sizeof run.PrivateData};
    // Without marker buffers the marker fields keep the zeros of the initialisation.
    if (run.Markers.Buffers) FillMarkerFields(request, run.Markers);
    RequireOk(m_callbacks.Kernel(KernelCallback::SubmitCommand, &request));
  }

  ContextHandle NormalContext(Engine engine) const override { return HandleOf({engine}); }

 private:
  // Order matters within an engine: CreateContext makes the first context the normal one and a
  // further one protected. An engine with a count of 0 gets none, and its handles stay 0.
  void CreateEngineContexts(const EnginePlan& plan, QueueCreationFlags flags) {
    for (const Engine engine : AllEngines) {
      for (uint32_t i = 0; i < plan.ContextCounts[engine]; ++i)
        CreateContext(engine, plan, flags, {});
    }
  }

  // An engine without a protected context takes protected work on its normal one.
  ContextHandle HandleOf(EngineContext context) const {
    const EngineRecord& record = m_engines[context.Engine];
    // The condition serves as the index. Protected work on an engine with two contexts gives 1,
    // the protected one; with a single context it gives 0, as unprotected work does.
    return record.Contexts[context.Protected && record.ContextCount > 1];
  }

  // Copies pointers and not the arrays, so the log and its buffers must outlive the submission.
  // This mode names the marker buffers by handle, while ReportMarkers gives addresses and sizes.
  static void FillMarkerFields(D3DDDICB_SUBMITCOMMAND& request, const MarkerLog& log) {
    request.MarkerLog = log.Head;
    request.pMarkerEntries = log.Entries;
    request.MarkerBufferCount = Low32(log.Buffers->Handles.size());
    request.MarkerBuffers = log.Buffers->Handles.data();
  }
};

// An engine has one hardware queue in use, that of its last context, for all of its work.
class HardwareQueueSubmitter final : public Submitter {
 public:
  HardwareQueueSubmitter(const Device& device, const EnginePlan& plan, QueueCreationFlags flags)
      : Submitter(device) {
    CreateEngineHwQueues(plan, flags);
  }

  // The protected flag of the target plays no part here, since both kinds of work go to the
  // engine's one queue. The same holds for WaitFromGpu and Submit.
  void SignalFromGpu(EngineContext on, KernelHandle fence, uint64_t value) override {
    const D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE request{
        .HwQueueCount = 1,
        .HwQueueArray = &m_queues[on.Engine].Handle,
        .Fences = {1, &fence, &value}};
    RequireOk(m_callbacks.Kernel(KernelCallback::SignalOnHwQueue, &request));
  }

  void WaitFromGpu(EngineContext on, KernelHandle fence, uint64_t value) override {
    const D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE request{m_queues[on.Engine].Handle,
                                                             {1, &fence, &value}};
    RequireOk(m_callbacks.Kernel(KernelCallback::WaitOnHwQueue, &request));
  }

  void Submit(EngineContext on, const CommandRun& run) override {
    HardwareQueue& queue = m_queues[on.Engine];
    // Markers go first and carry the value that NextProgress has now. The submission below then
    // takes that same value and moves the counter on, which is how the two are matched. Reporting
    // after the increment would tie the markers to the next submission.
    if (run.Markers.Buffers) ReportMarkers(queue, run.Markers);
    const D3DDDICB_SUBMITCOMMANDTOHWQUEUE request{.hHwQueue = queue.Handle,
                                                  .ProgressFenceValue = queue.NextProgress++,
                                                  .Commands = run.Start,
                                                  .CommandLength = run.Length,
                                                  .PrivateDriverDataSize = sizeof run.PrivateData,
                                                  .pPrivateDriverData = &run.PrivateData};
    RequireOk(m_callbacks.Kernel(KernelCallback::SubmitCommandToHwQueue, &request));
  }

  ContextHandle NormalContext(Engine engine) const override { return m_queues[engine].Context; }
  HardwareQueueHandle HardwareQueueOf(Engine engine) const override {
    return m_queues[engine].Handle;
  }

 private:
  struct HardwareQueue {
    ContextHandle Context = 0;
    HardwareQueueHandle Handle = 0;
    uint64_t NextProgress = 1;
  };

  void CreateEngineHwQueues(const EnginePlan& plan, QueueCreationFlags flags) {
    for (const Engine engine : AllEngines) {
      // With two contexts the second pass overwrites the queue record of the first. The first
      // context is not lost, because m_engines still holds it for the destructor.
      for (uint32_t i = 0; i < plan.ContextCounts[engine]; ++i) {
        m_queues[engine] =
            CreateQueue(CreateContext(engine, plan, flags, ContextFlags::HardwareQueues));
      }
    }
  }

  // The callback writes the new queue's handle into the request, which is why the request is not
  // const and is read only after the result was checked.
  HardwareQueue CreateQueue(ContextHandle context) const {
    D3DDDICB_CREATEHWQUEUE request{context};
    RequireOk(
        m_callbacks.Either(CoreCallback::CreateHwQueue, KernelCallback::CreateHwQueue, &request));
    return {context, request.hHwQueue};
  }

  void ReportMarkers(const HardwareQueue& queue, const MarkerLog& log) const {
    const D3DDDICB_SUBMITMARKERSTOHWQUEUE request{
        .hHwQueue = queue.Handle,
        .ProgressFenceValue = queue.NextProgress,
        .MarkerBufferCount = Low32(log.Buffers->Addresses.size()),
        .MarkerBufferAddresses = log.Buffers->Addresses.data(),
        .MarkerBufferSizes = log.Buffers->Sizes.data(),
        .MarkerLog = log.Head,
        .pMarkerEntries = log.Entries};
    RequireOk(m_callbacks.Kernel(KernelCallback::SubmitMarkersToHwQueue, &request));
  }

  PerEngine<HardwareQueue> m_queues{};
};

}  // namespace

// The choice holds for the life of the submitter. Callers that need the hardware queue can tell
// the modes apart by HardwareQueueOf, which stays 0 for contexts.
std::unique_ptr<Submitter> Submitter::Create(Device& device, const EnginePlan& plan,
                                             QueueCreationFlags flags) {
  if (device.Info().Features.HardwareQueues) {
    return std::make_unique<HardwareQueueSubmitter>(device, plan, flags);
  }
  return std::make_unique<ContextSubmitter>(device, plan, flags);
}

Submitter::Submitter(const Device& device) : m_device(device), m_callbacks(device.Callbacks) {}

// Walks only the contexts that were counted, so a partly built submitter is handled too. The
// results are not checked, as an exception leaving a destructor would end the process.
Submitter::~Submitter() {
  for (const EngineRecord& record : m_engines) {
    for (uint32_t i = 0; i < record.ContextCount; ++i) {
      const D3DDDICB_DESTROYCONTEXT request{record.Contexts[i]};
      m_callbacks.Either(CoreCallback::DestroyContext, KernelCallback::DestroyContext, &request);
    }
  }
}

// Creates one context and appends it to the engine's record. The record has room for two handles,
// so a plan must not ask for more than two contexts per engine.
ContextHandle Submitter::CreateContext(Engine engine, const EnginePlan& plan,
                                       QueueCreationFlags creation, ContextFlags flags) {
  const AdapterInfo& info = m_device.Info();
  EngineRecord& record = m_engines[engine];
  // Decided by what exists already: with a planned count of 2, the first call sees 0 and makes a
  // normal context, the second sees 1 and makes a protected one.
  const bool isProtected = record.ContextCount != 0;
  // Either of the two flags is enough to withhold the address of the word.
  const bool namesWord = !info.NoContextEngineWord[0] && !info.NoContextEngineWord[1];

  // KernelWord is passed by address, so the record must stay where it is while the context exists;
  // Submitter is Immovable. For a protected context exactly one of ProtectedWord and
  // AlternativeProtectedWord is set, depending on LateProtectedWord, and for a normal one neither
  // is.
  ContextPrivateData privateData{
      .EngineWord = namesWord ? &record.KernelWord : nullptr,
      .EngineContextCount = plan.ContextCounts[engine],
      .ProcessId = static_cast<uint32_t>(getpid()),
      .Protected = isProtected,
      .ProtectedWord = isProtected && !info.Features.LateProtectedWord,
      .ContextCount = plan.ContextCounts[engine],
      .QueueCreationFlag = HasAny(creation, QueueCreationFlags::MarkContexts),
      .DummyPageBacking = m_device.GetAdapter().AilFeatures.AilDummyPageBacking.IsEnabled(),
      .AlternativeProtectedWord = isProtected && info.Features.LateProtectedWord};
  D3DDDICB_CREATECONTEXTVIRTUAL request{.NodeOrdinal = ToUnderlying(NodeOrdinals[engine]),
                                        .EngineAffinity = 1,
                                        .Flags = flags,
                                        .pPrivateDriverData = &privateData,
                                        .PrivateDriverDataSize = sizeof privateData};
  RequireOk(m_callbacks.Either(CoreCallback::CreateContextVirtual,
                               KernelCallback::CreateContextVirtual, &request));
  // Reached only after success, so a context that failed to be created is never counted or
  // destroyed.
  return record.Contexts[record.ContextCount++] = request.hContext;
}

// Takes the context directly, so it also serves callers that have no EngineContext. The fence and
// value are passed by the address of the parameters, which live until the callback returns.
HRESULT SignalOnContext(const RuntimeCallbacks& callbacks, ContextHandle context,
                        KernelHandle fence, uint64_t value) {
  const D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 request{.ObjectCount = 1,
                                                             .ObjectHandleArray = &fence,
                                                             .ContextCount = 1,
                                                             .ContextArray = &context,
                                                             .FenceValueArray = &value};
  return callbacks.Kernel(KernelCallback::SignalFromGpu, &request);
}

HRESULT WaitOnContext(const RuntimeCallbacks& callbacks, ContextHandle context, KernelHandle fence,
                      uint64_t value) {
  const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU request{context, {1, &fence, &value}};
  return callbacks.Kernel(KernelCallback::WaitFromGpu, &request);
}

}  // namespace TORVA
