/*
 * Checks what the driver answers about a resource without using it: its allocation size and
 * alignment, the place of its subresources, its mip packing, its private storage and the support
 * for its format. Ask and Locate fill their answer records with junk before the call, so a zero in
 * the result was written by the driver. Expected sizes are mostly worked out by hand from pitch
 * and rows, and one test compares the query with resources that were really created, painting
 * their surfaces to find overlaps. Later tests change the answers through extension calls,
 * application features, a video sibling or image filters.
 */
#include <gmock/gmock.h>

#include "hw/format_support.h"
#include "resource/resource.h"
#include "sim/layout/geometry.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/extension.h"
#include "sim/video/video_sibling.h"
#include "tests/resource/recording_filter.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace queries {

using sim::DepthBufferArgs, sim::Multisampled, sim::QueryAllocation, sim::TextureArgs,
    sim::WithLayout;
using testing::ElementsAre;

// At 4 bytes a texel, a row is 1024 bytes and 128 rows make 0x20000, the main surface size that
// several expectations below build on.
constexpr ResourceArgs Color = sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 128);
constexpr ResourceArgs DepthStencil = DepthBufferArgs(Format::D24UnormS8Uint, 256, 128);
constexpr ResourceArgs TiledColor = WithLayout(Color, TextureLayout::UndefinedSwizzle);
constexpr ResourceArgs StandardColor = WithLayout(Color, TextureLayout::StandardSwizzle);
constexpr ResourceArgs StandardVideo =
    WithLayout(TextureArgs(Format::Nv12, 512, 512, {}, 1, 2), TextureLayout::StandardSwizzle);

DeviceSetup Compressing(DdiVersion version = NewestDdiVersion) {
  return {version, CompressionInfo()};
}

// Presets two of the sizes to 0xBAD, so a refused query passes as zero only if the driver clears
// them. The description is converted to the newer record that this entry takes.
ResourceAllocation Ask(TestDevice& device, const ResourceArgs& args,
                       ResourceOptimizationFlags flags = {}, uint32_t alignmentCap = 0) {
  ResourceArgs_Ddi12_80 record{args};
  ResourceAllocation allocation{.ResourceDataSize = 0xBAD, .AdditionalDataHeaderSize = 0xBAD};
  device.Check(DeviceDdi::CheckResourceAllocationInfo<ResourceArgs_Ddi12_80>, &record, flags,
               alignmentCap, 0, &allocation);
  return allocation;
}

SubresourceInfo Locate(TestDevice& device, D3D10DDI_HRESOURCE resource, uint32_t subresource) {
  // None of the six starting values is zero, so comparing with an empty record shows that the
  // driver really cleared them.
  SubresourceInfo info{1, 2, 3, 4, 5, 6};
  device.Call(DeviceDdi::CheckSubresourceInfo, resource, subresource, &info);
  return info;
}

// Paints each surface with a byte of its own. It throws for one that is not mapped, and one that
// overlaps another loses its paint.
void ExpectDisjointMappedSurfaces(TestDevice& device, const Resource& resource) {
  // With extra planes one tile of the main surface is painted, because its full size would take in
  // the planes that are painted separately below.
  std::vector<MutableBytes> surfaces{device.MemoryAt(
      resource.Address(),
      resource.ExtraPlaneCount ? TileSize : resource.Main.LayoutResource->MainSurfaceSize())};
  for (const SurfaceRecord* surface :
       {&resource.Planes[0], &resource.Stencil, &resource.Aux.HiZ, &resource.Aux.CompressionControl,
        &resource.Aux.MultisampleControl, &resource.ClearColor}) {
    if (!surface->LayoutResource) continue;
    // A fatal assertion returns from the enclosing function, which therefore has to return void.
    // The caller carries on with its next resource.
    ASSERT_NE(surface->Size, 0u);
    surfaces.push_back(device.MemoryAt(surface->GpuVa, std::min<size_t>(surface->Size, TileSize)));
  }
  // Painting is finished before any counting begins, so a later surface can spoil an earlier one.
  // Numbering from 1 keeps zeroed memory from passing as painted.
  for (size_t i = 0; i < surfaces.size(); ++i) std::ranges::fill(surfaces[i], std::byte(i + 1));
  for (size_t i = 0; i < surfaces.size(); ++i) {
    EXPECT_EQ(size_t(std::ranges::count(surfaces[i], std::byte(i + 1))), surfaces[i].size()) << i;
  }
}

TEST(AllocationQuery, AgreesWithCreationAndLeavesRoomForEverySurface) {
  const ResourceArgs descriptions[] = {
      sim::BufferArgs(1000),
      Color,
      Multisampled(Color, 4),
      TiledColor,
      StandardColor,
      StandardVideo,
      DepthStencil,
      TextureArgs(Format::D16Unorm, 100, 100,
                  ResourceFlags::DepthStencil | ResourceFlags::DenyShaderResource, 3, 2),
      TextureArgs(Format::Bc1Unorm, 13, 9, {}, 4, 3),
      TextureArgs(SamplerFeedbackMinMip, 64, 64),
  };
  for (const DdiVersion version :
       {DdiVersion{Interface12_20}, DdiVersion{Interface12_70}, NewestDdiVersion}) {
    TestDevice device(Compressing(version));
    for (const ResourceArgs& args : descriptions) {
      SCOPED_TRACE(&args - descriptions);
      const ResourceAllocation asked = QueryAllocation(device, args);
      // Leaves a tile free in front, so the placed resource starts at a non-zero offset, and
      // rounds the rest up to whole tiles. A query that answered too little would leave the last
      // surfaces outside the heap.
      const auto heap = sim::Resource::Heap(
          device, TileSize + AlignUp(asked.ResourceDataSize + asked.AdditionalDataSize, TileSize));
      for (const auto& resource :
           {sim::Resource::Committed(device, args), sim::Resource::Placed(heap, TileSize, args)}) {
        ResourceAllocation stored;
        device.Check(DeviceDdi::CheckExistingResourceAllocationInfo, resource, &stored);
        // The query made before creation and the one on the finished resource must agree in every
        // compared field, whether the resource has its own heap or is placed in one.
        EXPECT_EQ(stored, asked);
        ExpectDisjointMappedSurfaces(device, resource.Driver());
      }
    }
  }
}

TEST(AllocationQuery, AddsUpTheSurfaces) {
  TestDevice device(Compressing());
  constexpr std::array<uint8_t, 7> Marked{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  using A = ResourceAllocation;
  // The marker travels in the width but must not count as size: 1000 bytes round up to 0x1000.
  EXPECT_EQ(Ask(device, sim::BufferArgs(1000 | ExtensionHeapMarker)),
            (A{0x1000, 0, 0, 0x10000, 1, 1, TextureLayout{1}}));
  // The main surface takes 0x20000 and the compression data brings the total to 0x30000. The same
  // description on a device without compression gives 0x20000 in the next test.
  EXPECT_EQ(Ask(device, TiledColor),
            (A{0x30000, 0, 0, 0x10000, 1, 0x10000, TextureLayout{260}, Marked}));
  // The cap of 4096 replaces the usual 0x10000 in both alignment fields and leaves the sizes
  // alone. The 0x10000 in the third field is reported apart from the main data.
  EXPECT_EQ(Ask(device, DepthStencil, {}, 4096), (A{0x30000, 0, 0x10000, 0x1000, 1, 0x1000}));
  // Two slices of 768 and of 256 rows, then the control surface and the clear colour.
  EXPECT_EQ(Ask(device, StandardVideo),
            (A{0x100000, 0, 0x11000, 0x10000, 1, 0x10000, TextureLayout{3}}));
  // As a primary, the plain colour target needs just its 1024 * 128 bytes, with nothing added for
  // compression.
  EXPECT_EQ(Ask(device, Color, ResourceOptimizationFlags::Primary),
            (A{0x20000, 0, 0, 0x10000, 1, 1, TextureLayout{257}, Marked}));

  // A width of 20000 exceeds the 16384 that Direct3D 12 allows and is answered with zeros, while
  // the format value 134 makes the query throw.
  EXPECT_EQ(Ask(device, TextureArgs(Format::R8Unorm, 20000, 1)), A{});
  EXPECT_THROW(Ask(device, TextureArgs(Format{134}, 1, 1)), Exception);
}

TEST(AllocationQuery, WritesTheOldestRecordFieldByField) {
  TestDevice device({.Version = {Interface12_2}});
  const auto resource = sim::Resource::Committed(device, TiledColor);
  using Words = std::array<uint32_t, 16>;
  // Each size takes two words, low half first. The last two words keep the filler 7, so neither
  // query may write past the fields before them.
  const Words expected{0x20000, 0, 0, 0, 0, 0, 0x10000, 0, 1, 0xFFFF'FFFF, 1, 0, 260, 0xFF, 7, 7};

  // The record holds 64-bit fields, which need stricter alignment than an array of 32-bit words
  // guarantees.
  alignas(8) Words words;
  auto* const record = reinterpret_cast<ResourceAllocation_Ddi12_2*>(words.data());
  ResourceArgs args = TiledColor;
  words.fill(7);
  device.Check(DeviceDdi::CheckResourceAllocationInfo_Ddi12_2, &args, {}, 0, 0, record);
  EXPECT_EQ(words, expected);

  uint32_t handle = 0;
  words.fill(7);
  // Asking about an existing resource has to fill the old record identically and also hand out the
  // handle of its main surface.
  device.Check(DeviceDdi::CheckExistingResourceAllocationInfo_Ddi12_2, resource, record, &handle);
  EXPECT_EQ(words, expected);
  EXPECT_EQ(handle, resource.Driver().Main.Handle);
}

TEST(AllocationQuery, WalksAnExtensionBatchWithoutUsingItUp) {
  TestDevice device(Compressing());
  const sim::ExtensionChannel channel(device);
  // The message is 36 bytes followed by three entries of 24, with the entry count at offset 32.
  // The second value is set 16 bytes into the second entry: 36 + 24 + 16 = 76.
  channel.Send(sim::ExtensionCall(20016, 36 + 3 * 24).Set(32, 3u).Set(52 + 24, 1u));
  std::vector<uint64_t> sizes;
  // Six queries go round the three entries twice. The second and the fifth meet the marked entry
  // and lose the extra 0x10000, and the fourth shows that the batch starts again instead of
  // running out.
  for (int i = 0; i < 6; ++i) sizes.push_back(Ask(device, Color).ResourceDataSize);
  EXPECT_THAT(sizes, ElementsAre(0x30000, 0x20000, 0x30000, 0x30000, 0x20000, 0x30000));
}

TEST(AllocationQuery, UsesLightRecordsInALargeHeap) {
  TestDevice device;
  const auto heap = sim::Resource::Heap(device, 4 * GiB);
  // Created after the heap, so the layout of the heap itself is not among the records.
  sim::LayoutScript script;
  ResourceArgs args = DepthBufferArgs(Format::D32FloatS8X24Uint, 256, 128);
  args.hPlacement = heap;
  EXPECT_EQ(Ask(device, args), (ResourceAllocation{0x20000, 0, 0x10000, 0x10000, 1, 0x10000}));
  // One record is for depth and one for stencil.
  EXPECT_EQ(script.CreatedLight.size(), 2u);

  args.Format = SamplerFeedbackMinMip;
  Ask(device, args, ResourceOptimizationFlags::Primary);
  EXPECT_EQ(script.CreatedLight.back().Record.Format, 0x0A9u);
  EXPECT_EQ(ToUnderlying(script.CreatedLight.back().Record.Flags), 0x06u);
  // Neither query so far took the full creation path, although the second asked for a primary.
  EXPECT_TRUE(script.Created.empty());

  // The marker in the width sends the query down the full path, even in the same large heap.
  args.Width |= ExtensionHeapMarker;
  Ask(device, args);
  EXPECT_FALSE(script.Created.empty());
}

TEST(AllocationQuery, AnswersZeroAndKeepsNothingWhenASurfaceIsRefused) {
  TestDevice device(Compressing());
  const auto heap = sim::Resource::Heap(device, 4 * GiB);
  ResourceArgs placed = DepthStencil;
  placed.hPlacement = heap;
  // Depth and stencil each need a layout, so 0 refuses the first and 1 the second. In the second
  // case an answer is already half built and must be dropped as a whole.
  for (const size_t after : {0, 1}) {
    sim::Calls::Fail("RlmCreateLayout", E_FAIL, after);
    EXPECT_EQ(Ask(device, DepthStencil), ResourceAllocation{});
    // A placement in the large heap goes through another library call, so the same two refusals
    // are repeated there.
    sim::Calls::Fail("RlmPlaceLayout", E_FAIL, after);
    EXPECT_EQ(Ask(device, placed), ResourceAllocation{});
  }
}

TEST(AllocationQuery, ReportsTheSizesThatOneApplicationExpects) {
  TestDevice device({.Config = {.SelectFeatures = [](AilFeatureSet& features) {
                       features.D3D12AilReportSmallerResourceDataSize.Enable();
                     }}});
  const auto sizeOf = [&](const ResourceArgs& args) { return Ask(device, args).ResourceDataSize; };
  const auto tiled = [&](Format format, uint32_t width, uint32_t height) {
    return sizeOf(WithLayout(TextureArgs(format, width, height), TextureLayout::UndefinedSwizzle));
  };
  // 62 rows round up to 16 rows of 4 by 4 blocks. With 16 blocks across at 8 bytes each, that
  // makes 16 * 16 * 8 = 2048.
  EXPECT_EQ(tiled(Format::Bc1Unorm, 64, 62), 2048u);
  // No rounding here: 10 * 3 * 8 = 240.
  EXPECT_EQ(tiled(SamplerFeedbackMinMip, 10, 3), 240u);
  EXPECT_EQ(tiled(Format::R8Unorm, 20000, 1), 0u);
  // These three find the edges of a special case. With flags 0x90 a buffer of 0x2000 bytes grows
  // by 0x10000. One byte less is just rounded up to 0x2000, and the extra bit in 0x94 turns the
  // addition off.
  EXPECT_EQ(sizeOf(sim::BufferArgs(0x2000, ResourceFlags{0x90})), 0x12000u);
  EXPECT_EQ(sizeOf(sim::BufferArgs(0x1FFF, ResourceFlags{0x90})), 0x2000u);
  EXPECT_EQ(sizeOf(sim::BufferArgs(0x2000, ResourceFlags{0x94})), 0x2000u);
}

TEST(ReservedLayout, ReservesItsRangesOrNone) {
  const ResourceArgs multisampled = Multisampled(TiledColor, 4);
  SweepFailures(Compressing(),
                [&](TestDevice& device) {
                  // A reserved resource has address ranges and no memory. Both ranges have to
                  // exist if creation succeeds, even when a layout was refused along the way.
                  const auto resource = sim::Resource::Reserved(device, multisampled);
                  EXPECT_NE(resource.Address(), 0u);
                  EXPECT_NE(resource.Driver().Aux.MultisampleControl.GpuVa, 0u);
                },
                {.Tolerated = {"RlmCreateLayout"}});

  TestDevice device(Compressing());
  const sim::ExtensionChannel channel(device);
  const GpuAddress wanted = device.Driver().Info().AddressRanges.Tiled.Base + 8 * GiB;
  // Sets the top 16 bits of the requested address. The resource must still end up at the plain
  // value, so the driver has to strip them.
  channel.Send(sim::ExtensionCall(10002, 76).Set(64, wanted | 0xFFFFull << 48));
  sim::LayoutScript script;
  const auto map = sim::Resource::Reserved(device, TextureArgs(SamplerFeedbackMinMip, 128, 64));
  EXPECT_EQ(map.Address(), wanted);
  // The control surface follows the map in the same reservation, one tile further on.
  EXPECT_EQ(map.Driver().Aux.CompressionControl.GpuVa, wanted + TileSize);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(script.CompressionUpdates.size(), 1u);
  const RlmCompressionUpdate& update = script.CompressionUpdates[0];
  EXPECT_TRUE(update.Address == wanted && update.Map && update.Immediate);
}

TEST(SubresourceQuery, LocatesMipsSlicesAndPlanes) {
  TestDevice device;
  using Info = SubresourceInfo;
  const auto create = [&](const ResourceArgs& args) {
    return sim::Resource::Committed(device, args);
  };

  // Mip 1 of slice 3, where four levels take 240 rows and so two tiles.
  const auto array = create(WithLayout(TextureArgs(Format::R8G8B8A8Unorm, 256, 128, {}, 4, 6),
                                       TextureLayout::UndefinedSwizzle));
  // Subresource 13 is 3 * 4 + 1. The 240 rows round up to 256 per slice, and mip 1 lies below the
  // 128 rows of mip 0.
  EXPECT_EQ(Locate(device, array, 13), (Info{(3 * 256 + 128) * 1024, 2 * TileSize}));
  // Checks the simulator's own geometry against the same hand-worked offset, so that other tests
  // can rely on it.
  EXPECT_EQ((sim::SurfaceGeometry{.Height = 128, .Pitch = 1024, .QPitch = 256}.Offset(1, 3)),
            Locate(device, array, 13).Offset);

  ResourceArgs volume =
      WithLayout(TextureArgs(Format::R32Uint, 64, 40, {}, 1, 16), TextureLayout::TiledY);
  volume.Dimension = ResourceDimension::Texture3D;
  // A row of 64 texels is 256 bytes, two tiles of 4096 across, and the slices lie 40 rows apart.
  // With a second mip the same layout is answered with zeros.
  EXPECT_EQ(Locate(device, create(volume), 0), (Info{0, 2 * 4096, 40}));
  volume.MipLevels = 2;
  EXPECT_EQ(Locate(device, create(volume), 0), Info{});
  volume.Layout = TextureLayout::StandardSwizzle;
  // Mip 1 begins right below the 40 rows of mip 0, at 256 bytes a row. The depth slices are 64
  // rows apart, which leaves room for both levels.
  EXPECT_EQ(Locate(device, create(volume), 1), (Info{40 * 256, 256, 64 * 256}));

  // Each slice is 16384 * 16384 * 4 bytes, or 1 GiB, so slice 5 lies beyond what 32 bits can hold.
  // Reserving the texture avoids backing 6 GiB with memory.
  const auto huge = sim::Resource::Reserved(
      device, WithLayout(TextureArgs(Format::R32Uint, 16384, 16384, {}, 1, 6),
                         TextureLayout::UndefinedSwizzle));
  EXPECT_EQ(Locate(device, huge, 5).Offset, 5 * GiB);

  // Neither an undefined layout nor a multisampled surface has an offset to report. Both get
  // zeros, and neither counts as an error.
  EXPECT_EQ(Locate(device, create(Color), 0), Info{});
  EXPECT_EQ(Locate(device, create(Multisampled(TiledColor, 2)), 0), Info{});

  const auto video = create(StandardVideo);
  // Slices count before planes, so 1 is the second luma slice and 3 the second chroma slice, which
  // sits after both luma slices and one chroma slice of 256 rows.
  EXPECT_EQ(Locate(device, video, 1), (Info{768 * 512, 512}));
  EXPECT_EQ(Locate(device, video, 3), (Info{(2 * 768 + 256) * 512, 512}));
  EXPECT_THAT(device.TakeErrors(), ElementsAre());
  // Two slices of two planes end at index 3, so 4 is cleared and also reported.
  EXPECT_EQ(Locate(device, video, 4), Info{});
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG));
}

TEST(MipPacking, ComesFromTheLayoutUnlessItIsABuffer) {
  TestDevice device;
  const auto packing = [&](const ResourceArgs& args) {
    std::pair<uint32_t, uint32_t> answer;
    device.Check(DeviceDdi::GetMipPacking, sim::Resource::Reserved(device, args), &answer.first,
                 &answer.second);
    return answer;
  };
  ResourceArgs mipped = TiledColor;
  mipped.MipLevels = 4;
  EXPECT_EQ(packing(mipped), std::pair(3u, 2u));
  // Buffers are counted in tiles of 64 KiB: 1 MiB gives 16, and 5 GiB gives 5 * 16384, a size that
  // no longer fits in 32 bits as bytes.
  EXPECT_EQ(packing(sim::BufferArgs(MiB)), std::pair(2u, 16u));
  EXPECT_EQ(packing(sim::BufferArgs(5 * GiB)), std::pair(2u, 5 * 16384u));
}

TEST(ResourceQueries, KeepTheirOwnAnswerWhenTheSiblingFails) {
  constexpr auto Sizes = DeviceDdi::CalcPrivateHeapAndResourceSizes<ResourceArgs_Ddi12_80>;
  sim::VideoSibling sibling;
  // Answers when a heap is given and throws otherwise, so a single entry serves both the combined
  // and the failing case.
  sibling.DeviceEntries.Set(Sizes, [](auto, const HeapArgs* heap, auto, auto) {
    Require(heap, E_FAIL);
    return HeapAndResourceSizes{100, 200};
  });
  sibling.DeviceEntries.Set(DeviceDdi::CheckResourceVirtualAddress,
                            [](auto, auto) -> GpuAddress { Throw(E_FAIL); });
  TestDevice device({.Info = InfoWith([](AdapterInfo& info) {
                       // Puts the range where bit 47 of an address is set, so that the address
                       // query has a sign to extend.
                       info.AddressRanges.Tiled = {0x8000'0000'0000, 0x9000'0000'0000};
                     })});
  const auto resource = sim::Resource::Reserved(device, TiledColor);
  ASSERT_EQ(sim::VideoSibling::Load(device.Adapter.Funcs(), device.Adapter.Handle()), S_OK);

  const auto sizes = [&](const HeapArgs* heap, const ResourceArgs_Ddi12_80* args) {
    const HeapAndResourceSizes answer = device.Call(Sizes, heap, args, nullptr);
    return std::array{answer.Heap, answer.Resource};
  };
  const ResourceArgs_Ddi12_80 args{Color};
  // With a heap the sibling's 100 is added to the driver's own 24, and its 200 stands alone
  // because no resource was described.
  EXPECT_THAT(sizes(&sim::DefaultHeap, nullptr), ElementsAre(124, 200));
  // Without a heap the sibling throws. The driver records the error and still returns its own 24
  // for the resource.
  EXPECT_THAT(sizes(nullptr, &args), ElementsAre(0, 24));
  EXPECT_EQ(device.Call(DeviceDdi::CheckResourceVirtualAddress, resource),
            0xFFFF'0000'0000'0000 | resource.Driver().Address());
  EXPECT_EQ(device.Call(DeviceDdi::CheckResourceVirtualAddress, {}), 0u);
  // One E_FAIL for each throw of the sibling, then E_INVALIDARG for the empty resource handle. The
  // first call must leave no error.
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_FAIL, E_FAIL, E_INVALIDARG));
}

TEST(ResourceQueries, MakeRoomForTheImageFiltersOfAPresentableResource) {
  RecordingFilter adaptive(380, false), simple(240, false);
  TestDevice device({.Version = {Interface12_20}});
  SubObjects& filters = device.Driver().SubObjects;
  filters.FilterA = &adaptive;
  filters.FilterB = &simple;
  filters.AEnabled = filters.BEnabled = true;

  const auto sizeOf = [&](const HeapArgs* heap, const ResourceArgs& args) {
    return device.Check(DeviceDdi::CalcPrivateHeapAndResourceSizes_Ddi12_2, heap, &args).Resource;
  };
  // Both filters get room although they accept nothing. The 380 bytes of the first are rounded up
  // to 384 so that the storage after it stays aligned; 240 already fits.
  EXPECT_EQ(sizeOf(&sim::PresentableHeap, Color), 24u + 384 + 240);
  EXPECT_EQ(sizeOf(&sim::DefaultHeap, Color), 24u);
  EXPECT_EQ(sizeOf(&sim::PresentableHeap, Multisampled(Color, 2)), 24u);
  filters.AReplacesMultisampling = true;
  // A multisampled resource gets room for filter A alone, and just once the flag is set.
  EXPECT_EQ(sizeOf(&sim::PresentableHeap, Multisampled(Color, 2)), 24u + 384);
  // The filters live on this stack frame, so the driver's pointers to them are cleared before the
  // device is torn down.
  filters.FilterA = filters.FilterB = nullptr;
}

TEST(FormatQueries, AnswerFromTheTables) {
  constexpr uint32_t Untouched = 77;
  const auto support = [](TestDevice& device, uint32_t format) {
    FormatSupport answer{Untouched};
    device.Call(DeviceDdi::CheckFormatSupport, Format{format}, &answer);
    return ToUnderlying(answer);
  };
  TestDevice device;
  // Pairs of format and expected word. Formats 0 and 116 are refused: the answer keeps its
  // starting value, and each adds one E_INVALIDARG.
  const std::pair<uint32_t, uint32_t> words[] = {
      {1, 0x8000'0000},  {28, 0x3021F},  {3, 0x3021A},    {13, 0x3021B}, {24, 0x1001F},
      {25, 0x1001A},     {115, 0x1041F}, {40, 0x10008},   {45, 0x8},     {98, 0x10001},
      {92, 0x10007},     {6, 0x1},       {103, 0x4207},   {107, 0x4201}, {104, 0x4007},
      {95, 0x8000'0000}, {0, Untouched}, {116, Untouched}};
  for (const auto& [format, word] : words) EXPECT_EQ(support(device, format), word) << format;
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG));
  EXPECT_EQ(ToUnderlying(GetFormatSupport(Format{132})), 0x8000'0000u);
  EXPECT_EQ(ToUnderlying(GetFormatSupport(Format{133})), 0x1001Fu);

  // Each row is format, sample count, flags and expected level count. The last two leave the
  // answer untouched, yet there is just one error between them.
  const std::array<uint32_t, 4> levels[] = {
      {28, 4, 0, 1},   {71, 4, 0, 0},         {71, 1, 0, 1},         {28, 3, 0, 0}, {28, 32, 0, 0},
      {115, 16, 0, 1}, {21, 2, 0, 0},         {89, 2, 0, 0},         {2, 8, 0, 1},  {2, 2, 1, 0},
      {28, 4, 1, 1},   {28, 8, 1, Untouched}, {28, 33, 0, Untouched}};
  for (const auto& [format, samples, flags, expected] : levels) {
    uint32_t answer = Untouched;
    device.Call(DeviceDdi::CheckMultisampleQualityLevels, Format{format}, samples,
                MultisampleQueryFlags{flags}, &answer);
    EXPECT_EQ(answer, expected) << format << " x " << samples;
  }
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG));

  TestDevice emulating(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.EmulateTypedUavLoads = true; }),
       .Config = {
           .SelectFeatures = [](AilFeatureSet& set) { set.AilForceTypedUAVEmulation.Enable(); }}});
  // With emulation on, format 24 rises from the 0x1001F seen above to 0x3021F, while format 29
  // stays at 0x1001F.
  EXPECT_EQ(support(emulating, 24), 0x3021Fu);
  EXPECT_EQ(support(emulating, 29), 0x1001Fu);
}

}  // namespace queries
}  // namespace TORVA::test
