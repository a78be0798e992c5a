/*
 * Records Direct3D 12 calls in bundles, replays them into direct lists and compares the result
 * with what the same calls write directly. BundleScene supplies a long sequence of calls: Record
 * makes them on either type of list, and Outcome closes a list, runs it on a simulated queue and
 * reduces it to dwords that can be compared between lists. The smaller tests look mostly at the
 * written stream and the reported errors, including failed allocations and null handles. The last
 * test needs no bundle: it covers calls that prepare a direct list without starting work.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr sim::ListOptions AsBundle{.Type = CommandListType::Bundle};

// Makes most calls that a bundle can record, with arrays that are overwritten afterwards.
class BundleScene : public Drawing {
 public:
  void Record(sim::CommandList& list) const {
    struct {
      Viewport Viewports[2]{{0, 0, 8, 8, 0, 1}, {8, 0, 4, 4, 0, 1}};
      Rect Scissors[2]{{0, 0, 8, 8}, {1, 2, 3, 4}};
      BlendConstant Factor{1, 2, 3, 4};
      SamplePosition Positions[4]{{1, 2}, {3, 4}, {5, 6}, {7, 0}};
      IndexBufferView Indices{0x1000, 6, Format::R16Uint};
      VertexBufferView Vertices[2]{{0x2000, 48, 16}, {0x3000, 12, 4}};
      StreamOutputBufferView Output[2]{{0x4000, 64, 0x5000}, {0x6000, 64, 0x7000}};
      uint32_t Constants[3]{11, 12, 13};
      D3D12DDI_CPU_DESCRIPTOR_HANDLE Colors[2], Depth;
    } arrays{.Colors = {m_colorViews.Write(0, RtvDesc(m_color)),
                        m_colorViews.Write(1, RtvDesc(m_color, {.Mip = 1}))},
             .Depth = m_depthViews.Write(0, DsvDesc(m_depth))};

    list.SetGraphicsRoot(Root);
    list.SetPipeline(m_graphics);
    list.SetTopology(PrimitiveTopology::TriangleStrip);
    list.Check(ListDdi::RsSetViewports, 2, arrays.Viewports);
    list.Check(ListDdi::RsSetScissorRects, 2, arrays.Scissors);
    list.Check(ListDdi::OmSetBlendFactor, &arrays.Factor);
    list.Check(ListDdi::SetSamplePositions, 4, 1, arrays.Positions);
    list.Check(ListDdi::IASetIndexBuffer, &arrays.Indices);
    list.Check(ListDdi::IASetVertexBuffers, 1, 2, arrays.Vertices);
    list.Check(ListDdi::SOSetTargets, 1, 2, arrays.Output);
    list.Check(ListDdi::OMSetRenderTargets, 2, arrays.Colors, false, &arrays.Depth);
    // Offset 1 puts 11, 12 and 13 at constants 1 to 3, while the compute call below writes 11 and
    // 12 from 0, so a lost offset or count would change the outcome.
    list.Check(ListDdi::SetGraphicsRoot32BitConstants, Constants, 3, arrays.Constants, 1);
    list.Check(ListDdi::OMSetFrontAndBackStencilRef, 1, 2);
    list.Check(ListDdi::RSSetDepthBias, 1.0f, 2.0f, 3.0f);
    list.Check(ListDdi::RSSetShadingRate, CoarsePixelSize::Size2x2, nullptr);
    list.Check(ListDdi::DrawIndexedInstanced, 6, 2, 1, -1, 3);
    list.Check(ListDdi::IASetIndexBuffer, nullptr);
    // With true, both targets are consecutive descriptors starting at the first handle. There is
    // no depth view this time, and the index buffer has just been unset.
    list.Check(ListDdi::OMSetRenderTargets, 2, arrays.Colors, true, nullptr);
    list.Draw();
    list.SetComputeRoot(Root);
    list.SetPipeline(m_compute);
    list.Check(ListDdi::SetComputeRoot32BitConstants, Constants, 2, arrays.Constants, 0);
    list.Dispatch(2, 3, 4);
    // A bundle that had kept pointers in place of copies would replay 0xEE bytes or a dead stack
    // frame, and its outcome would differ from the direct one.
    std::memset(static_cast<void*>(&arrays), 0xEE, sizeof arrays);
  }

  // The commands that ran and all that they pointed at, without the addresses of the list's memory.
  Commands Outcome(sim::CommandList& list) {
    list.Close();
    sim::CommandQueue queue(Device);
    const sim::WorkTrace work(queue.Execute(list).Work());
    Commands outcome;
    // Only the first dword of each command is kept, since the later ones may hold addresses that
    // differ from list to list. What the state pointers lead to is added below.
    for (const sim::TracedCommand& command : work.Commands) outcome.push_back({command.Dwords[0]});
    const auto add = [&](const auto& state) {
      const auto dwords = hw::DwordsOf(state);
      outcome.emplace_back(dwords.begin(), dwords.end());
    };
    for (const sim::TracedDraw& draw : work.Draws) {
      const sim::StateInForce& state = draw.State;
      add(draw.Primitive);
      // Index 1 is the second entry of the array, here and for the scissors and color targets,
      // which shows that more than the first one was recorded.
      add(state.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>(1));
      add(state.PointedAt<hw::ScissorPointers, hw::ScissorRect>(1));
      add(state.PointedAt<hw::CcStatePointers, hw::ColorCalcState>());
      add(state.PointedAt<hw::CpsPointers, hw::CpsState>());
      add(state.Surface(hw::Stage::Pixel, 1));
      outcome.push_back(draw.Constants(hw::Stage::Pixel));
    }
    for (const sim::TracedDispatch& dispatch : work.Dispatches)
      outcome.push_back(dispatch.Constants);
    // These are compared whole, as they carry the values and addresses given to the calls, such as
    // 0x1000 for the index buffer, and not the list's own memory.
    outcome.push_back(
        work.Commands
            .Only<hw::VfTopology, hw::SamplePattern, hw::IndexBuffer, hw::VertexBuffers,
                  hw::SoBuffer, hw::DepthBuffer, hw::WmDepthStencil, hw::Raster>()
            .Dwords());
    return outcome;
  }

 private:
  const sim::GraphicsPipeline& m_graphics = Graphics();
  const sim::ComputePipeline& m_compute = Compute();
  const sim::Resource m_color = sim::Resource::Committed(
      Device, sim::TextureArgs(Format::R8G8B8A8Unorm, 16, 16, ResourceFlags::RenderTarget, 2));
  const sim::Resource m_depth =
      sim::Resource::Committed(Device, sim::DepthBufferArgs(Format::D32Float, 16, 16));
  const sim::DescriptorHeap m_colorViews{Device, DescriptorHeapType::RenderTarget, 2};
  const sim::DescriptorHeap m_depthViews{Device, DescriptorHeapType::DepthStencil, 1};
};

TEST(Bundle, HasNoEntryForWhatOnlyDirectListsMayDo) {
  TestDevice device;
  const sim::CommandList bundle(device, AsBundle);
  std::vector<uint32_t> empty;
  for (uint32_t slot = 0; slot < bundle.Funcs().Entries.size(); ++slot) {
    if (!bundle.Funcs().Entries[slot]) empty.push_back(slot);
  }
  // The numbers are positions in the function table, 28 in all; moving an entry or giving bundles
  // another call changes them.
  EXPECT_THAT(empty, ElementsAre(5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23,
                                 51, 54, 58, 60, 61, 62, 63, 64, 68, 69));
}

TEST(Bundle, ReplaysLikeTheSameDirectCallsTwiceAndOnTwoThreads) {
  BundleScene scene;
  sim::CommandList direct(scene.Device), bundle(scene.Device, AsBundle);
  scene.Record(direct);
  // Recorded twice because each list below replays the bundle twice: the second pass starts from
  // the state that the first one left.
  scene.Record(direct);
  const Commands expected = scene.Outcome(direct);

  const sim::DescriptorHeap ignored(scene.Device, DescriptorHeapType::Sampler, 1);
  bundle.SetHeaps({ignored});
  bundle.Check(ListDdi::RSSetShadingRateImage, {});
  scene.Record(bundle);
  bundle.Close();

  sim::CommandList first(scene.Device), second(scene.Device);
  const auto replayTwice = [&](sim::CommandList& list) {
    list.ExecuteBundle(bundle);
    list.ExecuteBundle(bundle);
  };
  // Both threads read the same bundle at the same time, so executing it must not change it.
  // std::ref is needed as std::thread copies its arguments, and the join has to come before
  // Outcome reads the list.
  std::thread other(replayTwice, std::ref(second));
  replayTwice(first);
  other.join();
  EXPECT_EQ(scene.Outcome(first), expected);
  EXPECT_EQ(scene.Outcome(second), expected);
}

TEST(Bundle, KeepsBothArraysOfAnImmediateWrite) {
  Drawing drawing;
  std::array<WriteBufferImmediateParameter, 2> writes{{{0x1000, 5}, {0x2000, 6}}};
  std::array modes{WriteBufferImmediateMode::Default, WriteBufferImmediateMode::MarkerOut};
  const auto write = [&](sim::CommandList& list) {
    list.Check(ListDdi::WriteBufferImmediate, 2, writes.data(), modes.data());
  };
  const Commands direct = drawing.Written([&] { write(drawing.List); }).Commands();
  ASSERT_GE(direct.size(), 2u);

  sim::CommandList bundle(drawing.Device, AsBundle);
  write(bundle);
  // Clearing both arrays after the recording means that the replay can match only if the bundle
  // holds copies of the parameters and of the modes.
  writes = {};
  modes = {};
  EXPECT_EQ(drawing.Written([&] { drawing.List.ExecuteBundle(bundle); }).Commands(), direct);
}

TEST(Bundle, AWarmReplayAllocatesNothing) {
  BundleScene scene;
  sim::CommandList bundle(scene.Device, AsBundle);
  scene.Record(bundle);

  // Now and then one has to grow a stream or the list's history of segments.
  std::vector<size_t> allocations;
  for (int i = 0; i < 8; ++i) {
    const HostAllocationWatch watch;
    scene.List.ExecuteBundle(bundle);
    allocations.push_back(watch.Count());
  }
  EXPECT_THAT(allocations, testing::Contains(0u));
}

TEST(Bundle, ResetAndDestructionFreeEveryCopy) {
  BundleScene scene;
  std::optional<sim::CommandList> bundle(std::in_place, scene.Device, AsBundle);
  scene.Record(*bundle);  // Gives the bundle the storage that a reset keeps.
  bundle->Reset();

  const HostAllocationWatch watch;
  scene.Record(*bundle);
  // More than ten live blocks prove that the copies are counted, which gives the zero after the
  // reset its meaning.
  EXPECT_GT(watch.Live(), 10u);
  bundle->Reset();
  EXPECT_EQ(watch.Live(), 0u);
  EXPECT_TRUE(scene.Written([&] { scene.List.ExecuteBundle(*bundle); }).empty());
  scene.Record(*bundle);
  bundle.reset();
  EXPECT_EQ(watch.Live(), 0u);
}

TEST(Bundle, RecordingAndReplaySurviveEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  // Both lists are created inside the body so that failures can hit creation and
                  // recording as well as the two replays.
                  sim::CommandList list(device), bundle(device, AsBundle);
                  std::array<WriteBufferImmediateParameter, 2> writes{{{0x1000, 5}, {0x2000, 6}}};
                  bundle.Check(ListDdi::WriteBufferImmediate, 2, writes.data(), nullptr);
                  bundle.Close();
                  list.ExecuteBundle(bundle);
                  list.ExecuteBundle(bundle);
                  list.Close();
                },
                {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

TEST(Bundle, ACallThatCannotBeRecordedIsReportedAndLeftOut) {
  Drawing drawing;
  const VertexBufferView view{0x1000, 48, 16};
  // Lets one more allocation through on each pass, beginning with none, until the call gets all
  // that it needs.
  for (size_t allowed = 0;; ++allowed) {
    sim::CommandList bundle(drawing.Device, AsBundle);
    bool failed;
    {
      // The watch ends with this block, so neither the error query nor the replay is made to fail.
      HostAllocationWatch watch;
      watch.Fail(allowed);
      bundle.Call(ListDdi::IASetVertexBuffers, 0, 1, &view);
      failed = watch.HasFailed();
    }
    // The bool serves as the count: one E_OUTOFMEMORY if the recording failed, otherwise none. The
    // replay below is the reverse, no command or one.
    EXPECT_EQ(bundle.TakeErrors(), std::vector<HRESULT>(failed, E_OUTOFMEMORY));
    EXPECT_EQ(drawing.Written([&] { drawing.List.ExecuteBundle(bundle); }).size(), size_t{!failed});
    if (!failed) break;
  }
}

TEST(Bundle, FailuresOfAReplayGoToTheExecutingListAndDoNotEndIt) {
  Drawing drawing({.Version = {Interface12_30}});
  sim::CommandList bundle(drawing.Device, AsBundle);
  // Recording accepts the null pipeline; the error comes up when the bundle is replayed, and the
  // stencil reference after it still takes effect.
  bundle.Check(ListDdi::SetPipelineState, {});
  bundle.Check(ListDdi::OmSetStencilRef, 3);
  // With a null list handle the 4 goes nowhere: the replay writes 0x0303, the 3 from the call
  // before in both bytes.
  sim::CallDriver(bundle.Funcs()[ListDdi::OmSetStencilRef], D3D12DDI_HCOMMANDLIST{}, 4u);

  drawing.List.Check(ListDdi::SetViewInstanceMask, 5);
  drawing.List.Call(ListDdi::ExecuteBundle, {});
  // The refused null bundle leaves the mask at 5; executing the real one below sets it to 0.
  EXPECT_EQ(drawing.Driver().Draw.ViewInstanceMask, 5u);
  EXPECT_EQ(drawing.Written([&] { drawing.List.Call(ListDdi::ExecuteBundle, bundle); }).Commands(),
            (Commands{{0x784E0002, 0, 0, 0x0303}}));
  EXPECT_EQ(drawing.Driver().Draw.ViewInstanceMask, 0u);
  EXPECT_THAT(drawing.List.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG));
}

TEST(Bundle, MarkersCountFromTheListsLast) {
  Recording recording({}, {.Markers = MarkerTracking::Timestamps});
  sim::CommandList bundle(recording.Device, AsBundle);
  bundle.SetMarker(1);
  bundle.SetMarker(7);

  recording.List.ExecuteBundle(bundle);
  recording.List.SetMarker(3);
  recording.List.ExecuteBundle(bundle);
  // The bundle's markers are added to the last one of the list: 0 at first gives 1 and 7, then 3
  // gives 3 + 1 = 4 and 3 + 7 = 10.
  EXPECT_THAT(recording.Driver().Markers->SlotIds, ElementsAre(1, 7, 3, 4, 10));
}

TEST(UnsupportedWork, PreparesTheListAndStartsNothing) {
  Drawing drawing;
  CommandList& list = drawing.Driver();
  drawing.List.Check(ListDdi::BuildRaytracingAccelerationStructure, nullptr);
  drawing.List.Check(ListDdi::EmitRaytracingAccelerationStructurePostbuildInfo, nullptr);
  drawing.List.Check(ListDdi::CopyRaytracingAccelerationStructure, nullptr);
  drawing.List.Call(ListDdi::SetPipelineState1, {});
  EXPECT_THAT(drawing.List.TakeErrors(), ElementsAre(E_INVALIDARG));
  EXPECT_EQ(list.CurrentKind(), PipelineKind::Graphics);
  drawing.List.Check(ListDdi::DispatchRays, nullptr);
  EXPECT_EQ(list.CurrentKind(), PipelineKind::Compute);

  // The list is on compute now, and a mesh dispatch takes it to graphics only with a graphics
  // pipeline set and no zero dimension. The first three calls each miss one of these: no pipeline,
  // a compute pipeline, a zero.
  drawing.List.Check(ListDdi::DispatchMesh, 1, 1, 1);
  drawing.List.SetPipeline(drawing.Compute());
  drawing.List.Check(ListDdi::DispatchMesh, 1, 1, 1);
  EXPECT_EQ(list.CurrentKind(), PipelineKind::Compute);
  drawing.List.SetPipeline(drawing.Graphics());
  list.SelectPipeline(PipelineKind::Compute);
  drawing.List.Check(ListDdi::DispatchMesh, 1, 0, 1);
  EXPECT_EQ(list.CurrentKind(), PipelineKind::Compute);
  drawing.List.Check(ListDdi::DispatchMesh, 1, 1, 1);
  EXPECT_EQ(list.CurrentKind(), PipelineKind::Graphics);

  // The counter has gone up although the run below contains neither draws nor dispatches.
  EXPECT_EQ(list.Work.Dispatches, 4u);
  EXPECT_EQ(list.Work.Draws, 0u);
  const sim::WorkTrace work = drawing.Run();
  EXPECT_TRUE(work.Draws.empty() && work.Dispatches.empty());
}

}  // namespace
}  // namespace TORVA::test
