/*
 * Dispatches compute kernels on a simulated device and checks the state, descriptors and constants
 * that each dispatch sees when the recorded work is run. Binding a pipeline adds its descriptor to
 * a table that up to sixteen kernels share, and writes commands when a new table or another
 * configuration is needed. The PreparedKernel tests cover kernels whose arguments are rewritten
 * for each dispatch, with heap offsets turned into indices, surface addresses or entries of a
 * binding table. Tests that change a kernel through KernelOf do so before they dispatch it.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "commandlist/compute_commands.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using ComputeNames = std::vector<std::string_view>;

// A bind writes these when it starts a table or changes the configuration, and nothing when the
// kernel fits into the current table.
const ComputeNames NewConfiguration{"PIPE_CONTROL", "MEDIA_VFE_STATE", "MEDIA_STATE_FLUSH",
                                    "MEDIA_INTERFACE_DESCRIPTOR_LOAD"};

ComputeKernel& KernelOf(const sim::Pipeline& pipeline) {
  // The reference can be written to even though the pipeline is const, and the tests use it to
  // change a kernel after its creation.
  return pipeline.Driver().AsCompute().Kernel;
}

// Answers what binding the pipeline wrote.
ComputeNames BindAndDispatch(Drawing& drawing, const sim::Pipeline& pipeline) {
  const sim::Trace written =
      drawing.Written([&] { drawing.List.SetPipeline(pipeline); }, PipelineKind::Compute);
  drawing.List.Dispatch();
  return written.Names();
}

TEST(Dispatch, PatchesTheKernelsWalkerAndCarriesItsStaticConstants) {
  Drawing drawing;
  const auto& plain = drawing.Compute(Program(1, {.GroupSize = {32}}));
  for (const auto* pipeline : {&plain, &drawing.Compute(Program(2, {.DispatchAlongY = true}))}) {
    drawing.List.SetPipeline(*pipeline);
    drawing.List.Dispatch(2, 3, 4);
  }
  EXPECT_EQ(drawing.Driver().Work.Dispatches, 2u);

  const sim::WorkTrace work = drawing.Run();
  const auto walker = [&](size_t i) { return WordsOf(work.Dispatches.at(i).Walker); };
  const uint32_t data = walker(0)[3];
  // Group counts 2, 3 and 4 stand in words 7, 10 and 12. The first kernel's 32 bytes of arguments
  // and 64 of static constants take up 128, which is why the next dispatch's data starts at data +
  // 128.
  EXPECT_EQ(walker(0), (Words{0x7105010D, 0, 128, data, 0x40000001, 0, 0, 2, 0, 0, 3, 0, 4, 0xFFFF,
                              0xFFFFFFFF}));
  EXPECT_EQ(walker(1), (Words{0x7105010D, 1, 64, data + 128, 0x40000000, 0, 0, 3, 0, 0, 2, 0, 4, 1,
                              0xFFFFFFFF}));
  EXPECT_TRUE(
      std::ranges::equal(std::as_bytes(std::span(work.Dispatches[0].Constants)).subspan(32, 64),
                         KernelOf(plain).StaticConstants));
}

TEST(Dispatch, ALargerSignatureThanTheKernelsOverrunsNothing) {
  Drawing drawing;
  const sim::RootSignature large(drawing.Device, {sim::RootConstantsAt(0, 64)});
  drawing.List.SetComputeRoot(large);
  drawing.List.SetPipeline(drawing.Compute());
  for (const uint32_t value : {1, 2}) {
    // Constant 63 is the last of the large signature, so it gets through only if the data is sized
    // by the list's signature and not by the kernel's. Two values show that each dispatch has a
    // copy of its own.
    drawing.List.SetComputeConstant(0, value, 63);
    drawing.List.Dispatch();
  }
  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Dispatches.at(0).Constants.at(63), 1u);
  EXPECT_EQ(work.Dispatches.at(1).Constants.at(63), 2u);
}

TEST(ComputeState, SixteenKernelsShareATable) {
  for (const bool immediate : {false, true}) {
    Drawing drawing(immediate ? WithImmediateBarriers() : DeviceSetup{});
    // Selecting compute first keeps the selection out of the traces, which are compared as a
    // whole.
    drawing.Driver().SelectPipeline(PipelineKind::Compute);
    const std::array pipelines{&drawing.Compute(Program(1)),
                               &drawing.Compute(Program(2, {.GroupSize = {1024}}))};
    KernelOf(*pipelines[1]).VfeState.Set(hw::MediaVfeState::UrbEntryCount, 7);
    for (size_t i = 0; i < 17; ++i) {
      // Bind 0 starts a table, 1 to 15 join it, and 16 finds it full.
      EXPECT_EQ(BindAndDispatch(drawing, *pipelines[i % 2]),
                i % 16 == 0 ? NewConfiguration : ComputeNames{});
    }

    const sim::WorkTrace work = drawing.Run();
    for (size_t i = 0; i < 17; ++i)
      EXPECT_EQ(work.Dispatches.at(i).Descriptor, KernelOf(*pipelines[i % 2]).InterfaceDescriptor);
    const auto loads = work.Commands.All<hw::InterfaceDescriptorLoad>();
    // Sixteen descriptors of 32 bytes, then a single one.
    EXPECT_EQ(loads.at(0).Dwords[2], 512u);
    EXPECT_EQ(loads.at(1).Dwords[2], 32u);
    // The configuration is written when only the first kernel is known and has to be raised as
    // others join: the 7 and the entry size for a group of 1024 both come from the second.
    const auto shared = work.Commands.First<hw::MediaVfeState>();
    EXPECT_EQ(shared.Get(shared.UrbEntrySize), 65u);
    EXPECT_EQ(shared.Get(shared.UrbEntryCount), 7u);
  }
}

TEST(ComputeState, OtherScratchMemoryKeepsTheTableButOtherThreadsDoNot) {
  Drawing drawing;
  drawing.Driver().SelectPipeline(PipelineKind::Compute);
  BindAndDispatch(drawing, drawing.Compute());
  const auto indexAfterChanging = [&](auto field, uint32_t value) {
    const auto& pipeline = drawing.Compute();
    KernelOf(pipeline).VfeState.Set(field, value);
    EXPECT_EQ(BindAndDispatch(drawing, pipeline), NewConfiguration);
    return drawing.Driver().Compute.DescriptorIndex;
  };
  // New scratch memory writes the configuration again but goes on in the same table, at index 1.
  // The other changes start a table, so the index returns to 0.
  EXPECT_EQ(indexAfterChanging(hw::MediaVfeState::ScratchBase, 0x400), 1u);
  EXPECT_EQ(indexAfterChanging(hw::MediaVfeState::PerThreadScratch, 1), 0u);
  EXPECT_EQ(indexAfterChanging(hw::MediaVfeState::PerThreadScratch, 0), 0u);
  EXPECT_EQ(indexAfterChanging(hw::MediaVfeState::MaxThreads, 5), 0u);
  EXPECT_EQ(drawing.Run().Dispatches.at(1).State.Get<hw::MediaVfeState>().Dwords[1], 0x400u);
}

TEST(ComputeState, IsRepeatedAsItStoodOrRebuiltAfterASwitch) {
  Drawing drawing;
  const auto& pipeline = drawing.Compute();
  BindAndDispatch(drawing, pipeline);
  CommandList& list = drawing.Driver();
  // This is a copy, so it still holds the first load after the list has made others.
  const hw::InterfaceDescriptorLoad first = *list.Compute.LastDescriptorLoad;

  const sim::Trace repeated =
      drawing.Written([&] { EmitComputeStateHeader(list, list.Batch(), KernelOf(pipeline)); },
                      PipelineKind::Compute);
  EXPECT_EQ(repeated.Names(), NewConfiguration);
  EXPECT_EQ(repeated.Last<hw::InterfaceDescriptorLoad>(), first);

  // Leaving compute gives up the table, so the next dispatch has to load a different one.
  list.SelectPipeline(PipelineKind::Blit);
  const sim::Trace rebuilt =
      drawing.Written([&] { drawing.List.Dispatch(); }, PipelineKind::Compute);
  EXPECT_NE(rebuilt.Last<hw::InterfaceDescriptorLoad>(), first);

  list.Compute.DescriptorLoadPending = true;
  EXPECT_EQ(drawing.Written([&] { drawing.List.Dispatch(); }, PipelineKind::Compute)
                .First<hw::InterfaceDescriptorLoad>(),
            rebuilt.Last<hw::InterfaceDescriptorLoad>());
}

TEST(Dispatch, FindsGpgpuSelectedWhateverTheLastListOnTheComputeEngineDid) {
  for (const MarkerTracking markers : {MarkerTracking::None, MarkerTracking::Timestamps}) {
    for (const bool flushes : {false, true}) {
      Drawing drawing({.Info = InfoWith([](auto& info) { info.Features.ComputeEngine = true; })},
                      {.Queue = QueueFlags::Compute, .Markers = markers});
      BindAndDispatch(drawing, drawing.Compute(Program(1, {.EndOfWorkFlush = flushes})));
      // The engine is left as the first list's markers and flush leave it. The second list may not
      // rely on that and has to find GPGPU selected all the same.
      drawing.Run();

      drawing.List.Options.Markers = MarkerTracking::None;
      drawing.List.Reset();
      drawing.List.SetComputeRoot(drawing.Root);
      BindAndDispatch(drawing, drawing.Compute());
      const auto select =
          drawing.Run().Dispatches.at(0).State.Get<hw::PipelineSelect>(hw::Pipeline::Gpgpu);
      EXPECT_EQ(select.Dwords[0], 0x69041312u);
    }
  }
}

TEST(ComputeState, AComputeEngineHasItsOwnConfigurationAndKernelStart) {
  const AdapterInfo info = InfoWith([](AdapterInfo& info) {
    info.Features.ComputeEngine = info.Workarounds.OffsetKernelStart = true;
  });
  for (const QueueFlags queue : {QueueFlags::Graphics, QueueFlags::Compute}) {
    const bool onComputeEngine = queue == QueueFlags::Compute;
    Drawing drawing({.Info = info}, {.Queue = queue});
    const auto& pipeline = drawing.Compute(Program(1, {.KernelStartOffset = 0xC1}));
    ComputeKernel& kernel = KernelOf(pipeline);
    // Sets the two configurations apart, so that the comparison below can tell which one was used.
    kernel.ComputeEngineVfeState.Set(hw::MediaVfeState::UrbEntryCount, 3);
    drawing.Driver().SelectPipeline(PipelineKind::Compute);
    BindAndDispatch(drawing, pipeline);

    const sim::TracedDispatch dispatch = drawing.Run().Dispatches.at(0);
    EXPECT_EQ(dispatch.State.Get<hw::MediaVfeState>(),
              onComputeEngine ? kernel.ComputeEngineVfeState : kernel.VfeState);
    // Only the compute engine adds the start offset, and 0xC1 counts as 0xC0.
    EXPECT_EQ(dispatch.Descriptor.Dwords[0],
              kernel.InterfaceDescriptor.Dwords[0] + (onComputeEngine ? 0xC0 : 0));
  }
}

TEST(ComputeState, AKernelMayAskForItsOwnPipelineSelection) {
  Drawing drawing;
  const ComputeNames written =
      BindAndDispatch(drawing, drawing.Compute(Program(1, {.OwnPipelineSelect = true})));
  EXPECT_EQ(ComputeNames(written.begin(), written.begin() + 3),
            (ComputeNames{"PIPELINE_SELECT", "MI_LOAD_REGISTER_IMM", "MI_LOAD_REGISTER_IMM"}));
  EXPECT_TRUE(drawing.Driver().Pipeline.SelectedComputePipeline);
}

// A kernel that takes its descriptors in a form of its own: two root constants, then two heap
// offsets. The heap holds a texture and two buffers.
class PreparedKernel : public testing::Test, public Drawing {
 protected:
  enum Descriptor : uint32_t { Texture, FirstBuffer, SecondBuffer };

  PreparedKernel() {
    m_heap.Write(Texture, sim::SrvDesc(m_texture));
    // Bit 47 of this address is set, so GetsSurfaceAddresses can check that the bits above it are
    // filled with ones.
    m_heap.Write(FirstBuffer, ConstantBufferViewDesc{0x8000'0001'0000, 256});
    m_heap.Write(SecondBuffer, ConstantBufferViewDesc{0x2'0000, 256});
    const D3D12DDI_HDESCRIPTORHEAP heap = m_heap;
    List.Check(ListDdi::SetDescriptorHeaps, 1, &heap);
    List.SetComputeRoot(m_root);
    // Constant 0 is left alone and constant 1 is 0xC0, which the tests look for in the first two
    // words. The root signature has to be set before its constants.
    List.SetComputeConstant(0, 0xC0, 1);
    List.SetPipeline(m_pipeline);
  }

  void Prepare(BindingPreparation rules) {
    rules.Prepare = true;
    KernelOf(m_pipeline).Bindings = rules;
  }
  // Root views stand in for tables, because such a kernel has eight bytes for each.
  void DispatchWith(Descriptor first, Descriptor second) {
    for (const auto& [parameter, descriptor] : {std::pair(1, first), {2, second}})
      List.Check(ListDdi::SetComputeRootShaderResourceView, parameter, OffsetOf(descriptor));
    List.Dispatch();
  }

  uint32_t OffsetOf(Descriptor descriptor) const { return Low32(m_heap.Gpu(descriptor).Value); }
  hw::SurfaceState SurfaceOf(Descriptor descriptor) const {
    return LoadUnaligned<hw::SurfaceState>(m_heap.Cpu(descriptor).Address);
  }
  // Eight words hold the two constants, two root views of two words each and two words of filling.
  static Words Arguments(const sim::TracedDispatch& dispatch, size_t count = 8) {
    return {dispatch.Constants.begin(), dispatch.Constants.begin() + count};
  }

  const sim::RootSignature m_root{
      Device,
      {sim::RootConstantsAt(0, 2), sim::RootViewAt(0, RootParameterType::ShaderResourceView),
       sim::RootViewAt(1, RootParameterType::ShaderResourceView)}};
  const sim::ComputePipeline m_pipeline{Device, m_root};
  const sim::Resource m_texture =
      sim::Resource::Committed(Device, sim::TextureArgs(Format::R8G8B8A8Unorm, 4, 4));
  const sim::DescriptorHeap m_heap{Device, DescriptorHeapType::CbvSrvUav, 3};
};

TEST_F(PreparedKernel, ConvertsAndExtendsOnlyItsOwnCopy) {
  // The patches take byte offsets into the appended block, which starts at word 8: 0 is word 8, 7
  // falls into word 9, and 32 lies behind the block, so 13 appears nowhere.
  Prepare({.SetReadLengths = true,
           .ConvertTableOffsets = true,
           .AppendFixedBlock = true,
           .Patches = {{{0, 11}, {7, 12}, {32, 13}}}});
  DispatchWith(FirstBuffer, SecondBuffer);
  // Only constant 0 changes, so the second dispatch converts the same offsets again. Had the first
  // one written its result back, they would be divided by 64 twice.
  List.SetComputeConstant(0, 1);
  List.Dispatch();

  // testing::Test has a Run too, so the base has to be named.
  const sim::WorkTrace work = Drawing::Run();
  for (const uint32_t i : {0, 1}) {
    const sim::TracedDispatch& dispatch = work.Dispatches.at(i);
    EXPECT_EQ(Arguments(dispatch, 16), (Words{i, 0xC0, OffsetOf(FirstBuffer) / 64, 0,
                                              OffsetOf(SecondBuffer) / 64, 0, 0, 0,  //
                                              11, 12, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dispatch.Constants.size(), 32u);
    EXPECT_TRUE(std::ranges::equal(std::as_bytes(std::span(dispatch.Constants)).subspan(64, 32),
                                   KernelOf(m_pipeline).StaticConstants));
    EXPECT_EQ(dispatch.Descriptor.Dwords[5] >> 16, 1u);
    EXPECT_EQ(dispatch.Descriptor.Dwords[7], 1u);
  }
}

TEST_F(PreparedKernel, GetsSurfaceAddresses) {
  Prepare({.Mode = BindingMode::SurfaceAddresses, .Patches = {{{0, 5}, {0, 5}, {0, 5}}}});
  DispatchWith(FirstBuffer, SecondBuffer);
  // This offset lies far behind the heap's three descriptors, so the dispatch is refused with an
  // error.
  List.Check(ListDdi::SetComputeRootShaderResourceView, 1, 0x7FFF'0000);
  List.Call(ListDdi::Dispatch, 1, 1, 1);
  EXPECT_EQ(List.TakeErrors(), std::vector{E_INVALIDARG});
  // The address 0x8000'0001'0000 is extended from bit 47, which makes its upper word 0xFFFF8000;
  // the second address has the bit clear and gets 0. All three patches write the same 5 over
  // constant 0.
  EXPECT_EQ(Arguments(Drawing::Run().Dispatches.at(0)),
            (Words{5, 0xC0, 0x1'0000, 0xFFFF8000, 0x2'0000, 0, 0, 0}));
}

TEST_F(PreparedKernel, RenderTargetsFollowAHeapThatItsSurfacesHaveMoved) {
  Prepare({.Mode = BindingMode::SurfaceAddresses});
  const auto target =
      sim::Resource::Committed(Device, sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 8, 8));
  const sim::DescriptorHeap views(Device, DescriptorHeapType::RenderTarget, 1);
  const auto view = views.Write(0, sim::RtvDesc(target));
  List.Check(ListDdi::OMSetRenderTargets, 1, &view, false, nullptr);
  // These dispatches use up surface space after the target was set, so the heap moves and the draw
  // has to find the target's surface in the new place.
  for (int i = 0; i < 100; ++i) DispatchWith(FirstBuffer, SecondBuffer);
  List.SetPipeline(Graphics());
  List.Draw();
  EXPECT_EQ(Drawing::Run().Draws.at(0).State.Surface(hw::Stage::Pixel, 0),
            LoadUnaligned<hw::SurfaceState>(view.Address));
}

TEST_F(PreparedKernel, EachDispatchSeesItsOwnBindingTable) {
  Prepare({.Mode = BindingMode::BindingTable,
           .SetSamplerPointer = true,
           .SetBindingTableCount = true,
           .SamplerState = 0x1234});
  const std::pair<Descriptor, Descriptor> choices[] = {
      {FirstBuffer, SecondBuffer}, {Texture, SecondBuffer}, {Texture, Texture}};
  // Enough for new descriptor tables, and for both heaps to move.
  constexpr size_t Count = 1100;
  for (size_t i = 0; i < Count; ++i) DispatchWith(choices[i % 3].first, choices[i % 3].second);
  // The move also takes the render targets' surfaces out of reach, so they are marked to be
  // written again.
  EXPECT_TRUE(HasAny(Driver().Restore.Mask, RestoreMask::RenderTargets));
  // The arguments stay, but the switch brings a new descriptor.
  Driver().SelectPipeline(PipelineKind::Blit);
  List.Dispatch();

  const sim::WorkTrace work = Drawing::Run();
  EXPECT_GT(work.Commands.Count<hw::BindingTablePoolAlloc>(), 1u);
  // One more than Count, for the dispatch after the switch. It repeats the arguments of dispatch
  // 1099, and 1099 % 3 picks choice 1.
  for (size_t i = 0; i <= Count; ++i) {
    const sim::TracedDispatch& dispatch = work.Dispatches.at(i);
    const auto [first, second] = choices[std::min(i, Count - 1) % 3];
    ASSERT_EQ(dispatch.Surface(0), SurfaceOf(first)) << i;
    ASSERT_EQ(dispatch.Surface(1), SurfaceOf(second)) << i;
    // The low five bits of 0x1234 are dropped.
    ASSERT_EQ(dispatch.Descriptor.Dwords[3], 0x1220u);
    ASSERT_EQ(dispatch.Descriptor.Dwords[4] & 31, 2u);
  }
  // Only a mix of buffers and textures drops the textures' arguments.
  EXPECT_EQ(Arguments(work.Dispatches[0]),
            (Words{0, 0xC0, OffsetOf(FirstBuffer), 0, OffsetOf(SecondBuffer), 0, 0, 0}));
  // The texture's argument is left out and the buffer's offset moves up from word 4 to word 2.
  EXPECT_EQ(Arguments(work.Dispatches[1]), (Words{0, 0, OffsetOf(SecondBuffer), 0, 0, 0, 0, 0}));
  EXPECT_EQ(Arguments(work.Dispatches[2]),
            (Words{0, 0xC0, OffsetOf(Texture), 0, OffsetOf(Texture), 0, 0, 0}));
}

}  // namespace
}  // namespace TORVA::test
