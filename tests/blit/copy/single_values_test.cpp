/*
 * Checks atomic buffer copies and immediate writes, both by the commands they put in the batch and
 * by what memory holds once they have run. WrittenBy captures the commands of the calls made
 * inside it, which are then compared word for word. These calls go straight to the list, so a test
 * that uses the scene's model has to tell it what moved before the final check.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

// Eleven words, of which the operand is the fourth. It stays zero when the value comes from
// registers or memory.
Words AtomicDwords(uint32_t header, GpuAddress address, uint32_t operand = 0) {
  return {header, Low32(address), High32(address), operand, 0, 0, 0, 0, 0, 0, 0};
}

DeviceSetup WithRegisterWorkarounds(bool on = true) {
  return {.Info = InfoWith([&](AdapterInfo& info) {
            info.Workarounds.RemapRegisters = info.Workarounds.LoadBesideRegisterStore = on;
          })};
}

TEST(AtomicCopy, MovesOneValueThroughRegisters) {
  for (const bool workarounds : {false, true}) {
    CopyScene scene(DirectList, WithRegisterWorkarounds(workarounds));
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(64));
    const GpuAddress base = buffer.Address();
    const sim::Trace written = WrittenBy(scene.Driver().Batch(), [&] {
      scene.List.Check(ListDdi::AtomicCopyBuffer, {buffer, 8}, {buffer, 32}, 8);
      scene.List.Check(ListDdi::AtomicCopyBuffer, {buffer, 48}, {buffer, 0}, 16);
      scene.List.Check(ListDdi::AtomicCopyBuffer, {buffer, 20}, {buffer, 44}, 4);
    });
    // The copy of 16 bytes has no entry here or among the commands, so the check also proves that
    // the bytes at 48 stay as they were.
    scene.ExpectMoved(base + 8, base + 32, 8);
    scene.ExpectMoved(base + 20, base + 44, 4);
    scene.ExecuteAndCheck();

    const uint32_t move = workarounds ? 0x15030001 : 0x15000001;
    // Eight bytes are read into one pair of registers, moved to another in two halves, and written
    // by a second atomic. Four bytes need no move and are stored from a register.
    Commands expected{
        AtomicDwords(0x178F2709, base + 32),
        {move, 0x2620, 0x2600},
        {move, 0x2624, 0x2604},
        AtomicDwords(0x178A2409, base + 8),
        AtomicDwords(0x17870709, base + 44),
        {workarounds ? 0x12020002u : 0x12000002u, 0x2620, Low32(base + 20), High32(base)}};
    // This load reads back the address just stored.
    if (workarounds) expected.push_back({0x14800002, 0x2650, Low32(base + 20), High32(base)});
    EXPECT_EQ(written.Commands(), expected);
  }
}

TEST(AtomicCopy, APredicateNeverCoversAJump) {
  // The lengths include the two predicate words: 4 bytes take 44 + 16 + 16 + 8 = 84, 8 bytes take
  // 44 + 12 + 12 + 44 + 8 = 120, and 16 bytes leave just the pair.
  for (const auto [size, bytes] : {std::array{4u, 84u}, {8u, 120u}, {16u, 8u}}) {
    for (uint32_t room = 60; room <= 132; room += 4) {
      Recording recording(WithRegisterWorkarounds());
      const sim::Resource buffer = sim::Buffer(recording.Device, 64);
      // Pads the chunk until exactly this much room is left, so the sequence is tried with too
      // little space and with enough.
      ChunkList& batch = recording.Driver().Batch();
      while (batch.HasRoom(room + 4)) batch.Emit<hw::Noop>();
      recording.Driver().Draw.PredicationActive = true;
      recording.List.Check(ListDdi::AtomicCopyBuffer, {buffer}, {buffer, 8}, size);

      const MemoryChunk& chunk = batch.Current();
      ASSERT_GE(chunk.Used, bytes) << room;
      // Counted back from the end of the current chunk, so it is found here only if the whole
      // sequence lies in one chunk.
      EXPECT_EQ(LoadUnaligned<uint32_t>(chunk.At(chunk.Used - bytes).Cpu), 0x00800003u);
      EXPECT_EQ(LoadUnaligned<uint32_t>(chunk.At(chunk.Used - 4).Cpu), 0x00800000u);
    }
  }
}

TEST(ImmediateWrite, StoresEachValueByItsMode) {
  using enum WriteBufferImmediateMode;
  Recording recording;
  const sim::Resource buffer = sim::Buffer(recording.Device, 64);
  const GpuAddress base = buffer.Address();
  const WriteBufferImmediateParameter writes[] = {
      {base, 1}, {base + 4, 2}, {0xFF, 9}, {base + 8, 3}};
  const WriteBufferImmediateMode modes[] = {Default, MarkerOut, MarkerOut, MarkerIn};
  const sim::Trace written = WrittenBy(recording.Driver().Batch(), [&] {
    recording.List.Check(ListDdi::WriteBufferImmediate, 4, writes, modes);
  });
  // The write to 0xFF leaves no command. MarkerOut becomes an atomic, and the other two modes
  // become plain stores followed by a zero word.
  EXPECT_EQ(written.Commands(), (Commands{{0x10000002, Low32(base), High32(base), 1},
                                          {0},
                                          AtomicDwords(0x17A40409, base + 4, 2),
                                          {0x10000002, Low32(base + 8), High32(base), 3},
                                          {0}}));
  recording.Execute();
  const std::span stored = buffer.Contents<uint32_t>();
  EXPECT_EQ(Words(stored.begin(), stored.begin() + 3), (Words{1, 2, 3}));
}

TEST(ImmediateWrite, OnlyAMarkerOutLeavesTheCopyEngine) {
  CopyScene scene(CopyList);
  const sim::Resource& buffer = scene.Create(sim::BufferArgs(64));
  // Made outside the scene, so the model does not watch it and its contents are compared by hand
  // at the end.
  const sim::Resource markers = sim::Buffer(scene.Device, 8);
  const WriteBufferImmediateParameter in{markers.Address(), 5}, out{markers.Address() + 4, 6};
  const auto mode = WriteBufferImmediateMode::MarkerOut;
  scene.CopyBuffer(buffer, 0, buffer, 32, 8);
  scene.List.Check(ListDdi::WriteBufferImmediate, 1, &in, nullptr);
  EXPECT_EQ(scene.Driver().CurrentKind(), PipelineKind::CopyEngine);
  scene.List.Check(ListDdi::WriteBufferImmediate, 1, &out, &mode);
  EXPECT_EQ(scene.Driver().CurrentKind(), PipelineKind::Graphics);
  scene.ExecuteAndCheck();
  EXPECT_EQ(markers.Contents<uint64_t>()[0], 0x6'00000005u);
}

}  // namespace
}  // namespace TORVA::test
