/*
 * Push appends a task and asks the runtime for a call-back, and Serve later takes the first task,
 * urgent before normal, and runs or cancels it. As a call-back is not tied to the task it was
 * requested for, Push uses the sequence number to find its own task again when the runtime
 * refuses.
 */
#include "device/task_queue.h"

#include "device/device.h"

namespace TORVA {

bool TaskQueue::AllowsBackgroundWork() const {
  const BackgroundProcessingMode mode = Mode.load(std::memory_order_relaxed);
  return mode != BackgroundProcessingMode::Disabled &&
         mode != BackgroundProcessingMode::DisabledWithoutProfiling;
}

uint64_t TaskQueue::Push(TaskPriority priority, BackgroundCallback* run, BackgroundCallback* cancel,
                         void* context) noexcept {
  if (!AllowsBackgroundWork()) return 0;

  Queue& queue = priority == TaskPriority::Urgent ? m_urgent : m_normal;
  uint64_t sequence = 0;
  const HRESULT appended = Guard([&] {
    std::scoped_lock lock(m_mutex);
    // Counting up first keeps 0 free for "not queued". Normal tasks start at 1 and urgent ones at
    // 2^63 + 1, which keeps the two ranges apart.
    sequence = ++queue.LastSequence;
    queue.Tasks.push_back({sequence, context, cancel, run});
  });
  // `sequence` is already set if push_back throws, so only the result tells whether the task is
  // queued.
  if (appended != S_OK) return 0;

  const HRESULT accepted = m_device.Callbacks.Core(
      CoreCallback::QueueBackgroundWork, Serve<&Task::Run>, Serve<&Task::Cancel>, &m_device);
  if (accepted == S_OK) return sequence;

  // The call-back of another request may have served this task already.
  std::scoped_lock lock(m_mutex);
  const auto isThisTask = [&](const Task& task) { return task.Sequence == sequence; };
  // If the task was still there, it is withdrawn and the context returns to the caller. If not, a
  // call-back has taken it, and the caller must treat the context as handed over.
  return std::erase_if(queue.Tasks, isThisTask) != 0 ? 0 : sequence;
}

template <BackgroundCallback* TaskQueue::Task::*Function>
void TaskQueue::Serve(void* device) noexcept {
  Guard([&] {
    const std::optional<Task> task = static_cast<Device*>(device)->TaskQueue.TakeFirst();
    if (task && (*task).*Function) ((*task).*Function)(task->Context);
  });
}

std::optional<TaskQueue::Task> TaskQueue::TakeFirst() {
  std::scoped_lock lock(m_mutex);
  std::deque<Task>& tasks = m_urgent.Tasks.empty() ? m_normal.Tasks : m_urgent.Tasks;
  if (tasks.empty()) return std::nullopt;
  const Task task = tasks.front();
  tasks.pop_front();
  return task;
}

}  // namespace TORVA
