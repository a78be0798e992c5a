// Work that the driver leaves to the runtime's threads, since it starts none of its own. The
// runtime is asked for one call-back for each task, and each call-back serves whichever task is
// first by then.
//
// The mutex guards the queues, and is not held while a task or the runtime runs. Tasks that are
// still queued when the device goes are dropped.

#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "base/memory.h"
#include "platform/callbacks.h"

namespace TORVA {

class Device;

enum class BackgroundProcessingMode : uint32_t {
  Allowed = 0,
  AllowedWithMeasurements = 1,
  Disabled = 2,
  DisabledWithoutProfiling = 3,
};

enum class TaskPriority { Normal, Urgent };

class TaskQueue : Immovable {
 public:
  explicit TaskQueue(Device& device) : m_device(device) {}

  // Answers the task's sequence number; one of its functions, which may be null, will then get the
  // context. 0 means that the task was not queued, and the context is still the caller's.
  uint64_t Push(TaskPriority priority, BackgroundCallback* run, BackgroundCallback* cancel,
                void* context) noexcept;

  bool AllowsBackgroundWork() const;

  std::atomic<BackgroundProcessingMode> Mode = BackgroundProcessingMode::DisabledWithoutProfiling;

 private:
  struct Task {
    uint64_t Sequence;
    void* Context;
    BackgroundCallback* Cancel;
    BackgroundCallback* Run;
  };

  struct Queue {
    uint64_t LastSequence;
    std::deque<Task> Tasks;
  };

  template <BackgroundCallback* Task::*Function>
  static void Serve(void* device) noexcept;

  std::optional<Task> TakeFirst();

  Device& m_device;
  std::mutex m_mutex;
  Queue m_normal{0};
  Queue m_urgent{uint64_t{1} << 63};
};

}  // namespace TORVA
