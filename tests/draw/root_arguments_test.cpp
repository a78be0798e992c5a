/*
 * Follows root arguments from the calls that set them to the constants that shaders see when the
 * recorded list runs. RootArgumentsOf runs the same tests for draws and for dispatches by choosing
 * between the graphics and the compute entry of each call, and its Seen runs the list and answers
 * the arguments of each piece of work. The remaining tests cover the commands and buffers behind
 * this: stage constants, promoted views, driver constants, the driver's own root slot, and
 * descriptor tables that are set again. Arguments belong to the work recorded after them, so the
 * order of calls is what most cases are about.
 */
#include <gtest/gtest.h>

#include "descriptor/root_signature.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "sim/compiler/compiler.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/host_allocations.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

// The same calls for draws and for dispatches, which must treat their arguments alike.
class RootArgumentsOf : public testing::TestWithParam<PipelineKind>, public Drawing {
 protected:
  // The pipeline of the tested kind is bound before each test body, so Work can be called at once.
  RootArgumentsOf() { List.SetPipeline(Either<D3D12DDI_HPIPELINESTATE>(Graphics(), Compute())); }

  bool IsGraphics() const { return GetParam() == PipelineKind::Graphics; }
  // Picks by the test's parameter. Both arguments are evaluated whichever is chosen, and the
  // answer is a copy, so objects that must not be copied are passed as pointers.
  template <class T>
  T Either(const T& graphics, const T& compute) const {
    return IsGraphics() ? graphics : compute;
  }

  // This goes through Call, not Check, because a test below expects it to fail and takes the error
  // afterwards.
  void SetSignature(D3D12DDI_HROOTSIGNATURE root) {
    List.Call(Either(ListDdi::SetGraphicsRootSignature, ListDdi::SetComputeRootSignature), root);
  }
  void SetConstant(uint32_t value, uint32_t index = 0) {
    List.Check(Either(ListDdi::SetGraphicsRoot32BitConstant, ListDdi::SetComputeRoot32BitConstant),
               Constants, value, index);
  }
  // The entry wants the count before the values, so the arguments change places here.
  void SetConstants(const uint32_t* values, uint32_t count, uint32_t first) {
    List.Call(Either(ListDdi::SetGraphicsRoot32BitConstants, ListDdi::SetComputeRoot32BitConstants),
              Constants, count, values, first);
  }
  void SetTable(uint32_t parameter, uint64_t start) {
    List.Call(
        Either(ListDdi::SetGraphicsRootDescriptorTable, ListDdi::SetComputeRootDescriptorTable),
        parameter, {start});
  }
  void Work() { IsGraphics() ? List.Draw() : List.Dispatch(); }

  // The first eight dwords of the root arguments that each draw or dispatch saw.
  Commands Seen() {
    // Running the list is the last step of a test: the work is collected from the whole recording
    // at once.
    const sim::WorkTrace work = Drawing::Run();
    Commands seen;
    for (const sim::TracedDraw& draw : work.Draws) {
      // Both stages are active in this pipeline and must be given the same root arguments.
      EXPECT_EQ(draw.Constants(hw::Stage::Vertex), draw.Constants(hw::Stage::Pixel));
      seen.push_back(draw.Constants(hw::Stage::Pixel));
    }
    for (const sim::TracedDispatch& dispatch : work.Dispatches) seen.push_back(dispatch.Constants);
    // Brings each entry to eight dwords for comparison: shorter ones are filled with 0, and for
    // dispatches the driver constants behind them are cut off.
    for (Words& arguments : seen) arguments.resize(8);
    return seen;
  }
};

// Constants fill dwords 0 to 3, a root view dwords 4 and 5, and the two tables dwords 6 and 7.
// Each piece of work must keep the values that were set when it was recorded, and work without a
// change in between sees the same ones again.
TEST_P(RootArgumentsOf, AChangeReachesOnlyLaterWork) {
  const uint32_t values[] = {7, 8};
  Work();
  SetConstant(5, 3);
  SetConstants(values, 2, 1);
  // A count of 0 is accepted and stores nothing, so dword 0 stays 0.
  SetConstants(values, 0, 0);
  Work();
  Work();
  // Only the low 32 bits of a table's address are stored, here 0x140.
  SetTable(Textures, 0xABCD'0000'0140);
  SetTable(Samplers, 0x20);
  SetTable(Constants, 0x40);  // No table, so nothing is stored.
  Work();
  EXPECT_EQ(Seen(), (Commands{{0, 0, 0, 0, 0, 0, 0, 0},
                              {0, 7, 8, 5, 0, 0, 0, 0},
                              {0, 7, 8, 5, 0, 0, 0, 0},
                              {0, 7, 8, 5, 0, 0, 0x140, 0x20 | sim::Compiler::SamplerTableTag}}));
}

// Bit 47 is copied into the bits above it, so 0x800000000100 is stored with the high dword
// 0xFFFF8000. Shifted right once, the address has that bit clear and its high dword is plain
// 0x4000. The three kinds of view share one parameter and each replaces the last.
TEST_P(RootArgumentsOf, ViewsAreStoredInCanonicalForm) {
  using namespace ListDdi;
  GpuAddress address = 0x0000'8000'0000'0100;
  for (const auto set :
       {Either(SetGraphicsRootConstantBufferView, SetComputeRootConstantBufferView),
        Either(SetGraphicsRootShaderResourceView, SetComputeRootShaderResourceView),
        Either(SetGraphicsRootUnorderedAccessView, SetComputeRootUnorderedAccessView)}) {
    List.Check(set, Buffer, address);
    address >>= 1;
    Work();
  }
  EXPECT_EQ(Seen(), (Commands{{0, 0, 0, 0, 0x100, 0xFFFF8000, 0, 0},
                              {0, 0, 0, 0, 0x80, 0x4000, 0, 0},
                              {0, 0, 0, 0, 0x40, 0x2000, 0, 0}}));
}

// Setting the same signature again, or a null one, keeps the 1. The clear zeroes it, and the other
// signature drops the 2 before the 3 is written to dword 1.
TEST_P(RootArgumentsOf, OnlyAnotherSignatureOrAClearZeroesThem) {
  const sim::RootSignature other(Device, {sim::RootConstantsAt(0, 3)});
  SetConstant(1);
  SetSignature(Root);
  SetSignature({});
  Work();
  List.Check(ListDdi::ClearRootArguments);
  Work();
  SetConstant(2);
  SetSignature(other);
  SetConstant(3, 1);
  Work();
  EXPECT_EQ(Seen(), (Commands{{1, 0, 0, 0, 0, 0, 0, 0}, Words(8), {0, 3, 0, 0, 0, 0, 0, 0}}));
}

// Each failing call must leave the values 9 and 0x40 in place, with the list still fit for work
// afterwards.
TEST_P(RootArgumentsOf, FailedCallsLeaveThemAsTheyWere) {
  SetConstant(9);
  SetTable(Textures, 0x40);
  SetConstants(nullptr, 1, 0);
  // The flag is static and outlives the test, so it is switched off as soon as the one call that
  // should fail is done.
  sim::Compiler::WatchEncodePointer = true;
  sim::Calls::Fail("EncodePointer", E_OUTOFMEMORY);
  SetTable(Textures, 0x80);
  sim::Compiler::WatchEncodePointer = false;
  // The null values are refused as E_INVALIDARG. The failed encoding is reported as E_FAIL,
  // although the call itself failed with E_OUTOFMEMORY.
  EXPECT_EQ(List.TakeErrors(), (std::vector{E_INVALIDARG, E_FAIL}));

  // The stream's chunk is full, and it cannot get another.
  const sim::RootSignature large(Device, {sim::RootConstantsAt(0, 64)});
  CommandStreams& streams = Driver().Streams;
  // The streams are chosen by pointer because Either answers a copy, and the chunk changed below
  // has to be the list's own.
  MemoryChunk& chunk = Either(&streams.RootArguments, &streams.ComputeRootArguments)->Current();
  chunk.Used = chunk.Limit;
  {
    // The watch lives in its own scope, so that allocations can succeed again before the errors
    // are taken and the list is run.
    HostAllocationWatch allocations;
    allocations.Fail(0);
    SetSignature(large);
  }
  EXPECT_EQ(List.TakeErrors(), std::vector{E_OUTOFMEMORY});
  // The new signature must not be recorded when its block could not be had, or later calls would
  // write to a block of the wrong layout.
  EXPECT_EQ(Either(Driver().GraphicsArguments, Driver().ComputeArguments).Signature,
            &Root.Driver());
  Work();
  EXPECT_EQ(Seen(), (Commands{{9, 0, 0, 0, 0, 0, 0x40, 0}}));
}

INSTANTIATE_TEST_SUITE_P(, RootArgumentsOf,
                         testing::Values(PipelineKind::Graphics, PipelineKind::Compute),
                         [](const auto& test) {
                           return test.param == PipelineKind::Graphics ? "Draws" : "Dispatches";
                         });

// The first draw uses a geometry stage and the next pipeline does not. That stage gets one empty
// command, and a draw with nothing changed sends none at all.
TEST(StageConstants, AreSentForActiveStagesAndEmptiedOnceForThoseThatLeave) {
  Drawing drawing;
  const auto sentByDraw = [&] {
    return drawing.Written([&] { drawing.List.Draw(); }).Only<hw::Constants>().Commands();
  };
  drawing.List.SetPipeline(drawing.Graphics({.Geometry = Program(5)}));
  drawing.List.Draw();
  drawing.List.SetPipeline(drawing.Graphics());

  const uint32_t mocs = drawing.Driver().GetAdapter().CacheControl(CachePolicy::ConstantBuffer)
                        << 8;
  // Builds the command that points a stage at the root arguments. The block's address is read at
  // each use, since a changed constant can give the list a new block.
  const auto withRoot = [&](uint32_t header) {
    const GpuAddress root = drawing.Driver().GraphicsArguments.Block.GpuVa;
    return Words{header | mocs, 1, 0, Low32(root), High32(root), 0, 0, 0, 0, 0, 0};
  };
  EXPECT_EQ(sentByDraw(), (Commands{withRoot(0x78150009),
                                    {0x78160009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    withRoot(0x78170009)}));
  EXPECT_EQ(sentByDraw(), Commands{});
  drawing.List.SetGraphicsConstant(Drawing::Constants, 1);
  EXPECT_EQ(sentByDraw(), (Commands{withRoot(0x78150009), withRoot(0x78170009)}));

  // With no arguments to point at, the vertex stage's command is still sent, with its buffers
  // empty, so that the old block is no longer in use.
  const sim::RootSignature empty(drawing.Device, {});
  drawing.List.SetGraphicsRoot(empty);
  EXPECT_EQ(sentByDraw().at(0), (Words{0x78150009 | mocs, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A promotion names the byte offset of a view's address in the root arguments, a byte offset in
// the buffer and a length in units of 32 bytes. Promotions 0 to 3 feed the constant buffers 2, 3,
// 1 and 0 in that order, as the checks below show.
TEST(StageConstants, PromotedViewsTakeTheirBuffersOnceTheyAreSet) {
  Drawing drawing;
  // The 1 in dword 0 and the 2 in dword 8 tell the first 32 bytes of the buffer from the next.
  const std::array<uint32_t, 32> contents{1, 0, 0, 0, 0, 0, 0, 0, 2};
  const sim::Resource buffer = sim::UploadBuffer(drawing.Device, BytesOf(contents));
  // The view is stored from dword 4 on, which is byte 16.
  constexpr uint32_t View = 16;
  drawing.List.SetPipeline(drawing.Graphics(
      {.Vertex = Program(1, {.Promotions = {{View, 0, 2}, {View, 32, 1}}}),
       .Pixel = Program(2, {.Promotions = {{}, {}, {View, 32, 1}, {View, 0, 1}}})}));
  drawing.List.Draw();
  drawing.List.Check(ListDdi::SetGraphicsRootConstantBufferView, Drawing::Buffer, buffer.Address());
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  const auto from = [&](size_t first, size_t count) {
    return Words(&contents[first], &contents[first + count]);
  };
  // While the view is unset its address is 0, so the stage must be given no buffer rather than one
  // that reads from 0.
  EXPECT_EQ(work.Draws[0].Constants(hw::Stage::Vertex, 2), Words{});
  EXPECT_EQ(work.Draws[1].Constants(hw::Stage::Vertex, 2), from(0, 16));
  EXPECT_EQ(work.Draws[1].Constants(hw::Stage::Vertex, 3), from(8, 8));
  EXPECT_EQ(work.Draws[1].Constants(hw::Stage::Pixel, 1), from(8, 8));
  EXPECT_EQ(work.Draws[1].Constants(hw::Stage::Pixel, 0), from(0, 8));
}

// The driver constants are the heap's address, the address of the program's data and a static
// sampler, each left 0 where a program does not use it. A new heap must give new constants to
// later work and leave earlier work with the old ones.
TEST(DriverConstants, FollowTheHeapAndLeaveEarlierWorkAlone) {
  Drawing drawing;
  sim::CommandList& list = drawing.List;
  const sim::RootSignature root(drawing.Device, {sim::RootConstantsAt(0, 8)},
                                {{.Rules = sim::DefaultSampler.Rules}});
  const ProgramUses all{.DataSize = 16, .HeapBase = true, .StaticSamplers = true};
  const sim::GraphicsPipeline graphics(
      drawing.Device, root, {.Vertex = Program(1, {.HeapBase = true}), .Pixel = Program(2, all)});
  const sim::ComputePipeline compute(drawing.Device, root, Program(3, all));
  const sim::DescriptorHeap first(drawing.Device, DescriptorHeapType::CbvSrvUav, 1);
  const sim::DescriptorHeap second(drawing.Device, DescriptorHeapType::CbvSrvUav, 1);
  // The second heap is set twice in a row, to show that nothing is sent again when the heap stays
  // the same.
  const std::array heaps{&first, &second, &second};
  list.SetGraphicsRoot(root);
  list.SetComputeRoot(root);
  for (const bool draws : {true, false}) {
    list.SetPipeline(draws ? graphics.Handle() : compute.Handle());
    for (const sim::DescriptorHeap* heap : heaps) {
      const D3D12DDI_HDESCRIPTORHEAP handle = *heap;
      list.Check(ListDdi::SetDescriptorHeaps, 1, &handle);
      draws ? list.Draw() : list.Dispatch();
    }
  }

  const sim::WorkTrace work = drawing.Run();
  const uint32_t sampler = root.Driver().StaticSamplerPointers()[0];
  const GpuAddress pixelData = graphics.Driver().Buffers.Data.Allocation().GpuVa;
  const GpuAddress computeData = compute.Driver().Buffers.Data.Allocation().GpuVa;
  for (size_t i = 0; i < heaps.size(); ++i) {
    const GpuAddress base = heaps[i]->Driver().Store().GpuVa;
    const auto expected = [&](GpuAddress data, uint32_t samplers) {
      return Words{Low32(base), High32(base), Low32(data), High32(data), samplers, 0, 0, 0};
    };
    EXPECT_EQ(work.Draws.at(i).Constants(hw::Stage::Vertex, 1), expected(0, 0));
    EXPECT_EQ(work.Draws.at(i).Constants(hw::Stage::Pixel, 1), expected(pixelData, sampler));
    const Words& constants = work.Dispatches.at(i).Constants;
    // The signature has 8 root constants, so a dispatch finds the driver constants from dword 8
    // on.
    EXPECT_EQ(Words(&constants[8], &constants[16]), expected(computeData, sampler));
  }
  // The first draw sends five commands, one for each stage, and the second sends two for the
  // vertex and pixel stages. The third adds none.
  EXPECT_EQ(work.Commands.Count<hw::Constants>(), 5u + 2);
  EXPECT_EQ(work.Dispatches[2].Walker, work.Dispatches[1].Walker);
}

// The slot holds its value for one draw: the first sees 0x100, and the second sees 0 though no
// call was made in between.
TEST(DriverRootSlot, IsZeroedBehindTheConstantsOfEachDraw) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics(
      {.Vertex = Program(1, {.DriverRootSlot = Drawing::Buffer, .HasDriverRootSlot = true})}));
  drawing.List.Check(ListDdi::SetGraphicsRootConstantBufferView, Drawing::Buffer, 0x100);
  drawing.List.Draw();
  drawing.List.Draw();
  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Draws.at(0).Constants(hw::Stage::Vertex)[4], 0x100u);
  EXPECT_EQ(work.Draws.at(1).Constants(hw::Stage::Vertex)[4], 0u);
}

// The signature has a single parameter, so the slot the program names does not exist there and the
// draw is refused. The entry is used directly because the error is expected.
TEST(DriverRootSlot, MustLieInTheListsSignature) {
  Drawing drawing;
  const sim::RootSignature small(drawing.Device, {sim::RootConstantsAt(0, 8)});
  drawing.List.SetGraphicsRoot(small);
  drawing.List.SetPipeline(drawing.Graphics(
      {.Vertex = Program(1, {.DriverRootSlot = Drawing::Buffer, .HasDriverRootSlot = true})}));
  drawing.List.Call(ListDdi::DrawInstanced, 3, 1, 0, 0);
  EXPECT_EQ(drawing.List.TakeErrors(), std::vector{E_INVALIDARG});
}

// With the feature on, tables set earlier come back when the next graphics pipeline is set, even
// after a clear. The clear therefore has to come before the pipeline in the loop. With it off, the
// cleared arguments stay 0.
TEST(RememberedTables, AreSetAgainForTheNextPipeline) {
  for (const bool enabled : {false, true}) {
    Drawing drawing({.Config = {.SelectFeatures = [&](AilFeatureSet& ail) {
                       if (enabled) ail.AilRebindDescriptorTable.Enable();
                     }}});
    sim::CommandList& list = drawing.List;
    list.SetPipeline(drawing.Graphics());
    list.Check(ListDdi::SetGraphicsRootDescriptorTable, Drawing::Textures, {0x40});
    list.Check(ListDdi::SetGraphicsRootDescriptorTable, Drawing::Samplers, {0x20});
    for (const uint32_t pixel : {3, 4}) {
      list.Check(ListDdi::ClearRootArguments);
      list.SetPipeline(drawing.Graphics({.Pixel = Program(pixel)}));
      list.Draw();
    }
    // Nothing is replayed on leaving a compute pipeline, so this shader is given no textures.
    list.SetPipeline(drawing.Compute());
    list.SetPipeline(drawing.Graphics({.Pixel = Program(5)}));
    list.Check(ListDdi::ClearRootArguments);
    list.SetPipeline(drawing.Graphics());
    list.Draw();

    Commands tables;
    // The loop binds to a member of the temporary trace, which keeps the whole trace alive until
    // the loop ends.
    for (const sim::TracedDraw& draw : drawing.Run().Draws)
      tables.push_back({draw.Constants(hw::Stage::Pixel)[6], draw.Constants(hw::Stage::Pixel)[7]});
    // Dword 6 is the texture table and dword 7 the sampler table, stored with its tag as 0x21. The
    // third draw gets its samplers back but no textures.
    EXPECT_EQ(tables,
              enabled ? (Commands{{0x40, 0x21}, {0x40, 0x21}, {0, 0x21}}) : Commands(3, Words(2)));
  }
}

}  // namespace
}  // namespace TORVA::test
