// A command list on a device of its own, and ways to see the commands that a test has recorded.
//
//   Recording recording;
//   recording.List.Check(ListDdi::OmSetStencilRef, 5);
//   EXPECT_EQ(recording.Finish().Commands(), (Commands{{0x784E0002, ...}}));

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "commandlist/command_list.h"
#include "sim/gpu/walker.h"
#include "sim/runtime/command_queue.h"
#include "tests/support/device.h"

namespace TORVA::test {

using Commands = std::vector<std::vector<uint32_t>>;

// The dwords of a PIPE_CONTROL without a post-sync write.
inline std::vector<uint32_t> PipeControlDwords(uint32_t flags, uint32_t header = 0x7A000004) {
  return {header, flags, 0, 0, 0, 0};
}

// Each PIPELINE_SELECT of the trace, with the register loads right behind it, as one run of dwords.
Commands PipelineSelects(const sim::Trace& trace);

// The same set-up on an adapter that writes fixed flushes instead of tracking them.
DeviceSetup WithImmediateBarriers(DeviceSetup setup = {});

// Walks every run of a closed list in GPU memory, in order, without executing it.
sim::Trace WalkList(const sim::CommandList& list);

// The commands that `write` adds to one batch stream, without the jumps between its chunks.
sim::Trace WrittenBy(ChunkList& batch, const std::function<void()>& write);

class Recording {
 public:
  explicit Recording(const DeviceSetup& setup = {}, const sim::ListOptions& options = {})
      : Device(setup), List(Device, options) {
    Mark();
  }

  CommandList& Driver() const { return List.Driver(); }

  // Finish leaves out all that runs before this point. A new recording is marked.
  void Mark();

  // Closes the list, even one that holds only state, and answers its work since the last mark.
  sim::Trace Finish();
  // The same, but the list is executed, and only the commands that ran are answered.
  sim::Trace Execute();

  // A queue for lists of this type, created on first use.
  sim::CommandQueue& Queue();

  TestDevice Device;
  sim::CommandList List;

 private:
  void Close();

  std::optional<sim::CommandQueue> m_queue;
};

}  // namespace TORVA::test
