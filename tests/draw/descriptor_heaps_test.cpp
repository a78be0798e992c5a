/*
 * Binds descriptor heaps on a command list and checks the commands written for them. The bases
 * move under a predicate: the ids of the heaps in force are kept in registers 0x2678 and 0x267C,
 * compared with the new ids, and written back after the move. A repeat can thus be dropped twice,
 * by the list before it writes anything and by the GPU when it runs the commands. An empty trace
 * from HeapDrawing::Bind means that the list dropped it.
 */
#include <gmock/gmock.h>

#include "descriptor/descriptor_heap.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

struct HeapDrawing : Drawing {
  using Drawing::Drawing;

  sim::Trace Bind(const std::vector<D3D12DDI_HDESCRIPTORHEAP>& heaps) {
    return Written([&] { List.SetHeaps(heaps); }, Driver().CurrentKind());
  }

  const sim::DescriptorHeap Views{Device, DescriptorHeapType::CbvSrvUav, 100};
  const sim::DescriptorHeap Samplers{Device, DescriptorHeapType::Sampler, 2048};
  // These read the two heaps above, so they have to be declared after them.
  const uint32_t ViewsId = Views.Driver().Id(), SamplersId = Samplers.Driver().Id();
};

TEST(DescriptorHeapBinding, MovesTheBasesUnderAPredicate) {
  HeapDrawing drawing;
  const sim::Trace written = drawing.Bind({drawing.Samplers, {}, drawing.Views});
  // The base address command holds addresses of this run, so it is left out here and checked as
  // command 6 below. It lies behind the predicate and before the commands that record the new ids.
  EXPECT_EQ(written.Without<hw::StateBaseAddress>().Commands(),
            (Commands{{0x15000001, 0x2678, 0x2400},
                      {0x15000001, 0x267C, 0x2404},
                      {0x11000001, 0x2408, drawing.ViewsId},
                      {0x11000001, 0x240C, drawing.SamplersId},
                      {0x060000C2},
                      {0x00800003},
                      PipeControlDwords(0x404),
                      {0x00800000},
                      {0x15000001, 0x241C, 0x2418},
                      {0x11000001, 0x267C, drawing.SamplersId},
                      {0x11000001, 0x2678, drawing.ViewsId}}));

  const AllocationInfo& views = drawing.Views.Driver().Store();
  const AllocationInfo& samplers = drawing.Samplers.Driver().Store();
  const uint32_t enabled =
      drawing.Driver().GetAdapter().CacheControl(CachePolicy::Bindless) << 4 | 1;
  const Words sba = written[6].Dwords;
  ASSERT_EQ(sba.size(), 22u);
  // The surfaces' size is in units of 64 bytes less one, so 6400 bytes would give 99 << 12. The
  // samplers' size is in bytes, cut to a multiple of 4096.
  EXPECT_EQ(Words(sba.begin() + 16, sba.end()),
            (Words{Low32(views.GpuVa) | enabled, High32(views.GpuVa),
                   Low32(views.Size / 64 - 1) << 12, Low32(samplers.GpuVa) | enabled,
                   High32(samplers.GpuVa), Low32(samplers.Size) & 0xFFFFF000}));
  for (const size_t otherBase : {1, 4, 6, 8, 10}) EXPECT_EQ(sba[otherBase] & 1, 0u);
}

TEST(DescriptorHeapBinding, OneHeapWithEveryWorkaround) {
  HeapDrawing drawing(WithImmediateBarriers({.Info = InfoWith([](AdapterInfo& info) {
                                               info.Workarounds.RemapRegisters = true;
                                               info.Workarounds.BracketInvalidations = true;
                                               info.Workarounds.SelectAroundBaseAddress = true;
                                             })}));
  drawing.Driver().SelectPipeline(PipelineKind::Compute);
  const sim::Trace written = drawing.Bind({drawing.Samplers});
  // With no view heap, both sides of that comparison are loaded with 0 and so agree, and 0x2678 is
  // not written at the end. The id of a view heap bound earlier would stay recorded.
  EXPECT_EQ(written.Without<hw::StateBaseAddress>().Commands(),
            (Commands{{0x11020001, 0x2400, 0},
                      {0x15030001, 0x267C, 0x2404},
                      {0x11020001, 0x2408, 0},
                      {0x11020001, 0x240C, drawing.SamplersId},
                      {0x060000C2},
                      {0x00800003},
                      {0x69041310},
                      {0x69041312},
                      {0x11000001, 0x20D8, 0x40004000},
                      PipeControlDwords(0x404),
                      {0x11000001, 0x20D8, 0x40000000},
                      {0x00800000},
                      {0x15030001, 0x241C, 0x2418},
                      {0x11020001, 0x267C, drawing.SamplersId}}));
  EXPECT_FALSE(
      written[7].As<hw::StateBaseAddress>().Get(hw::StateBaseAddress::BindlessSurfaces.Modify));
}

TEST(DescriptorHeapBinding, AComputeListLeavesItsPipelineOnlyAfterSelectingItItself) {
  HeapDrawing drawing({.Info = InfoWith([](AdapterInfo& info) {
                         info.Features.ComputeEngine = true;
                         info.Workarounds.SelectAroundBaseAddress = true;
                         info.Workarounds.SelectOnComputeLists = true;
                       })},
                      {.Queue = QueueFlags::Compute});
  // The workaround would select around the base address, but this list has not selected a pipeline
  // itself yet, so it must not leave the one it is in.
  EXPECT_EQ(drawing.Bind({drawing.Views}).Count<hw::PipelineSelect>(), 0u);
  drawing.List.SetPipeline(drawing.Compute(Program(1, {.OwnPipelineSelect = true})));
  EXPECT_EQ(drawing.Bind({drawing.Samplers}).Count<hw::PipelineSelect>(), 2u);
}

TEST(DescriptorHeapBinding, TheListSkipsARepeatedCall) {
  HeapDrawing drawing;
  CommandList& list = drawing.Driver();
  EXPECT_FALSE(drawing.Bind({drawing.Views, drawing.Samplers}).empty());
  EXPECT_TRUE(drawing.Bind({drawing.Samplers, drawing.Views}).empty());
  EXPECT_FALSE(drawing.Bind({drawing.Views}).empty());
  EXPECT_TRUE(drawing.Bind({drawing.Views}).empty());

  // The skip belongs to the state that is current, so the same heap is written again for the
  // internal one.
  list.MakeCurrent(list.InternalState);
  EXPECT_FALSE(drawing.Bind({drawing.Views}).empty());
  list.MakeCurrent(list.ApplicationState);

  EXPECT_TRUE(drawing.Bind({}).empty());
  // An empty call writes nothing and leaves the heap in place, but the next call is written even
  // though it names the same heap.
  EXPECT_EQ(list.Heaps.Resources(), &drawing.Views.Driver());
  EXPECT_FALSE(drawing.Bind({drawing.Views}).empty());
  EXPECT_FALSE(drawing.Bind({drawing.Samplers}).empty());
  // A call that names any heap replaces both, so samplers alone drop the views.
  EXPECT_EQ(list.Heaps.Resources(), nullptr);

  drawing.List.Call(ListDdi::SetDescriptorHeaps, 1, nullptr);
  EXPECT_THAT(drawing.List.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
}

TEST(DescriptorHeapBinding, TheGpuSkipsHeapsThatAreInForceAndStillDraws) {
  HeapDrawing drawing;
  const sim::DescriptorHeap others(drawing.Device, DescriptorHeapType::CbvSrvUav, 1);
  drawing.List.SetPipeline(drawing.Graphics());
  for (const sim::DescriptorHeap* heap : {&drawing.Views, &drawing.Views, &others}) {
    // The empty call makes the list forget the last one, so the repeated heap reaches the GPU,
    // whose predicate has to skip it.
    drawing.List.SetHeaps({});
    drawing.List.SetHeaps({*heap, drawing.Samplers});
    drawing.List.Draw();
  }
  const sim::WorkTrace work = drawing.Run();
  // Base addresses set before the first predicate are not counted. Of the three changes after it
  // the second is skipped, which leaves two.
  const sim::Trace changes = work.Commands.Slice(work.Commands.IndexOf<hw::SetPredicate>());
  EXPECT_EQ(changes.Count<hw::StateBaseAddress>(), 2u);
  EXPECT_EQ(work.Draws.at(1).State.Bases.BindlessSurfaces, drawing.Views.Driver().Store().GpuVa);
  EXPECT_EQ(work.Draws.at(2).State.Bases.BindlessSurfaces, others.Driver().Store().GpuVa);
}

}  // namespace
}  // namespace TORVA::test
