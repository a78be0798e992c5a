// Present in its three versions.

#include "tests/barrier/barrier_fixture.h"

namespace TORVA::test {
namespace {

// Records Present through its three driver entry points and checks the raw output dword by dword.
// The output starts out filled with a pattern, so a test can tell which dwords an entry wrote,
// cleared or left alone. The context that Present writes while recording is compared with the one
// that the list is later submitted on, so Submit has to follow the Present call. Calls with
// missing arguments must leave the list without work.
constexpr uint32_t Untouched = 0xCDCDCDCD;

// An output record as dwords, with one more behind it.
struct RawOutput {
  // The added dword keeps the pattern unless a write runs past the record: 1056 bytes give 264
  // dwords and one guard.
  explicit RawOutput(size_t bytes) : Dwords(bytes / 4 + 1, Untouched) {}

  // Converts to whichever record pointer the entry takes, so the driver writes straight into
  // Dwords.
  template <class Record>
  operator Record*() {
    return reinterpret_cast<Record*>(Dwords.data());
  }

  Words Dwords;
};

struct Presenting : BarrierRecording {
  explicit Presenting(uint32_t interface, bool hardwareQueues = false)
      : BarrierRecording({DdiVersion::Of(interface), InfoWith([&](AdapterInfo& info) {
                            info.Features.Compression = info.Features.PresentTransition = true;
                            info.Features.HardwareQueues = hardwareQueues;
                          })}) {}

  // Runs the list, and answers the context that it ran on.
  ContextHandle Submit() {
    // The compression resolve is predicated on this word; at 0 its draw would be skipped and Draws
    // would stay 0.
    AreaWord(Compressed, 132) = 1;
    List.Close();
    Draws = Queue().Execute(List).Count<hw::Primitive>();
    // Finds the first submission in the log, so one fixture serves for one Submit.
    return std::ranges::find(Queue().Operations, sim::GpuOperation::Type::Submit,
                             &sim::GpuOperation::What)
        ->Context;
  }

  const sim::Resource Compressed = Create(ColorArgs());
  const sim::Resource Plain = sim::Buffer(Device, 256);
  const KernelHandle CompressedId = Compressed.Driver().Main.Handle;
  const KernelHandle PlainId = Plain.Driver().Main.Handle;
  // Built from Plain and Compressed, so it must stay declared after them. The compressed source is
  // last: a count of 1 leaves it out, a count of 3 takes it in.
  const std::array<PresentSource, 3> Sources{{{Plain}, {Plain}, {Compressed}}};
  size_t Draws = 0;
};

TEST(Present, TheOlderVersionsZeroTheirOutputAndFillIt) {
  for (const auto& [interface, bytes] : {std::pair{Interface12_10, 1056}, {Interface12_40, 1064}}) {
    for (const uint32_t count : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, " << count << " sources");
      Presenting p(interface);
      const PresentArgs args{p.Sources.data(), count, p.Plain};
      RawOutput output(bytes);
      if (interface == Interface12_10) {
        p.List.Check(ListDdi::Present_Ddi12_2, p.Queue().Handle(), &args, output);
      } else {
        p.List.Check(ListDdi::Present_Ddi12_20, p.Queue().Handle(), &args, output);
      }

      const ContextHandle context = p.Submit();
      Words expected{count == 0   ? 0
                     : count == 1 ? p.PlainId
                                  : p.CompressedId,
                     p.PlainId, Low32(context), High32(context)};
      // Growing the list appends zeros, so each dword not named here must have been cleared by the
      // driver.
      expected.resize(bytes / 4);
      expected[1048 / 4] = count == 3;
      expected.push_back(Untouched);
      EXPECT_EQ(output.Dwords, expected);
      EXPECT_EQ(p.Draws, count == 3 ? 1u : 0u);
      EXPECT_EQ(p.Device.Driver().PresentCount, 1u);
    }
  }
}

TEST(Present, TheNewestVersionWritesOnlyItsFields) {
  for (const bool hardwareQueues : {false, true}) {
    Presenting p(Interface12_50, hardwareQueues);
    const PresentArgs args{p.Sources.data(), 3};
    RawOutput output(528), contexts(16), queues(16);
    p.List.Check(ListDdi::Present, p.Queue().Handle(), &args, output, contexts, queues);

    // Only dwords 0, 65 and 130 may change; the rest must keep the pattern.
    Words expected(output.Dwords.size(), Untouched);
    expected[0] = p.CompressedId;
    expected[260 / 4] = 0;
    expected[520 / 4] = 1;
    EXPECT_EQ(output.Dwords, expected);
    const ContextHandle context = p.Submit();
    EXPECT_EQ(contexts.Dwords, (Words{Low32(context), High32(context), 0, Untouched, Untouched}));
    EXPECT_EQ(queues.Dwords[0], 1u);
    // Joins two dwords of one value. Without hardware queues both must be written as 0, since the
    // pattern itself is not 0.
    EXPECT_EQ((queues.Dwords[2] | queues.Dwords[3]) != 0, hardwareQueues);
  }
}

TEST(Present, NeedsItsArgumentsAndResolvesOnlyWhereTheAdapterAsks) {
  BarrierRecording r(Compressing());
  const PresentArgs args, withoutSources{.SourceCount = 1};
  PresentOutput output{};
  const D3D12DDI_HCOMMANDQUEUE queue = r.Queue().Handle();
  r.List.Call(ListDdi::Present, queue, nullptr, &output, nullptr, nullptr);
  r.List.Call(ListDdi::Present, queue, &args, nullptr, nullptr, nullptr);
  r.List.Call(ListDdi::Present, {}, &args, &output, nullptr, nullptr);
  r.List.Call(ListDdi::Present, queue, &withoutSources, &output, nullptr, nullptr);
  r.List.Call(ListDdi::Blt);
  // Five calls were made, and four of them must report an error.
  EXPECT_EQ(r.List.TakeErrors(), std::vector(4, E_INVALIDARG));
  EXPECT_FALSE(r.Driver().Work.HasWork());

  EXPECT_FALSE(sim::Present(r.List, r.Queue(), r.Create(ColorArgs())).AddedGpuWork);
  EXPECT_TRUE(r.Finish().empty());
}

}  // namespace
}  // namespace TORVA::test
