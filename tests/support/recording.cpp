/*
 * Marks a point in a command list with a no-op that carries a fixed id, and later cuts the decoded
 * trace down to what follows the last such no-op. Finish walks the closed list in memory, while
 * Execute runs it on the queue. Both close the list first, so record everything before calling
 * either.
 */
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

constexpr uint32_t RecordingMarkId = 0x3A5A5A;

bool IsRecordingMark(const sim::TracedCommand& command) {
  return command.Is<hw::Noop>() &&
         command.As<hw::Noop>().Get(hw::Noop::Identification) == RecordingMarkId;
}

sim::Trace WorkSinceLastMark(const sim::Trace& trace) {
  const sim::Trace work = trace.Work();
  // Searching from the end finds the latest mark; with no mark, start reaches 0 and all the work
  // is kept.
  size_t start = work.size();
  while (start > 0 && !IsRecordingMark(work[start - 1])) --start;
  return work.Slice(start);
}

}  // namespace

DeviceSetup WithImmediateBarriers(DeviceSetup setup) {
  setup.Config.SelectFeatures = [others = setup.Config.SelectFeatures](AilFeatureSet& features) {
    // The earlier selector runs first, so it cannot undo the feature enabled here.
    if (others) others(features);
    features.AilDisableGFXCache.Enable();
  };
  return setup;
}

sim::Trace WalkList(const sim::CommandList& list) {
  const auto memory = [&](GpuAddress address) { return list.Owner().Memory.Resolve(address); };
  sim::Trace trace;
  const Segment* previous = nullptr;
  for (const Segment& segment : list.Driver().History()) {
    // A segment of the same engine class as its predecessor continues a run already walked.
    if (!previous || !SameEngineClass(previous->Kind, segment.Kind))
      trace.Append(sim::Walk(memory, segment.StartAddress()));
    previous = &segment;
  }
  return trace;
}

Commands PipelineSelects(const sim::Trace& trace) {
  Commands selects;
  bool afterSelect = false;
  for (const sim::TracedCommand& command : trace) {
    if (command.Is<hw::PipelineSelect>()) {
      selects.push_back(command.Dwords);
      afterSelect = true;
    } else if (afterSelect && command.Is<hw::LoadRegisterImm>()) {
      selects.back().insert(selects.back().end(), command.Dwords.begin(), command.Dwords.end());
    } else {
      afterSelect = false;
    }
  }
  return selects;
}

sim::Trace WrittenBy(ChunkList& batch, const std::function<void()>& write) {
  ChunkList::Iterator chunk = batch.CurrentIterator();
  uint64_t offset = chunk->Used;
  write();

  sim::Trace trace;
  // The write may have moved on to further chunks, so the end is read afterwards. Only the first
  // chunk starts at the saved offset: 64 of 100 used bytes leaves 36 to decode.
  for (; chunk != std::next(batch.CurrentIterator()); ++chunk, offset = 0) {
    trace.Append(sim::Decode({chunk->At(offset).Cpu, chunk->Used - offset}));
  }
  return trace.Work();
}

void Recording::Mark() {
  auto& mark = Driver().Emit<hw::Noop>();
  mark.Set(mark.Identification, RecordingMarkId);
}

void Recording::Close() {
  if (!Driver().Work.HasWork()) ++Driver().Work.Markers;
  List.Close();
}

sim::Trace Recording::Finish() {
  Close();
  return WorkSinceLastMark(WalkList(List));
}

sim::Trace Recording::Execute() {
  Close();
  return WorkSinceLastMark(Queue().Execute(List));
}

sim::CommandQueue& Recording::Queue() {
  if (!m_queue) m_queue.emplace(Device, List.Options.Queue);
  return *m_queue;
}

}  // namespace TORVA::test
