// Where the GPU's timestamps land, and what the kernel-mode driver is told of them.

#include <algorithm>

#include "tests/queue/queue_fixture.h"

namespace TORVA::test {
namespace {

using ReportedLists = std::vector<sim::MarkerReport::List>;
using Header = std::array<uint32_t, 4>;

// TakeSlots leaves this value behind, so a test can tell a slot that the GPU has written since
// from one that it left alone.
constexpr uint64_t UnwrittenSlot = 0;

Header HeaderOf(std::span<const std::byte> buffer) { return LoadUnaligned<Header>(buffer.data()); }

// Answers the first slots, and empties them for the next submission.
std::vector<uint64_t> TakeSlots(const sim::CommandList& list, size_t count) {
  // The four header words that HeaderOf reads take sixteen bytes, and the first slot follows them.
  const std::span slots(
      reinterpret_cast<uint64_t*>(list.Driver().Markers->FirstChunk().CpuBase + 16), count);
  // The values are copied out first, because the span looks straight into the buffer that the next
  // line empties.
  const std::vector<uint64_t> values(slots.begin(), slots.end());
  std::ranges::fill(slots, UnwrittenSlot);
  return values;
}

struct MarkedList : sim::CommandList {
  // Recording ends here and the first eight slots are emptied. The tests look at seven at most, so
  // what they find there was written by a later execution.
  MarkedList(sim::Device& device, uint32_t bits, std::initializer_list<uint64_t> markers)
      : sim::CommandList(device, {.Markers = MarkerTracking{bits}}) {
    for (const uint64_t marker : markers) SetMarker(marker);
    Close();
    TakeSlots(*this, 8);
  }
};

TEST(MarkerRecording, WritesItsCommandsInEitherForm) {
  for (const uint32_t bits : {1, 2, 3}) {
    const bool workarounds = bits == 3;
    TestDevice device({.Info = InfoWith([&](AdapterInfo& info) {
                         info.Workarounds.RemapRegisters =
                             info.Workarounds.LoadBesideRegisterStore = workarounds;
                       })});
    const MarkedList list(device, bits, {7});
    const GpuAddress slots = list.Driver().Markers->FirstChunk().Record.GpuVa + 16;

    Commands expected;
    const auto timestamp = [&](uint32_t slot) {
      expected.push_back({0x7A000004, 0xC000, Low32(slots) + 8 * slot, High32(slots), 0, 0});
    };
    const auto stores = [&](uint32_t slot) {
      // Two stores of four bytes fill one slot: 0x2358 goes to its low half and 0x235C to its high
      // half.
      for (const uint32_t half : {0, 4}) {
        const uint32_t low = Low32(slots) + 8 * slot + half;
        // The workarounds set one more bit in the first word, 0x20000, and put a second command on
        // the same address behind each store.
        expected.push_back(
            {workarounds ? 0x12020002u : 0x12000002u, 0x2358 + half, low, High32(slots)});
        if (workarounds) expected.push_back({0x14800002, 0x2650, low, High32(slots)});
      }
    };
    if (bits == 1) {
      timestamp(0), timestamp(1);
    } else {
      // Slot 1 is kept for the end of the list, so it is written last, and what lies between start
      // and end uses slots 2 to 4.
      stores(0), stores(2), timestamp(3), stores(4), timestamp(1);
    }
    const sim::Trace trace = WalkList(list).Work();
    EXPECT_EQ(trace.Slice(trace.IndexOf<hw::CpsPointers>() + 1).Commands(), expected);
    EXPECT_EQ(SlotHeaderOf(list.Driver().Markers->FirstChunk()).SlotCount, bits == 1 ? 2u : 4u);
  }
}

class Markers : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  // Asking for this capability is what turns tracking on. The tests that want it ask before they
  // create their queue, and they ignore the answer.
  void TrackMarkers() { device.Adapter.GetCaps<uint32_t>(CapsType::ProgressMarkers); }

  TestDevice device{
      {.Info = WithMode(sim::DefaultAdapterInfo(), get<0>(GetParam()), get<1>(GetParam()))}};
};

TEST_P(Markers, WithTrackingOnePairOfTimestampsBracketsTheWholeSubmission) {
  TrackMarkers();
  sim::CommandQueue queue(device);
  // The upper half of a marker is the id of its list, the lower half a slot id. The first marker
  // of c has no upper half, yet the list is reported as 9, from its second.
  MarkedList a(device, 2, {0x5'00000007}), b(device, 2, {0x6'00000008}),
      c(device, 3, {1, 0x9'00000002});

  queue.Execute(a, b, c);
  const sim::MarkerReport report = queue.Operations.at(0).Markers.value();
  EXPECT_EQ(report.Kind, MarkerLogKind{3});
  EXPECT_EQ(report.Sequence, 1u);
  EXPECT_EQ(report.Lists, (ReportedLists{{a.RuntimeName(), 5, {7}},
                                         {b.RuntimeName(), 6, {8}},
                                         {c.RuntimeName(), 9, {1, 2}}}));
  ASSERT_EQ(report.Buffers.size(), 3u);
  // The first three words are the sequence, the slot count and the offset of the first slot in
  // use. Lists behind the first skip their own pair, two slots or 16 bytes: c has 6 slots when it
  // runs alone and 6 - 2 = 4 here.
  EXPECT_EQ(HeaderOf(report.Buffers[0]), (Header{1, 4, 0, 0}));
  EXPECT_EQ(HeaderOf(report.Buffers[1]), (Header{1, 2, 16, 0}));
  EXPECT_EQ(HeaderOf(report.Buffers[2]), (Header{1, 4, 16, 0}));

  const auto first = TakeSlots(a, 5), middle = TakeSlots(b, 5), last = TakeSlots(c, 7);
  EXPECT_THAT((std::array{middle[0], middle[1], last[0], last[1]}), testing::Each(UnwrittenSlot));
  // The end of the whole submission lands in slot 1 of the first list, so first[1] comes last.
  // Beginning with the unwritten value also proves that first[0] was written.
  const std::array inOrder{UnwrittenSlot, first[0], first[2], first[3], middle[2],
                           middle[3],     last[2],  last[5],  first[1]};
  // Finding no neighbours where the left is greater or equal means that the times rise strictly,
  // across lists as well.
  EXPECT_EQ(std::ranges::adjacent_find(inOrder, std::greater_equal{}), inOrder.end());

  // Alone, a list has its own pair back, and nothing of the earlier submission is reported.
  queue.Execute(c);
  const sim::MarkerReport alone = queue.Operations.at(0).Markers.value();
  ASSERT_EQ(alone.Buffers.size(), 1u);
  EXPECT_EQ(HeaderOf(alone.Buffers[0]), (Header{2, 6, 0, 0}));
  EXPECT_THAT(TakeSlots(c, 7), testing::Each(testing::Ne(UnwrittenSlot)));
  EXPECT_THAT(TakeSlots(a, 5), testing::Each(UnwrittenSlot));
}

TEST_P(Markers, WithTrackingListsWithoutRegisterStoresAreOnlyNumbered) {
  TrackMarkers();
  sim::CommandQueue queue(device);
  MarkedList plain(device, 1, {4}), stores(device, 2, {5});
  // Without a marker the list is still named in the report, with no slot ids, but it adds no
  // buffer: three lists give two buffers.
  TaggedList unmarked(device, 1, {PipelineKind::Graphics}, {.Markers = MarkerTracking::Timestamps});

  // The first list has no slot for the end timestamp, so the last list must not write one.
  queue.Execute(plain, unmarked, stores);
  const sim::MarkerReport report = queue.Operations.at(0).Markers.value();
  EXPECT_EQ(report.Lists, (ReportedLists{{plain.RuntimeName(), 0, {4}},
                                         {unmarked.RuntimeName(), 0, {}},
                                         {stores.RuntimeName(), 0, {5}}}));
  ASSERT_EQ(report.Buffers.size(), 2u);
  EXPECT_EQ(HeaderOf(report.Buffers[0]), (Header{1, 2, 0, 0}));
  EXPECT_THAT(TakeSlots(plain, 2), testing::Each(testing::Ne(UnwrittenSlot)));
}

TEST_P(Markers, WithoutTrackingAListIsReportedWithItsFirstRun) {
  sim::CommandQueue queue(device);
  sim::CommandList list(device, {.Markers = MarkerTracking::Timestamps});
  constexpr uint32_t Count = 600;  // More than one buffer holds.
  for (uint32_t id = 0; id < Count; ++id) list.SetMarker(uint64_t{3} << 32 | id);
  list.Driver().SelectPipeline(PipelineKind::CopyEngine);
  // Slot ids now count from the last one, 599, so the marker 7 below is reported as 599 + 7 = 606.
  list.Driver().Markers->MarkerBase = list.Driver().Markers->LastSlotId();
  list.SetMarker(0x3'00000007);
  list.Close();

  for (const uint32_t sequence : {1, 2}) {
    queue.Execute(list);
    const std::vector<sim::GpuOperation> runs = Submissions(queue);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[1].Markers || runs[2].Markers);

    const sim::MarkerReport report = runs[0].Markers.value();
    EXPECT_EQ(report.Kind, MarkerLogKind{1});
    EXPECT_EQ(report.Sequence, sequence);
    EXPECT_EQ(report.Lists.at(0).Id, 3u);
    EXPECT_THAT(report.Lists.at(0).SlotIds, testing::SizeIs(Count + 1));
    EXPECT_EQ(report.Lists.at(0).SlotIds.back(), 606u);
    // The second report still carries the buffers of the first run: two, then four.
    ASSERT_EQ(report.Buffers.size(), 2 * sequence);
    EXPECT_EQ(HeaderOf(report.Buffers[0]), (Header{sequence, 508, 0, 0}));
    // The 601 markers take 602 slots. The first buffer holds 508 of them, which leaves 94 for the
    // second.
    EXPECT_EQ(HeaderOf(report.Buffers[1]), (Header{sequence, Count + 2 - 508, 0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(HardwareQueuesAndShadows, Markers,
                         testing::Combine(testing::Bool(), testing::Bool()));

}  // namespace
}  // namespace TORVA::test
