// The two measurements that every list-recording benchmark makes: the time of a run of steps, and
// the command bytes that one step adds, which sizes the step's floor.

#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/floor.h"
#include "sim/runtime/command_queue.h"

namespace TORVA::bench {

// Answers the seconds that `steps` calls of `step(i)` took, and closes the list.
template <class Step>
double RecordSteps(sim::CommandList& list, uint32_t steps, Step&& step) {
  const double seconds = Seconds([&] {
    for (uint32_t i = 0; i < steps; ++i) step(i);
  });
  list.Close();
  return seconds;
}

// What one more step adds to the commands that the GPU runs. `record(steps)` begins the list
// afresh and records that many steps.
template <class Record>
size_t CommandBytesOfOneStep(sim::Device& device, sim::CommandList& list, Record&& record) {
  sim::CommandQueue queue(device);
  const auto bytesOf = [&](uint32_t steps) {
    record(steps);
    return queue.Execute(list).Work().Dwords().size() * sizeof(uint32_t);
  };
  return bytesOf(4) - bytesOf(3);
}

// Compares runs of `steps` steps, each on a recording that the recorder begins afresh, with bare
// writes of the bytes that they add, and reports those bytes.
template <class Recorder>
void CompareRecording(benchmark::State& state, Recorder& recorder, size_t steps, size_t bytes) {
  CompareWithFloor(
      state, steps,
      [&] {
        recorder.Begin();
        return recorder.Record();
      },
      [&] { return WriteFloor(bytes, steps); });
  state.counters["bytes"] = bytes;
}

}  // namespace TORVA::bench
