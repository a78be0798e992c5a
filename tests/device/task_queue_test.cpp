/*
 * Pushes tasks into a device's queue, plays the runtime that runs or cancels them, and checks
 * which tasks ran and in what order. The Push helper gives every task a run and a cancel callback
 * that append to one static string, which several tests compare at the end. Queueing a task also
 * asks the runtime for a piece of background work, so a refusal by the runtime is tested as well.
 */
#include "device/task_queue.h"

#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/device.h"

namespace TORVA::test {
namespace {

class TaskQueueTest : public testing::Test {
 protected:
  TaskQueueTest() {
    // The log is static and outlives the test object, so text from an earlier test would still be
    // in it.
    s_log.clear();
    m_tasks.Mode = BackgroundProcessingMode::Allowed;
  }

  // The task writes its name down when it runs, and a minus before it when it is cancelled.
  uint64_t Push(const char* name, TaskPriority priority = TaskPriority::Normal) {
    return m_tasks.Push(
        priority, [](void* name) { s_log += static_cast<char*>(name); },
        [](void* name) { (s_log += '-') += static_cast<char*>(name); }, const_cast<char*>(name));
  }

  static inline std::string s_log;
  TestDevice m_device;
  TaskQueue& m_tasks = m_device.Driver().TaskQueue;
};

TEST_F(TaskQueueTest, QueuesNothingUntilTheRuntimeAllowsIt) {
  EXPECT_FALSE(TestDevice().Driver().TaskQueue.AllowsBackgroundWork());
  for (uint32_t mode = 0; mode < 5; ++mode) {
    m_tasks.Mode = BackgroundProcessingMode{mode};
    const bool allowed = mode != 2 && mode != 3;
    EXPECT_EQ(Push("a") != 0, allowed);
    EXPECT_EQ(m_device.RunBackgroundWork(), allowed ? 1u : 0u);
  }
}

TEST_F(TaskQueueTest, ServesUrgentTasksFirstAndEachQueueInOrder) {
  EXPECT_EQ(Push("a"), 1u);
  // Urgent tasks are numbered apart from normal ones and carry the top bit, so c below is 2 and
  // not 3.
  EXPECT_EQ(Push("b", TaskPriority::Urgent), 0x8000'0000'0000'0001u);
  EXPECT_EQ(Push("c"), 2u);
  Push("d", TaskPriority::Urgent);
  m_device.RunBackgroundWork();
  Push("e");
  m_device.CancelBackgroundWork();
  EXPECT_EQ(s_log, "bdac-e");
}

TEST_F(TaskQueueTest, ARefusedTaskIsTakenBack) {
  Push("a");
  sim::Calls::Fail("QueueBackgroundWork");
  EXPECT_EQ(Push("b", TaskPriority::Urgent), 0u);
  Push("c");
  m_device.RunBackgroundWork();
  EXPECT_EQ(s_log, "ac");
}

TEST_F(TaskQueueTest, ARefusedTaskThatHasAlreadyRunCountsAsQueued) {
  Push("a");
  m_device.CoreCallbacks.Set(CoreCallback::QueueBackgroundWork,
                             [](RuntimeHandle name, auto*, auto*, void*) {
                               // One piece of work is pending here, the one for a, but it serves b
                               // because b is urgent. The refusal then comes too late to take b
                               // back.
                               sim::Device::Named(name).RunBackgroundWork();
                               return E_FAIL;
                             });
  EXPECT_NE(Push("b", TaskPriority::Urgent), 0u);
  EXPECT_EQ(s_log, "b");
}

TEST_F(TaskQueueTest, NothingOfATaskReachesTheRuntime) {
  m_tasks.Push(
      TaskPriority::Normal, [](void*) { throw std::runtime_error("from a task"); }, nullptr,
      nullptr);
  m_tasks.Push(TaskPriority::Normal, nullptr, nullptr, nullptr);
  Push("a");
  // A task that throws and one without a callback still use up their piece of work.
  EXPECT_EQ(m_device.RunBackgroundWork(), 3u);
  EXPECT_EQ(s_log, "a");
}

TEST_F(TaskQueueTest, EveryTaskRunsOnceWhileThreadsPushAndServe) {
  std::atomic<int> runs = 0;
  std::vector<std::jthread> threads;
  for (const auto priority : {TaskPriority::Normal, TaskPriority::Urgent, TaskPriority::Normal}) {
    threads.emplace_back([&, priority] {
      for (int i = 0; i < 300; ++i) {
        m_tasks.Mode = BackgroundProcessingMode::AllowedWithMeasurements;
        m_tasks.Push(
            priority, [](void* runs) { ++*static_cast<std::atomic<int>*>(runs); }, nullptr, &runs);
        // The last i, 299, leaves 2, so each thread serves once more after its final push and no
        // task is left over.
        if (i % 3 == 2) m_device.RunBackgroundWork();
      }
    });
  }
  threads.clear();
  EXPECT_EQ(runs, 900);
}

}  // namespace
}  // namespace TORVA::test
