/*
 * Checks indirect calls on both ways the driver records them: loops that load the arguments into
 * registers for each command, and templates that a compute program patches on the GPU. The main
 * test records the same commands directly and indirectly, runs both lists and compares what the
 * GPU did; others look at single command words, at memory after a run or at the list's counters. A
 * fixture writes the argument buffers by a fixed formula, so the direct recording can work out the
 * same values. Few lone commands take the loops, while many, or root constants among the
 * arguments, take the templates.
 */
#include "draw/indirect/execute_indirect.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ranges>

#include "draw/indirect/command_signature.h"
#include "resource/resource.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/command_signature.h"
#include "sim/runtime/resource.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Arg = IndirectArgumentType;
using sim::IndirectArgument;
using sim::RootConstantsArgument;

// What the GPU drew or dispatched, field by field, with the constants that its stages read.
struct Work {
  // Draws come first and dispatches after them, so their order among each other is not compared.
  std::vector<Words> Calls;
  // Runs in step with Calls: entry i holds the constants of call i.
  std::vector<Words> Constants;

  bool operator==(const Work&) const = default;
};

// GoogleTest finds this function by its name and uses it when two values differ. It relies on both
// vectors having the same length.
void PrintTo(const Work& work, std::ostream* out) {
  for (size_t i = 0; i < work.Calls.size(); ++i) {
    *out << "\n  call";
    for (const uint32_t w : work.Calls[i]) *out << ' ' << w;
    *out << " constants";
    for (const uint32_t w : work.Constants[i]) *out << ' ' << w;
  }
}

// Brings a run into a form in which direct and indirect recordings can be compared, leaving out
// commands, addresses and state, which may differ between the two.
Work Summarize(const sim::WorkTrace& trace) {
  Work work;
  for (const sim::TracedDraw& draw : trace.Draws) {
    const hw::Primitive& p = draw.Primitive;
    work.Calls.push_back({p.Get(p.VertexCount), p.Get(p.InstanceCount), p.Get(p.StartVertex),
                          p.Get(p.StartInstance), uint32_t(p.Get(p.BaseVertex)), p.Get(p.Indexed)});
    // Buffer 0 and buffer 1 of the vertex stage are joined, so that what the driver supplies to
    // the shader is compared along with the application's constants.
    Words constants = draw.Constants(hw::Stage::Vertex, 0);
    const Words driver = draw.Constants(hw::Stage::Vertex, 1);
    constants.insert(constants.end(), driver.begin(), driver.end());
    work.Constants.push_back(constants);
  }
  for (const sim::TracedDispatch& dispatch : trace.Dispatches) {
    // The driver's patch programs are not the application's work.
    const auto kernel = dispatch.State.Read<ProgramRecord>(
        dispatch.State.Bases.Instructions +
        dispatch.Descriptor.Get(hw::InterfaceDescriptor::KernelStart));
    // The kernel's record is found in memory at the instruction base plus the descriptor's offset,
    // as the walker itself does not tell whose program it runs.
    if (kernel.Operation == ProgramOperation::PatchIndirectDispatches ||
        kernel.Operation == ProgramOperation::PatchIndirectDraws) {
      continue;
    }
    const hw::GpgpuWalker& w = dispatch.Walker;
    work.Calls.push_back({w.Get(w.GroupsX), w.Get(w.GroupsY), w.Get(w.GroupsZ)});
    // Takes the first eight words, so a dispatch must have at least that many.
    work.Constants.push_back({dispatch.Constants.begin(), dispatch.Constants.begin() + 8});
  }
  return work;
}

struct IndirectCase {
  std::vector<IndirectArgumentDesc> Arguments;
  // In bytes from one command to the next, and a multiple of 4 for the fixture's filling to work.
  uint32_t Stride;
  uint32_t MaxCount;
  // The number of commands that run is the smaller of this and MaxCount; without a value no count
  // buffer is passed and MaxCount runs.
  std::optional<uint32_t> Count;  // in a count buffer
  bool Compute;
};

// The arguments of command i: word w is 1 + i + w, but never 0 for a count.
uint32_t ArgumentWord(uint32_t i, uint32_t w) { return 1 + i + w; }

// Records a case either way on top of the drawing support. Whatever the calls refer to is kept in
// the fixture until the list has run, because the GPU reads the buffers only then.
struct IndirectFixture : Drawing {
  using Drawing::Drawing;

  // Records the case with ExecuteIndirect, into the list or through a bundle.
  void RecordIndirect(const IndirectCase& test, bool throughBundle = false) {
    const sim::CommandSignature& signature =
        Signatures.emplace_back(Device, test.Arguments, test.Stride, Root);
    // A reused buffer is filled again with the words of the new case.
    sim::Resource& arguments = ReuseArguments && !Buffers.empty()
                                   ? Buffers.front()
                                   : Buffers.emplace_back(sim::UploadBuffer(Device, 4096));
    const auto words = arguments.Contents<uint32_t>();
    // The arguments begin 16 bytes into the buffer, hence the 4 in the index, so that a call that
    // ignored the offset would read other values. With a stride of 16, word 0 of command 1 lies at
    // index 8 and holds 2. The last command must end within the 4096 bytes.
    for (uint32_t i = 0; i < test.MaxCount; ++i)
      for (uint32_t w = 0; w < test.Stride / 4; ++w)
        words[i * test.Stride / 4 + w + 4] = ArgumentWord(i, w);
    BufferPlacement count{};
    if (test.Count) {
      sim::Resource& counts = Buffers.emplace_back(sim::UploadBuffer(Device, 64));
      // Word 3 is byte 12, the offset passed below; the other words are left as they are.
      counts.Contents<uint32_t>()[3] = *test.Count;
      count = {counts, 12};
    }
    if (!throughBundle) {
      // Goes to Target, which a test may have pointed at a list of its own.
      Target->Check(ListDdi::ExecuteIndirect, signature, test.MaxCount, {arguments, 16}, count);
      return;
    }
    // The bundle gets the root signatures but no pipeline, so the call runs with the one that is
    // bound in the list. The bundle is executed in List, whatever Target points at.
    sim::CommandList& bundle =
        Bundles.emplace_back(Device, sim::ListOptions{.Type = CommandListType::Bundle});
    bundle.SetGraphicsRoot(Root);
    bundle.SetComputeRoot(Root);
    bundle.Check(ListDdi::ExecuteIndirect, signature, test.MaxCount, {arguments, 16}, count);
    bundle.Close();
    List.ExecuteBundle(bundle);
  }

  // The same commands recorded directly.
  void RecordDirect(const IndirectCase& test) {
    // This is the clamp the GPU has to make for itself from the count buffer: a maximum of 3 with
    // a count of 9 gives 3 commands.
    const uint32_t commands = std::min(test.MaxCount, test.Count.value_or(test.MaxCount));
    for (uint32_t i = 0; i < commands; ++i) {
      // Counts the words of one command across all its arguments, which lie packed one after
      // another in the order of the signature.
      uint32_t w = 0;
      for (const IndirectArgumentDesc& desc : test.Arguments) {
        const auto next = [&] { return ArgumentWord(i, w++); };
        switch (desc.Type) {
          case Arg::Constant:
            for (uint32_t j = 0; j < desc.Num32BitValuesToSet; ++j) {
              // Consecutive words go to consecutive constants, starting at the argument's offset,
              // in root parameter 0.
              const uint32_t value = next();
              if (test.Compute) {
                List.SetComputeConstant(0, value, desc.DestOffsetIn32BitValues + j);
              } else {
                List.SetGraphicsConstant(0, value, desc.DestOffsetIn32BitValues + j);
              }
            }
            break;
          case Arg::Draw: {
            // The words are taken in separate declarators, which run from left to right. As
            // arguments of one call their order would be unspecified, and the fields could be
            // mixed up.
            const uint32_t v = next(), n = next(), s = next(), si = next();
            List.Check(ListDdi::DrawInstanced, v, n, s, si);
            break;
          }
          case Arg::DrawIndexed: {
            const uint32_t v = next(), n = next(), s = next(), b = next(), si = next();
            // The base vertex is signed in the call, while the buffer holds plain words.
            List.Check(ListDdi::DrawIndexedInstanced, v, n, s, int32_t(b), si);
            break;
          }
          case Arg::Dispatch: {
            const uint32_t x = next(), y = next(), z = next();
            List.Dispatch(x, y, z);
            break;
          }
          // Other kinds take no words, so a case that used one would read the arguments after it
          // from the wrong place.
          default: break;
        }
      }
    }
  }

  // Points into the fixture itself at first.
  sim::CommandList* Target = &List;
  bool ReuseArguments = false;  // the first call's
  // Deques, since references to earlier elements must hold when later calls add more.
  std::deque<sim::CommandSignature> Signatures;
  std::deque<sim::Resource> Buffers;
  std::deque<sim::CommandList> Bundles;
};

// Counts lie both below and above the maximum: 2 of 4 runs two commands, 9 of 3 runs three and 40
// of 4 runs four. The strides are exactly the size of the arguments, such as two constants and
// five words of an indexed draw in 28 bytes.
const IndirectCase Cases[] = {
    // The register loops.
    {{IndirectArgument(Arg::Draw)}, 16, 3, std::nullopt, false},
    {{IndirectArgument(Arg::DrawIndexed)}, 20, 4, 2, false},
    {{IndirectArgument(Arg::Dispatch)}, 12, 3, 9, true},
    // The templates.
    {{IndirectArgument(Arg::Draw)}, 16, 12, 5, false},
    {{RootConstantsArgument(0, 2, 1), IndirectArgument(Arg::DrawIndexed)},
     28,
     3,
     std::nullopt,
     false},
    {{IndirectArgument(Arg::Dispatch)}, 12, 20, 3, true},
    {{RootConstantsArgument(0, 3), IndirectArgument(Arg::Dispatch)}, 24, 4, 40, true},
};

// Must be applied to both fixtures of a comparison alike.
void Prepare(IndirectFixture& fixture, const IndirectCase& test) {
  if (test.Compute) {
    fixture.List.SetPipeline(fixture.Compute(Program(5, {.DispatchAlongY = true})));
  } else {
    fixture.List.SetPipeline(fixture.Graphics());
    // The cases write constants 1 and 2 at most in a draw, so this value has to come through the
    // indirect call untouched.
    fixture.List.SetGraphicsConstant(0, 77, 3);
  }
}

TEST(ExecuteIndirect, ReachesTheGpuAsTheSameCallsRecordedDirectly) {
  for (const bool throughBundle : {false, true}) {
    for (const IndirectCase& test : Cases) {
      // Also on an adapter that writes its flushes at once.
      const DeviceSetup setup = throughBundle ? WithImmediateBarriers() : DeviceSetup{};
      // Two fixtures, so that neither recording can profit from state or memory of the other.
      IndirectFixture direct(setup), indirect(setup);
      Prepare(direct, test);
      Prepare(indirect, test);
      direct.RecordDirect(test);
      indirect.RecordIndirect(test, throughBundle);
      const Work expected = Summarize(direct.Run());
      // Two empty results would be equal, so the direct run must have done something.
      ASSERT_FALSE(expected.Calls.empty());
      EXPECT_EQ(Summarize(indirect.Run()), expected)
          << "case " << (&test - Cases) << (throughBundle ? " from a bundle" : "");
    }
  }
}

TEST(ExecuteIndirect, LeavesTheSlotsFromTheCountOnEnded) {
  IndirectFixture fixture;
  fixture.List.SetPipeline(fixture.Graphics());
  // Thirteen slots are made and the count lets two of them run; the rest is what the patch program
  // has to close.
  fixture.RecordIndirect(
      {{RootConstantsArgument(0, 1), IndirectArgument(Arg::Draw)}, 20, 13, 2, false});
  // The template is read only after this run, because the slots get their final contents from the
  // patch program on the GPU.
  const sim::WorkTrace work = fixture.Run();
  EXPECT_EQ(work.Draws.size(), 2u);
  // The template begins with the check that the list jumps to.
  const auto check = std::ranges::find_if(work.Commands, [](const sim::TracedCommand& command) {
    return command.Dwords == Words{0x02800100};
  });
  ASSERT_NE(check, work.Commands.end());
  const GpuAddress start = check->Address;
  // The distance between two slots in the template, which has nothing to do with the stride of 20
  // in the argument buffer.
  const uint32_t stride = fixture.Signatures.front().Driver().Program(2).TemplateSize;
  // One word for the check, 13 slots and one word for the end behind them.
  const auto words = fixture.Device.MemoryAt(start, 4 + 13 * stride + 4);
  const auto word = [&](size_t byte) { return LoadUnaligned<uint32_t>(words.data() + byte); };
  EXPECT_EQ(word(0), 0x02800100u);
  // 0x05000000 ends a batch. The slots from 2 to 12 must each begin with it, and not just the
  // first unused one; the word behind the last slot ends a call that fills them all.
  for (uint32_t slot = 2; slot < 13; ++slot) EXPECT_EQ(word(4 + slot * stride), 0x05000000u);
  EXPECT_EQ(word(4 + 13 * stride), 0x05000000u);
}

// The adapter needs a bit in the header for each register that a load names: 0x14800002 becomes
// 0x14820002, 0x11000001 becomes 0x11020001, and a copy between two registers gets two bits,
// 0x15030001.
TEST(ExecuteIndirect, LoopsAskForTheRemappedRegistersWhereTheAdapterDoes) {
  IndirectFixture fixture(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.RemapRegisters = true; })});
  fixture.List.SetPipeline(fixture.Graphics());
  fixture.Mark();
  // One command with a count of 1 passes through every step of a loop once, which keeps the list
  // of headers short.
  fixture.RecordIndirect({{IndirectArgument(Arg::DrawIndexed)}, 20, 1, 1, false});
  std::vector<uint32_t> headers;
  for (const sim::TracedCommand& command : fixture.Finish()) {
    // Only these commands carry the bits, so the rest of what the call writes is left out.
    if (command.Is<hw::LoadRegisterImm>() || command.Is<hw::LoadRegisterMem>() ||
        command.Is<hw::LoadRegisterReg>())
      headers.push_back(command.Dwords[0]);
  }
  EXPECT_EQ(headers, (std::vector<uint32_t>{
                         0x15030001,                          // the predicate is saved
                         0x14820002, 0x11020001,              // the count
                         0x11020001, 0x11020001, 0x15030001,  // the slot's predicate
                         0x15030001,                          // the application's one
                         0x14A20002, 0x14A20002, 0x14A20002, 0x14A20002, 0x14820002, 0x15030001}));
}

TEST(ExecuteIndirect, AnAdapterThatFlushesAtOnceWritesThePatchProgramsFlushes) {
  IndirectFixture fixture(WithImmediateBarriers());
  fixture.List.SetPipeline(fixture.Graphics());
  fixture.Mark();
  // Twelve draws without a count are enough to take the templates and so to bring in a patch
  // program.
  fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, 12, std::nullopt, false});
  std::vector<uint32_t> flushes;
  for (const sim::TracedCommand& command : fixture.Finish()) {
    if (command.Is<hw::PipeControl>()) flushes.push_back(command.Dwords[1]);
  }
  // One before the patch program, two behind it; a pipeline switch may add its own between.
  ASSERT_GE(flushes.size(), 3u);
  // Positions are taken from the end, where no pipeline switch can add to them. The last two are
  // the ones behind the program.
  EXPECT_EQ(flushes[flushes.size() - 2], 0x00100000u);
  EXPECT_EQ(flushes.back(), 0x00100020u);
  EXPECT_NE(std::ranges::find(flushes, 0x00100000u), flushes.end());
}

// The program runs on the compute pipeline in the middle of graphics work, so the list must change
// over and back, and the same registers have to be loaded both times.
TEST(ExecuteIndirect, PatchProgramsEnterAndLeaveTheComputePipelineWithTheirRegisterLoads) {
  for (const bool familyA : {false, true}) {
    IndirectFixture fixture({.Info = InfoWith([&](AdapterInfo& info) {
                               if (familyA) info.ProductFamily = ProductFamilyA;
                             })});
    fixture.List.SetPipeline(fixture.Graphics());
    fixture.Mark();
    fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, 12, std::nullopt, false});
    // The value of this one register depends on the product family; the other loads are the same
    // for both.
    const uint32_t l3 = familyA ? 0x200 : 0xD0000020;
    // The signature's block, then the graphics state's.
    EXPECT_EQ(
        PipelineSelects(fixture.Finish()),
        (Commands{
            {0x69041312, 0x11000001, 0xB134, l3, 0x11000001, 0xB138, 4, 0x11000001, 0x2084, 0},
            {0x69041310, 0x11000001, 0xB134, l3, 0x11000001, 0xB138, 4, 0x11000001, 0x2084, 0}}))
        << familyA;
  }
}

TEST(ExecuteIndirect, OnAComputeEnginePatchedDispatchesWaitOnlyForComputeWork) {
  // Work that the 3D pipeline still owes, and that only a wait for 3D work writes.
  constexpr FlushWork owed{Cache::RenderTarget, Stall::CommandStreamer, FlushReason::General};
  for (const bool computeEngine : {false, true}) {
    IndirectFixture fixture(
        {.Info = InfoWith([&](AdapterInfo& info) { info.Features.ComputeEngine = computeEngine; })},
        {.Queue = QueueFlags::Compute});
    // Makes sure that the adapter's feature led to the list the test means, before anything is
    // concluded from its flushes.
    ASSERT_EQ(fixture.Driver().IsComputeByDefault(), computeEngine);
    fixture.List.SetPipeline(fixture.Compute());
    // The list is already on the compute pipeline when the call comes, so the call needs no switch
    // whose flush could be mistaken for its wait.
    fixture.Driver().SelectPipeline(PipelineKind::Compute);
    // Set directly for the graphics side only, so it can appear in the stream only if the call
    // waits for 3D work.
    fixture.Driver().Coherency.Merge(PipelineKind::Graphics, owed);
    fixture.Mark();
    fixture.RecordIndirect({{IndirectArgument(Arg::Dispatch)}, 12, 20, std::nullopt, true});
    const sim::Trace written = fixture.Finish();
    // This command starts the patch program's state, and the wait stands directly before it.
    const auto program = std::ranges::find_if(
        written, [](const sim::TracedCommand& c) { return c.Is<hw::MediaVfeState>(); });
    // Something must come before it, or the step back below would leave the trace.
    ASSERT_NE(program, written.begin());
    // On the compute engine a stall is all that is written, 0x00100000. Otherwise the owed render
    // target flush is written with it, which adds 0x1000.
    EXPECT_EQ(std::prev(program)->Dwords,
              PipeControlDwords(computeEngine ? 0x00100000 : 0x00101000))
        << computeEngine;
  }
}

TEST(ExecuteIndirect, PatchedDispatchesTakeTheLengthOfTheirKernelsConstantData) {
  struct Case {
    uint32_t Data;      // that the kernel uploads beside its code
    uint32_t CutTo;     // its length of constant data, when set
    uint32_t Expected;  // bytes of indirect data, as the commands' walkers have them
  };
  // The list places the data in runs of 64 bytes, of which the kernel reads its own length.
  for (const Case& test : {Case{8, 0, 96}, Case{0, 0, 64}, Case{0, 32, 32}}) {
    IndirectFixture fixture;
    const sim::ComputePipeline& pipeline = fixture.Compute(Program(5, {.DataSize = test.Data}));
    // Changed on the driver's pipeline before it is bound, so that the length differs from what
    // the list has placed in memory.
    if (test.CutTo) pipeline.Driver().AsCompute().Kernel.ConstantDataSize = test.CutTo;
    fixture.List.SetPipeline(pipeline);
    fixture.RecordIndirect({{IndirectArgument(Arg::Dispatch)}, 12, 12, std::nullopt, true});
    std::vector<uint32_t> lengths;
    for (const sim::TracedDispatch& dispatch : fixture.Run().Dispatches)
      lengths.push_back(dispatch.Walker.Get(dispatch.Walker.IndirectDataBytes));
    // Twelve commands and the patch program before them.
    ASSERT_EQ(lengths.size(), 13u);
    // The first walker is the patch program's own, with a length that has nothing to do with the
    // tested kernel.
    EXPECT_EQ(std::vector(lengths.begin() + 1, lengths.end()),
              std::vector<uint32_t>(12, test.Expected))
        << test.Data << ' ' << test.CutTo;
  }
}

TEST(ExecuteIndirect, TheCountAndThePredicateBothGateEachCommand) {
  // A maximum of 4 takes the loops and 16 the templates, which combine the two conditions in
  // different ways.
  for (const uint32_t max : {4u, 16u}) {
    for (const uint64_t predicate : {0u, 1u}) {
      IndirectFixture fixture;
      fixture.List.SetPipeline(fixture.Graphics());
      sim::Resource& value = fixture.Buffers.emplace_back(sim::UploadBuffer(fixture.Device, 64));
      value.Contents<uint64_t>()[0] = predicate;
      // The operation names the value at which work is skipped, so 0 in the buffer stops the call
      // and 1 lets it run.
      fixture.List.Check(ListDdi::SetPredication, value, 0, PredicationOp::EqualZero);
      fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, max, 2, false});
      // Two draws run by the count when the predicate allows them, and none otherwise, although
      // the count is still 2.
      EXPECT_EQ(fixture.Run().Draws.size(), predicate ? 2u : 0u) << max;
    }
  }
}

// Calls of no commands, on each path: the register loops for lone draws and dispatches, the
// templates once a root constant comes with them.
struct EmptyCallCase {
  std::vector<IndirectArgumentDesc> Arguments;
  uint32_t Stride;
  bool Compute;
  bool CountBuffer;
  Commands Loop;  // the register commands that the loops write, with the count's address as zeros

  // Root constants send a signature to the templates, and a dispatch among them to the 3D
  // pipeline first.
  bool Templates() const { return Arguments.size() > 1; }
  // Names the stream in which the call's first commands are to be found, which is not always that
  // of its work: a dispatch with root constants starts in the graphics stream.
  PipelineKind Kind() const {
    return Compute && !Templates() ? PipelineKind::Compute : PipelineKind::Graphics;
  }
};

// A copy from 0x2418 to 0x2630 saves the predicate and the reverse copy restores it, so both must
// be there even with no command between them. A count buffer adds a load of the count into 0x2600
// and zero into 0x2604. A lone dispatch without a count needs nothing at all.
const EmptyCallCase EmptyCalls[] = {
    {{IndirectArgument(Arg::Draw)},
     16,
     false,
     false,
     {{0x15000001, 0x2418, 0x2630}, {0x15000001, 0x2630, 0x2418}}},
    {{IndirectArgument(Arg::DrawIndexed)},
     20,
     false,
     true,
     {{0x15000001, 0x2418, 0x2630},
      {0x14800002, 0x2600, 0, 0},
      {0x11000001, 0x2604, 0},
      {0x15000001, 0x2630, 0x2418}}},
    {{IndirectArgument(Arg::Dispatch)}, 12, true, false, {}},
    {{IndirectArgument(Arg::Dispatch)},
     12,
     true,
     true,
     {{0x14800002, 0x2600, 0, 0},
      {0x11000001, 0x2604, 0},
      {0x15000001, 0x2418, 0x2630},
      {0x15000001, 0x2630, 0x2418}}},
    {{RootConstantsArgument(0, 1), IndirectArgument(Arg::Draw)}, 20, false, false, {}},
    {{RootConstantsArgument(0, 1), IndirectArgument(Arg::Dispatch)}, 16, true, true, {}},
};

// A list of the case's pipeline, and arguments and a count for commands that must not run.
struct EmptyCallFixture : IndirectFixture {
  // In bytes, and not 0, so that a call that forgot the offset would read another word.
  static constexpr uint32_t CountOffset = 8;

  // The base class comes first and provides the device and root signature from which the members
  // are made.
  explicit EmptyCallFixture(const EmptyCallCase& test, bool batching = false)
      : Test(test),
        Signature(Device, test.Arguments, test.Stride, Root),
        Arguments(sim::UploadBuffer(Device, 4096)),
        Counts(sim::UploadBuffer(Device, 64)) {
    // Nonzero arguments throughout, so that a command which ran by mistake would be real work in
    // the trace.
    std::ranges::fill(Arguments.Contents<uint32_t>(), 3u);
    // The count allows five commands; the maximum of zero passed by the tests is the only thing
    // that stops them.
    Counts.Contents<uint32_t>()[CountOffset / 4] = 5;
    if (batching) {
      // The list is made without beginning to record, because batching has to be enabled before
      // Reset begins the recording. Reset is followed by the root signatures, which the other list
      // already has.
      Target = &Batching.emplace(Device, sim::ListOptions{.BeginsRecording = false});
      Batching->Driver().Indirect.Enabled = true;
      Batching->Reset();
      Batching->SetGraphicsRoot(Root);
      Batching->SetComputeRoot(Root);
    }
    if (test.Compute) {
      Target->SetPipeline(Compute());
    } else {
      Target->SetPipeline(Graphics());
    }
  }

  // Takes the place of the base's function, so that the tests look at the list they record into,
  // which may be the batching one.
  CommandList& Driver() const { return Target->Driver(); }
  // The commands that `record` adds to the list's stream of `kind`.
  sim::Trace Written(const std::function<void()>& record, PipelineKind kind) {
    // Watches the stream of the current target for the same reason.
    return WrittenBy(Driver().Batch(kind), record);
  }

  BufferPlacement Count() const {
    return Test.CountBuffer ? BufferPlacement{Counts, CountOffset} : BufferPlacement{};
  }
  // Takes the list as a parameter because a bundle can be recorded into as well.
  void Record(sim::CommandList& target, uint32_t maxCount) {
    target.Check(ListDdi::ExecuteIndirect, Signature, maxCount, {Arguments, 16}, Count());
  }
  // The arguments were written by a shader.
  void WaitForTheArguments() {
    // Leaves a flush pending in the target, which the next work has to write. The test uses it to
    // tell whether a dropped call consumed it.
    sim::ResourceBarrier(*Target, {sim::TransitionOf(Arguments, ResourceStates::UnorderedAccess,
                                                     ResourceStates::IndirectArgument)});
  }

  // A reference, so the case must outlive the fixture; the cases here are in a table that lasts as
  // long as the program.
  const EmptyCallCase& Test;
  const sim::CommandSignature Signature;
  const sim::Resource Arguments;
  const sim::Resource Counts;
  // Filled only on request, and Target then points at it.
  std::optional<sim::CommandList> Batching;
};

TEST(ExecuteIndirect, WithoutCommandsIsDroppedAtItsEntry) {
  // A bundle replays the call into the list as it stands.
  for (const bool throughBundle : {false, true}) {
    for (const bool batching : {false, true}) {
      for (const EmptyCallCase& test : EmptyCalls) {
        SCOPED_TRACE(testing::Message()
                     << "case " << &test - EmptyCalls << (throughBundle ? " from a bundle" : "")
                     << (batching ? " in batching groups" : ""));
        EmptyCallFixture fixture(test, batching);
        fixture.WaitForTheArguments();
        CommandList& list = fixture.Driver();
        // Guards the later check: if nothing were owed now, finding it still owed would mean
        // nothing.
        ASSERT_TRUE(list.OwesPipelineState());
        sim::CommandList* const bundle =
            throughBundle ? &fixture.Bundles.emplace_back(
                                fixture.Device, sim::ListOptions{.Type = CommandListType::Bundle})
                          : nullptr;
        if (bundle) {
          // The bundle keeps the call with its maximum of zero, and it is dropped only when the
          // list executes the bundle.
          fixture.Record(*bundle, 0);
          bundle->Close();
        }

        // Everything the call must leave alone is noted after the barrier and before the call.
        const PipelineKind kind = list.CurrentKind();
        const WorkCounters before = list.Work;
        const CommandStreams& streams = list.Streams;
        // Positions of the streams beside the two for commands. Memory taken from any of them by a
        // dropped call would move its position.
        const auto others = [&] {
          return std::vector{streams.Templates.Position().GpuVa,
                             streams.DynamicMemory.Position().GpuVa,
                             streams.RootArguments.Position().GpuVa,
                             streams.ComputeRootArguments.Position().GpuVa};
        };
        const auto othersBefore = others();
        sim::Trace compute;
        // Two captures are nested around one recording, one for each stream, so the call itself is
        // made only once.
        const sim::Trace graphics = fixture.Written(
            [&] {
              compute = fixture.Written(
                  [&] {
                    bundle ? fixture.Target->ExecuteBundle(*bundle)
                           : fixture.Record(*fixture.Target, 0);
                  },
                  PipelineKind::Compute);
            },
            PipelineKind::Graphics);
        EXPECT_TRUE(graphics.empty());
        EXPECT_TRUE(compute.empty());
        EXPECT_EQ(others(), othersBefore);
        // A dispatch through the templates would change to the other pipeline and back, so the
        // current kind is checked too.
        EXPECT_EQ(list.CurrentKind(), kind);
        EXPECT_EQ(list.Work.Draws, before.Draws);
        EXPECT_EQ(list.Work.Dispatches, before.Dispatches);
        EXPECT_EQ(list.Work.CallIndex, before.CallIndex);
        // The list keeps counters of its own for indirect work, and a dropped call must not start
        // a group.
        EXPECT_EQ(list.Indirect.Calls, 0u);
        EXPECT_EQ(list.Indirect.Commands, 0u);
        EXPECT_TRUE(list.Indirect.Groups.empty());

        // The barrier's flush is still owed, and the next call writes it. (A batching group's
        // reserved jump is not yet written, so its stream is not read.)
        EXPECT_TRUE(list.OwesPipelineState());
        // One command is the least that is not dropped.
        const auto next = [&] { fixture.Record(*fixture.Target, 1); };
        if (batching) {
          next();
          // Only calls on the templates form groups. A lone command takes the loops even with
          // batching enabled, and is counted among the commands all the same.
          EXPECT_EQ(list.Indirect.Groups.size(), test.Templates() ? 1u : 0u);
          EXPECT_EQ(list.Indirect.Commands, 1u);
        } else {
          EXPECT_GT(fixture.Written(next, test.Kind()).Count<hw::PipeControl>(), 0u);
        }
        EXPECT_FALSE(list.OwesPipelineState());
        // The next call gets the number that the dropped one would have had.
        EXPECT_EQ(list.Work.CallIndex, before.CallIndex + 1);
      }
    }
  }

  // The arguments are still checked first.
  EmptyCallFixture fixture(EmptyCalls[0]);
  sim::CommandList bundle(fixture.Device, {.Type = CommandListType::Bundle});
  // Call is used in place of Check because these are meant to fail. First the signature is
  // missing, then the argument buffer, both with a maximum of zero.
  for (sim::CommandList* const target : {&fixture.List, &bundle}) {
    target->Call(ListDdi::ExecuteIndirect, {}, 0u, {fixture.Arguments, 0}, {});
    target->Call(ListDdi::ExecuteIndirect, fixture.Signature, 0u, {}, {});
  }
  // Two errors and not four: the calls into the bundle have raised none yet.
  EXPECT_EQ(fixture.List.TakeErrors(), (std::vector{E_INVALIDARG, E_INVALIDARG}));
  // A bundle records the calls as they are, and they fail where it is executed.
  bundle.Close();
  fixture.List.Call(ListDdi::ExecuteBundle, bundle);
  EXPECT_EQ(fixture.List.TakeErrors(), (std::vector{E_INVALIDARG, E_INVALIDARG}));
}

// The recorder, handed no commands on a list that a call of one command has prepared, writes the
// loops' setup and tail or a template of nothing but its end.
TEST(ExecuteIndirect, WithoutCommandsTakesEveryStepAndRunsNothing) {
  for (const EmptyCallCase& test : EmptyCalls) {
    SCOPED_TRACE(testing::Message() << "case " << &test - EmptyCalls);
    // What the list runs with the call of one command alone.
    EmptyCallFixture alone(test);
    // The result of a single call is the measure for the longer list below.
    alone.Record(alone.List, 1);
    alone.List.Close();
    const Work ofOne = Summarize(sim::WorkTrace(alone.Queue.Execute(alone.List).Work()));
    ASSERT_EQ(ofOne.Calls.size(), 1u);

    EmptyCallFixture fixture(test);
    // Prepares the list, so that what the second call writes is not mixed with pipeline state and
    // constants.
    fixture.Record(fixture.List, 1);
    CommandList& list = fixture.Driver();
    const WorkCounters before = list.Work;
    const sim::Trace written = fixture.Written(
        [&] {
          // Calls the recorder itself, past the entry that drops calls without commands.
          ExecuteIndirect(list, {.Signature = fixture.Signature.Driver(),
                                 .Arguments = fixture.Arguments.Driver(),
                                 .ArgumentOffset = 16,
                                 .Count = test.CountBuffer ? &fixture.Counts.Driver() : nullptr,
                                 .CountOffset = EmptyCallFixture::CountOffset,
                                 .MaxCommandCount = 0});
        },
        list.CurrentKind());
    // Taken before the list is closed, to show where the memory of the last template ends.
    const GpuAddress templatesEnd = list.Streams.Templates.Position().GpuVa;
    // Unlike a dropped call, the recorder takes a call index, but it counts no draws or
    // dispatches.
    EXPECT_EQ(list.Work.CallIndex, before.CallIndex + 1);
    EXPECT_EQ(list.Work.Draws, before.Draws);
    EXPECT_EQ(list.Work.Dispatches, before.Dispatches);
    EXPECT_EQ(written.Count<hw::Primitive>(), 0u);

    if (!test.Templates()) {
      // The table cannot hold the address of a buffer that is made with the fixture, so it is
      // filled into a copy here.
      Commands loop = test.Loop;
      for (std::vector<uint32_t>& command : loop) {
        // Only the load from memory carries an address, in its last two words with the low half
        // first.
        if (command[0] != 0x14800002) continue;
        const GpuAddress address =
            fixture.Counts.Driver().Address() + EmptyCallFixture::CountOffset;
        command[2] = Low32(address);
        command[3] = High32(address);
      }
      EXPECT_EQ((written.Only<hw::LoadRegisterReg, hw::LoadRegisterMem, hw::LoadRegisterImm>()
                     .Commands()),
                loop);
      EXPECT_EQ(written.Count<hw::GpgpuWalker>(), 0u);
    } else {
      // The patch program runs for no thread group.
      ASSERT_EQ(written.Count<hw::GpgpuWalker>(), 1u);
      const Words walker = WordsOf(written.First<hw::GpgpuWalker>());
      // These words are the group counts in X and Y, and 0 by 1 groups start nothing.
      EXPECT_EQ((Words{walker[7], walker[10]}), (Words{0, 1}));
    }

    fixture.List.Close();
    const sim::Trace ran = fixture.Queue.Execute(fixture.List);
    if (test.Templates()) {
      // The list jumps to the last call's check; its template returns at once.
      const auto last = std::ranges::find_if(
          ran | std::views::reverse, [](const auto& c) { return c.Dwords == Words{0x02800101}; });
      ASSERT_NE(last, std::ranges::rend(ran));
      // The base of a reverse iterator lies one past its element, so one step back gives the check
      // itself.
      const auto check = std::prev(last.base());
      // The check, the jump, the template's two commands and the one after the return are all read
      // below.
      ASSERT_GE(ran.end() - check, 5);
      // The trace follows the jump, so the third command is the first in the template and its
      // address is where the jump must lead.
      const GpuAddress target = check[2].Address;
      EXPECT_EQ(check[1].Dwords, (Words{0x18C00101, Low32(target), High32(target)}));
      EXPECT_EQ(check[2].Dwords, Words{0x02800100});
      EXPECT_EQ(check[3].Dwords, Words{0x05000000});
      EXPECT_EQ(check[3].Address, target + 4);
      // The jump is three words long, so the list goes on 12 bytes after it began.
      EXPECT_EQ(check[4].Address, check[1].Address + 12);
      // The end is all the template holds: no slot follows it.
      EXPECT_EQ(templatesEnd, target + 8);
    }
    // The whole list did the work of one call, so the second one added nothing.
    EXPECT_EQ(Summarize(sim::WorkTrace(ran.Work())), ofOne);
  }
}

TEST(ExecuteIndirect, RecordsNothingWithoutArgumentsOrAProgram) {
  IndirectFixture fixture;
  fixture.List.SetPipeline(fixture.Graphics());
  fixture.Mark();
  // A signature without arguments and one of a kind that has no program here are both accepted
  // without an error, but nothing may be drawn.
  fixture.RecordIndirect({{}, 16, 20, std::nullopt, false});
  fixture.RecordIndirect({{IndirectArgument(Arg::DispatchMesh)}, 12, 20, std::nullopt, false});
  const sim::Resource arguments = sim::UploadBuffer(fixture.Device, 64);
  fixture.List.Call(ListDdi::ExecuteIndirect, {}, 4, {arguments, 0}, {});
  // With a missing signature or argument buffer the call is an error and not just ignored. Both
  // errors are taken at once, as the list keeps them.
  fixture.List.Call(ListDdi::ExecuteIndirect, fixture.Signatures.front(), 4, {}, {});
  EXPECT_EQ(fixture.List.TakeErrors(), (std::vector{E_INVALIDARG, E_INVALIDARG}));
  EXPECT_TRUE(fixture.Run().Draws.empty());

  // A draw signature while a compute state is bound, and a dispatch one under a graphics state.
  IndirectFixture other;
  other.List.SetPipeline(other.Compute());
  other.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, 20, std::nullopt, false});
  // The list goes through both mismatches in turn, so the second also starts from what the first
  // has left.
  other.List.SetPipeline(other.Graphics());
  other.RecordIndirect({{IndirectArgument(Arg::Dispatch)}, 12, 20, std::nullopt, true});
  EXPECT_EQ(other.Driver().Work.Dispatches, 1u);
  const sim::WorkTrace work = other.Run();
  EXPECT_TRUE(work.Draws.empty());
  // Dispatches may still appear in the trace, but then none of them has a group in X and so none
  // does anything.
  EXPECT_TRUE(work.Dispatches.empty() ||
              std::ranges::all_of(work.Dispatches, [](const sim::TracedDispatch& d) {
                return d.Walker.Get(d.Walker.GroupsX) == 0;
              }));
}

TEST(ExecuteIndirect, AHugeCountIsOutOfMemoryAndNeverWraps) {
  // The templates need at least a word for each command, so 0xFFFFFFFF commands go far beyond 4
  // GiB. A size kept in 32 bits would wrap to a smaller one that could be allocated and then
  // overrun. The large stride does the same to the offsets into the arguments.
  for (const uint32_t stride : {16u, 0x40000000u}) {
    IndirectFixture fixture;
    fixture.List.SetPipeline(fixture.Graphics());
    const sim::CommandSignature signature(
        fixture.Device, {RootConstantsArgument(0, 1), IndirectArgument(Arg::Draw)}, stride,
        fixture.Root);
    const sim::Resource arguments = sim::UploadBuffer(fixture.Device, 64);
    fixture.List.Call(ListDdi::ExecuteIndirect, signature, 0xFFFFFFFF, {arguments, 0}, {});
    // The failure is reported by the list, and the template memory is not cut to fit.
    EXPECT_EQ(fixture.List.TakeErrors(), std::vector{E_OUTOFMEMORY});
  }
}

TEST(ExecuteIndirect, ReplaysEveryActiveViewWithItsOwnConstants) {
  const sim::GraphicsPipelineDesc views{
      .Vertex = Program(11, {.ViewMode = ViewInstancingMode::Replay, .ViewId = true}),
      .Views = {{0, 0}, {1, 1}, {2, 2}},
      .ViewFlags = ViewInstancingDesc::EnableMasking};
  // As elsewhere, 2 takes the loops and 12 the templates; the count makes it two commands for
  // both.
  for (const uint32_t max : {2u, 12u}) {
    IndirectFixture fixture;
    fixture.List.SetPipeline(fixture.Graphics(views));
    // Views 0 and 2 are active, so two commands become four draws.
    fixture.List.Check(ListDdi::SetViewInstanceMask, 0b101u);
    fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, max, 2, false});
    const sim::WorkTrace work = fixture.Run();
    ASSERT_EQ(work.Draws.size(), 4u) << max;
    std::vector<uint32_t> views;
    for (const sim::TracedDraw& draw : work.Draws) {
      const Words constants = draw.Constants(hw::Stage::Vertex, 1);
      views.push_back(constants.at(1));
      // Each replayed draw serves a single view, so the number of views in its constants is 1 and
      // the word after it is the view itself.
      EXPECT_EQ(constants.at(0), 1u);
    }
    // Register loops replay each command's views; templates run once for each view.
    EXPECT_EQ(views,
              max == 2 ? (std::vector<uint32_t>{0, 2, 0, 2}) : (std::vector<uint32_t>{0, 0, 2, 2}));
  }
}

// The two calls write the same work, and only a barrier on the first call's buffer decides whether
// they may be patched together.
TEST(ExecuteIndirect, CallsOnUnrelatedBuffersShareABatchingGroup) {
  for (const bool transition : {false, true}) {
    IndirectFixture fixture;
    sim::CommandList list(fixture.Device, {.BeginsRecording = false});
    // Enabled before Reset for the same reason as in the fixture above: the recording takes it up
    // when it begins.
    list.Driver().Indirect.Enabled = true;
    list.Reset();
    list.SetGraphicsRoot(fixture.Root);
    list.SetPipeline(fixture.Graphics());
    fixture.Target = &list;
    const IndirectCase test{{IndirectArgument(Arg::Draw)}, 16, 12, 3, false};
    fixture.RecordIndirect(test);
    if (transition) {
      ResourceBarrierRecord barrier{};
      barrier.Type = ResourceBarrierType::Transition;
      // The first buffer holds the arguments of the first call. Moving it away from the indirect
      // state means that it may change before the second call reads it, so that call cannot join
      // the earlier group.
      barrier.Transition = {.hResource = fixture.Buffers.front(),
                            .Before = ResourceStates::IndirectArgument,
                            .After = ResourceStates::CopyDest};
      list.Check(ListDdi::ResourceBarrier, 1, &barrier);
      fixture.ReuseArguments = true;
    }
    fixture.RecordIndirect(test);
    EXPECT_EQ(list.Driver().Indirect.Groups.size(), transition ? 2u : 1u);
    list.Close();
    const sim::WorkTrace work(fixture.Queue.Execute(list));
    // Three draws by the count from each call, however they are grouped.
    EXPECT_EQ(work.Draws.size(), 6u);
    // Copies out of register 0x2290 are counted because a group makes one, which shows in the run
    // itself that the group's setup is shared.
    const auto saves = std::ranges::count_if(work.Commands, [](const sim::TracedCommand& c) {
      return c.Is<hw::LoadRegisterReg>() && c.Dwords[1] == 0x2290;
    });
    EXPECT_EQ(saves, transition ? 2 : 1);
  }
}

TEST(ExecuteIndirect, AListCanAskForTheRegisterLoopsAndStridesReachBeyond4GiB) {
  IndirectFixture fixture;
  fixture.List.SetPipeline(fixture.Graphics());
  // Twelve draws would take the templates otherwise, as in the tests above; the list can be told
  // to use the loops for them.
  fixture.Driver().Indirect.RegisterPathThreshold = 2;
  // A stride of 1 GiB with a buffer of 64 bytes works only because this list is looked at and not
  // run.
  const sim::CommandSignature signature(fixture.Device, {IndirectArgument(Arg::Draw)}, 0x40000000);
  const sim::Resource arguments = sim::UploadBuffer(fixture.Device, 64);
  fixture.Mark();
  fixture.List.Check(ListDdi::ExecuteIndirect, signature, 12, {arguments, 8}, {});
  const sim::Trace written = fixture.Finish();
  EXPECT_EQ(written.Count<hw::GpgpuWalker>(), 0u);
  EXPECT_EQ(written.Count<hw::Primitive>(), 12u);
  // The first load of the fifth slot reads 4 GiB beyond the first.
  std::vector<uint64_t> firstLoads;
  for (const sim::TracedCommand& command : written) {
    // Register 0x2434 is loaded once in each slot, so its loads give the start of each command's
    // arguments.
    if (command.Is<hw::LoadRegisterMem>() && command.Dwords[1] == 0x2434)
      firstLoads.push_back(command.As<hw::LoadRegisterMem>().Get(hw::LoadRegisterMem::Address));
  }
  ASSERT_EQ(firstLoads.size(), 12u);
  // Four strides of 0x40000000 are exactly 4 GiB, which a 32-bit offset would turn into 0 and so
  // into the first slot's address.
  EXPECT_EQ(firstLoads[4] - firstLoads[0], uint64_t{4} << 30);
}

TEST(ExecuteIndirect, TellsAToolOfEachCall) {
  std::vector<std::pair<uint64_t, const Resource*>> calls;
  DeviceSetup setup;
  setup.Config.Tool = {
      .Enabled = true,
      .NotifyIndirect = [&](Device&, const ReportedCall& call, const Resource* count) {
        // The count buffer is handed over as a pointer, null when the call has none.
        calls.emplace_back(call.CallIndex, count);
      }};
  IndirectFixture fixture(setup);
  fixture.List.SetPipeline(fixture.Graphics());
  // The pipeline's stage commands are written again, for the tool to give them its kernels.
  const sim::Trace written = fixture.Written([&] {
    fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, 2, std::nullopt, false});
  });
  EXPECT_EQ((written.Only<hw::Vs, hw::Ps>().Names()),
            (std::vector<std::string_view>{"3DSTATE_VS", "3DSTATE_PS"}));
  // Fourteen draws take the templates, where the first call took the loops, so the tool is told of
  // calls on both.
  fixture.RecordIndirect({{IndirectArgument(Arg::Draw)}, 16, 14, 1, false});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first + 1, calls[1].first);
  EXPECT_EQ(calls[0].second, nullptr);
  // The count buffer is made after the arguments and is therefore the last one.
  EXPECT_EQ(calls[1].second, &fixture.Buffers.back().Driver());
  // Two draws from the first call and one, by its count, from the second.
  EXPECT_EQ(fixture.Run().Draws.size(), 3u);
}

TEST(ExecuteIndirect, AsksAToolForAComputeKernelAndKeepsItsOwn) {
  std::vector<uint64_t> asked;
  DeviceSetup setup;
  setup.Config.Tool = {.Enabled = true,
                       .ReportKernel = [](Device&, const KernelReport&) {},
                       .OverrideKernel =
                           [&](Device&, uint64_t id, const ReportedCall&) {
                             asked.push_back(id);
                             return 0x12345u;
                           }};
  IndirectFixture fixture(setup);
  const auto& compute = fixture.Compute();
  fixture.List.SetPipeline(compute);
  fixture.RecordIndirect({{IndirectArgument(Arg::Dispatch)}, 12, 2, std::nullopt, false});
  // Asked once for the call, though it has two commands.
  EXPECT_EQ(asked, std::vector<uint64_t>{compute.Driver().Id * 16 + 8});
  const sim::WorkTrace work = fixture.Run();
  ASSERT_EQ(work.Dispatches.size(), 2u);
  // The tool's 0x12345 would show here as 0x12340, as it does for a direct dispatch. An indirect
  // one asks but goes on with the pipeline's own kernel.
  for (const auto& dispatch : work.Dispatches) EXPECT_NE(dispatch.Descriptor.Dwords[0], 0x12340u);
}

TEST(ExecuteIndirect, RecordingSurvivesEveryFailure) {
  // The device is the only thing that comes from outside, so signatures, programs and lists are
  // made anew in each run and their creation can fail too.
  SweepFailures(
      {},
      [](TestDevice& device) {
        const sim::RootSignature root(device, {sim::RootConstantsAt(0, 4)});
        const sim::CommandSignature draws(
            device, {RootConstantsArgument(0, 1), IndirectArgument(Arg::Draw)}, 20, root);
        const sim::CommandSignature dispatches(device, {IndirectArgument(Arg::Dispatch)}, 12);
        const sim::Resource arguments = sim::UploadBuffer(device, 4096);
        sim::CommandList list(device);
        list.SetGraphicsRoot(root);
        list.SetComputeRoot(root);
        const sim::GraphicsPipeline graphics(device, root);
        list.SetPipeline(graphics);
        // Root constants send this call to the templates; the two dispatch calls below take the
        // loops with 3 commands and the templates with 30.
        list.Check(ListDdi::ExecuteIndirect, draws, 20, {arguments, 0}, {});
        const sim::ComputePipeline compute(device, root, Program());
        list.SetPipeline(compute);
        // The count lies in the argument buffer itself, 64 bytes on and so behind the 36 bytes of
        // the three commands.
        list.Check(ListDdi::ExecuteIndirect, dispatches, 3, {arguments, 0}, {arguments, 64});
        list.Check(ListDdi::ExecuteIndirect, dispatches, 30, {arguments, 0}, {});
        list.Close();
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL},
       .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
