/*
 * Records draws and dispatches into a simulated runtime's list and compares the command words the
 * driver writes, or the state in force when the list runs, with exact expectations. Most tests
 * bind a pipeline and draw once before they measure, because the first draw carries state and
 * constants that would hide what the tested change adds. Written returns what one recording step
 * puts into one stream; Run executes the list and gives the draws and dispatches with the state
 * they saw. Counters, pending flushes and workaround state carry over between calls, so the order
 * of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Names = std::vector<std::string_view>;

// The words after the header run: kind, vertex count, first vertex, instance count, first
// instance, base vertex. The arguments of DrawInstanced come in another order, with the instance
// count before the first vertex.
const Words ThreeVertices{0x7B000108, 0, 3, 0, 1, 0, 0, 0, 0, 0};
// An indexed draw differs from a plain one by 0x100 in the second word, and by its base vertex
// where one is given.
const Words ThreeIndices{0x7B000108, 0x100, 3, 0, 1, 0, 0, 0, 0, 0};
// The same stall is expected behind stream output buffers, before a change of the preemption
// register and at every fiftieth draw.
const Words StallBetweenDraws = PipeControlDwords(0x00100000);

// The callback sees only the workaround flags; the rest of the adapter's description stays as
// InfoWith makes it.
template <class Change>
DeviceSetup WithDrawWorkarounds(Change change) {
  return {.Info = InfoWith([&](AdapterInfo& info) { change(info.Workarounds); })};
}

// Binds the pipeline and gets its constants sent, so that later draws write only their own part.
void BindAndWarm(Drawing& drawing, const sim::GraphicsPipelineDesc& desc = {}) {
  drawing.List.SetPipeline(drawing.Graphics(desc));
  // This draw counts like any other, which is why totals in the tests are one higher than the
  // draws they record themselves.
  drawing.List.Draw();
}

// Records a new draw at each call, so two calls in a row show whether state is sent once or again
// with each draw.
Commands OfOneDraw(Drawing& drawing) {
  return drawing.Written([&] { drawing.List.Draw(); }).Commands();
}

// The two draws use different numbers in each field, so that two swapped fields could not go
// unnoticed.
TEST(Draw, WritesOnlyItsPrimitiveWhenNothingHasChanged) {
  Drawing drawing;
  BindAndWarm(drawing);
  const sim::Trace written = drawing.Written([&] {
    drawing.List.Check(ListDdi::DrawInstanced, 10, 2, 30, 4);
    // The base vertex of -7 must arrive as the two's complement 0xFFFFFFF9, and it stands behind
    // the first instance, 5, in the command though before it in the call.
    drawing.List.Check(ListDdi::DrawIndexedInstanced, 11, 3, 31, -7, 5);
  });
  EXPECT_EQ(written.Commands(), (Commands{{0x7B000108, 0, 10, 30, 2, 4, 0, 0, 0, 0},
                                          {0x7B000108, 0x100, 11, 31, 3, 5, 0xFFFFFFF9, 0, 0, 0}}));
  // Two draws here and the one that warmed the list.
  EXPECT_EQ(drawing.Driver().Work.Draws, 3u);
}

TEST(Draw, PrimitivesThatFillAChunkGoOnInTheNext) {
  Drawing drawing;
  BindAndWarm(drawing);
  constexpr uint32_t DrawCount = 2000;  // 80 KB of primitives.
  const sim::Trace written = drawing.Written([&] {
    // The first vertex is the draw's own number, so a primitive that is lost, repeated or out of
    // order at a chunk's end shows in the comparison.
    for (uint32_t i = 0; i < DrawCount; ++i) drawing.List.Check(ListDdi::DrawInstanced, 3, 1, i, 0);
  });
  Commands expected;
  for (uint32_t i = 0; i < DrawCount; ++i)
    expected.push_back({0x7B000108, 0, 3, i, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(written.Commands(), expected);
  // Without this check the test could pass with one large chunk and prove nothing about going on
  // in the next.
  EXPECT_GT(drawing.Driver().Batch(PipelineKind::Graphics).Count(), 1u);
  EXPECT_EQ(drawing.Driver().Work.Draws, DrawCount + 1);
}

// Covers the reasons for which a call is dropped: no pipeline, a pipeline of the other kind, a
// zero in a count, and a kernel without a shader. The list is the same throughout, so the final
// counters speak for all the steps.
TEST(Draw, DroppedWorkWritesAndCountsNothing) {
  Drawing drawing;
  sim::CommandList& list = drawing.List;
  const auto expectDropped = [&](const std::function<void()>& record) {
    // Written watches one stream at a time, so the calls are recorded twice, once for each kind.
    // Dropped work must be absent from both, since a dispatch could otherwise leave commands in
    // the graphics stream unseen.
    for (const PipelineKind kind : {PipelineKind::Graphics, PipelineKind::Compute})
      EXPECT_TRUE(drawing.Written(record, kind).empty());
  };

  // No pipeline has been set yet.
  expectDropped([&] { list.Draw(), list.DrawIndexed(), list.Dispatch(); });
  list.SetPipeline(drawing.Graphics());
  // A graphics pipeline is bound from here on, so the draws fail by their zero count and the
  // dispatch by its kind.
  expectDropped([&] { list.Draw(0, 1), list.Draw(3, 0), list.Dispatch(); });
  expectDropped([&] { list.DrawIndexed(0, 1), list.DrawIndexed(3, 0); });
  const sim::ComputePipeline& compute = drawing.Compute();
  list.SetPipeline(compute);
  expectDropped([&] { list.Draw(), list.DrawIndexed(); });
  // A single zero among the three group counts is enough to drop a dispatch, so each position is
  // tried alone.
  expectDropped([&] { list.Dispatch(0, 1, 1), list.Dispatch(1, 0, 1), list.Dispatch(1, 1, 0); });
  // The flag is changed on the pipeline that is already bound, so the dispatch has to look at it
  // when it is recorded and not when the pipeline was set.
  compute.Driver().AsCompute().Kernel.HasNoShader = true;
  expectDropped([&] { list.Dispatch(); });

  EXPECT_FALSE(drawing.Driver().Work.HasWork());
  // A dropped call takes no call index either; a tool that follows the indices would otherwise see
  // gaps.
  EXPECT_EQ(drawing.Driver().Work.CallIndex, 0u);
}

TEST(Draw, PendingFlushesComeBetweenTheConstantsAndThePrimitive) {
  // Also before a draw that would otherwise write its primitive alone, of either kind.
  for (const bool constantChanged : {true, false}) {
    for (const bool indexed : {false, true}) {
      Drawing drawing;
      BindAndWarm(drawing);
      // Setting a root constant makes the constants due again for the vertex and the pixel stage,
      // which gives the first two names expected below.
      if (constantChanged) drawing.List.SetGraphicsConstant(Drawing::Constants, 1);
      // The flush is merged straight into the list's pending work, so that no barrier call can
      // write anything of its own.
      drawing.Driver().Coherency.Merge(PipelineKind::Graphics, FlushPreset::CommandStreamerStall);
      const sim::Trace written = drawing.Written([&] {
        if (indexed) {
          drawing.List.DrawIndexed();
        } else {
          drawing.List.Draw();
        }
      });
      // The flush must stand directly before the primitive. Without new constants only those two
      // commands remain, which proves that the short way for unchanged state still looks for
      // pending flushes.
      const Names expected = constantChanged ? Names{"3DSTATE_CONSTANT_VS", "3DSTATE_CONSTANT_PS",
                                                     "PIPE_CONTROL", "3DPRIMITIVE"}
                                             : Names{"PIPE_CONTROL", "3DPRIMITIVE"};
      EXPECT_EQ(written.Names(), expected) << constantChanged << indexed;
    }
  }
}

// State is set and drawn with once, marked as overwritten, and drawn with again. The commands show
// that it was sent again, and the run shows that its contents are what they were.
TEST(Draw, RestoresWhatTheDriversOwnPassesOverwrote) {
  Drawing drawing;
  sim::CommandList& list = drawing.List;
  const auto texture = sim::Resource::Committed(
      drawing.Device, sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 64, 32));
  const sim::DescriptorHeap views(drawing.Device, DescriptorHeapType::RenderTarget, 1);
  const auto target = views.Write(0, sim::RtvDesc(texture));
  const Viewport viewport{0, 0, 64, 32, 0, 1};
  const Rect scissor{1, 2, 30, 20};
  const VertexBufferView vertices{0x10000, 96, 32};
  const BlendConstant factor{0.25f, 0.5f, 0.75f, 1};
  list.Check(ListDdi::IaSetTopology, PrimitiveTopology::TriangleStrip);
  list.Check(ListDdi::IASetVertexBuffers, 0, 1, &vertices);
  list.Check(ListDdi::OMSetRenderTargets, 1, &target, false, nullptr);
  list.Check(ListDdi::RsSetScissorRects, 1, &scissor);
  list.Check(ListDdi::RsSetViewports, 1, &viewport);
  list.Check(ListDdi::OmSetBlendFactor, &factor);
  // This draw puts all the state above in force and becomes draw 0 of the run, against which the
  // restored one is compared.
  BindAndWarm(drawing);

  // Stands for a pass of the driver's own: the mask alone tells the next draw what to send again,
  // as the application has changed nothing since.
  drawing.Driver().Restore.Mask = RestoreMask::AllButDepthStencil;
  const sim::Trace restored = drawing.Written([&] { list.Draw(); });
  // The filter keeps out commands that the mask may also bring back but that this test does not
  // set. The render target is restored through the pixel stage's binding table.
  EXPECT_EQ((restored
                 .Only<hw::VfTopology, hw::VertexBuffers, hw::BindingTablePointers,
                       hw::ScissorPointers, hw::CcViewportPointers, hw::CcStatePointers>()
                 .Names()),
            (Names{"3DSTATE_VF_TOPOLOGY", "3DSTATE_VERTEX_BUFFERS",
                   "3DSTATE_BINDING_TABLE_POINTERS_PS", "3DSTATE_SCISSOR_STATE_POINTERS",
                   "3DSTATE_VIEWPORT_STATE_POINTERS_CC", "3DSTATE_CC_STATE_POINTERS"}));
  // The draw before has used up the mask, so this one is a primitive alone.
  EXPECT_EQ(OfOneDraw(drawing), Commands{ThreeVertices});

  // Takes the contents behind the pointers and not the pointers themselves, because restored state
  // may lie at another address and still be equal.
  const auto stateOf = [](const sim::TracedDraw& draw) {
    const sim::StateInForce& state = draw.State;
    return Commands{WordsOf(state.Get<hw::VfTopology>()),
                    WordsOf(state.VertexBuffer(0)),
                    WordsOf(state.Surface(hw::Stage::Pixel, 0)),
                    WordsOf(state.PointedAt<hw::ScissorPointers, hw::ScissorRect>()),
                    WordsOf(state.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>()),
                    WordsOf(state.PointedAt<hw::CcStatePointers, hw::ColorCalcState>())};
  };
  const sim::WorkTrace work = drawing.Run();
  // Draw 0 is the warming draw and draw 1 the restored one.
  EXPECT_EQ(stateOf(work.Draws.at(1)), stateOf(work.Draws.at(0)));
}

TEST(Draw, GivesUnboundTargetsTheSampleCountOfALaterPipeline) {
  Drawing drawing;
  // The targets are cleared before a pipeline is known, so their sample count cannot be settled in
  // this call and has to be made good at the draw.
  drawing.List.Check(ListDdi::OMSetRenderTargets, 0, nullptr, false, nullptr);
  BindAndWarm(drawing, {.Samples = {4, 0}});
  const hw::SurfaceState null = drawing.Run().Draws.at(0).State.Surface(hw::Stage::Pixel, 8);
  // The surface holds the logarithm of the sample count, so 4 samples are stored as 2.
  EXPECT_EQ(null.Get(null.SamplesLog2), 2u);
}

TEST(Draw, SendsEnabledStreamOutputBuffersEachTime) {
  // The middle view is empty and stays disabled; its command must not be repeated with the draws.
  const StreamOutputBufferView views[] = {{0x10000, 64, 0x20000}, {}, {0x30000, 64, 0x40000}};
  for (const bool immediate : {false, true}) {
    Drawing drawing(immediate ? WithImmediateBarriers() : DeviceSetup{});
    BindAndWarm(drawing);
    const sim::Trace set =
        drawing.Written([&] { drawing.List.Check(ListDdi::SOSetTargets, 1, 3, views); });

    // The call writes one command for each of the three slots, and the draw is to repeat the first
    // and the third word for word.
    Commands expected{set[0].Dwords, set[2].Dwords, ThreeVertices};
    // Goes in before the last element: buffers, stall, primitive. An adapter with immediate
    // barriers has no stall here.
    if (!immediate) expected.insert(expected.end() - 1, StallBetweenDraws);
    EXPECT_EQ(OfOneDraw(drawing), expected);
    // The second draw must send the same again, since the buffers are not settled by having been
    // sent once.
    EXPECT_EQ(OfOneDraw(drawing), expected);
  }
}

// Instances are multiplied by the number of active views, and the views are listed in the
// constants with two bits each. With views 0 and 2 active, 5 instances become 10 and the list is 2
// shifted by 2, or 0x8; with all three it is 1 shifted by 2 plus 2 shifted by 4, or 0x24.
TEST(Draw, SpreadsViewsOverInstancesWithoutDisturbingEarlierDraws) {
  const sim::GraphicsPipelineDesc threeViews{
      .Vertex = Program(1, {.ViewMode = ViewInstancingMode::Replay, .ViewId = true}),
      .Views = {{0, 0}, {1, 0}, {2, 0}}};
  sim::GraphicsPipelineDesc masked = threeViews;
  masked.ViewFlags = ViewInstancingDesc::EnableMasking;

  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics(masked));
  // The repeated mask must give the same result again. Bit 3 belongs to no view, so 0b1010 leaves
  // view 1 alone, and 0b1000 leaves none and draws 0 instances with the constants of the draw
  // before.
  for (const uint32_t mask : {0b101, 0b101, 0b1010, 0b1000}) {
    drawing.Driver().Draw.ViewInstanceMask = mask;
    drawing.List.Draw(3, 5);
  }
  // This pipeline does not enable masking, so all three views are drawn although the mask is still
  // 0b1000: 5 instances become 15.
  drawing.List.SetPipeline(drawing.Graphics(threeViews));
  drawing.List.DrawIndexed(3, 5);

  // The constants are read only now, after every draw has been recorded. If a later draw wrote
  // over the constants of an earlier one in place, the first entries would show the later values.
  const sim::WorkTrace work = drawing.Run();
  Commands seen;
  for (const sim::TracedDraw& draw : work.Draws) {
    const Words& views = draw.Constants(hw::Stage::Vertex, 1);
    seen.push_back(
        {draw.Primitive.Get(hw::Primitive::InstanceCount), views[0], views[1], views[2]});
  }
  EXPECT_EQ(
      seen,
      (Commands{{10, 2, 0x8, 0}, {10, 2, 0x8, 0}, {5, 1, 1, 0}, {0, 1, 1, 0}, {15, 3, 0x24, 0}}));
  EXPECT_EQ(work.Commands.Only<hw::Constants>().size(), 5u + 2 + 2);
}

// Turns on several workarounds together, as their order among each other is what matters. The
// first draw takes the pipeline's state out of the way.
TEST(DrawWorkarounds, ComeInTheirOrderAndCountOcclusionAroundEachKindOfDraw) {
  DeviceSetup setup = WithDrawWorkarounds([](AdapterWorkarounds& needs) {
    needs.ReemitHullShader = needs.OcclusionPixelState = true;
    needs.NoPreemptionOnStrips = needs.PreemptionControlledPerDraw = true;
  });
  setup.Config.SelectFeatures = [](AilFeatureSet& ail) {
    ail.AilForceSOLForceRenderingOn.Enable();
  };
  Drawing drawing(setup);
  // A pixel shader that can discard, with no render target bound, is the case for which the
  // occlusion state is needed; hull and domain stages are there for the repeated hull command.
  const auto& pipeline = drawing.Graphics({.Hull = Program(3),
                                           .Domain = Program(4),
                                           .Pixel = Program(2, {.KillsPixels = true}),
                                           .RenderTargets = {}});
  drawing.List.SetPipeline(pipeline);
  drawing.List.Draw();

  const Words hull = WordsOf(pipeline.Driver().AsGraphics().Stages.Hs);
  const Words forceOn{0x781E0003, 0x01800000, 0, 0, 0};
  const Words extra{0x784F0000, 0x90000000};
  // The pipeline's own blend word with bit 30 set in addition, so its other bits must be kept.
  const Words blend{0x784D0000, pipeline.Driver().AsGraphics().Blend.PsBlend.Dwords[1] | 1u << 30};
  EXPECT_EQ(OfOneDraw(drawing), (Commands{hull, forceOn, ThreeVertices}));

  drawing.Driver().Draw.OcclusionQueryActive = true;
  // With a query active, a plain draw is followed by the two extra commands, while the indexed
  // draw below has them before its primitive.
  EXPECT_EQ(OfOneDraw(drawing), (Commands{hull, forceOn, ThreeVertices, extra, blend}));
  // A line strip also turns preemption off, which puts the stall and register write between the
  // occlusion state and the last workaround. The topology is set outside the capture, so its own
  // command is not expected.
  drawing.List.Check(ListDdi::IaSetTopology, PrimitiveTopology::LineStrip);
  EXPECT_EQ(drawing.Written([&] { drawing.List.DrawIndexed(); }).Commands(),
            (Commands{hull,
                      extra,
                      blend,
                      StallBetweenDraws,
                      {0x11000001, 0x2580, 0x00010000},
                      forceOn,
                      ThreeIndices}));
}

// The register is written only when its value has to change. Triangle strips with adjacency leave
// preemption on, a triangle strip turns it off, line strips with adjacency keep it off, and the
// list turns it on again; the points then need no write.
TEST(DrawWorkarounds, PreemptionIsOffOnlyDuringStrips) {
  using enum PrimitiveTopology;
  Drawing drawing(WithDrawWorkarounds([](AdapterWorkarounds& needs) {
    needs.NoPreemptionOnStrips = needs.PreemptionControlledPerDraw = true;
  }));
  BindAndWarm(drawing);

  const Commands plain{ThreeVertices};
  const Commands off{StallBetweenDraws, {0x11000001, 0x2580, 0x00010000}, ThreeVertices};
  const Commands on{StallBetweenDraws, {0x11000001, 0x2580, 0x00010001}, ThreeVertices};
  // The order of the steps matters, since each expectation depends on the value that the step
  // before left in the register.
  const std::pair<PrimitiveTopology, Commands> steps[] = {{TriangleStripAdjacency, plain},
                                                          {TriangleStrip, off},
                                                          {LineStripAdjacency, plain},
                                                          {TriangleList, on},
                                                          {PointList, plain}};
  for (const auto& [topology, expected] : steps) {
    drawing.List.Check(ListDdi::IaSetTopology, topology);
    EXPECT_EQ(OfOneDraw(drawing), expected) << ToUnderlying(topology);
  }
}

TEST(DrawWorkarounds, EveryFiftiethDrawOfEitherKindStalls) {
  Drawing drawing(
      WithDrawWorkarounds([](AdapterWorkarounds& needs) { needs.StallEveryFiftyDraws = true; }));
  BindAndWarm(drawing);
  std::vector<int> stalled;
  // Counting starts at 2 because the warming draw was the first.
  for (int draw = 2; draw <= 120; ++draw) {
    // Every third draw is indexed. Draws 50 and 100 are both plain, so they stall at those numbers
    // only if the indexed ones between them were counted too.
    const auto record = [&] { draw % 3 ? drawing.List.Draw() : drawing.List.DrawIndexed(); };
    // The stall comes before the primitive, so the first command written by the draw tells whether
    // there was one.
    if (drawing.Written(record)[0].Dwords == StallBetweenDraws) stalled.push_back(draw);
  }
  EXPECT_EQ(stalled, (std::vector{50, 100}));
}

TEST(Draw, AToolHearsOfEachCallAndMayReplaceAComputeKernel) {
  std::vector<std::array<uint64_t, 3>> heard;
  uint64_t askedFor = 0;
  const auto note = [&](Device&, const ReportedCall& call) {
    // Draws and dispatches share this callback, so the entries show one numbering across both: 0,
    // 1 for the draws and 2 for the dispatch.
    heard.push_back({call.PipelineId, call.ListId, call.CallIndex});
  };
  Drawing drawing({.Config = {.Tool = {.Enabled = true,
                                       .ReportKernel = [](Device&, const KernelReport&) {},
                                       .NotifyDraw = note,
                                       .NotifyDispatch = note,
                                       .OverrideKernel =
                                           [&](Device&, uint64_t id, const ReportedCall&) {
                                             askedFor = id;
                                             return 0x12345u;
                                           }}}},
                  {.ToolId = 77});
  const auto& graphics = drawing.Graphics();
  const auto& compute = drawing.Compute();
  drawing.List.SetPipeline(graphics);
  drawing.List.Draw();
  drawing.List.DrawIndexed();
  drawing.List.SetPipeline(compute);
  drawing.List.Dispatch();

  const uint64_t graphicsId = graphics.Driver().Id, computeId = compute.Driver().Id;
  EXPECT_EQ(heard, (decltype(heard){{graphicsId, 77, 0}, {graphicsId, 77, 1}, {computeId, 77, 2}}));
  EXPECT_EQ(askedFor, computeId * 16 + 8);
  // The tool answers 0x12345, and the descriptor holds it with the low bits cleared, as 0x12340.
  EXPECT_EQ(drawing.Run().Dispatches.at(0).Descriptor.Dwords[0], 0x12340u);
}

// Binding such a pipeline is not enough: the flush becomes due only when work is recorded with it.
TEST(Draw, KernelsThatAskForItGetTheEndOfWorkFlush) {
  for (const bool compute : {false, true}) {
    Drawing drawing;
    const Program flushed(2, {.EndOfWorkFlush = true});
    const sim::Pipeline* pipeline = &drawing.Graphics({.Pixel = flushed});
    if (compute) pipeline = &drawing.Compute(flushed);
    drawing.List.SetPipeline(*pipeline);
    EXPECT_FALSE(drawing.Driver().Submission.EndOfWorkFlushDue);
    compute ? drawing.List.Dispatch() : drawing.List.Draw();
    EXPECT_TRUE(drawing.Driver().Submission.EndOfWorkFlushDue);
  }
}

// The recording is run once to fill caches and memory, and then again under watch.
TEST(Draw, WarmWorkNeitherAllocatesNorLocksNorCallsTheRuntime) {
  Drawing drawing;
  sim::CommandList& list = drawing.List;
  const auto& first = drawing.Graphics();
  const auto& second = drawing.Graphics({.Pixel = Program(3, {.HeapBase = true})});
  const auto draws = [&] {
    // Going back to the first pipeline covers the change in both directions, since the two differ
    // in whether their program uses the heap base.
    for (const auto* pipeline : {&first, &second, &first}) {
      list.SetPipeline(*pipeline);
      list.SetGraphicsConstant(Drawing::Constants, 1);
      list.Check(ListDdi::SetGraphicsRootDescriptorTable, Drawing::Textures, {64});
      list.Draw();
      list.DrawIndexed();
    }
  };
  const auto dispatches = [&] {
    list.SetComputeConstant(Drawing::Constants, 1);
    list.Dispatch();
  };
  const auto expectCheap = [&](const auto& record) {
    // The first run may allocate and call the runtime; what it leaves behind is what the second
    // must manage with.
    record();
    const size_t calls = sim::Calls::Total();
    // Taking either of these would never return.
    const std::scoped_lock lock(first.Driver().Packets.Mutex(), second.Driver().Packets.Mutex());
    const HostAllocationWatch allocations;
    record();
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(sim::Calls::Total(), calls);
  };

  expectCheap(draws);
  // Setting the compute pipeline stays outside the watched part; only the constant and the
  // dispatch are measured.
  list.SetPipeline(drawing.Compute());
  expectCheap(dispatches);
}

// The threads share the device, the root signature and the pipelines but have a list each, so
// whatever the pipelines cache for a change from one to another is filled by several threads at
// once.
TEST(Draw, ThreadsThatSharePipelinesRecordTheSameWork) {
  constexpr size_t ThreadCount = 4, PipelineCount = 5;
  Drawing drawing;
  std::vector<const sim::Pipeline*> pipelines{&drawing.Compute()};
  // The sample mask serves as the pipeline's mark, by which the draws are told apart after the
  // run.
  for (uint32_t i = 0; i < PipelineCount; ++i)
    pipelines.push_back(&drawing.Graphics({.Pixel = Program(i), .SampleMask = i}));

  // A deque keeps the earlier lists in place when another is added, and the running threads hold
  // references to them.
  std::deque<sim::CommandList> lists;
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ThreadCount; ++i) {
    // The list is made in the capture, on the main thread, before the new thread starts; the deque
    // is therefore never changed by two threads.
    threads.emplace_back([&, &list = lists.emplace_back(drawing.Device)] {
      list.SetGraphicsRoot(drawing.Root);
      list.SetComputeRoot(drawing.Root);
      // All ordered pairs are recorded, a pipeline followed by itself included. Work follows only
      // the second of a pair.
      for (const sim::Pipeline* from : pipelines) {
        for (const sim::Pipeline* to : pipelines) {
          list.SetPipeline(*from);
          list.SetPipeline(*to);
          to == pipelines.front() ? list.Dispatch() : list.Draw();
        }
      }
      list.Close();
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (const sim::CommandList& list : lists) {
    const sim::WorkTrace work(drawing.Queue.Execute(list));
    // Six pipelines come first in a pair, each followed once by the five graphics pipelines and
    // once by the compute one: 30 draws and 6 dispatches.
    ASSERT_EQ(work.Draws.size(), pipelines.size() * PipelineCount);
    EXPECT_EQ(work.Dispatches.size(), pipelines.size());
    for (size_t i = 0; i < work.Draws.size(); ++i)
      EXPECT_EQ(work.Draws[i].State.Get<hw::SampleMask>().Dwords[1], i % PipelineCount);
  }
}

// All objects are made inside the callback, so each run of the sweep starts without anything
// cached by the one before, and what a failed run leaves half made is released there.
TEST(Draw, SurvivesEveryFailure) {
  const DeviceSetup setup{.Config = {.SelectFeatures = [](AilFeatureSet& ail) {
                            ail.AilRebindDescriptorTable.Enable();
                          }}};
  SweepFailures(
      setup,
      [](TestDevice& device) {
        const DescriptorRange range{DescriptorRangeType::ShaderResource, 1};
        const sim::RootSignature root(device, {sim::RootConstantsAt(0, 60), sim::RootTable(range)});
        const sim::GraphicsPipeline first(device, root);
        const sim::GraphicsPipeline second(device, root, {.Pixel = Program(3, {.HeapBase = true})});
        const sim::ComputePipeline compute(device, root);
        sim::CommandList list(device);
        list.SetGraphicsRoot(root);
        list.SetComputeRoot(root);
        // Alternating between the pipelines and setting the table each time makes the list go
        // through changes of state again and again, including the change to the program with the
        // heap base.
        for (int i = 0; i < 20; ++i) {
          list.SetPipeline(i % 2 ? first : second);
          list.Check(ListDdi::SetGraphicsRootDescriptorTable, 1, {64});
          list.Draw();
        }
        list.SetPipeline(compute);
        list.Dispatch();
        // Coming back from compute work adds the change of kind in the other direction.
        list.SetPipeline(first);
        list.Draw();
        list.Close();
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL}, .Tolerated = {"RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
