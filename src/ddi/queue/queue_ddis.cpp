#include "ddi/queue/queue_ddis.h"

#include "adapter/debug_output.h"
#include "ddi/frames.h"
#include "queue/command_queue.h"

namespace TORVA {
namespace {

// Without a queue there is nobody to tell of a failure.
template <class Work>
void QueueFrame(D3D12DDI_HCOMMANDQUEUE hQueue, Work work) noexcept {
  CommandQueue* const queue = hQueue.ObjectOrNull();
  if (!queue) return;
  const HRESULT result = Guard([&] { work(*queue); });
  if (result != S_OK) queue->GetDevice().ReportError(result);
}

}  // namespace

void DdiCommandQueue::ExecuteCommandLists(D3D12DDI_HCOMMANDQUEUE hQueue, uint32_t count,
                                          const D3D12DDI_HCOMMANDLIST* lists) noexcept {
  QueueFrame(hQueue, [&](CommandQueue& queue) {
    if (count == 0) return;
    queue.ExecuteCommandLists({&Required(lists), count});
    TraceExecuteNoOp();
  });
}

void DdiCommandQueue::QueueSlot5(D3D12DDI_HCOMMANDQUEUE hQueue, FenceOperation* signal) noexcept {
  QueueFrame(hQueue, [&](CommandQueue&) { Required(signal).NodeMask = FenceOperation::EveryNode; });
}

void DdiCommandQueue::QueueSlot6(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept {}

}  // namespace TORVA
