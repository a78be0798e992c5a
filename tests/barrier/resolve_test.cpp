// Which resolves a transition brings, and the passes that carry them out.

#include <bit>
#include <string>
#include <utility>

#include "commandlist/barrier/aux_state.h"
#include "commandlist/barrier/depth_resolve.h"
#include "commandlist/format_remap.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/descriptors.h"
#include "tests/barrier/barrier_fixture.h"
#include "tests/resource/recording_filter.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using Strings = std::vector<std::string>;

// Byte offsets from a resource's ClearColor address. A fast-clear resolve runs while the marker
// word is 0xFEEDCAFE, a compression resolve while the flag word is 1. The GPU tests both words
// when the list executes, not when it is recorded, so a test that expects a resolve to run has to
// set them before Execute.
constexpr uint32_t MarkerWord = 128, FlagWord = 132;

std::string Placed(const std::string& what, uint32_t mip, uint32_t slice) {
  return what + " " + std::to_string(mip) + "/" + std::to_string(slice);
}

// The pixel shader state holds the slot that the pass bound its target to. The surface is looked
// up through that slot because it changes from pass to pass.
hw::SurfaceState TargetOf(const sim::TracedDraw& draw) {
  return draw.State.Surface(hw::Stage::Pixel,
                            draw.State.Get<hw::Ps>().Get(hw::Ps::ResolveTargetIndex));
}

// Each resolve that ran, as "what mip/slice".
Strings ResolvesIn(const sim::Trace& trace) {
  Strings resolves;
  uint32_t mip = 0, slice = 0;
  for (const sim::TracedCommand& command : trace) {
    if (command.Is<hw::DepthBuffer>() || command.Is<hw::StencilBuffer>()) {
      // For mip 1, slice 1 of a depth surface, dword 7 starts with 0x0021, whose low four bits
      // give mip 1, and dword 5 holds 0x100 above the cache control, which gives slice 1.
      mip = command.Dwords[7] >> 16 & 0xF;
      slice = command.Dwords[5] >> 8 & 0x7FF;
    } else if (command.Is<hw::WmHzOp>()) {
      // One command can carry several operations: 0x11000000 has bits 28 and 24 set and yields a
      // depth and a stencil entry, in the order of this table. The all-zero command that ends a
      // pass yields none.
      for (const auto& [bit, what] :
           {std::pair{28, "depth"}, {9, "partial"}, {24, "stencil"}, {27, "hiz"}}) {
        if (TestBit(command.Dwords[1], bit)) resolves.push_back(Placed(what, mip, slice));
      }
    } else if (command.Is<hw::Primitive>()) {
      const auto& draw = std::any_cast<const sim::TracedDraw&>(command.Detail);
      // The three bits from bit 6 up select the operation. In 0x1FA1F0C2 they read 3, a full
      // resolve. A value outside the three known ones becomes "?", which fails the comparison
      // instead of being dropped.
      const uint32_t operation = draw.State.Get<hw::Ps>().Dwords[6] >> 6 & 7;
      const char* what = operation == 1   ? "clear"
                         : operation == 3 ? "full"
                         : operation == 6 ? "discard"
                                          : "?";
      const hw::SurfaceState target = TargetOf(draw);
      // With dword 4 at 0x00040080 the shift by 18 leaves slice 1, and the low four bits of dword
      // 5 are the mip.
      resolves.push_back(Placed(what, target.Dwords[5] & 0xF, target.Dwords[4] >> 18 & 0x7FF));
    }
  }
  return resolves;
}

// Runs a recording on a surface that has been fast-cleared and drawn to.
template <class Record>
Strings ResolvesOf(BarrierRecording& r, const sim::Resource& resource, Record record) {
  // Both words are set so that neither predicate can hide a resolve that was recorded. A resource
  // without a clear color area has no words to set.
  if (resource.Driver().ClearColor.GpuVa) {
    r.AreaWord(resource, MarkerWord) = 0xFEEDCAFE;
    r.AreaWord(resource, FlagWord) = 1;
  }
  record();
  return ResolvesIn(r.Execute());
}

// The array size of 4 serves as the depth once the dimension is changed, so mip 1 has two slices.
// One subresource of a volume therefore takes several resolves.
ResourceArgs VolumeArgs() {
  ResourceArgs args = ColorArgs(2, 4);
  args.Dimension = ResourceDimension::Texture3D;
  return args;
}

// Each row gets a device of its own, since the mode changes the adapter's features or stops the
// driver's handling of auxiliary data. The expected list is compared in order: mips are the outer
// loop and slices the inner one. An empty list means that the transition must bring no resolve at
// all.
TEST(Resolves, TransitionsResolveTheirSubresources) {
  using enum ResourceStates;
  enum Mode { Managed, Unmanaged, ManagedWithPartial };
  constexpr uint32_t All = AllSubresources;
  const ResourceArgs color = ColorArgs(2, 2), d32 = DepthArgs(Format::D32Float),
                     d24 = DepthArgs(Format::D24UnormS8Uint),
                     d24Array = DepthArgs(Format::D24UnormS8Uint, 2, 2),
                     d24x4 = sim::Multisampled(d24, 4);
  const struct {
    Mode Adapter;
    ResourceArgs Args;
    // Counts mips first, then slices, then planes. For d24Array, with 2 mips and 2 slices, a plane
    // has 4 subresources, so 7 is plane 1 with 3 left over: the stencil of mip 1, slice 1.
    uint32_t Subresource;
    State Before, After;
    Strings Expected;
  } cases[] = {
      {Managed, color, All, RenderTarget, Common, {}},
      {Managed, color, All, RenderTarget, UnorderedAccess, {}},
      {Unmanaged,
       color,
       All,
       RenderTarget,
       Common,
       {"full 0/0", "full 0/1", "full 1/0", "full 1/1"}},
      {Unmanaged, color, All, RenderTarget, PixelShaderResource, {"clear 0/0", "clear 0/1"}},
      {Unmanaged, color, 3, ResolveDest, CopyDest, {"clear 1/1"}},
      {Unmanaged, color, 2, CopySource, UnorderedAccess, {"full 0/1"}},
      {Unmanaged, color, 7, CopySource, UnorderedAccess, {"full 1/1"}},  // In a further plane.
      {Unmanaged, color, 1, CopyDest, Common, {"full 1/0"}},
      {Unmanaged, color, All, ResolveDest, Common, {}},
      {Unmanaged, color, All, RenderTarget, IndexBuffer, {}},
      {Unmanaged, VolumeArgs(), 1, CopySource, Common, {"full 1/0", "full 1/1"}},

      {Unmanaged, d24, All, DepthWrite, PixelShaderResource, {"depth 0/0"}},
      {Unmanaged, d24, All, DepthWrite, DepthRead, {}},
      {Unmanaged, d24, All, ResolveSource, DepthRead, {"hiz 0/0"}},
      {Unmanaged, d24, All, ShaderResource, CopySource, {}},
      {Unmanaged, d24x4, All, ShaderResource, DepthWrite, {"hiz 0/0"}},
      {Unmanaged, d24Array, 7, DepthWrite, CopySource, {"stencil 1/1"}},
      {Unmanaged, d32, 1, DepthWrite, CopySource, {}},

      {Managed, d24, All, DepthWrite, PixelShaderResource, {}},
      {Managed, d24, All, ResolveSource, DepthRead, {}},
      {Managed, d24, All, DepthWrite, CopySource, {"depth 0/0"}},
      {ManagedWithPartial, d24, All, DepthWrite, CopySource, {}},
      {Managed,
       d24Array,
       All,
       DepthWrite,
       Common,
       {"depth 0/0", "depth 0/1", "depth 1/0", "depth 1/1"}},
      {Managed, d24Array, 2, Common, DepthWrite, {"hiz 0/1"}},
      {Managed, d24Array, 6, Common, DepthWrite, {}},
      {Managed, d24, All, DepthWrite, CopyDest, {"depth 0/0", "stencil 0/0"}},
      {Managed, d24, 0, DepthWrite, CopyDest, {"depth 0/0"}},
      {Managed, d24, 1, DepthWrite, CopyDest, {"stencil 0/0"}},
      {Managed, d24, All, CopyDest, ResolveSource, {"hiz 0/0"}},
      {Managed, d24x4, All, DepthWrite, ShaderResource, {"depth 0/0"}},
      {ManagedWithPartial, d24x4, All, DepthWrite, ShaderResource, {"partial 0/0"}},
      {ManagedWithPartial, d24x4, All, DepthWrite, ResolveSource, {"depth 0/0"}},
  };
  for (const auto& test : cases) {
    DeviceSetup setup = Compressing();
    setup.Info.Features.MultisampledDepthCompression = test.Adapter == ManagedWithPartial;
    BarrierRecording r(setup);
    const sim::Resource resource = r.Create(test.Args);
    // Has to come before the transition is recorded, because the choice of resolves is made while
    // recording.
    if (test.Adapter == Unmanaged) r.StopManagingAuxData();
    const auto transition = [&] {
      sim::Transition(r.List, resource, test.Before, test.After, test.Subresource);
    };
    // The row number comes from the distance to the start of the array, which works only because
    // the loop binds test by reference.
    EXPECT_EQ(ResolvesOf(r, resource, transition), test.Expected) << "case " << &test - cases;
  }
}

// Asks the planner directly and records nothing, so fields of the live resource can be changed
// without a matching surface behind them. The steps build on each other: each change stays in
// force for the checks after it, and their order matters.
TEST(Resolves, RareResourcesAndVersionsChangeThePlan) {
  using enum ResourceStates;
  DeviceSetup setup = Compressing();
  setup.Version = DdiVersion::Of(Interface12_20);
  setup.Info.Features.CompressionFormats = true;
  BarrierRecording r(setup);
  const sim::Resource created = r.Create(ColorArgs());
  Resource& color = created.Driver();
  const auto plan = [&](State before, State after) {
    return PlanSurfaceBarrier(r.Device.Adapter.Driver(), color, 0, before, after);
  };

  // With this set, even a transition between equal states plans both color resolves and marks the
  // auxiliary data as compressed.
  color.NeedsFullFlush = true;
  EXPECT_EQ(plan(UnorderedAccess, UnorderedAccess),
            (TransitionWork{{.Compression = true, .FastClear = true}, /*MarkAuxCompressed=*/true}));
  r.StopManagingAuxData();
  // An unmanaged adapter resolves fully for these two states in the table above; under this
  // version and these features nothing is left to do.
  EXPECT_EQ(plan(CopySource, UnorderedAccess), TransitionWork{});

  color.CompressedFormat = true;
  EXPECT_FALSE(plan(CopySource, Common).Color.Compression);
  // CompressedFormat is still set, so it is the new format alone that brings the compression
  // resolve back.
  color.Desc.Format = Format::R8G8B8A8Uint;
  EXPECT_TRUE(plan(CopySource, Common).Color.Compression);
}

// The same resolves must follow from the legacy auxiliary-state barrier and from the newer texture
// barrier. Each helper returns a recorder that ResolvesOf runs on a fresh device, so no case sees
// the state of another.
TEST(Resolves, TheOtherKindsOfRecordResolveToo) {
  const auto resolvesOf = [](const ResourceArgs& args, auto record) {
    BarrierRecording r(Compressing());
    const sim::Resource resource = r.Create(args);
    resource.Driver().AuxCapable = true;
    return ResolvesOf(r, resource, [&] { record(r.List, resource.Handle()); });
  };
  // Color is resolved by the begin half and depth by the end half, as the expectations below show;
  // the end half leaves color alone.
  const auto auxState = [](ResourceBarrierFlags half) {
    return [=](sim::CommandList& list, D3D10DDI_HRESOURCE resource) {
      sim::ResourceBarrier(list, {{ResourceBarrierType::AuxState, half, {resource}}});
    };
  };
  const auto texture = [](uint32_t mipCount, Sync scope) {
    return [=](sim::CommandList& list, D3D10DDI_HRESOURCE resource) {
      BarrierRecord record =
          TextureBarrier(resource, Access::CopyDest, Access::DepthStencilWrite, 1);
      // With a mip count of 0, the 1 given above is a subresource index, so only mip 1 is
      // resolved. The record with a mip count of 1 and a split scope resolves both mips instead.
      record.MipCount = mipCount;
      record.SyncAfter = scope;
      sim::Barrier(list, {record});
    };
  };
  const ResourceArgs depth = DepthArgs(Format::D32Float, 2);

  EXPECT_EQ(resolvesOf(ColorArgs(), auxState(ResourceBarrierFlags::BeginOnly)),
            Strings{"full 0/0"});
  EXPECT_EQ(resolvesOf(ColorArgs(), auxState(ResourceBarrierFlags::EndOnly)), Strings{});
  EXPECT_EQ(resolvesOf(depth, auxState(ResourceBarrierFlags::EndOnly)), Strings{"hiz 0/0"});
  EXPECT_EQ(resolvesOf(depth, texture(0, Sync::All)), Strings{"hiz 1/0"});
  EXPECT_EQ(resolvesOf(depth, texture(1, Sync::Split)), (Strings{"hiz 0/0", "hiz 1/0"}));
}

// A resource that was opened from another device has no stencil surface.
TEST(Resolves, AMissingStencilSurfaceIsLeftOut) {
  BarrierRecording r(Compressing());
  const sim::Resource depth = r.Create(DepthArgs(Format::D24UnormS8Uint));
  const auto transitions = [&] {
    RlmLayout*& stencil = depth.Driver().Stencil.LayoutResource;
    // The exchange runs as the lambda is created, so the layout is gone for both transitions. It
    // is put back when this block ends, before the list executes and before the resource is
    // destroyed.
    const ScopeExit restore([&, kept = std::exchange(stencil, nullptr)] { stencil = kept; });
    sim::Transition(r.List, depth, State::DepthWrite, State::CopyDest);
    r.StopManagingAuxData();
    // Subresource 1 is the stencil plane of a texture with one mip and one slice, so without its
    // layout nothing remains to be resolved.
    sim::Transition(r.List, depth, State::DepthWrite, State::CopySource | State::ResolveSource, 1);
  };
  EXPECT_EQ(ResolvesOf(r, depth, transitions), Strings{"depth 0/0"});
}

TEST(Resolves, OnlyAReturnToTheCommonStateReachesTheImageFilters) {
  // Declared ahead of the device that will point to it, so that it outlives that device.
  RecordingFilter filter(0, /*accepts=*/true);
  BarrierRecording r;
  const sim::Resource first = r.Create(ColorArgs()), second = r.Create(ColorArgs()),
                      third = r.Create(ColorArgs());
  SubObjects& filters = r.Device.Driver().SubObjects;
  filters.FilterA = &filter;
  filters.AEnabled = true;
  sim::Transition(r.List, first, State::RenderTarget, State::Common);
  sim::Barrier(r.List, {TextureBarrier(second, Access::RenderTarget, Access::Common)});
  sim::Transition(r.List, third, State::Common, State::RenderTarget);
  r.List.Close();
  // The first two transitions end in the common state, one through each kind of barrier, and
  // count. The third only starts there and must not.
  EXPECT_EQ(filter.Submissions, 2);
}

// Calls the resolve directly, past the planner, and reads the words back after execution. A
// resolve of the whole resource clears its word whether or not the draw ran: a marker of 1 skips
// the draw and still becomes 0. For a single subresource the word must stay, because the other mip
// may still need it.
TEST(ColorResolve, RunsOnlyWhenTheSurfaceNeedsItAndRestoresThePredicate) {
  constexpr ColorResolve FastClear{.FastClear = true}, Compression{.Compression = true},
      Both{.Compression = true, .FastClear = true};
  const struct {
    ColorResolve Resolve;
    uint32_t Subresource;
    Words Before;  // The marker and the flag.
    bool Runs;
    Words After;
  } cases[] = {
      {FastClear, AllSubresources, {0xFEEDCAFE, 1}, true, {0, 1}},
      {FastClear, AllSubresources, {1, 1}, false, {0, 1}},
      {FastClear, 0, {0xFEEDCAFE, 0}, true, {0xFEEDCAFE, 0}},
      {Compression, AllSubresources, {7, 1}, true, {7, 0}},
      {Compression, AllSubresources, {0xFEEDCAFE, 0}, false, {0xFEEDCAFE, 0}},
      {Both, AllSubresources, {0xFEEDCAFE, 0}, true, {0, 0}},
      {Both, AllSubresources, {0, 1}, true, {0, 0}},
      {Both, AllSubresources, {0, 0}, false, {0, 0}},
  };
  for (const auto& test : cases) {
    // No predicate, one that blocks and one that passes. The application's predicate must neither
    // stop the resolve nor be lost: with 0 in the register the draws still follow test.Runs, and 0
    // is there again at the end.
    for (const std::optional<uint32_t> predicate : {std::optional<uint32_t>{}, {0}, {1}}) {
      SCOPED_TRACE(testing::Message() << "case " << &test - cases << ", " << predicate.value_or(2));
      BarrierRecording r(Compressing());
      const sim::Resource target = r.Create(ColorArgs(2));
      r.AreaWord(target, MarkerWord) = test.Before[0];
      r.AreaWord(target, FlagWord) = test.Before[1];
      r.Driver().Draw.PredicationActive = predicate.has_value();
      r.Driver().Emit<hw::LoadRegisterImm>(hw::Register::PredicateResult, predicate.value_or(1));

      TransitionResourceState(r.Driver(), target.Driver(), test.Subresource, test.Resolve);
      EXPECT_EQ(r.Execute().Count<hw::Primitive>() != 0, test.Runs);
      EXPECT_EQ((Words{r.AreaWord(target, MarkerWord), r.AreaWord(target, FlagWord)}), test.After);
      EXPECT_EQ(r.Queue().LastEngine().Registers.Get(hw::Register::PredicateResult),
                predicate.value_or(1));
    }
  }
}

// Pins the whole stream of one full resolve, from the predicate to the restore. Subresource 4 of a
// surface with 3 mips is mip 1 of slice 1, and that pair is found again in the surface state and
// in the vertices.
TEST(ColorResolve, WritesItsExactCommands) {
  DeviceSetup setup = WithImmediateBarriers(Compressing());
  setup.Info.Workarounds.LoadBesideRegisterStore = true;
  BarrierRecording r(setup);
  const sim::Resource target = r.Create(ColorArgs(3, 3));
  const Resource& resource = target.Driver();
  const GpuAddress area = resource.ClearColor.GpuVa;
  r.StopManagingAuxData();
  r.Driver().Blit.FirstBindingSlot = 31;
  sim::Transition(r.List, target, State::UnorderedAccess, State::UnorderedAccess, 4);
  const sim::Trace trace = r.Execute();

  // A register load or store between reg and a word of the area. The high half is taken from the
  // area itself, so the offset must not carry into it.
  const auto at = [&](uint32_t header, uint32_t reg, uint32_t offset) {
    return Words{header, reg, Low32(area + offset), High32(area)};
  };
  // The loads from memory fill 32 bits, so the other half of each 64-bit register has to be zeroed
  // on its own before the arithmetic.
  const auto zero = [](uint32_t reg) { return Words{0x11000001, reg, 0}; };
  const Words renderFlush{Pc, 0x10105000, Low32(r.Scratch()), High32(r.Scratch()), 0, 0};
  const uint32_t descriptor = r.AreaWord(target, 64);
  const size_t first = trace.IndexOf<hw::StoreDataImm>();
  // The mask leaves bits 14 to 17 unpinned. The full word is reused below, where it must appear
  // both in the store and as the first dword of the bound surface.
  EXPECT_EQ(descriptor & 0xFFFC3FFF, 0x331C3000u);
  // The marker and the flag go into registers, the arithmetic turns them into one result, and that
  // result travels through bytes 136 and 140 of the area before it is loaded as the predicate's
  // source. With LoadBesideRegisterStore set, each register store has a load from the same address
  // ahead of it.
  EXPECT_EQ(trace.Slice(first, first + 17).Commands(),
            (Commands{{0x10000002, Low32(area + 132), High32(area), 1},
                      {0x10000002, Low32(area + 64), High32(area), descriptor},
                      renderFlush,
                      at(0x14800002, 0x2600, 128),
                      zero(0x2604),
                      at(0x14800002, 0x2608, 132),
                      zero(0x260C),
                      {0x0D000003, 0x08008001, 0x08008400, 0x10300000, 0x18000831},
                      at(0x14800002, 0x2650, 136),
                      at(0x12000002, 0x2610, 136),
                      at(0x14800002, 0x2650, 140),
                      at(0x12000002, 0x2614, 140),
                      at(0x14800002, 0x2400, 136),
                      zero(0x2404),
                      zero(0x2408),
                      zero(0x240C),
                      {0x060000C2}}));
  // No store to the marker or the flag stands between the draw and the restore of the predicate,
  // because one subresource does not settle the whole resource.
  EXPECT_EQ(trace.Slice(trace.IndexOf<hw::Primitive>()).Slice(0, 4).Commands(),
            (Commands{{0x7B000108, 0, 3, 0, 1, 0, 0, 0, 0, 0},
                      {0x680B0001},
                      {0x11000001, 0x2418, 1},
                      renderFlush}));

  const sim::TracedDraw draw = sim::WorkTrace(trace).Draws.at(0);
  const RlmLayout& layout = *resource.Main.LayoutResource;
  const GpuAddress aux = resource.Aux.CompressionControl.GpuVa;
  EXPECT_EQ(draw.State.Get<hw::Ps>().Dwords[6], 0x1FA1F0C2u);
  EXPECT_EQ(draw.State.Get<hw::Raster>().Dwords[1] >> 22 & 3, 2u);
  // Sizes are stored less one: 0x7F and 0xFF stand for 128 rows of 256 texels. That is the size of
  // mip 0, although mip 1 is resolved; the 1 in the low bits of dword 5 selects the mip.
  EXPECT_EQ(WordsOf(TargetOf(draw)),
            (Words{descriptor,
                   0x80000000 | r.Device.Driver().Layout().CacheControl(layout) << 24 |
                       layout.QPitch() / 4,
                   0x007F00FF, 0x002003FF, 0x00040080, layout.MipTailStart() << 8 | 1, 5,
                   0x09770000, Low32(target.Address()), High32(target.Address()),
                   Low32(aux) | 0x400, High32(aux), Low32(area), High32(area), 0, 0}));

  const hw::VertexBuffer vertices = draw.State.VertexBuffer(0);
  EXPECT_EQ(vertices.Dwords[0], 0x4010 | sim::CacheControlFor(RlmUsage::VertexBuffer) << 16);
  EXPECT_EQ(vertices.Dwords[3], 48u);
  using Floats = std::array<float, 12>;
  // Three corners of a rectangle over mip 1, which is 128 by 64. At four floats each they fill the
  // 48 bytes checked above, while the viewport keeps the size of mip 0.
  EXPECT_EQ(draw.State.Read<Floats>(vertices.Get(vertices.Address)),
            (Floats{128, 64, 1, 1, 0, 64, 1, 1, 0, 0, 1, 1}));
  const auto viewport = draw.State.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>();
  EXPECT_EQ(std::pair(viewport.Get(viewport.MaxX), viewport.Get(viewport.MaxY)),
            std::pair(256.f, 128.f));
}

// The stores are the bare four-dword command, so the stream moves on by exactly their length.
TEST(ColorResolve, EndsByStoringEachWordInFourDwords) {
  using End = void (*)(CommandList&, const Resource&, bool);
  // Has a bit above the low 32, so a store that dropped the high half of the address would show.
  // The marker is then at 0x123456780 and the flag at 0x123456784.
  constexpr GpuAddress Area = 0x1'2345'6700;
  const Words restore{0x11000001, 0x2418, 1};
  const struct {
    End Operation;
    // Without it only the predicate is restored, and the words keep their values for the
    // subresources that were not resolved.
    bool WholeResource;
    // An address of 0 stands for a resource without an area. No predicate was set up for it, so
    // nothing is stored or restored.
    GpuAddress Area;
    Commands Expected;
  } cases[] = {
      {EndFastClearPredicate, true, Area, {{0x10000002, 0x23456780, 1, 0}, restore}},
      {EndCompressionPredicate, true, Area, {{0x10000002, 0x23456784, 1, 0}, restore}},
      {EndEitherPredicate,
       true,
       Area,
       {{0x10000002, 0x23456780, 1, 0},
        {0x10000002, 0x23456784, 1, 0},
        {0x10000002, 0x23456788, 1, 0},
        restore}},
      {EndEitherPredicate, false, Area, {restore}},
      {EndFastClearPredicate, true, 0, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    BarrierRecording r(Compressing());
    const sim::Resource target = r.Create(ColorArgs());
    // The address is made up, which is fine here because the commands are only read back and never
    // executed.
    target.Driver().ClearColor.GpuVa = test.Area;
    const auto end = [&] { test.Operation(r.Driver(), target.Driver(), test.WholeResource); };
    EXPECT_EQ(WrittenBy(r.Driver().Batch(PipelineKind::Blit), end).Commands(), test.Expected);
  }
}

TEST(ColorResolve, ADiscardWithoutAClearColorAreaUsesTheScratchAddress) {
  BarrierRecording r(Compressing());
  const sim::Resource target = r.Create(sim::Multisampled(ColorArgs(), 4));
  target.Driver().ClearColor.GpuVa = 0;
  TransitionResourceState(r.Driver(), target.Driver(), 0, {.Discard = true});

  const sim::Trace trace = r.Execute();
  EXPECT_EQ(ResolvesIn(trace), Strings{"discard 0/0"});
  // With no words to test there is no predicate, no copy of the clear color and no register to
  // restore.
  EXPECT_TRUE((trace.Only<hw::Predicate, hw::CopyMemMem, hw::LoadRegisterImm>().empty()));
  EXPECT_EQ(trace.Last<hw::Multisample>().Dwords[1], 4u);
  const hw::SurfaceState surface = TargetOf(sim::WorkTrace(trace).Draws.at(0));
  const RlmLayout& control = *target.Driver().Aux.MultisampleControl.LayoutResource;
  EXPECT_EQ(surface.Dwords[6],
            control.AuxQPitch() / 4 << 16 | (control.AuxPitchInTiles() - 1) << 3 | 4);
  EXPECT_EQ(surface.Get(surface.AuxAddress), target.Driver().Aux.MultisampleControl.GpuVa);
  // The surface needs some clear address even so. Scratch is rounded down to a multiple of 64, as
  // 0x1050 would become 0x1040.
  EXPECT_EQ(surface.Get(surface.ClearAddress), AlignDown(r.Scratch(), 64));
}

// Two mips of 1030 slices make 2060 targets, 12 more than one batch of 2048 holds, so the raster
// state is set twice. The predicate is set once for both batches.
TEST(ColorResolve, MoreThan2048SlicesMakeSeveralDrawsInsideOnePredicate) {
  BarrierRecording r(Compressing());
  const sim::Resource target =
      r.Create(sim::TextureArgs(Format::R8G8B8A8Unorm, 8, 8, ResourceFlags::RenderTarget, 2, 1030));
  r.AreaWord(target, FlagWord) = 1;
  TransitionResourceState(r.Driver(), target.Driver(), AllSubresources, {.Compression = true});

  const sim::Trace trace = r.Execute();
  Strings expected;
  // Runs through all slices of mip 0 before mip 1: entry 1029 is "full 0/1029" and entry 1030 is
  // "full 1/0".
  for (uint32_t i = 0; i < 2060; ++i) expected.push_back(Placed("full", i / 1030, i % 1030));
  EXPECT_EQ(ResolvesIn(trace), expected);
  EXPECT_EQ(trace.Count<hw::Predicate>(), 1u);
  EXPECT_EQ(trace.Count<hw::Raster>(), 2u);
  // Pass 33, counted from 0, uses slot 1, which fits slots that start over after 32.
  EXPECT_EQ(trace.All<hw::Ps>().at(33).Get(hw::Ps::ResolveTargetIndex), 1u);
}

TEST(ColorResolve, SurfacesAreBoundInFormatsThatKeepTheirBits) {
  const TestDevice device;
  const std::pair<Format, uint32_t> cases[] = {
      {Format::R8G8B8A8Unorm, 0xC7},  {Format::R16G16B16A16Float, 0x83},
      {Format::R11G11B10Float, 0xCB}, {Format::R10G10B10XrBiasA2Unorm, 0xC2},
      {Format::R32Float, 0xD8},       {Format::R8Snorm, 0x143}};
  for (const auto& [format, code] : cases) {
    // The lookup goes through the driver's layout format first, so several API formats may end in
    // a code that differs from their own.
    EXPECT_EQ(ResolveRenderFormat(device.Driver().Layout(), hw::DescribeFormat(format).RlmFormat),
              hw::SurfaceFormat{code})
        << ToUnderlying(format);
  }
}

// A block of 4 by 4 texels becomes one element: 64 by 32 texels give 16 by 8, stored less one as
// 0x0007000F. The buffer has 0x10000 elements of one byte; 0xFFFF is split into its low 7 bits,
// 0x7F, and the rest, 0x1FF.
TEST(ColorResolve, BlocksAndBuffersAreBoundAsPlainElements) {
  BarrierRecording r;
  const sim::Resource bc1 = r.Create(sim::TextureArgs(Format::Bc1Unorm, 64, 32)),
                      bc3 = r.Create(sim::TextureArgs(Format::Bc3Unorm, 64, 32)),
                      buffer = sim::Buffer(r.Device, 0x10000);
  for (const sim::Resource* resource : {&bc1, &bc3, &buffer})
    TransitionResourceState(r.Driver(), resource->Driver(), AllSubresources, {.Compression = true});

  // Type and format, size, and the fields of the auxiliary surface that none of them has.
  Commands bound;
  // The three resolves share one list, so the draws come in the order of the loop above.
  for (const sim::TracedDraw& draw : sim::WorkTrace(r.Execute()).Draws) {
    const hw::SurfaceState target = TargetOf(draw);
    bound.push_back({target.Dwords[0] & 0xF7FC0000, target.Dwords[2], target.Dwords[6]});
  }
  EXPECT_EQ(bound, (Commands{{0x221C0000, 0x0007000F, 0},
                             {0x20080000, 0x0007000F, 0},
                             {0x850C0000, 0x01FF007F, 0}}));
}

TEST(DepthResolve, WritesItsExactCommands) {
  BarrierRecording r(Compressing());
  const sim::Resource created = r.Create(DepthArgs(Format::D24UnormS8Uint, 2, 3));
  const Resource& depth = created.Driver();
  const RlmLayout& layout = *depth.Main.LayoutResource;
  const RlmLayout& stencil = *depth.Stencil.LayoutResource;
  // Must be written before the call, because the clear depth goes into the commands as a plain
  // value: 0.25f appears below as 0x3E800000.
  r.AreaWord(created, 20) = std::bit_cast<uint32_t>(0.25f);
  EmitDepthStencilBuffers(r.Driver(), depth, 3, DepthResolve::Depth | DepthResolve::Stencil);

  sim::Trace trace = r.Execute();
  trace = trace.Slice(trace.IndexOf<hw::Wm>());
  // The depth and stencil buffers differ only in header, flags, surface and cache control.
  // Subresource 3 of 2 mips is mip 1 of slice 1, which gives 0x100 in dword 5 and the 1 in 0x0021.
  // In 0x00FE01FE the sizes 127 and 255 are each shifted up by one bit.
  const auto buffer = [](uint32_t header, uint32_t flags, const SurfaceRecord& surface,
                         RlmUsage usage) {
    const RlmLayout& of = *surface.LayoutResource;
    return Words{header,
                 flags | (of.Pitch() - 1),
                 Low32(surface.GpuVa),
                 High32(surface.GpuVa),
                 0x00FE01FE,
                 0x100 | sim::CacheControlFor(usage),
                 of.MipTailStart() << 26,
                 0x00210000 | of.QPitch() / 4};
  };
  const GpuAddress hiz = depth.Aux.HiZ.GpuVa;
  // The stencil flags expected below hold only for a render-compressed stencil, so the test stops
  // here if the surface was created without it.
  ASSERT_TRUE(stencil.Has(InfoFlags::RenderCompressed));
  EXPECT_EQ(trace[0].Dwords, (Words{0x78140000, 0x00080280}));
  EXPECT_EQ(trace[1].Dwords[6], 0x1F800000u);
  // The operation 0x11000000 asks for depth and stencil at once, over 0x80 by 0x40 texels, the
  // size of mip 1. After the flush the raster state loses its extra bit 0x00080000 again, and an
  // operation of 0 ends the pass. Left out, either would reach the application's next draw.
  EXPECT_EQ(
      trace.Slice(trace.IndexOf<hw::ClearParams>()).Commands(),
      (Commands{{0x78040001, 0x3E800000, 1},
                {0x78070003,
                 sim::CacheControlFor(RlmUsage::HierarchicalDepth) << 25 | (layout.AuxPitch() - 1),
                 Low32(hiz), High32(hiz), layout.AuxQPitch() / 4},
                {0x780D0000, 0},
                PipeControlDwords(0),
                buffer(0x78050006, 0x33680000, depth.Main, RlmUsage::Depth),
                buffer(0x78060006, 0x33000000, depth.Stencil, RlmUsage::Stencil),
                {0x78520003, 0x11000000, 0, 0x00400080, 1},
                {Pc, 0x6001, Low32(r.Scratch()), High32(r.Scratch()), 0, 0},
                {0x78140000, 0x280},
                {0x78520003, 0, 0, 0, 0xFFFF}}));
}

TEST(DepthResolve, AHizResolveLeavesOutStencilAndMarksTheWholeResource) {
  DeviceSetup setup = Compressing();
  setup.Info.Workarounds.D16DepthMode = true;
  BarrierRecording r(setup);
  const ClearValue clear{.Format = Format::D16Unorm, .DepthStencil = {0.5f, 0}};
  const sim::Resource d16 =
      sim::Resource::Committed(r.Device, DepthArgs(Format::D16Unorm), sim::DefaultHeap, {clear});
  const sim::Resource whole = r.Create(DepthArgs(Format::D32Float)),
                      part = r.Create(DepthArgs(Format::D32Float));
  // Without the area the clear depth has to come from the clear value given at creation, and 0.5f
  // is the 0x3F000000 expected in the first ClearParams.
  d16.Driver().ClearColor.GpuVa = 0;
  sim::ResourceBarrier(r.List, {TransitionOf(d16, State::CopyDest, State::DepthWrite),
                                TransitionOf(whole, State::CopyDest, State::DepthWrite),
                                TransitionOf(part, State::CopyDest, State::DepthWrite, 0)});

  const sim::Trace trace = r.Execute();
  // The depth mode is switched on once and off once for three resolves, as only one of the
  // surfaces is D16.
  EXPECT_EQ(trace.Only<hw::LoadRegisterImm>().Commands(),
            (Commands{{0x11000001, 0x7010, 0x02000200}, {0x11000001, 0x7010, 0x02000000}}));
  EXPECT_EQ(WordsOf(trace.First<hw::ClearParams>()), (Words{0x78040001, 0x3F000000, 1}));
  // One copy for each of the two surfaces that still have an area.
  EXPECT_EQ(trace.Count<hw::CopyMemMem>(), 2u);
  EXPECT_EQ(trace.Count<hw::StencilBuffer>(), 0u);
  EXPECT_EQ(r.AreaWord(whole, FlagWord), 1u);
  // Subresource 0 is the only one this texture has, yet naming it does not count as the whole
  // resource, so the flag stays 0.
  EXPECT_EQ(r.AreaWord(part, FlagWord), 0u);

  // The flag's store is the pass's last command, and no padding follows it.
  const GpuAddress flag = whole.Driver().ClearColor.GpuVa + FlagWord;
  const sim::Trace written = WrittenBy(r.Driver().Batch(PipelineKind::Blit), [&] {
    EmitDepthStencilBuffers(r.Driver(), whole.Driver(), AllSubresources, DepthResolve::HiZ);
  });
  EXPECT_EQ(written.Slice(written.size() - 1).Commands(),
            (Commands{{0x10000002, Low32(flag), High32(flag), 1}}));
}

// Draws the same thing around two resolves and compares the complete state of each draw. A resolve
// leaves its own shaders, targets and viewport in force, so state that is not emitted again
// afterwards would show up here.
TEST(Resolves, TheNextDrawHasTheApplicationsStateAgain) {
  Drawing d(Compressing());
  const sim::Resource color = sim::Resource::Committed(d.Device, ColorArgs());
  const sim::Resource depth = sim::Resource::Committed(d.Device, DepthArgs(Format::D32Float));
  // Differs from the bound depth target in format, stencil and sample count, so its resolve
  // disturbs states that a similar surface would leave equal.
  const sim::Resource other =
      sim::Resource::Committed(d.Device, sim::Multisampled(DepthArgs(Format::D24UnormS8Uint), 4));
  const sim::Resource vertices = sim::Buffer(d.Device, 256);
  const sim::DescriptorHeap targets(d.Device, DescriptorHeapType::RenderTarget, 1);
  const sim::DescriptorHeap depths(d.Device, DescriptorHeapType::DepthStencil, 1);
  d.List.SetTargets({targets.Write(0, sim::RtvDesc(color))}, depths.Write(0, sim::DsvDesc(depth)));
  d.List.SetPipeline(d.Graphics());
  d.List.SetTopology(PrimitiveTopology::TriangleList);
  d.List.SetViewports({{0, 0, 64, 32, 0, 1}});
  d.List.SetScissors({{1, 2, 30, 40}});
  d.List.SetVertexBuffers({{vertices.Address(), 256, 16}});
  d.List.Draw();
  TransitionResourceState(d.Driver(), color.Driver(), AllSubresources, {.Discard = true});
  d.List.Draw();
  sim::Transition(d.List, other, State::DepthWrite, State::Common);
  d.List.Draw();

  const sim::WorkTrace run = d.Run();
  // Three draws by the application and one by the color resolve. The depth resolve is not a
  // primitive and adds none.
  ASSERT_EQ(run.Draws.size(), 4u);
  // State behind a pointer is compared by its contents, because a restored viewport or blend state
  // may be at another address and still be right.
  const auto stateOf = [](const sim::StateInForce& state) {
    return Commands{WordsOf(state.Get<hw::Ps>()),
                    WordsOf(state.Get<hw::Vs>()),
                    WordsOf(state.Get<hw::Raster>()),
                    WordsOf(state.Get<hw::Wm>()),
                    WordsOf(state.Get<hw::VfTopology>()),
                    WordsOf(state.Get<hw::DepthBuffer>()),
                    WordsOf(state.Get<hw::HierDepthBuffer>()),
                    WordsOf(state.Get<hw::StencilBuffer>()),
                    WordsOf(state.Get<hw::WmDepthStencil>()),
                    WordsOf(state.Get<hw::Multisample>()),
                    WordsOf(state.Get<hw::SampleMask>()),
                    WordsOf(state.Get<hw::PsBlend>()),
                    WordsOf(state.Get<hw::PsExtra>()),
                    WordsOf(state.Get<hw::Clip>()),
                    WordsOf(state.Get<hw::Sbe>()),
                    WordsOf(state.VertexBuffer(0)),
                    WordsOf(state.Surface(hw::Stage::Pixel, 0)),
                    WordsOf(state.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>()),
                    WordsOf(state.PointedAt<hw::ScissorPointers, hw::ScissorRect>()),
                    WordsOf(state.PointedAt<hw::BlendStatePointers, hw::BlendState>())};
  };
  // Shows that the comparison does notice the resolve's own state; without it the two equalities
  // below could hold for the wrong reason.
  EXPECT_NE(stateOf(run.Draws[1].State), stateOf(run.Draws[0].State));
  EXPECT_EQ(stateOf(run.Draws[2].State), stateOf(run.Draws[0].State));
  EXPECT_EQ(stateOf(run.Draws[3].State), stateOf(run.Draws[0].State));
}

TEST(Resolves, AWarmListAllocatesNothing) {
  BarrierRecording r(Compressing());
  const sim::Resource color = r.Create(ColorArgs()), depth = r.Create(DepthArgs(Format::D32Float));
  r.StopManagingAuxData();
  const std::array<ResourceBarrierRecord, 2> records{
      {{TransitionOf(color, State::RenderTarget, State::Common)},
       {TransitionOf(depth, State::DepthWrite, State::Common)}}};
  // The first call lets the list grow its buffers. The second repeats the same records, so an
  // allocation seen after this point would recur with each barrier.
  r.List.Check(ListDdi::ResourceBarrier, 2, records.data());

  const HostAllocationWatch watch;
  r.List.Check(ListDdi::ResourceBarrier, 2, records.data());
  EXPECT_EQ(watch.Count(), 0u);
}

// Runs the recording again for the failures that the sweep brings about, so it creates all its
// objects on the device it is given. The barrier brings the depth resolves and the present the
// color ones.
TEST(Resolves, EveryFailureIsReported) {
  DeviceSetup setup = Compressing();
  setup.Info.Features.PresentTransition = true;
  SweepFailures(setup,
                [](TestDevice& device) {
                  // Two mips of 40 slices give 80 subresources, so a single transition has many
                  // passes in which a failure can strike.
                  const sim::Resource color = sim::Resource::Committed(device, ColorArgs(2, 40));
                  const sim::Resource depth =
                      sim::Resource::Committed(device, DepthArgs(Format::D32Float, 2, 40));
                  const sim::CommandQueue queue(device);
                  sim::CommandList list(device);
                  sim::Barrier(list,
                               {TextureBarrier(depth, Access::DepthStencilWrite, Access::Common)});
                  sim::Present(list, queue, color);
                  list.Close();
                },
                {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
