/*
 * Creates a queue in the form that the device's interface takes, and reads its results from the
 * simulated GPU's log. Check replaces Operations with the log of its call, and the traces are
 * gathered from there.
 */
#include "sim/runtime/command_queue.h"

namespace TORVA::sim {

CommandQueue::CommandQueue(Device& device, QueueFlags queue, QueueCreationFlags creation) {
  if (device.Version().Interface >= Interface12_20) {
    const CreateCommandQueueArgs args{.Queue = queue, .Creation = creation};
    m_object = {device, device.Check(DeviceDdi::CalcPrivateCommandQueueSize, &args),
                DeviceDdi::DestroyCommandQueue, [&](auto handle) {
                  device.Check(DeviceDdi::CreateCommandQueue, &args, handle, this);
                }};
  } else {
    CreateCommandQueueArgs_Ddi12_2 args{.hRTQueue = this, .Queue = queue};
    m_object = {device, device.Check(DeviceDdi::CalcPrivateCommandQueueSize_Ddi12_2, &args),
                DeviceDdi::DestroyCommandQueue, [&](D3D12DDI_HCOMMANDQUEUE handle) {
                  args.hQueue = handle;
                  device.Check(DeviceDdi::CreateCommandQueue_Ddi12_2, &args);
                }};
  }
  // Taking the log here gives LastEngine a context before anything is executed.
  Operations = device.Gpu.TakeLog();
  NoteLastContext();
}

// Check stores the log before it throws, so Operations can be read after a failure, while the last
// context stays as it was.
Trace CommandQueue::ExecuteAll(std::span<const D3D12DDI_HCOMMANDLIST> lists) {
  Check(QueueDdi::ExecuteCommandLists, Low32(lists.size()), lists.data());
  NoteLastContext();
  return Ran();
}

Trace CommandQueue::Collect(Trace BatchResult::*part) const {
  Trace trace;
  for (const GpuOperation& operation : Operations) trace.Append(operation.Commands.*part);
  return trace;
}

// The last Submit in the log wins; a log without one keeps the earlier context.
void CommandQueue::NoteLastContext() {
  for (const GpuOperation& operation : Operations) {
    if (operation.What == GpuOperation::Type::Submit) m_lastContext = operation.Context;
  }
}

}  // namespace TORVA::sim
