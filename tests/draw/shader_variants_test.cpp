// Variants of pipeline states for the values of their constants, and the profiles that choose
// those values, through draws and dispatches.

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <memory>
#include <thread>

#include "descriptor/root_signature.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "sim/runtime/command_signature.h"
#include "sim/runtime/resource.h"
#include "tests/support/drawing.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using enum ShaderStage;

// A device that profiles pixel and compute constants over two intervals.
struct ProfiledDrawing : Drawing {
  // Tests create their pipelines after this has run. With a plain Drawing the same programs get no
  // profile at all. Two intervals are sampled, and a draw in the third ends the profile.
  ProfiledDrawing() {
    ProfilingSettings& settings = Device.Driver().Profiling;
    settings.StageLimits[ToUnderlying(Pixel)] = 0;
    settings.StageLimits[ToUnderlying(ShaderStage::Compute)] = 0;
    settings.RootConstantCandidates = settings.TableCandidates = true;
    settings.IntervalsToProfile = 2;
    settings.ShortIntervalSelection = {1, 1};
  }

  // Variants are built in tasks. Pipelines that are created while tasks may run are compiled
  // quickly, and get none.
  void AllowTasks() { Device.Driver().TaskQueue.Mode = BackgroundProcessingMode::Allowed; }

  uint32_t RootOffset(uint32_t parameter) const {
    return Low32(Root.Driver().ParameterOffsets()[parameter]);
  }

  // What a list records after the next present.
  void NextInterval() { Driver().Draw.ProfilingInterval = ++Device.Driver().PresentCount; }

  // Draws once with each value in each interval, and starts the interval after them, whose first
  // draw ends the profile.
  void Profile(const std::vector<std::vector<uint32_t>>& intervals, bool dispatch = false) {
    for (const std::vector<uint32_t>& values : intervals) {
      for (const uint32_t value : values) Record(value, dispatch);
      // The list holds its own copy of the interval number, so NextInterval moves that and the
      // device's present count together. It also runs after the last interval: Profile({{7}, {7}})
      // leaves the list in the third interval with nothing drawn in it yet.
      NextInterval();
    }
  }

  void Record(uint32_t value, bool dispatch = false) {
    if (dispatch) {
      List.SetComputeConstant(Constants, value);
      List.Dispatch();
    } else {
      List.SetGraphicsConstant(Constants, value);
      List.Draw();
    }
  }

  PipelineState* Bound() const { return Driver().Pipeline.Bound; }
};

// Lists the values as candidates for one and the same constant: none of them names a root offset,
// so all keep the default. With any set, a candidate accepts whatever value the constant has, and
// the listed number merely fills the field.
ProgramUses RootConstantExpecting(std::initializer_list<uint32_t> values, uint8_t any = 0) {
  ProgramUses uses{.CandidateCount = Low32(values.size())};
  size_t next = 0;
  for (const uint32_t value : values) {
    uses.Candidates[next++] = {
        .Kind = CandidateKind::RootConstant, .AnyValue = any, .Value = value, .Weight = 10};
  }
  return uses;
}

const ProgramUses SevenOrNine = RootConstantExpecting({7, 9});

// The values that a graphics variant was compiled for, as dwords.
std::vector<uint32_t> KeyOf(const PipelineState& variant, ShaderStage stage) {
  // The cast holds for graphics variants only. The records are copied as bytes, which needs their
  // total size to be a multiple of four, since the size of words is rounded down.
  const auto& graphics = static_cast<const GraphicsPipelineState&>(variant);
  const auto records = graphics.Context.Input.EntryLists[StageInfoOf(stage).InputIndex].KeyRecords;
  const auto dwords = std::as_bytes(records.View());
  std::vector<uint32_t> words(dwords.size() / sizeof(uint32_t));
  std::memcpy(words.data(), dwords.data(), dwords.size());
  return words;
}

// Follows one constant from sampling through selection, request and build to binding, for a pixel
// and for a compute program. The pipeline is created before AllowTasks, because a quickly compiled
// base would take no part.
TEST(ShaderVariants, AStableConstantGetsOneVariantThatLaterDrawsBind) {
  for (const bool dispatch : {false, true}) {
    SCOPED_TRACE(dispatch);
    ProfiledDrawing drawing;
    const sim::Pipeline& pipeline =
        dispatch ? static_cast<const sim::Pipeline&>(drawing.Compute(Program(3, SevenOrNine)))
                 : drawing.Graphics({.Pixel = Program(3, SevenOrNine)});
    PipelineState& base = pipeline.Driver();
    drawing.AllowTasks();
    // The candidates of SevenOrNine carry no root offset, so the test holds only while the
    // parameter that Record sets lies at the start of the root arguments.
    ASSERT_EQ(drawing.RootOffset(Drawing::Constants), 0u);
    EXPECT_EQ(base.Variants.ProfiledStages, StageBit(dispatch ? Compute : Pixel));
    drawing.List.SetPipeline(pipeline);

    drawing.Profile({{7, 7, 9}, {7, 9}}, dispatch);
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
    // The draw that ends the profile asks for the variant, and runs the base meanwhile.
    drawing.Record(7, dispatch);
    const StageProfile& profile = base.Variants.Profile(dispatch ? Compute : Pixel);
    ASSERT_EQ(profile.Descriptor->Entries().size(), 1u);
    const ValueSlot& slot = profile.Descriptor->Entries()[0].Slots.at(0);
    EXPECT_EQ(slot.Count, 2u);
    EXPECT_EQ(slot.Values[0], 7u);
    EXPECT_EQ(slot.Values[1], 9u);
    drawing.Record(7, dispatch);
    EXPECT_EQ(drawing.Bound(), &base);
    // The first request leaves an entry with a null pipeline under its key. The second draw of 7
    // finds that entry and queues nothing, which is why a single task runs below.
    ASSERT_EQ(base.Variants.ByKey.size(), 1u);
    EXPECT_EQ(base.Variants.ByKey.begin()->second, nullptr);

    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    const PipelineState* variant = base.Variants.ByKey.begin()->second.get();
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->Parent, &base);
    EXPECT_FALSE(variant->Variants.Specializes());
    if (!dispatch) {
      EXPECT_EQ(KeyOf(*variant, Pixel), (std::vector<uint32_t>{1, 0, 0, 0, 7}));
    }
    drawing.Record(7, dispatch);
    EXPECT_EQ(drawing.Bound(), variant);

    // The same values keep the variant bound, and ask for nothing. Another selected value gets a
    // variant of its own; a value that was not selected runs the base.
    drawing.Record(7, dispatch);
    EXPECT_EQ(drawing.Bound(), variant);
    // This draw requests the variant of 9 and so still runs the base; 5 runs it without requesting
    // anything. The single task that follows is the one for 9, which brings ByKey to two entries.
    drawing.Record(9, dispatch);
    EXPECT_EQ(drawing.Bound(), &base);
    drawing.Record(5, dispatch);
    EXPECT_EQ(drawing.Bound(), &base);
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    EXPECT_EQ(base.Variants.ByKey.size(), 2u);
    drawing.Record(7, dispatch);
    EXPECT_EQ(drawing.Bound(), variant);

    // Five draws come from Profile and seven from the single calls of Record, whichever pipeline
    // state they ran with.
    const sim::WorkTrace work = drawing.Run();
    EXPECT_EQ(dispatch ? work.Dispatches.size() : work.Draws.size(), 12u);
  }
}

// Both sampling and binding go through the other ways of drawing here. The value comes from the
// list for the indirect draw too, since its signature sets no root argument.
TEST(ShaderVariants, MeshDispatchesAndIndirectDrawsBindTheVariantToo) {
  for (const bool mesh : {true, false}) {
    SCOPED_TRACE(mesh);
    ProfiledDrawing drawing;
    sim::GraphicsPipelineDesc desc{.Pixel = Program(3, SevenOrNine)};
    if (mesh) {
      desc.Vertex.reset();
      desc.Mesh = Program(4);
    }
    const auto& pipeline = drawing.Graphics(desc);
    drawing.AllowTasks();
    const sim::CommandSignature draws(
        drawing.Device, {sim::IndirectArgument(IndirectArgumentType::Draw)}, 16, drawing.Root);
    const sim::Resource arguments = sim::UploadBuffer(drawing.Device, 64);
    std::ranges::copy(std::array<uint32_t, 4>{3, 1, 0, 0}, arguments.Contents<uint32_t>().begin());
    sim::CommandList& list = drawing.List;
    const auto record = [&] {
      list.SetGraphicsConstant(Drawing::Constants, 7);
      if (mesh) {
        list.Check(ListDdi::DispatchMesh, 1, 1, 1);
      } else {
        list.Check(ListDdi::ExecuteIndirect, draws, 1, {arguments, 0}, BufferPlacement{});
      }
    };
    list.SetPipeline(pipeline);
    // The third round ends the profile and queues the task; its NextInterval then merely opens a
    // fourth interval for the draw that binds the variant.
    for (int interval = 0; interval < 3; ++interval) {
      record();
      drawing.NextInterval();
    }
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    record();
    ASSERT_EQ(pipeline.Driver().Variants.ByKey.size(), 1u);
    EXPECT_EQ(drawing.Bound(), pipeline.Driver().Variants.ByKey.begin()->second.get());
  }
}

// Each command of a signature that sets a root constant has its own value, which the list never
// sees, and a mesh signature is carried out by such commands too: the variant of the value that
// the list holds could run with another one.
TEST(ShaderVariants, IndirectCallsThatSetArgumentsKeepTheBase) {
  enum class Call { Draw, Dispatch, Mesh };
  for (const Call c : {Call::Draw, Call::Dispatch, Call::Mesh}) {
    SCOPED_TRACE(static_cast<int>(c));
    ProfiledDrawing drawing;
    const bool dispatch = c == Call::Dispatch;
    sim::GraphicsPipelineDesc desc{.Pixel = Program(3, SevenOrNine)};
    if (c == Call::Mesh) {
      desc.Vertex.reset();
      desc.Mesh = Program(4);
    }
    const sim::Pipeline& pipeline =
        dispatch ? static_cast<const sim::Pipeline&>(drawing.Compute(Program(3, SevenOrNine)))
                 : drawing.Graphics(desc);
    PipelineState& base = pipeline.Driver();
    drawing.AllowTasks();
    sim::CommandList& list = drawing.List;
    const auto record = [&](uint32_t value) {
      if (c != Call::Mesh) return drawing.Record(value, dispatch);
      list.SetGraphicsConstant(Drawing::Constants, value);
      list.Check(ListDdi::DispatchMesh, 1, 1, 1);
    };
    list.SetPipeline(pipeline);
    for (int interval = 0; interval < 3; ++interval) {
      record(7);
      drawing.NextInterval();
    }
    // The variant for 7 has to exist before the indirect calls: without it the base would be bound
    // in any case, and the expectations below would prove nothing.
    ASSERT_EQ(drawing.Device.RunBackgroundWork(), 1u);

    std::vector<IndirectArgumentDesc> arguments{
        sim::IndirectArgument(c == Call::Draw       ? IndirectArgumentType::Draw
                              : c == Call::Dispatch ? IndirectArgumentType::Dispatch
                                                    : IndirectArgumentType::DispatchMesh)};
    if (c != Call::Mesh)
      arguments.insert(arguments.begin(), sim::RootConstantsArgument(Drawing::Constants, 1));
    const sim::CommandSignature signature(drawing.Device, arguments, 20, drawing.Root);
    const sim::Resource buffer = sim::UploadBuffer(drawing.Device, 64);
    // A draw reads the constant 9, three vertices, one instance and first vertex 1; a dispatch
    // reads 9 and 3 x 1 x 1 groups; the mesh call, with no constant in its signature, reads 9 x 3
    // x 1 groups. The stride of 20 bytes covers the longest of these, five dwords.
    std::ranges::copy(std::array<uint32_t, 5>{9, 3, 1, 1, 0}, buffer.Contents<uint32_t>().begin());
    list.Check(ListDdi::ExecuteIndirect, signature, 1, {buffer, 0}, BufferPlacement{});
    EXPECT_EQ(drawing.Bound(), &base);
    // The same values in a plain call bind the variant, which gives way again.
    record(7);
    ASSERT_EQ(base.Variants.ByKey.size(), 1u);
    EXPECT_EQ(drawing.Bound(), base.Variants.ByKey.begin()->second.get());
    list.Check(ListDdi::ExecuteIndirect, signature, 1, {buffer, 0}, BufferPlacement{});
    EXPECT_EQ(drawing.Bound(), &base);
  }
}

// The variant is built and bound twice before anything is measured, so the allocations of the
// request, the build and the first bind stay out of the count.
TEST(ShaderVariants, WarmDrawsOfAVariantNeitherAllocateNorLock) {
  ProfiledDrawing drawing;
  const auto& pipeline = drawing.Graphics({.Pixel = Program(3, SevenOrNine)});
  drawing.AllowTasks();
  drawing.List.SetPipeline(pipeline);
  drawing.Profile({{7}, {7}});
  drawing.Record(7);
  drawing.Device.RunBackgroundWork();
  drawing.Record(7);
  drawing.Record(7);

  PipelineState& base = pipeline.Driver();
  const HostAllocationWatch allocations;
  {
    // This thread holds both mutexes while it draws. A draw that took either one would wait for
    // its own thread, so locking shows as a hang and not as a failed expectation.
    const std::scoped_lock lock(base.Variants.Mutex, base.Variants.Profile(Pixel).Record->Mutex);
    drawing.Record(7);
  }
  EXPECT_EQ(allocations.Count(), 0u);
  EXPECT_EQ(drawing.Bound(), base.Variants.ByKey.begin()->second.get());
}

TEST(ShaderVariants, ConstantsThatChangeOrTakeTooManyValuesAreGivenUp) {
  // The first case has only two values but changes five times in six samples. The second has six
  // values in its first interval and a single sample in its second, which would count as stable by
  // itself.
  const struct {
    std::vector<std::vector<uint32_t>> Intervals;
  } cases[] = {
      {{{1, 2, 1, 2, 1, 2}, {1, 2, 1, 2, 1, 2}}},  // Too often.
      {{{1, 2, 3, 4, 5, 6}, {1}}},                 // Too many values.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    ProfiledDrawing drawing;
    const auto& pipeline = drawing.Graphics({.Pixel = Program(3, RootConstantExpecting({0}, 1))});
    drawing.List.SetPipeline(pipeline);
    drawing.Profile(c.Intervals);
    for (const uint32_t value : {1, 2, 3}) drawing.Record(value);

    const StageProfile& profile = pipeline.Driver().Variants.Profile(Pixel);
    // Giving up its only constant leaves the record without a live entry and thus inactive. The
    // descriptor stays empty, so no draw asks for a variant.
    EXPECT_EQ(profile.Record->Entries.at(0).Constants.at(0).State, ConstantState::GivenUp);
    EXPECT_EQ(profile.Record->LiveEntryCount, 0u);
    EXPECT_FALSE(profile.Record->IsActive());
    EXPECT_TRUE(profile.Descriptor->Entries().empty());
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
    EXPECT_TRUE(pipeline.Driver().Variants.ByKey.empty());
  }
}

TEST(ShaderVariants, AConstantIsStableWhileItChangesInAtMostATenthOfTenSamples) {
  // The allowance is one change in ten samples: the second case changes at its fourth and seventh
  // values, which makes two in ten, and gains no pass.
  const struct {
    std::vector<uint32_t> Values;
    uint8_t Passes;
  } cases[] = {
      {{5, 5, 5, 5, 5, 6, 6, 6, 6, 6}, 1},  // One change.
      {{5, 5, 5, 6, 6, 6, 5, 5, 5, 5}, 0},  // Two.
      {{5}, 1},                             // A single sample is always stable.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    ProfiledDrawing drawing;
    const auto& pipeline = drawing.Graphics({.Pixel = Program(3, RootConstantExpecting({0}, 1))});
    drawing.List.SetPipeline(pipeline);
    drawing.Profile({c.Values});
    // Opens the second interval, which evaluates the first without ending the profile. This draw
    // is not in the sample count read below: ten values still give ten.
    drawing.Record(5);
    const ConstantStatistics& constant =
        pipeline.Driver().Variants.Profile(Pixel).Record->Entries.at(0).Constants.at(0);
    EXPECT_EQ(constant.SelectionPasses, c.Passes);
    EXPECT_EQ(constant.IntervalSamples, c.Values.size());
  }
}

// The four cases share the profile and the draws of 7 and 9, and part afterwards. With a limit of
// one, 7 takes the only entry of ByKey and 9 is turned away.
TEST(ShaderVariants, TheLimitARefusedTaskAFailedBuildAndAGoneBaseBuildNothing) {
  enum class Case { Limit, Refused, Failed, BaseGone };
  for (const Case c : {Case::Limit, Case::Refused, Case::Failed, Case::BaseGone}) {
    SCOPED_TRACE(static_cast<int>(c));
    ProfiledDrawing drawing;
    Device& device = drawing.Device.Driver();
    device.Profiling.VariantLimit = 1;
    auto pipeline = std::make_unique<sim::GraphicsPipeline>(
        drawing.Device, drawing.Root, sim::GraphicsPipelineDesc{.Pixel = Program(3, SevenOrNine)});
    PipelineState& base = pipeline->Driver();
    drawing.AllowTasks();
    // Counts the owners of the holder without being one. The base is one owner and a queued task
    // another, so a count of one means that no task is left, and an expired pointer that both are
    // gone.
    const std::weak_ptr<AsyncMeta> holder = base.Variants.Holder;
    drawing.List.SetPipeline(*pipeline);
    drawing.Profile({{7, 9}, {7, 9}});

    if (c == Case::Refused) device.TaskQueue.Mode = BackgroundProcessingMode::Disabled;
    drawing.Record(7);
    drawing.Record(9);  // Past the limit.
    EXPECT_EQ(base.Variants.ByKey.size(), 1u);
    EXPECT_EQ(drawing.Bound(), &base);
    if (c == Case::Refused) {
      // The task has given back its reference, and the values are not asked for again.
      EXPECT_EQ(holder.use_count(), 1);
      drawing.Record(7);
      EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
      EXPECT_EQ(base.Variants.ByKey.begin()->second, nullptr);
      continue;
    }
    if (c == Case::BaseGone) {
      drawing.List.Close();
      pipeline.reset();
      EXPECT_FALSE(holder.expired());
      sim::Calls::Reset();
      EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
      // The task still runs and counts as work, but without its base it compiles nothing. Calls
      // were reset just before, so that earlier compilations do not count.
      EXPECT_EQ(sim::Calls::Count("CompilePixelShader"), 0u);
      EXPECT_TRUE(holder.expired());
      continue;
    }
    if (c == Case::Failed) sim::Calls::Fail("CompilePixelShader");
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    // The finished task frees no room: the limit counts the entries of ByKey, even one whose build
    // failed.
    drawing.Record(9);
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
    if (c == Case::Failed) {
      // The values are served by the base from then on.
      drawing.Record(7);
      EXPECT_EQ(drawing.Bound(), &base);
      EXPECT_EQ(base.Variants.ByKey.begin()->second, nullptr);
      EXPECT_EQ(holder.use_count(), 1);
    }
  }
}

TEST(ShaderVariants, ReadOnlyTheMemoryThatHoldsTheConstants) {
  ProfiledDrawing drawing;
  const uint32_t buffer = drawing.RootOffset(Drawing::Buffer);
  ProgramUses uses{.CandidateCount = 2};
  // Both candidates read the same root buffer, at offsets 0 and 4, and end up in a single profile
  // entry with two values.
  for (const uint32_t offset : {0u, 4u}) {
    uses.Candidates[offset / 4] = {.Kind = CandidateKind::RootBufferConstant,
                                   .RootOffset = buffer,
                                   .ConstantOffset = offset,
                                   .AnyValue = 1,
                                   .Weight = 1};
  }
  const auto& pipeline = drawing.Graphics({.Pixel = Program(3, uses)});
  ProfileRecord& record = *pipeline.Driver().Variants.Profile(Pixel).Record;
  ASSERT_EQ(record.Entries.size(), 1u);
  const ProfileEntry& entry = record.Entries[0];

  // The last four bytes of a mapped buffer hold the first constant; the second lies past them.
  const sim::Resource constants = sim::UploadBuffer(drawing.Device, 256);
  // Offset 252 leaves exactly four of the 256 bytes, so the constant at offset 4 would begin right
  // behind the buffer. It is taken as zero, and the entry still counts as read.
  StoreUnaligned<uint32_t>(constants.Map().data() + 252, 0xC0FFEE);
  sim::CommandList& list = drawing.List;
  list.SetPipeline(pipeline);
  list.Check(ListDdi::SetGraphicsRootConstantBufferView, Drawing::Buffer,
             constants.Address() + 252);
  list.Draw();
  EXPECT_EQ(entry.LastValues, (std::vector<uint32_t>{0xC0FFEE, 0}));
  EXPECT_FALSE(entry.Forced);

  // Memory that no mapped heap holds is not read; its constants cannot count as stable.
  drawing.NextInterval();
  list.Check(ListDdi::SetGraphicsRootConstantBufferView, Drawing::Buffer, GpuAddress{0x7654000});
  list.Draw();
  EXPECT_TRUE(entry.Forced);
  // Copied by value, since entry refers to the live record. The draw above has already evaluated
  // the first interval, so a change from here on could only come from the second.
  const uint8_t passes = entry.Constants[0].SelectionPasses;
  drawing.NextInterval();
  list.Draw();
  EXPECT_EQ(entry.Constants[0].SelectionPasses, passes);
  // Two intervals have ended but one was evaluated: the interval with the unreadable address is
  // passed over.
  EXPECT_EQ(entry.Evaluations, 1u);
}

TEST(ShaderVariants, ARebuiltReplacementStaysBound) {
  ProfiledDrawing drawing;
  const ProgramUses quick{
      .CandidateCount = 1,
      .Candidates = {{.Kind = CandidateKind::RootConstant, .Value = 7, .Weight = 1}},
      .NonRootVariant = true};
  // Tasks are allowed before the pipeline exists, so that the base is compiled quickly and a task
  // builds its replacement.
  drawing.AllowTasks();
  const auto& pipeline = drawing.Graphics({.Pixel = Program(3, quick)});
  ASSERT_EQ(pipeline.Driver().Mode, CompileMode::Quick);
  drawing.List.SetPipeline(pipeline);
  drawing.Device.RunBackgroundWork();
  drawing.List.SetPipeline(pipeline);
  const PipelineState* replacement = pipeline.Driver().Rebuild.Replacement.get();
  ASSERT_EQ(drawing.Bound(), replacement);
  drawing.Profile({{7}, {7}});
  drawing.Record(7);
  EXPECT_EQ(drawing.Bound(), replacement);
  EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
}

// The programs have the same candidates as in the profiled tests, so the missing records come from
// the device's settings alone.
TEST(ShaderVariants, TheFixedSettingsProfileNothing) {
  Drawing drawing;
  const auto& graphics = drawing.Graphics({.Pixel = Program(3, SevenOrNine)});
  const auto& compute = drawing.Compute(Program(4, SevenOrNine));
  for (const sim::Pipeline* pipeline : {static_cast<const sim::Pipeline*>(&graphics),
                                        static_cast<const sim::Pipeline*>(&compute)}) {
    const VariantState& variants = pipeline->Driver().Variants;
    EXPECT_FALSE(variants.Specializes());
    for (const StageProfile& profile : variants.Profiles) {
      EXPECT_FALSE(profile.Record);
      EXPECT_FALSE(profile.Descriptor);
    }
  }
}

TEST(ShaderVariants, ListsThatShareAProfiledPipelineOnSeveralThreads) {
  constexpr size_t ThreadCount = 4;
  // Two intervals fill the profile, the third ends it, and the fourth leaves room for draws with
  // variants that are already built.
  constexpr uint32_t DrawsPerInterval = 6, Intervals = 4;
  ProfiledDrawing drawing;
  const auto& graphics = drawing.Graphics({.Pixel = Program(3, SevenOrNine)});
  const auto& compute = drawing.Compute(Program(4, SevenOrNine));
  Device& device = drawing.Device.Driver();
  drawing.AllowTasks();

  // A deque keeps its elements in place as it grows at the end. Threads that already run hold
  // references to their lists, which a growing vector would move.
  std::deque<sim::CommandList> lists;
  std::vector<std::thread> threads;
  std::atomic<bool> recording = true;
  std::barrier intervals(ThreadCount);
  std::thread runtime([&] {
    while (recording) drawing.Device.RunBackgroundWork();
  });
  for (size_t i = 0; i < ThreadCount; ++i) {
    // The list is created in the capture, which the main thread evaluates, so no other thread
    // changes the deque.
    threads.emplace_back([&, &list = lists.emplace_back(drawing.Device)] {
      list.SetGraphicsRoot(drawing.Root);
      list.SetComputeRoot(drawing.Root);
      // The lists go from one interval to the next together, as they would between presents.
      for (uint32_t interval = 0; interval < Intervals; ++interval) {
        intervals.arrive_and_wait();
        // Set directly, because NextInterval would write the device's shared present count and the
        // interval of another list.
        list.Driver().Draw.ProfilingInterval = interval;
        for (uint32_t draw = 0; draw < DrawsPerInterval; ++draw) {
          list.SetPipeline(graphics);
          list.SetGraphicsConstant(Drawing::Constants, 7);
          list.Draw();
          list.SetPipeline(compute);
          list.SetComputeConstant(Drawing::Constants, 7);
          list.Dispatch();
        }
      }
      list.Close();
    });
  }
  // The order matters: after the recording threads have ended no request can follow, then the
  // worker is stopped, and the last call carries out what is still queued. Without that call an
  // entry could still be null at the end.
  for (std::thread& thread : threads) thread.join();
  recording = false;
  runtime.join();
  drawing.Device.RunBackgroundWork();

  for (const sim::CommandList& list : lists) {
    const sim::WorkTrace work(drawing.Queue.Execute(list));
    EXPECT_EQ(work.Draws.size(), DrawsPerInterval * Intervals);
    EXPECT_EQ(work.Dispatches.size(), DrawsPerInterval * Intervals);
  }
  for (const sim::Pipeline* pipeline : {static_cast<const sim::Pipeline*>(&graphics),
                                        static_cast<const sim::Pipeline*>(&compute)}) {
    const VariantState& variants = pipeline->Driver().Variants;
    EXPECT_FALSE(variants.ByKey.empty());
    EXPECT_LE(variants.ByKey.size(), device.Profiling.VariantLimit);
    for (const auto& [hash, variant] : variants.ByKey) EXPECT_NE(variant, nullptr);
  }
}

}  // namespace
}  // namespace TORVA::test
