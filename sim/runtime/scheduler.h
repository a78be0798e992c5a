// The kernel-mode side of submission. It gives each context an engine of the simulated GPU, and
// carries out submissions, signals and waits in the order in which they arrive, during the call.
// So a wait for a value that nothing has signalled would never end, and is a violation, as is any
// fault of the GPU. One mutex guards it all.

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/gpu/engine.h"
#include "sim/runtime/kernel_objects.h"
#include "sim/runtime/video_memory.h"

namespace TORVA::sim {

// A copy of what a submission said about its timestamps.
struct MarkerReport {
  struct List {
    RuntimeHandle Runtime;  // Null when the report is of one list.
    uint32_t Id;
    std::vector<uint32_t> SlotIds;

    bool operator==(const List&) const = default;
  };

  MarkerLogKind Kind;
  uint32_t Sequence;
  std::vector<List> Lists;
  std::vector<std::span<const std::byte>> Buffers;
};

struct GpuOperation {
  enum class Type { Submit, Signal, Wait };

  Type What;
  ContextHandle Context = 0;  // Also for an operation on that context's hardware queue.
  NodeOrdinal Node{};
  bool Protected = false;

  // Of a signal or a wait. For a submission to a hardware queue, its progress fence.
  KernelHandle Fence = 0;
  uint64_t Value = 0;

  // Of a submission.
  GpuAddress Start = 0;
  uint32_t Length = 0;
  SubmissionPrivateData PrivateData;
  std::optional<MarkerReport> Markers;
  BatchResult Commands;
};

class Scheduler : Immovable {
 public:
  Scheduler(VideoMemory& memory, KernelObjects& kernel) : m_memory(memory), m_kernel(kernel) {}

  // Between the two the GPU is busy: operations are accepted, and carried out by Resume.
  void Hold();
  void Resume();

  // The operations that this thread has caused, and that were carried out since the last time.
  std::vector<GpuOperation> TakeLog();
  // The engine behind a context, to look at or prepare while nothing is submitted.
  Engine& EngineOf(ContextHandle context);

  // The rest serves the runtime's callbacks.

  void AddContext(const D3DDDICB_CREATECONTEXTVIRTUAL& created);
  void RemoveContext(ContextHandle context);
  HRESULT CreateHardwareQueue(D3DDDICB_CREATEHWQUEUE& request);

  HRESULT Submit(const D3DDDICB_SUBMITCOMMAND& request);
  HRESULT Submit(const D3DDDICB_SUBMITCOMMANDTOHWQUEUE& request);
  HRESULT ReportMarkers(const D3DDDICB_SUBMITMARKERSTOHWQUEUE& request);
  HRESULT Synchronize(GpuOperation::Type what, ContextHandle context, const FenceList& fences);
  HRESULT SynchronizeHardwareQueue(GpuOperation::Type what, HardwareQueueHandle queue,
                                   const FenceList& fences);

 private:
  struct Context {
    Context(const D3DDDICB_CREATECONTEXTVIRTUAL& created, GpuMemory memory, uint64_t& clock);

    sim::Engine Engine;
    const bool Protected;
    const bool ForHardwareQueue;
    KernelHandle ProgressFence = 0;
    uint64_t LastProgress = 0;
    // With the progress value of the submission that they belong to.
    std::optional<std::pair<uint64_t, MarkerReport>> AnnouncedMarkers;
  };

  struct Pending {
    GpuOperation Operation;
    std::thread::id Thread;
  };

  Context* FindContext(ContextHandle handle);
  ContextHandle ContextOf(HardwareQueueHandle queue) const;
  HRESULT AcceptBatch(GpuOperation submission, const SubmissionPrivateData* data, uint32_t size);
  HRESULT Accept(GpuOperation operation);
  HRESULT CarryOut(Pending& pending);
  HRESULT CarryOut(GpuOperation& operation, Context& context);

  VideoMemory& m_memory;
  KernelObjects& m_kernel;
  std::mutex m_mutex;
  bool m_holding = false;
  uint64_t m_clock = uint64_t{1} << 32;  // Both halves of a timestamp matter.
  std::map<ContextHandle, Context> m_contexts;
  std::map<HardwareQueueHandle, ContextHandle> m_hardwareQueues;
  std::vector<Pending> m_held;
  std::map<std::thread::id, std::vector<GpuOperation>> m_logs;
};

}  // namespace TORVA::sim
