// From barrier records to PIPE_CONTROLs.

#include "sim/runtime/extension.h"
#include "tests/barrier/barrier_fixture.h"

namespace TORVA::test {
namespace {

constexpr std::pair Stalled{Pc, 0x00100000u}, ReadsInvalidated{PcReadOnly, 0x404u},
    VerticesInvalidated{PcReadOnly, 0x10u}, TexturesInvalidated{Pc, 0x400u},
    ColorFlushed{Pc, 0x00105000u}, DepthFlushed{Pc, 0x00104001u}, UavFlushed{Pc, 0x00100420u},
    RenderFlushed{Pc, 0x10105000u}, AllRenderingFlushed{PcHdc, 0x10105021u};

constexpr DdiVersion OlderRecords = DdiVersion::Of(Interface12_10);
constexpr sim::StateBarrier AliasingBarrier{ResourceBarrierType::Aliasing};
constexpr sim::StateBarrier UavBarrier{ResourceBarrierType::Uav};

TEST(ResourceBarrier, StatePairsGiveTheirFlushes) {
  using enum ResourceStates;
  const struct {
    State Before, After;
    Flushes Tracked, Immediate;
  } cases[] = {
      {RenderTarget, PixelShaderResource, {{Pc, 0x00101000}, TexturesInvalidated}, {ColorFlushed}},
      {PixelShaderResource, RenderTarget, {Stalled}, {Stalled, ReadsInvalidated}},
      {DepthWrite, ShaderResource, {{Pc, 0x00102001}, TexturesInvalidated}, {DepthFlushed}},
      {UnorderedAccess,
       NonPixelShaderResource,
       {{PcHdc, 0x00100020}, TexturesInvalidated},
       {Stalled, ReadsInvalidated, {PcHdc, 0x00104000}, UavFlushed}},
      {UnorderedAccess,
       UnorderedAccess,
       {{PcHdc, 0x00100000}},
       {Stalled, ReadsInvalidated, {PcHdc, 0x00104000}, UavFlushed}},
      {UnorderedAccess,
       IndirectArgument,
       {{PcHdc, 0x10100020}},
       {Stalled, ReadsInvalidated, RenderFlushed, UavFlushed}},
      {CopyDest,
       VertexAndConstantBuffer,
       {{Pc, 0x00101000}, {Pc, 0x18}},
       {VerticesInvalidated, ColorFlushed}},
      {CopyDest,
       IndexBuffer | CopySource,
       {{Pc, 0x00101000}, {Pc, 0x410}},
       {VerticesInvalidated, ColorFlushed}},
      {VertexAndConstantBuffer,
       CopyDest,
       {{PcHdc, 0x00100000}},
       {Stalled, ReadsInvalidated, VerticesInvalidated}},
      {RenderTarget, StreamOut, {{Pc, 0x10101000}}, {RenderFlushed}},
      {RenderTarget, Common, {{Pc, 0x10103021}, {PcReadOnly, 0x410}}, {ColorFlushed}},
      {ShadingRateSource, CopyDest, {{Pc, 0x00102001}}, {Stalled, ReadsInvalidated}},
      {IndexBuffer, PixelShaderResource, {Stalled, TexturesInvalidated}, {}},
      {IndirectArgument, CopyDest, {}, {Stalled, ReadsInvalidated}},
      {PixelShaderResource, Common, {}, {Stalled, ReadsInvalidated}},
      {Common, VertexAndConstantBuffer, {}, {Stalled, ReadsInvalidated, VerticesInvalidated}},
      {RenderTarget, VideoDecodeRead, {}, {ColorFlushed}},
  };
  for (const DdiVersion version : {OlderRecords, NewestDdiVersion}) {
    for (const bool immediate : {false, true}) {
      BarrierRecording r(immediate ? WithImmediateBarriers(SetupOf(version)) : SetupOf(version));
      const sim::Resource buffer = sim::Buffer(r.Device, 256);
      for (const auto& test : cases) {
        EXPECT_EQ(r.FlushesFor({TransitionOf(buffer, test.Before, test.After)}),
                  immediate ? test.Immediate : test.Tracked)
            << "case " << &test - cases << (immediate ? ", immediate" : ", tracked");
      }
    }
  }
}

TEST(ResourceBarrier, TheResourceAndTheAdapterAddTrackedWork) {
  using enum ResourceStates;
  DeviceSetup setup = Compressing();
  setup.Info.ProductFamily = ProductFamilyA;
  BarrierRecording r(setup);
  const sim::Resource buffer = sim::Buffer(r.Device, 256);
  EXPECT_EQ(r.FlushesFor({TransitionOf(buffer, CopyDest, IndexBuffer)}),
            (Flushes{{Pc, 0x00101000}, VerticesInvalidated}));

  const auto uavToCopy = [&] {
    return r.FlushesFor({TransitionOf(buffer, UnorderedAccess, CopyDest)});
  };
  EXPECT_EQ(uavToCopy(), (Flushes{{PcHdc, 0x00100000}}));
  r.Features().AilFlushDataOnUavToCopyDest.Enable();
  EXPECT_EQ(uavToCopy(), (Flushes{{PcHdc, 0x00100020}}));
  buffer.Driver().UavClearCount = 1;
  EXPECT_EQ(uavToCopy(), (Flushes{{PcHdc, 0x02100020}}));

  const sim::Resource depth = r.Create(DepthArgs(Format::D24UnormS8Uint));
  EXPECT_EQ(r.FlushesFor({TransitionOf(depth, ResolveDest, ResolveSource)}),
            (Flushes{{Pc, 0x10101000}, TexturesInvalidated}));
}

TEST(ResourceBarrier, ImmediateFlushesAreNotRepeatedWithinOneCall) {
  using enum ResourceStates;
  BarrierRecording r(WithImmediateBarriers(SetupOf(OlderRecords)));
  const sim::Resource buffer = sim::Buffer(r.Device, 256);
  const auto fromDepth = TransitionOf(buffer, DepthWrite, CopySource);
  const auto fromColor = TransitionOf(buffer, RenderTarget, CopySource);
  const auto fromRead = TransitionOf(buffer, CopySource, RenderTarget);

  EXPECT_EQ(r.FlushesFor({fromDepth, fromDepth, fromColor, fromDepth}),
            (Flushes{DepthFlushed, ColorFlushed, DepthFlushed}));
  EXPECT_EQ(r.FlushesFor({UavBarrier, UavBarrier, AliasingBarrier, fromRead, AliasingBarrier}),
            (Flushes{UavFlushed, Stalled, ReadsInvalidated, AllRenderingFlushed}));

  // Nor does a call that failed leave the next one believing that they were written.
  EXPECT_EQ(Guard([&] {
              r.FlushesFor({fromRead, TransitionOf({}, Common, Common), fromColor});
            }),
            E_INVALIDARG);
  EXPECT_EQ(r.FlushesFor({fromRead, fromRead}), (Flushes{Stalled, ReadsInvalidated}));

  buffer.Driver().NeedsFullFlush = true;
  buffer.Driver().Aux.Mask = AuxMask::SamplerFeedback;
  EXPECT_EQ(r.FlushesFor({fromColor, fromDepth}),
            (Flushes{AllRenderingFlushed, {PcHdc, 0x00100000}, {PcHdc, 0x12101000}}));
  buffer.Driver().Aux.Mask = AuxMask::None;
}

TEST(ResourceBarrier, ImmediateFlushesFollowTheAdapterAndTheEngine) {
  const AdapterInfo info = InfoWith([](AdapterInfo& info) {
    info.Features.ComputeEngine = true;
    info.Workarounds = {.BracketInvalidations = true, .StallBeforeFlush = true, .HdcFlush = true};
  });
  constexpr std::pair Hold{0x20D8u, 0x40004000u}, Release{0x20D8u, 0x40000000u};
  const auto flushesOn = [&](QueueFlags queue) {
    BarrierRecording r(WithImmediateBarriers({.Info = info}), {.Queue = queue});
    const sim::Resource buffer = sim::Buffer(r.Device, 256);
    return r.FlushesFor({TransitionOf(buffer, State::UnorderedAccess, State::IndexBuffer)});
  };

  Flushes expected{Stalled, Hold, {0x7A000604, 0x404}, Release, Hold, VerticesInvalidated,
                   Release, Hold, UavFlushed,          Release};
  EXPECT_EQ(flushesOn(QueueFlags::Compute), expected);
  expected.insert(expected.end() - 3, {Stalled, {PcHdc, 0x00104000}});
  EXPECT_EQ(flushesOn(QueueFlags::Graphics), expected);
}

TEST(ResourceBarrier, OtherRecordTypesDependOnVersionAndMode) {
  using Flags = ResourceBarrierFlags;
  constexpr auto AuxState = ResourceBarrierType::AuxState;
  constexpr std::pair AllFlushed{PcHdc, 0x12103021u}, AllInvalidated{PcReadOnly, 0x2000041Cu};
  const Flushes aliased{Stalled, ReadsInvalidated, AllRenderingFlushed};
  const struct {
    DdiVersion Version;
    sim::StateBarrier Record;
    Flushes Tracked, Immediate;
  } cases[] = {
      {OlderRecords, AliasingBarrier, aliased, aliased},
      {NewestDdiVersion, AliasingBarrier, {}, {}},
      {NewestDdiVersion, UavBarrier, {{PcHdc, 0x00100020}}, {UavFlushed}},
      {OlderRecords, {AuxState}, {}, {}},
      {NewestDdiVersion, {AuxState}, {AllFlushed, AllInvalidated}, aliased},
      {NewestDdiVersion, {AuxState, Flags::BeginOnly}, {AllFlushed}, {AllRenderingFlushed}},
      {NewestDdiVersion,
       {AuxState, Flags::EndOnly},
       {Stalled, AllInvalidated},
       {Stalled, ReadsInvalidated}},
      {NewestDdiVersion, {AuxState, Flags::BeginOnly | Flags::EndOnly}, {}, {}},
      {NewestDdiVersion,
       TransitionOf({}, State::RenderTarget, State::Common, 0, Flags::BeginOnly),
       {},
       {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const DeviceSetup setup = SetupOf(test.Version);
    EXPECT_EQ(BarrierRecording(setup).FlushesFor({test.Record}), test.Tracked);
    EXPECT_EQ(BarrierRecording(WithImmediateBarriers(setup)).FlushesFor({test.Record}),
              test.Immediate);
  }
}

TEST(ResourceBarrier, CopyEngineWorkIgnoresBarriers) {
  BarrierRecording copies({}, {.Queue = QueueFlags::Copy});
  EXPECT_EQ(copies.FlushesFor({UavBarrier}), Flushes{});
  EXPECT_EQ(copies.Driver().Work.Barriers, 1u);
  sim::Barrier(copies.List, {{.Type = BarrierType::Buffer}});
  EXPECT_EQ(copies.Driver().Work.Barriers, 1u);

  // The older version goes by the work at hand, not by the list.
  BarrierRecording older(SetupOf(OlderRecords), {.Queue = QueueFlags::Copy});
  EXPECT_EQ(older.FlushesFor({UavBarrier}).size(), 1u);
  older.Driver().SelectPipeline(PipelineKind::CopyEngine);
  EXPECT_EQ(older.FlushesFor({UavBarrier}), Flushes{});
}

TEST(ResourceBarrier, AnExtensionRequestSuppressesTransitionsUntilOneEndsACall) {
  BarrierRecording r(WithImmediateBarriers());
  const sim::Resource buffer = sim::Buffer(r.Device, 256);
  const auto transition = TransitionOf(buffer, State::RenderTarget, State::CopySource);
  const sim::ExtensionChannel channel(r.Device);
  ASSERT_EQ(channel.Send(sim::ExtensionCall(10005, 36)), S_OK);

  EXPECT_EQ(r.FlushesFor({transition, UavBarrier}), Flushes{UavFlushed});
  EXPECT_EQ(r.FlushesFor({transition, transition, transition}), Flushes{});
  EXPECT_EQ(r.FlushesFor({transition}), Flushes{ColorFlushed});
}

TEST(ResourceBarrier, TheDepthReadSkipConcernsOnlyPlacedMultisampledDepth) {
  BarrierRecording r(WithImmediateBarriers());
  const ResourceArgs single = DepthArgs(Format::R32G8X24Typeless);
  const sim::Resource heap = sim::Resource::Heap(r.Device, 16 * MiB);
  const sim::Resource placed = sim::Resource::Placed(heap, 0, sim::Multisampled(single, 4));
  const auto isSkipped = [&](D3D10DDI_HRESOURCE depth, State after = State::ShaderResource) {
    return r.FlushesFor({TransitionOf(depth, State::DepthWrite, after)}).empty();
  };

  EXPECT_FALSE(isSkipped(placed));
  r.Features().VazAruroVidazide.Enable();
  EXPECT_TRUE(isSkipped(placed));
  EXPECT_FALSE(isSkipped(placed, State::PixelShaderResource));
  EXPECT_FALSE(isSkipped(sim::Resource::Placed(heap, 0, single)));
  EXPECT_FALSE(isSkipped(r.Create(sim::Multisampled(single, 4))));
}

TEST(ResourceBarrier, IndirectBatchingCollectsArgumentResourcesFirst) {
  BarrierRecording r(WithImmediateBarriers());
  const sim::Resource arguments = sim::Buffer(r.Device, 256), other = sim::Buffer(r.Device, 256);
  const auto toArguments = TransitionOf(arguments, State::CopyDest, State::IndirectArgument);
  const auto& collected = r.Driver().Indirect.ArgumentResources;
  r.FlushesFor({toArguments});
  EXPECT_TRUE(collected.empty());

  r.Driver().Indirect.Enabled = true;
  r.FlushesFor({toArguments, TransitionOf(other, State::CopyDest, State::CopySource)});
  EXPECT_THAT(collected, testing::ElementsAre(&arguments.Driver()));

  const auto unnamed = TransitionOf({}, {}, {}, 0, ResourceBarrierFlags::BeginOnly);
  const auto fail = [&] {
    EXPECT_EQ(Guard([&] { sim::ResourceBarrier(r.List, {toArguments, unnamed}); }), E_INVALIDARG);
  };
  EXPECT_EQ(r.FlushesOf(fail), Flushes{});
}

TEST(Barrier, AccessesAndScopesGiveTheirWork) {
  using enum BarrierAccess;
  const struct {
    Access Before, After;
    Sync Scope;
    uint32_t Caches, Stalls;
    Flushes Written;
  } cases[] = {
      {UnorderedAccess,
       ShaderResource,
       Sync::ComputeShading,
       0x10205,
       0x400,
       {{PcHdc, 0x00102001}}},
      {Common, Common, Sync{0x8000}, 0x10201, 0, {{PcHdc, 0x00100000}}},
      {RenderTarget, ShaderResource, Sync::PixelShading, 0x2, 0x10, {{Pc, 0x1002}}},
      {ShaderResource,
       RenderTarget,
       Sync::RenderTarget | Sync::Draw,
       0x40,
       0x400,
       {Stalled, TexturesInvalidated}},
      {CopyDest, RenderTarget, Sync::Copy | Sync::DepthStencil, 0, 0x40, {{Pc, 0}}},
      {ConstantBuffer, IndexBuffer, Sync::All, 0x4000, 0x400, {Stalled, {Pc, 0x8}}},
      {AccelerationStructureWrite,
       AccelerationStructureRead,
       Sync::RayTracing,
       0x10200,
       0x400,
       {{PcHdc, 0x00100000}}},
      {NoAccess, CopyDest, Sync::None, 0, 0, {}},
      {RenderTarget, ShaderResource, Sync::Split, 0, 0, {}},
  };
  for (const uint32_t build : {93, 99}) {
    BarrierRecording r(SetupOf(DdiVersion::Of(Interface12_80, build)));
    for (const auto& test : cases) {
      SCOPED_TRACE(&test - cases);
      const BarrierRecord record{
          .SyncAfter = test.Scope, .AccessBefore = test.Before, .AccessAfter = test.After};
      sim::Barrier(r.List, {{.Type = BarrierType{4}}, record});
      const FlushWork& pending = r.Driver().Coherency.Pending(PipelineKind::Graphics);
      EXPECT_EQ(pending.Caches, Cache{test.Caches});
      EXPECT_EQ(pending.Stalls, Stall{test.Stalls});
      EXPECT_EQ(r.FlushesOf([] {}), test.Written);
    }
  }
}

TEST(Barrier, ResourcesAddTheirOwnWork) {
  using enum BarrierAccess;
  BarrierRecording r;
  const sim::Resource buffer = sim::Buffer(r.Device, 256);
  const auto cachesFor = [&](Access before, Access after, BarrierType type = BarrierType::Buffer) {
    sim::Barrier(r.List, {{type, 0, {}, {}, before, after, buffer, buffer}});
    const Cache caches = r.Driver().Coherency.Pending(PipelineKind::Graphics).Caches;
    r.Driver().EnsurePipelineState();
    return ToUnderlying(caches);
  };

  EXPECT_EQ(cachesFor(CopyDest, VertexBuffer), 0x2u);
  EXPECT_EQ(cachesFor(CopyDest, ConstantBuffer), 0x4002u);
  EXPECT_EQ(cachesFor(CopyDest, Common), 0x4000u);
  EXPECT_EQ(cachesFor(CopyDest, ConstantBuffer, BarrierType::Global), 0x2u);
  EXPECT_EQ(cachesFor(CopyDest, ConstantBuffer, BarrierType::AuxState), 0x1FFFEu);
  buffer.Driver().UavClearCount = 1;
  r.Features().AilFlushDataOnUavToCopyDest.Enable();
  EXPECT_EQ(cachesFor(UnorderedAccess, CopyDest), 0x18225u);
}

TEST(Barrier, WritesNothingOnAnAdapterWithImmediateBarriers) {
  BarrierRecording r(WithImmediateBarriers());
  const BarrierRecord record{.SyncAfter = Sync::All, .AccessBefore = Access::UnorderedAccess};
  EXPECT_EQ(r.FlushesOf([&] { sim::Barrier(r.List, {record}); }), Flushes{});
}

TEST(Barrier, MissingRecordsAndResourcesThatWereNeverBuiltAreRefused) {
  BarrierRecording r;
  DdiHandleArea empty{};
  const D3D10DDI_HRESOURCE unbuilt{&empty};
  const ResourceBarrierRecord transition{TransitionOf(unbuilt, State::CopyDest, State::Common)};
  const BarrierRecord texture = TextureBarrier(unbuilt, Access::CopyDest, Access::Common);

  r.List.Check(ListDdi::ResourceBarrier, 0, nullptr);
  EXPECT_TRUE(r.Driver().Work.HasWork());
  r.List.Call(ListDdi::ResourceBarrier, 1, nullptr);
  r.List.Call(ListDdi::ResourceBarrier, 1, &transition);
  r.List.Call(ListDdi::Barrier, 1, nullptr);
  r.List.Call(ListDdi::Barrier, 1, &texture);
  EXPECT_EQ(r.List.TakeErrors(), std::vector(4, E_INVALIDARG));
}

TEST(Barrier, AFailingRecordIsReportedAndThoseBeforeItStillRun) {
  for (const BarrierType type :
       {BarrierType::Texture, BarrierType::Buffer, BarrierType::AuxState}) {
    BarrierRecording r;
    const BarrierRecord first{.SyncAfter = Sync::All,
                              .AccessBefore = Access::RenderTarget,
                              .AccessAfter = Access::ShaderResource};
    const BarrierRecord last{.AccessBefore = Access::UnorderedAccess};
    EXPECT_EQ(Guard([&] { sim::Barrier(r.List, {first, {.Type = type}, last}); }), E_INVALIDARG);

    // The list holds nothing else, and yet is submitted.
    r.List.Close();
    const auto flushes = r.Queue().Execute(r.List).Only<hw::PipeControl>().Commands();
    EXPECT_THAT(flushes, testing::Contains(PipeControlDwords(0x00101000)));
  }
}

}  // namespace
}  // namespace TORVA::test
