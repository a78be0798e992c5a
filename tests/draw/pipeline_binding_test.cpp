/*
 * Checks what binding a pipeline state writes to a command list, and that the state in force
 * afterwards is that of the new pipeline whatever was bound before. Some tests compare the
 * commands written by a single bind, which should be just the differences; others run the list and
 * examine the state at each draw. Several reach into the driver's objects to set up a situation
 * that descriptions alone do not give. Such changes have to be made before the bind that is to see
 * them, and part of a bind's effect may appear only at the next draw.
 */
#include <gtest/gtest.h>

#include "pipeline/graphics/graphics_pipeline_state.h"
#include "tests/support/drawing.h"
#include "tests/support/host_allocations.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using BoundNames = std::vector<std::string_view>;

// Works on a copy and returns it, so a default description can be altered inside an initializer
// while the original stays as it was.
template <class Desc, class Change>
Desc Changed(Desc desc, Change change) {
  change(desc);
  return desc;
}

// Catches only what the bind itself writes. Commands that wait for a draw need a draw inside the
// recorded function.
sim::Trace WrittenByBinding(Drawing& drawing, const sim::Pipeline& pipeline) {
  return drawing.Written([&] { drawing.List.SetPipeline(pipeline); });
}

// Returns the driver's own object, not a copy, so a change made through it affects later binds of
// that pipeline.
GraphicsPipelineState& StateOf(const sim::Pipeline& pipeline) {
  return pipeline.Driver().AsGraphics();
}

// Only target 0 blends, and its alpha uses the same factors as its colour.
BlendDesc BlendingWith(Blend source, Blend destination) {
  return Changed(sim::DefaultBlendDesc(), [&](BlendDesc& desc) {
    RenderTargetBlendDesc& target = desc.RenderTarget[0];
    target.BlendEnable = true;
    target.SrcBlend = target.SrcBlendAlpha = source;
    target.DestBlend = target.DestBlendAlpha = destination;
  });
}

sim::GraphicsPipelineDesc WithVertexElements(std::vector<InputElementDesc> elements) {
  // The program declares three input registers with all four components, whether or not an element
  // feeds them, so the same shader serves one element or two.
  return {.Vertex = Program(1, {.InputComponentMasks = {0xF, 0xF, 0xF}}),
          .Elements = std::move(elements)};
}

const InputElementDesc PerVertexColor{.Format = Format::R8G8B8A8Unorm};
const InputElementDesc PerInstanceColor{.InputSlot = 1,
                                        .Format = Format::R8G8B8A8Unorm,
                                        .InputSlotClass = InputClassification::PerInstance,
                                        .InstanceDataStepRate = 2,
                                        .InputRegister = 1};

// The entries differ in the optional state they use, such as tessellation, stream output,
// instanced elements, blending, sample patterns and views. Going from one to another therefore has
// to switch off what the first used as well as switch on what the second needs. The three with
// stream output differ in their declarations and strides, and the last of these has none.
std::vector<sim::GraphicsPipelineDesc> AssortedPipelines() {
  return {
      {},
      {.Pixel = {}, .RenderTargets = {}, .DepthFormat = Format::D32Float},
      {.Hull = Program(3), .Domain = Program(4, {.UrbOutputSize = 12})},
      {.Geometry = Program(5), .Output = sim::StreamOutput{{{0, 0, 1, 0xF}}, {16}}},
      {.Geometry = Program(5), .Output = sim::StreamOutput{{{0, 0, 2, 0x3}}, {8}}},
      {.Geometry = Program(5), .Output = sim::StreamOutput{}},
      WithVertexElements({PerVertexColor}),
      WithVertexElements({PerVertexColor, PerInstanceColor}),
      {.Pixel = Program(6, {.KillsPixels = true, .NonPerspectiveBarycentrics = true}),
       .Rasterizer = Changed(sim::DefaultRasterizerDesc(),
                             [](RasterizerDesc& desc) { desc.Fill = FillMode::Wireframe; }),
       .Blend = BlendingWith(Blend::SrcAlpha, Blend::InvSrcAlpha),
       .StripCut = StripCutValue::Index16},
      {.Samples = {4, SampleDescription::CenterPattern}, .SampleMask = 5},
      {.Vertex = Program(7, {.ViewMode = ViewInstancingMode::Replication}),
       .Views = {{0, 1}, {1, 2}}},
  };
}

// Compares a pipeline's complete set of commands with the state a draw saw. The set is looked up
// by key and must exist, since the result is dereferenced unchecked. No-operations are skipped
// because they leave no state to find.
void ExpectInForce(const GraphicsPipelineState& pipeline, const sim::StateInForce& state) {
  const PacketSet& complete = *pipeline.Packets.Find(StatePacketStream::CompleteSetKey);
  for (const PacketSet::Piece& piece : complete.Pieces) {
    for (const sim::TracedCommand& command : sim::Decode(piece.Commands).Without<hw::Noop>())
      EXPECT_TRUE(state.Holds(command)) << command;
  }
  // Blend state is compared by the contents that the pointer leads to, not by the pointer command.
  // It and the depth stencil command are checked apart from the packets.
  EXPECT_EQ((state.PointedAt<hw::BlendStatePointers, hw::BlendState>()), pipeline.Blend.State);
  EXPECT_EQ(state.Get<hw::WmDepthStencil>(), pipeline.DepthStencil.WmDepthStencil);
}

TEST(PipelineBinding, LeavesAllOfAPipelineInForceWhateverCameBefore) {
  Drawing drawing;
  std::vector<const sim::Pipeline*> pipelines, expected;
  for (const auto& desc : AssortedPipelines()) pipelines.push_back(&drawing.Graphics(desc));
  // Takes each ordered pair, a pipeline with itself included. Nothing is drawn with the first of a
  // pair, so whatever its bind left pending must not show up in the draw made with the second.
  for (const sim::Pipeline* from : pipelines) {
    for (const sim::Pipeline* to : pipelines) {
      drawing.List.SetPipeline(*from);
      drawing.List.SetPipeline(*to);
      drawing.List.Draw();
      expected.push_back(to);
    }
  }

  const sim::WorkTrace work = drawing.Run();
  ASSERT_EQ(work.Draws.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The draws follow the nested loops. With 11 pipelines, draw 25 is the change from number 2 to
    // number 3, as 25 = 2 * 11 + 3.
    SCOPED_TRACE(testing::Message() << i / pipelines.size() << " to " << i % pipelines.size());
    ExpectInForce(StateOf(*expected[i]), work.Draws[i].State);
  }
}

TEST(PipelineBinding, SendsDeclarationsThatEqualThoseOfAPipelineThatNeverSentThem) {
  Drawing drawing;
  const auto& plain = drawing.Graphics();
  const auto& streaming = drawing.Graphics();
  // Both pipelines come from the same description, so their declarations are equal. Only this one
  // streams, though, and the plain one never sent its declarations. A comparison of the two alone
  // would wrongly find nothing to send.
  StateOf(streaming).Stages.StreamOut.Set(hw::StreamOut::Enable);
  drawing.List.SetPipeline(plain);
  EXPECT_EQ(WrittenByBinding(drawing, streaming).Count<hw::SoDeclList>(), 1u);
}

TEST(PipelineBinding, NoSamplePatternOutlastsItsOwner) {
  Drawing drawing;
  const auto& standard = drawing.Graphics({.Samples = {2, 0}});
  // This pattern is never drawn with, and a compute pipeline follows it. The standard pipeline
  // must still find the default pattern in force at its first draw.
  drawing.List.SetPipeline(drawing.Graphics({.Samples = {2, SampleDescription::CenterPattern}}));
  drawing.List.SetPipeline(drawing.Compute());
  drawing.List.SetPipeline(standard);
  drawing.List.Draw();
  const SamplePosition positions[] = {{1, 2}, {3, 4}};
  drawing.List.Check(ListDdi::SetSamplePositions, 2, 1, positions);
  // Positions set by the list belong to the list, not to a pipeline, so they stay in force across
  // this bind. The end of the list is what must bring the default pattern back.
  drawing.List.SetPipeline(drawing.Graphics({.Samples = {2, 0}}));
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Draws.at(0).State.Get<hw::SamplePattern>(), hw::SamplePattern());
  EXPECT_NE(work.Draws.at(1).State.Get<hw::SamplePattern>(), hw::SamplePattern());
  EXPECT_EQ(work.Commands.Last<hw::SamplePattern>(), hw::SamplePattern());
}

TEST(PipelineBinding, WritesOnlyWhatDiffers) {
  Drawing drawing;
  const sim::GraphicsPipelineParts parts(drawing.Device, drawing.Root);
  const sim::Pipeline first(drawing.Device, parts.Args);
  // Built from the same parts as the first, so the sample mask is the only difference asked for.
  // The vertex and pixel commands differ too, because the kernels lie at other addresses.
  const sim::Pipeline second(drawing.Device,
                             Changed(parts.Args, [](auto& args) { args.Common.SampleMask = 1; }));
  drawing.List.SetPipeline(first);
  EXPECT_TRUE(WrittenByBinding(drawing, first).empty());

  // Each pipeline state has its own copy of its kernels.
  const BoundNames delta{"3DSTATE_VS", "3DSTATE_PS", "3DSTATE_SAMPLE_MASK",
                         "3DSTATE_WM_DEPTH_STENCIL", "3DSTATE_DEPTH_BOUNDS"};
  // The change from first to second comes twice, with the way back in between, and must write the
  // same commands each time.
  for (const sim::Pipeline* pipeline : {&second, &first, &second})
    EXPECT_EQ(WrittenByBinding(drawing, *pipeline).Names(), delta);

  // An empty handle is reported as an invalid argument.
  drawing.List.Call(ListDdi::SetPipelineState, {});
  EXPECT_EQ(drawing.List.TakeErrors(), std::vector{E_INVALIDARG});
}

TEST(PipelineBinding, AFailedBindLeavesNoPipelineBound) {
  Drawing drawing;
  const auto& first = drawing.Graphics({.Pixel = Program(2, {.HeapBase = true})});
  const auto& second = drawing.Graphics({.Blend = BlendingWith(Blend::SrcAlpha, Blend::One)});
  // Makes both changes once while memory is available, and leaves the first pipeline bound, with
  // its constants in place, for the failure that follows.
  for (const auto* pipeline : {&first, &second, &first}) drawing.List.SetPipeline(*pipeline);

  // The blend state finds no room, after the pixel stage has given up its block of constants.
  MemoryChunk& chunk = drawing.Driver().Streams.DynamicState.Current();
  // With the chunk marked full, the blend state needs a new one, and the failing host allocation
  // then stops the bind half way.
  chunk.Used = chunk.Limit;
  {
    HostAllocationWatch allocations;
    allocations.Fail(0);
    drawing.List.Call(ListDdi::SetPipelineState, second);
  }
  EXPECT_EQ(drawing.List.TakeErrors(), std::vector{E_OUTOFMEMORY});
  // After the failure neither pipeline may count as bound, since the state is a mixture of both. A
  // draw must therefore write nothing.
  EXPECT_TRUE(drawing.Written([&] { drawing.List.Draw(); }).empty());

  // The first pipeline was bound before the failure, but this bind must not be taken for a
  // repetition. It has to send its state again, including what the failed bind had already given
  // up.
  drawing.List.SetPipeline(first);
  drawing.List.Draw();
  ExpectInForce(StateOf(first), drawing.Run().Draws.at(0).State);
}

TEST(PipelineBinding, SendsThePipelineAgainWhenThe3DPipelineReturns) {
  Drawing drawing;
  const auto& pipeline = drawing.Graphics(
      {.Pixel = Program(2, {.DataSize = 16}),
       .DepthStencil = Changed(sim::DefaultDepthStencilDesc(),
                               [](DepthStencilDesc& desc) { desc.DepthBoundsTestEnable = true; }),
       .Samples = {4, SampleDescription::CenterPattern}});
  drawing.List.SetPipeline(pipeline);
  drawing.List.Check(ListDdi::OMSetDepthBounds, 0.25f, 0.5f);
  drawing.List.Draw();

  // Leaving the 3D pipeline means that its state has to be sent again at the next draw, although
  // the same pipeline state stays bound.
  drawing.Driver().SelectPipeline(PipelineKind::Blit);
  const sim::Trace again = drawing.Written([&] { drawing.List.Draw(); }, PipelineKind::Blit);
  // The sample pattern is not among what is sent again, yet the check against the state in force
  // below still has to hold.
  EXPECT_EQ(again.Count<hw::SamplePattern>(), 0u);
  EXPECT_EQ(
      again.Slice(again.IndexOf<hw::PsBlend>(), again.IndexOf<hw::Noop>()).Names(),
      (BoundNames{"3DSTATE_PS_BLEND", "3DSTATE_BLEND_STATE_POINTERS", "3DSTATE_WM_DEPTH_STENCIL",
                  "3DSTATE_DEPTH_BOUNDS", "3DSTATE_PRIMITIVE_REPLICATION"}));
  // The bounds set by the list, 0.25 and 0.5, must come back together with the enable of the
  // pipeline, not the default bounds.
  EXPECT_EQ(WordsOf(again.Last<hw::DepthBounds>()), (Words{0x78710002, 1, 0x3E800000, 0x3F000000}));

  const sim::WorkTrace work = drawing.Run();
  ExpectInForce(StateOf(pipeline), work.Draws.at(1).State);
  // Ten commands are five stages, twice. The contents must match as well, so the second draw may
  // not point at constants that are stale or empty.
  EXPECT_EQ(work.Commands.Count<hw::Constants>(), 10u);
  EXPECT_EQ(work.Draws[1].Constants(hw::Stage::Pixel, 1),
            work.Draws[0].Constants(hw::Stage::Pixel, 1));
}

TEST(PipelineBinding, SharesPushConstantsAmongAllStagesSeenSoFar) {
  const sim::GraphicsPipelineDesc tessellated{.Hull = Program(3), .Domain = Program(4)};
  const sim::GraphicsPipelineDesc geometry{.Geometry = Program(5)};
  const auto allocation = [](Drawing& drawing, const sim::GraphicsPipelineDesc& desc) {
    Words shares;  // Vertex, hull, domain, geometry, pixel.
    for (const auto& command :
         WrittenByBinding(drawing, drawing.Graphics(desc)).All<hw::PushConstantAlloc>()) {
      // The high half of the dword is the offset and the low half the size, both in KB: 0x100008
      // is 8 KB at 16 KB.
      shares.push_back(command.Dwords[1]);
    }
    return shares;
  };

  Drawing drawing;
  // The 32 KB are split between pixel and vertex, 16 each, with pixel at offset 0. The pixel stage
  // keeps its share even when the pipeline has no pixel shader.
  EXPECT_EQ(allocation(drawing, {.Pixel = {}}), (Words{0x100010, 0, 0, 0, 0x10}));
  EXPECT_EQ(allocation(drawing, tessellated), (Words{0x080008, 0x100008, 0x180008, 0, 0x8}));
  // Shares are never taken back within this list: with the hull and domain stages seen before, a
  // simpler pipeline writes no new split.
  EXPECT_EQ(allocation(drawing, {}), Words{});
  // Hull and domain still count, so five stages share the space. Each gets 6 KB and the vertex
  // stage takes the 2 KB left over: 4 * 6 + 8 = 32.
  EXPECT_EQ(allocation(drawing, geometry), (Words{0x060008, 0x140006, 0x1A0006, 0x0E0006, 0x6}));

  Drawing reserved({.Info = InfoWith([](AdapterInfo& info) {
                      info.Workarounds.PushConstantsStartAt4K = true;
                    })});
  // The first 4 KB stay unused, which leaves 28 for three stages. Pixel and geometry get 8 each
  // and vertex the remaining 12. This is a new list, so hull and domain have not been seen.
  EXPECT_EQ(allocation(reserved, geometry), (Words{0x0C000C, 0, 0, 0x180008, 0x040008}));
}

TEST(PipelineBinding, AppliesPendingOverridesOnce) {
  // The pipeline itself asks for the 16-bit cut value. 0 turns the cut off, 1 and 2 choose 0xFFFF
  // and 0xFFFFFFFF, and 3 leaves the pipeline's own choice standing.
  const std::pair<uint32_t, Words> cuts[] = {{0, {0x780C0200, 0xFFFF}},
                                             {1, {0x780C0300, 0xFFFF}},
                                             {2, {0x780C0300, 0xFFFFFFFF}},
                                             {3, {0x780C0300, 0xFFFF}}};
  for (const auto& [cut, expected] : cuts) {
    Drawing drawing;
    const sim::GraphicsPipelineDesc desc{.StripCut = StripCutValue::Index16};
    const auto& pipeline = drawing.Graphics(desc);
    // The pending values are set directly, as if the list's calls had come before the first
    // graphics pipeline.
    drawing.Driver().Pipeline.PendingStripCut = StripCutValue(cut);
    drawing.Driver().Pipeline.PendingDepthBias = {.Constant = 1, .SlopeScaled = 2, .Clamp = 0.5f};

    const sim::Trace written = WrittenByBinding(drawing, pipeline);
    EXPECT_EQ(WordsOf(written.Last<hw::Vf>()), expected);
    // Dword 1 stays the pipeline's own. Only the bias dwords are replaced, by 1, 2 and 0.5 in the
    // order constant, slope, clamp.
    EXPECT_EQ(WordsOf(written.Last<hw::Raster>()),
              (Words{0x78500003, StateOf(pipeline).Rasterizer.Raster.Dwords[1], 0x3F800000,
                     0x40000000, 0x3F000000}));
    // A second pipeline of the same description differs in neither command, so anything written
    // here would come from an override that was still pending.
    EXPECT_TRUE(
        (WrittenByBinding(drawing, drawing.Graphics(desc)).Only<hw::Vf, hw::Raster>().empty()));
  }
}

TEST(PipelineBinding, KeepsStencilReferencesAndDropsWritesThatChangeNothing) {
  struct Case {
    std::optional<std::pair<uint32_t, uint32_t>> References;
    bool At0, At255, ShaderComputes;
    bool Writes;
  };
  // Writes may be dropped only if both faces have the same extreme reference, 0 or 255, and the
  // matching flag says that nothing can change there. With 255 and 0, with 7 and 7, or with no
  // reference set at all, they stay.
  const Case cases[] = {
      {std::nullopt, false, false, false, true}, {{{0, 0}}, false, true, false, false},
      {{{0, 0}}, true, false, false, true},      {{{0, 0}}, false, false, true, true},
      {{{255, 255}}, true, false, false, false}, {{{255, 255}}, false, true, false, true},
      {{{255, 0}}, false, false, false, true},   {{{7, 7}}, false, false, false, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(&test - cases);
    Drawing drawing;
    const auto& pipeline = drawing.Graphics();
    DepthStencilCommands& commands = StateOf(pipeline).DepthStencil;
    // The commands are replaced by hand, so that the flags can be combined freely without finding
    // a description that leads to each combination.
    commands = {{}, {}, test.At0, test.At255, test.ShaderComputes};
    commands.WmDepthStencil.Set(hw::WmDepthStencil::StencilWrite);
    commands.DepthBounds.Set(hw::DepthBounds::Enable);
    const auto [front, back] = test.References.value_or(std::pair(0, 0));
    if (test.References) drawing.List.Check(ListDdi::OMSetFrontAndBackStencilRef, front, back);

    // The references are merged into the pipeline's command, front above back. Without any set,
    // zeros are written and the write bit stays on. The depth bounds fall back to 0 and 1.
    EXPECT_EQ((WrittenByBinding(drawing, pipeline)
                   .Only<hw::WmDepthStencil, hw::DepthBounds>()
                   .Commands()),
              (Commands{{0x784E0002, test.Writes ? 4u : 0u, 0, front << 8 | back},
                        {0x78714002, 1, 0, 0x3F800000}}));
  }
}

TEST(PipelineBinding, KeepsThePreemptionOverrideInStep) {
  Drawing drawing(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.OverrideRegister2580 = true; })});
  const sim::GraphicsPipelineDesc overriding{.Pixel = Program(2, {.RegisterOverride = true})};
  const auto loads = [&](const sim::Pipeline& pipeline) {
    return WrittenByBinding(drawing, pipeline).Only<hw::LoadRegisterImm>().Commands();
  };
  EXPECT_EQ(loads(drawing.Graphics()), Commands{});
  // The override is loaded when the first pipeline that wants it is bound. A second one like it
  // finds the register already as it should be and loads nothing.
  EXPECT_EQ(loads(drawing.Graphics(overriding)), (Commands{{0x11000001, 0x2580, 0x04000401}}));
  EXPECT_EQ(loads(drawing.Graphics(overriding)), Commands{});

  // Binding a compute pipeline has to take the override back first: the value differs from the one
  // loaded above only in bit 10, 0x400. The rest of the expected dwords after the second command
  // are zeros.
  Words ending{0x11000001, 0x2580, 0x04000001, 0x7A000004, 0x00100000, 0, 0, 0, 0};
  ending.resize(ending.size() + 250);
  EXPECT_EQ(WrittenByBinding(drawing, drawing.Compute()).Dwords(), ending);
}

TEST(PipelineBinding, PlacesTheNullPixelShaderOnce) {
  Drawing drawing({.Info = InfoWith([](AdapterInfo& info) {
                     info.Workarounds.NullPixelShaderForOcclusion = true;
                   })});
  const auto forced = Changed(sim::DefaultRasterizerDesc(),
                              [](RasterizerDesc& desc) { desc.ForcedSampleCount = 4; });
  const auto& needy = drawing.Graphics({.Pixel = {}, .Rasterizer = forced});
  const auto& shaded = drawing.Graphics({.Rasterizer = forced});
  const auto& unforced = drawing.Graphics({.Pixel = {}});
  drawing.List.SetPipeline(needy);
  drawing.List.Draw();
  drawing.Driver().Draw.OcclusionQueryActive = true;
  // These are draws 1 to 4; draw 0 was made before the query became active, and draw 5 follows the
  // return of the 3D pipeline.
  for (const auto* pipeline : {&unforced, &shaded, &needy, &shaded}) {
    drawing.List.SetPipeline(*pipeline);
    drawing.List.Draw();
  }
  // It must also outlast the return of the 3D pipeline.
  drawing.Driver().SelectPipeline(PipelineKind::Blit);
  drawing.List.SetPipeline(needy);
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  const auto kernel = [&](size_t draw) {
    return work.Draws.at(draw).State.Get<hw::Ps>().Get(hw::Ps::KernelStart);
  };
  EXPECT_EQ(kernel(0), 0u);
  EXPECT_EQ(kernel(1), 0u);
  EXPECT_EQ(kernel(2), StateOf(shaded).Stages.Ps.Get(hw::Ps::KernelStart));
  // Equal addresses show that the shader was placed once and used again, not copied anew for draw
  // 5.
  EXPECT_EQ(kernel(5), kernel(3));
  const sim::StateInForce& state = work.Draws[3].State;
  // The kernel start is relative to the instruction base, so the two are added to read the program
  // that the draw would run.
  const auto program = state.Read<ProgramRecord>(state.Bases.Instructions + kernel(3));
  EXPECT_EQ(program.Magic, ProgramRecord::Signature);
  EXPECT_EQ(program.Operation, ProgramOperation::None);
}

TEST(PipelineBinding, StallsWhenOrderIndependentPipelinesBlendDifferently) {
  for (const bool immediate : {false, true}) {
    Drawing drawing(immediate ? WithImmediateBarriers() : DeviceSetup{});
    const auto stalls = [&](Blend source, bool orderIndependent) {
      const auto& pipeline = drawing.Graphics({.Blend = BlendingWith(source, Blend::One)});
      // The flag is set on the new pipeline before its bind, since the bind is where it is looked
      // at.
      StateOf(pipeline).Stages.Ps.Set(hw::Ps::OrderIndependent, orderIndependent);
      const size_t atOnce = WrittenByBinding(drawing, pipeline).Count<hw::PipeControl>();
      const size_t atDraw = drawing.Written([&] { drawing.List.Draw(); }).Count<hw::PipeControl>();
      // With immediate barriers the stall comes with the bind, otherwise it waits for the draw. It
      // must not appear in the other place.
      EXPECT_EQ(immediate ? atDraw : atOnce, 0u);
      return atOnce + atDraw;
    };
    EXPECT_EQ(stalls(Blend::One, true), 0u);
    EXPECT_EQ(stalls(Blend::One, true), 0u);
    // Only a change of blending between two order-independent pipelines stalls. Binding an
    // ordinary pipeline in between does not, nor does going back to the blending used before it.
    EXPECT_EQ(stalls(Blend::SrcAlpha, true), 1u);
    EXPECT_EQ(stalls(Blend::One, false), 0u);
    EXPECT_EQ(stalls(Blend::SrcAlpha, true), 0u);
  }
}

TEST(PipelineBinding, CorrectsThePatchTopologyOnlyWithItsFeature) {
  for (const bool enabled : {false, true}) {
    Drawing drawing({.Config = {.SelectFeatures = [&](AilFeatureSet& ail) {
                       if (enabled) ail.AilCheckInputTopology.Enable();
                     }}});
    const auto drawPatches = [&](uint32_t points) {
      drawing.List.SetPipeline(drawing.Graphics(
          {.Hull = Program(3, {.InputControlPoints = points}), .Domain = Program(4)}));
      drawing.List.Draw();
    };
    // A triangle list does not fit a pipeline with a hull shader. With the feature on, the
    // topology is taken from the hull shader's control points instead, and must follow when 3
    // points become 4.
    drawing.List.Check(ListDdi::IaSetTopology, PrimitiveTopology::TriangleList);
    drawPatches(3);
    drawPatches(4);
    drawing.List.Check(ListDdi::IaSetTopology, PatchListTopology(5));
    drawPatches(5);

    Words topologies;
    for (const sim::TracedDraw& draw : drawing.Run().Draws)
      topologies.push_back(draw.State.Get<hw::VfTopology>().Dwords[1]);
    // Patches of n points are written as 31 + n, so 3, 4 and 5 give 34, 35 and 36. Without the
    // feature the triangle list, 4, goes through unchanged, while the correct patch topology gives
    // 36 either way.
    EXPECT_EQ(topologies, enabled ? (Words{34, 35, 36}) : (Words{4, 4, 36}));
  }
}

TEST(PipelineBinding, TakesAReplacementOnceItIsReady) {
  Drawing drawing;
  const auto& pipeline = drawing.Graphics({.Pixel = Program(2, {.ScratchSize = 2048})});
  GraphicsPipelineState& quick = StateOf(pipeline);
  // The replacement is built from the same description but has its own kernels, so its pixel
  // command tells the two apart.
  quick.Rebuild.Replacement = std::make_unique<GraphicsPipelineState>(
      D3D12DDI_HPIPELINESTATE{}, drawing.Device.Driver(), quick.Description);
  quick.Mode = CompileMode::Quick;

  drawing.List.SetPipeline(pipeline);
  // Until the replacement is ready the quick state itself is bound, and it records that it has
  // been.
  EXPECT_EQ(drawing.Driver().Pipeline.Bound, &quick);
  EXPECT_TRUE(quick.Rebuild.Bound);
  EXPECT_EQ(drawing.Driver().Pipeline.ScratchSize, 2048u);

  quick.Rebuild.Status = RebuildStatus::Ready;
  // Binding the same handle again must not count as a repetition once the replacement is ready.
  // The bind after this one does, and writes nothing.
  EXPECT_EQ(WrittenByBinding(drawing, pipeline).Last<hw::Ps>(),
            quick.Rebuild.Replacement->AsGraphics().Stages.Ps);
  EXPECT_TRUE(WrittenByBinding(drawing, pipeline).empty());
}

// A bound replacement resolves to no other pipeline state at a draw, so that its draws may take
// the short way, and write there what the whole way would.
TEST(PipelineBinding, AReplacementDrawsAsTheWholeWayWould) {
  Drawing drawing;
  const auto& pipeline = drawing.Graphics();
  GraphicsPipelineState& quick = StateOf(pipeline);
  quick.Rebuild.Replacement = std::make_unique<GraphicsPipelineState>(
      D3D12DDI_HPIPELINESTATE{}, drawing.Device.Driver(), quick.Description);
  PipelineState& replacement = *quick.Rebuild.Replacement;
  replacement.Parent = &quick;
  quick.Mode = CompileMode::Quick;
  quick.Rebuild.Status = RebuildStatus::Ready;
  drawing.List.SetPipeline(pipeline);
  // Flushes what the bind left pending, so that the comparison below sees the draw commands alone.
  drawing.List.Draw();
  ASSERT_EQ(drawing.Driver().Pipeline.Bound, &replacement);
  ASSERT_TRUE(replacement.PlainDraws);

  const auto draws = [&] {
    return drawing
        .Written([&] {
          drawing.List.Check(ListDdi::DrawInstanced, 10, 2, 30, 4);
          drawing.List.Check(ListDdi::DrawIndexedInstanced, 11, 3, 31, -7, 5);
        })
        .Commands();
  };
  const Commands plain = draws();
  // Turning the flag off forces the same draws through the whole way. Two commands for two draws
  // show that neither way adds state, and the replacement must still be the one bound afterwards.
  replacement.PlainDraws = false;
  EXPECT_EQ(draws(), plain);
  EXPECT_EQ(plain.size(), 2u);
  EXPECT_EQ(drawing.Driver().Pipeline.Bound, &replacement);
}

}  // namespace
}  // namespace TORVA::test
