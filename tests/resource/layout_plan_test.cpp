/*
 * Checks, on descriptions alone and without a device, how a resource is translated into what the
 * layout library is asked for. Plan runs a description through PlanLayout with options and rules;
 * SurfacesOf and Summarize then boil the result down to a short string and five numbers that the
 * tables can list. The other direction is covered too: the flags that the library settled on are
 * turned back into a layout code. The last test does the same for the light records, whose
 * predicted parts can differ from the full plan for the same resource.
 */
#include "resource/layout_plan.h"

#include <gmock/gmock.h>

#include "resource/light_records.h"
#include "sim/runtime/resource.h"

namespace TORVA::test {
namespace planning {

using enum SurfaceRole;
using sim::DepthBufferArgs, sim::Multisampled, sim::TextureArgs, sim::WithLayout;

constexpr ResourceArgs Color = sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 128);
constexpr ResourceArgs Depth = DepthBufferArgs(Format::D32Float, 256, 128);
constexpr ResourceArgs WithStencil = DepthBufferArgs(Format::D24UnormS8Uint, 256, 128);
constexpr ResourceArgs Video = TextureArgs(Format::Nv12, 256, 128);
// The rules that most rows use. A row that ends in an empty pair of braces for its rules switches
// compression off, and one that sets Compression alone leaves out HonoursShaderWritable, which
// changes the result for single-channel writable textures.
constexpr LayoutRules Compressing{.Compression = true, .HonoursShaderWritable = true};

// Takes its arguments by value, so the shared constants above stay as they are; the flags are
// added to those already set.
constexpr ResourceArgs Flagged(ResourceArgs args, ResourceFlags flags) {
  args.Flags |= flags;
  return args;
}

constexpr ResourceArgs Shaped(ResourceArgs args, ResourceDimension dimension) {
  args.Dimension = dimension;
  return args;
}

// Switches one more rule on, by default on top of Compressing. The member pointer lets a table row
// name the rule directly.
constexpr LayoutRules With(bool LayoutRules::*rule, LayoutRules rules = Compressing) {
  rules.*rule = true;
  return rules;
}

// Describes the arguments and plans them in one step. The defaults are no options, the compressing
// rules and a creation, so a row states only what differs.
RlmLayoutPlan Plan(const ResourceArgs& args, const LayoutOptions& options = {},
                   const LayoutRules& rules = Compressing,
                   PlanPurpose purpose = PlanPurpose::Creation) {
  return PlanLayout(Describe(args), options, rules, purpose);
}

// A letter for each surface but the main one: capital when it has a layout of its own.
std::string SurfacesOf(const RlmLayoutPlan& plan) {
  std::string letters;
  for (const SurfaceRole role : std::span(AllSurfaceRoles).subspan(1)) {
    const PlannedSurface::Home home = plan.Surfaces[role].Where;
    if (home == PlannedSurface::Home::Absent) continue;
    letters +=
        (home == PlannedSurface::Home::OwnLayout ? "-PPHSMCK" : "-pphsmck")[ToUnderlying(role)];
  }
  return letters;
}

// Type, format, usage flags, info flags and usage code.
using Summary = std::array<uint64_t, 5>;

// Reduces one surface's record to numbers that compare at once and print readably on a mismatch.
// The flags stay whole, so an unexpected extra bit also fails.
Summary Summarize(const RlmLayoutPlan& plan, SurfaceRole role) {
  const RlmCreateRecord& record = plan.Surfaces[role].Record;
  return {ToUnderlying(record.Type), record.Format, ToUnderlying(record.Flags.Usage),
          ToUnderlying(record.Flags.Info), ToUnderlying(record.Usage)};
}

TEST(LayoutPlan, DecidesWhichSurfacesAResourceGets) {
  using enum ResourceFlags;
  using R = LayoutRules;
  // Serves the rows about size. 64 x 64 texels of 16 bytes are exactly 64 KiB, one tile, and their
  // mask lacks 0x10; one more column or a second mip brings it back. 65536 x 1 texels of one byte
  // are also 64 KiB, and stay at 0x68 with 0xFFFF mips, so the halved mips add nothing. A mip
  // count of 0 falls on the small side as well.
  const auto writable = [](Format format, uint32_t width, uint32_t height, uint16_t mips = 1) {
    return TextureArgs(format, width, height, ShaderWritable, mips);
  };
  // Volumes are compared by texel width: the 4-byte format keeps its compression, the 8-byte
  // format gets none.
  const auto volume = [](Format format) {
    return WithLayout(Shaped(TextureArgs(format, 64, 64), ResourceDimension::Texture3D),
                      TextureLayout::UndefinedSwizzle);
  };
  // Used by two rows that differ in one rule: without MultisampledDepthCompression the depth keeps
  // HiZ and clear colour in layouts of their own, and with it they share the compressed
  // arrangement.
  const ResourceArgs readableDepth = Multisampled(Flagged(Depth, ShaderReadable), 4);
  // Mask and Surfaces are checked separately because neither follows from the other: reserved
  // depth has a HiZ layout but an empty mask, and so do the planes of a video texture. The mask
  // shows 0x02 for stencil alone and 0x04 for multisample control alone.
  const struct {
    const char* Name;
    ResourceArgs Args;
    uint32_t Mask;
    const char* Surfaces;
    LayoutOptions Options = {};
    LayoutRules Rules = Compressing;
  } cases[] = {
      {"colour", Color, 0x78, "ck"},
      {"no compression", Color, 0, "", {}, {}},
      {"forbidden", Multisampled(Color, 4), 0, "", {.CompressionForbidden = true}},
      {"CPU-visible", Multisampled(Color, 4), 0, "", {.CpuVisible = true}},
      {"protected", Color, 0, "", {.ProtectionTag = 9}},
      {"content protection", Flagged(Color, ContentProtection), 0, ""},
      {"unordered access", Flagged(WithStencil, UnorderedAccess), 0, ""},
      {"not a shader resource", Multisampled(Flagged(Color, DenyShaderResource), 2), 0x04, "M"},
      {"row major", WithLayout(Color, TextureLayout::RowMajor), 0, ""},
      {"X tiles", WithLayout(Color, TextureLayout::TiledX), 0, ""},
      {"one dimension",
       WithLayout(Shaped(Color, ResourceDimension::Texture1D), TextureLayout::TiledY), 0, ""},
      {"incompressible format", TextureArgs(Format::Bc1Unorm, 256, 256), 0, ""},
      {"multisampled", Multisampled(Color, 8), 0x7C, "mck"},
      {"standard swizzle", WithLayout(Multisampled(Color, 2), TextureLayout::StandardSwizzle), 0x5C,
       "MCK"},
      {"narrow volume", volume(Format::R8G8B8A8Unorm), 0x78, "ck"},
      {"wide volume", volume(Format::R32G32Float), 0, ""},
      {"presentable", Color, 0x78, "ck", {.Presentable = true}},
      {"presentable, barred",
       Color,
       0,
       "",
       {.Presentable = true},
       With(&R::NoPresentableCompression)},
      {"format compression off", Color, 0x68, "ck", {}, With(&R::FormatCompressionOff)},
      {"reserved", Multisampled(Color, 2), 0, "", {.Reserved = true}},
      {"reserved, four samples", Multisampled(Color, 4), 0x04, "M", {.Reserved = true}},
      {"one tile", writable(Format::R32G32B32A32Float, 64, 64), 0x68, "ck"},
      {"more than a tile", writable(Format::R32G32B32A32Float, 65, 64), 0x78, "ck"},
      {"mips beyond a tile", writable(Format::R32G32B32A32Float, 64, 64, 2), 0x78, "ck"},
      {"no mips", writable(Format::R8Unorm, 4096, 4096, 0), 0x68, "ck"},
      {"mips halved away", writable(Format::R8Unorm, 65536, 1, 0xFFFF), 0x68, "ck"},
      {"single channel", writable(Format::R32Float, 512, 512), 0, ""},
      {"single channel, old runtime",
       writable(Format::R32Float, 8, 8),
       0x78,
       "ck",
       {},
       {.Compression = true}},
      {"video", Video, 0x78, "ck"},
      {"video, barred", Video, 0, "", {}, With(&R::NoVideoCompression)},
      {"planes", WithLayout(Video, TextureLayout::StandardSwizzle), 0, "P", {}, {}},
      {"three planes",
       WithLayout(TextureArgs(Format::Opaque420, 64, 64), TextureLayout::StandardSwizzle),
       0,
       "PP",
       {},
       {}},
      {"feedback", Color, 0xE0, "ck", {.SamplerFeedback = true}, {}},
      {"depth", Depth, 0x71, "hck"},
      {"depth and stencil", WithStencil, 0x73, "hSck"},
      {"wide depth and stencil", DepthBufferArgs(Format::D32FloatS8X24Uint, 64, 64), 0x73, "hSck"},
      {"stencil without compression", WithStencil, 0x02, "S", {}, {}},
      {"CPU-visible stencil", WithStencil, 0x02, "S", {.CpuVisible = true}},
      {"stencil of a texture", TextureArgs(Format::X24TypelessG8Uint, 64, 64), 0x02, "S"},
      {"depth, forbidden", Depth, 0x41, "HK", {.CompressionForbidden = true}},
      {"reserved depth", Depth, 0, "H", {.Reserved = true}},
      {"readable multisampled depth", readableDepth, 0x41, "HK"},
      {"the same, where it compresses",
       readableDepth,
       0x71,
       "hck",
       {},
       With(&R::MultisampledDepthCompression)},
      {"typeless depth without HiZ",
       DepthBufferArgs(Format::R16Typeless, 64, 64),
       0x30,
       "c",
       {},
       With(&R::NoHiZForTypelessDepth)},
      {"typed depth keeps it", Depth, 0x71, "hck", {}, With(&R::NoHiZForTypelessDepth)},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.Name);
    const RlmLayoutPlan plan = Plan(expected.Args, expected.Options, expected.Rules);
    EXPECT_EQ(ToUnderlying(plan.Mask), expected.Mask);
    EXPECT_EQ(SurfacesOf(plan), expected.Surfaces);
  }
  // The mode needs compression and, under these rules, a single sample: two samples or a
  // forbidding option turn it off.
  EXPECT_TRUE(Plan(Depth).HiZCompressed);
  EXPECT_FALSE(Plan(Multisampled(Depth, 2)).HiZCompressed);
  EXPECT_FALSE(Plan(Depth, {.CompressionForbidden = true}).HiZCompressed);
  // The mode is chosen with the compression, also where no hierarchical-depth surface follows.
  EXPECT_TRUE(Plan(Depth, {.CpuVisible = true}).HiZCompressed);
  // The rule takes the HiZ surface away from typeless depth, as in the table above, but must not
  // change the mode.
  EXPECT_TRUE(Plan(DepthBufferArgs(Format::R32G8X24Typeless, 64, 64), {},
                   With(&LayoutRules::NoHiZForTypelessDepth))
                  .HiZCompressed);
  EXPECT_FALSE(Plan(Flagged(Depth, ResourceFlags::UnorderedAccess)).HiZCompressed);
}

TEST(LayoutPlan, DescribesEachSurfaceToTheLibrary) {
  // Standard swizzle is the case in which the auxiliary surfaces get layouts of their own, so
  // their records can be examined one by one.
  const ResourceArgs standard = WithLayout(Color, TextureLayout::StandardSwizzle);
  const ResourceArgs unordered =
      WithLayout(Flagged(Color, ResourceFlags::UnorderedAccess), TextureLayout::UndefinedSwizzle);
  // Rows are best read in pairs. Stencil with compression differs from stencil without by
  // 0x20'0000'0002 in the usage flags and 0x4000'0000 in the info flags. Size queries start their
  // info flags with 0x1C0 where the creations of a main surface start with 0x80. Type 6 appears
  // for the buffer and for the separate clear colour, 2 in the other rows.
  const struct {
    RlmLayoutPlan Planned;
    SurfaceRole Role;
    Summary Expected;
  } cases[] = {
      {Plan(sim::BufferArgs(100), {.CpuVisible = true}),
       Main,
       {6, 0x145, 0x4'0084'0000, 0x80'0000'0028'0004, 0}},
      {Plan(Color), Main, {2, 0x07E, 0x24'0080'1002, 0x80'0000'4120'0004, 0}},
      {Plan(Color, {.Reserved = true}), Main, {2, 0x07E, 0xC'0080'0000, 0x80'0000'0120'0000, 0}},
      {Plan(Color, {.Presentable = true, .CpuVisible = true, .ExtensionLayout = true}),
       Main,
       {2, 0x07E, 0x4'0090'0080, 0x80'0000'0120'0014, 0}},
      {Plan(Color, {.SamplerFeedback = true}, {}),
       Main,
       {2, 0x07E, 0x24'00A0'1002, 0x80'0280'0120'0004, 0}},
      {Plan(unordered), Main, {2, 0x07E, 0x4'0084'0000, 0x80'0A81'0120'0004, 241}},
      {Plan(Video, {}, With(&LayoutRules::FormatIsPlanar)),
       Main,
       {2, 0x15D, 0x24'0081'1002, 0x80'0000'0130'0004, 0}},
      {Plan(Shaped(WithStencil, ResourceDimension::Texture1D), {}, {}),
       Main,
       {2, 0x0B4, 0x4'0080'0040, 0x80'0000'0120'0004, 0}},
      {Plan(WithStencil), Main, {2, 0x0B4, 0x24'0080'1442, 0x80'0000'4120'0004, 0}},
      {Plan(WithStencil), Stencil, {2, 106, 0x20'2000'0002, 0x4100'0000, 54}},
      {Plan(WithStencil, {}, {}), Stencil, {2, 106, 0x2000'0000, 0x100'0000, 54}},
      {Plan(Depth, {.Reserved = true}), HiZ, {2, 0x145, 0x8'0000'0440, 0x100'0000, 0}},
      {Plan(Multisampled(standard, 2)), MultisampleControl, {2, 0x148, 0x8000, 0, 47}},
      {Plan(Multisampled(Color, 4), {.Reserved = true}),
       MultisampleControl,
       {2, 0x148, 0x8'0000'8000, 0, 68}},
      {Plan(standard), CompressionControl, {2, 0x148, 0x2, 0x4000'0000, 29}},
      {Plan(standard), ClearColor, {6, 0x145, 0x4'0080'0000, 0x108'0004, 0}},
      {Plan(WithLayout(Video, TextureLayout::StandardSwizzle)),
       SecondPlane,
       {2, 0x146, 0x4'0080'0000, 0x400'0004, 0}},
      {Plan(Color, {}, {}, PlanPurpose::SizeQuery),
       Main,
       {2, 0x07E, 0x4'0080'0000, 0x1C0'0000'0120'0004, 0}},
      {Plan(Color, {.Presentable = true}, With(&LayoutRules::DisplayNeedsTiledX),
            PlanPurpose::SizeQuery),
       Main,
       {2, 0x07E, 0x4'0090'0080, 0x1C0'0040'0120'0004, 0}},
  };
  for (const auto& expected : cases) {
    EXPECT_EQ(Summarize(expected.Planned, expected.Role), expected.Expected)
        << "case " << &expected - cases;
  }

  // An awkward size on purpose: 65 x 3 texels padded to multiples of 64 become 128 x 64. Three
  // mips give a highest level of 2, and the 5 slices are kept.
  ResourceArgs padded =
      TextureArgs(Format::D24UnormS8Uint, 65, 3, ResourceFlags::PadTo64Texels, 3, 5);
  padded.SampleQuality = CenterSamplePattern;
  const RlmLayoutPlan plan = Plan(padded, {.Presentable = true, .ProtectionTag = 7});
  // Both planes must agree in size, mips, slices and sample pattern, so stencil is padded just
  // like depth.
  for (const SurfaceRole role : {Main, Stencil}) {
    const RlmCreateRecord& record = plan.Surfaces[role].Record;
    EXPECT_THAT(
        (std::array<uint64_t, 6>{record.Width, record.Height, record.Depth, record.MaxMipLevel,
                                 record.ArraySize, ToUnderlying(record.SamplePattern)}),
        testing::ElementsAre(128, 64, 1, 2, 5, 2));
  }
  const RlmCreateRecord& main = plan.Surfaces[Main].Record;
  EXPECT_THAT((std::array{main.ProtectionTag, main.RefreshRate.Numerator,
                          main.RefreshRate.Denominator, main.Visibility, main.LegacyFormat}),
              testing::ElementsAre(7, 60, 1, 0x80, 74));
}

TEST(LayoutPlan, TilesAsTheLayoutAsks) {
  // Picks out the bits that the layouts below can change; the other info flags are left to the
  // test above. An expected value outside this mask could not match.
  constexpr uint64_t TilingBits = 0x3C0'0408'0000;
  // The first number is the requested layout. Layouts 2 and 3 share 0x280'0000'0000, and 3 adds
  // 0x400'0000. Zero means that the request leaves the tiling open, as it does for 0, 256, 258 and
  // 271.
  const std::pair<uint32_t, uint64_t> cases[] = {{0, 0},
                                                 {1, 0x8'0000},
                                                 {2, 0x280'0000'0000},
                                                 {3, 0x280'0400'0000},
                                                 {256, 0},
                                                 {257, 0x40'0000'0000},
                                                 {258, 0},
                                                 {259, 0x280'0000'0000},
                                                 {264, 0x280'0000'0000},
                                                 {265, 0x180'0000'0000},
                                                 {270, 0x180'0000'0000},
                                                 {271, 0}};
  const auto tilingOf = [](const ResourceArgs& args) {
    return Summarize(Plan(args), Main)[3] & TilingBits;
  };
  for (const auto& [layout, bits] : cases) {
    EXPECT_EQ(tilingOf(WithLayout(Color, TextureLayout{layout})), bits) << layout;
  }
  // Neither this 12-byte format nor the one-dimensional texture below asks for a layout, yet both
  // get the bit of layout 1: the format or the dimension decides before the request does.
  EXPECT_EQ(tilingOf(TextureArgs(Format::R32G32B32Float, 8, 8)), 0x8'0000u);
  EXPECT_EQ(tilingOf(Shaped(Color, ResourceDimension::Texture1D)), 0x8'0000u);
}

TEST(LayoutPlan, NamesTheLayoutThatTheLibraryChose) {
  using enum ResourceDimension;
  // The two flags count together: with TiledY but without Tiled64K the code is 256, whatever else
  // is set.
  constexpr RlmFlags Large{{}, InfoFlags::TiledY | InfoFlags::Tiled64K};
  // The order of the checks shows where flags compete: Linear wins over Tiled64K, and TiledY over
  // TiledX. For large tiles the code depends on dimension and element size: in two dimensions 1
  // byte gives 259 and 2 bytes 260, in three dimensions 2 bytes give 262 and 4 bytes 263. Elements
  // of 12 bytes and one-dimensional textures have no such code and give 0.
  const struct {
    RlmFlags Flags;
    uint32_t Requested;
    ResourceDimension Dimension;
    Format Element;
    uint32_t Code;
  } cases[] = {
      {{{}, InfoFlags::Linear | InfoFlags::Tiled64K}, 2, Texture2D, Format::R8Unorm, 1},
      {{{}, InfoFlags::TiledY | InfoFlags::TiledX}, 0, Texture2D, Format::R8Unorm, 256},
      {{{}, InfoFlags::TiledX}, 0, Texture2D, Format::R8Unorm, 257},
      {{}, 2, Texture2D, Format::R8Unorm, 99},
      {{UsageFlags::SamplerFeedback, Large.Info}, 3, Texture2D, Format::R8Unorm, 3},
      {{UsageFlags::SamplerFeedback, Large.Info}, 0, Texture2D, Format::R32G32Uint, 261},
      {{{}, InfoFlags::Tiled4K}, 266, Texture2D, Format::R8Unorm, 266},
      {Large, 2, Texture2D, Format::R8Unorm, 259},
      {Large, 2, Texture2D, Format::R16Unorm, 260},
      {Large, 2, Texture3D, Format::R16Unorm, 262},
      {Large, 2, Texture3D, Format::R32Uint, 263},
      {Large, 2, Texture3D, Format::Bc7Unorm, 264},
      {Large, 2, Texture2D, Format::R32G32B32Float, 0},
      {Large, 2, Texture1D, Format::R8Unorm, 0},
  };
  for (const auto& expected : cases) {
    const ResourceArgs args{.Format = expected.Element,
                            .Layout = TextureLayout{expected.Requested}};
    // The last argument is the fallback. 99 is none of the other codes in the table, so the row
    // without flags proves that it is returned when nothing matches.
    EXPECT_EQ(LayoutCodeOf(expected.Flags, Describe(args), expected.Dimension, TextureLayout{99}),
              TextureLayout{expected.Code})
        << "case " << &expected - cases;
  }
}

TEST(LightRecords, PredictTheAuxiliaryPartsOfAResource) {
  // Only its address is used, as the identity of the resource; the value is never read and so may
  // stay uninitialized.
  int runtimeResource;
  const ResourceIdentity identity{&runtimeResource};
  // Rows with these options have 0x40 in their flags, and the two rows without an identity do not.
  const LightLayoutOptions bound{.Resource = &identity};
  // The masks may differ from the full plan: X tiles get 0x78 here and nothing there, while
  // D32FloatS8X24 gets nothing here and 0x73 there. Leaving out the clear colour removes 0x40,
  // which turns 0x7C into 0x3C for four samples.
  const struct {
    ResourceArgs Args;
    LightLayoutOptions Options;
    LayoutRules Rules;
    uint32_t Flags;
    uint32_t Mask;
  } cases[] = {
      {sim::BufferArgs(64), bound, Compressing, 0x49, 0},
      {Color, {}, {}, 0x00, 0},
      {Color, {.Presentable = true, .CpuVisible = true}, Compressing, 0x05, 0},
      {Color, bound, {}, 0x41, 0},
      {WithLayout(Color, TextureLayout::StandardSwizzle), bound, Compressing, 0x41, 0},
      {WithLayout(Color, TextureLayout::TiledX), bound, Compressing, 0x40, 0x78},
      {Multisampled(Color, 4), bound, With(&LayoutRules::NoClearColorInLightRecords), 0x40, 0x3C},
      {Multisampled(WithStencil, 4), bound, Compressing, 0x42, 0x75},
      {DepthBufferArgs(Format::D32FloatS8X24Uint, 64, 64), bound, Compressing, 0x43, 0},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(&expected - cases);
    const LightLayoutPlan plan =
        BuildLightLayoutRecord(Describe(expected.Args), expected.Rules, expected.Options);
    EXPECT_EQ(ToUnderlying(plan.Main.Flags), expected.Flags);
    EXPECT_EQ(ToUnderlying(plan.Mask), expected.Mask);
  }

  // Unordered access keeps compression out of the way, and the stencil format makes the plan yield
  // a second record, so both can be compared word for word.
  const LightLayoutPlan plan = BuildLightLayoutRecord(
      Describe(Flagged(WithStencil, ResourceFlags::UnorderedAccess)), Compressing, bound);
  using Words = std::array<uint32_t, 16>;
  const uint64_t handle = reinterpret_cast<uintptr_t>(&runtimeResource);
  // Words 6 and 8 are the 256 x 128 texels, word 10 the flags, and words 12 and 13 the two halves
  // of the identity's address. Words left out of the list are zero, so the record must be zero
  // there too.
  Words expected{1, 0,   0,           0,    2,    0xB4,          256,
                 0, 128, 0x0101'0001, 0x42, 0xF1, Low32(handle), High32(handle)};
  const auto wordsOf = [](const RlmLightRecord& record) {
    auto words = LoadUnaligned<Words>(&record);
    // Padding bytes have no defined value, so comparing them could fail at random.
    words[1] = 0;  // Padding.
    return words;
  };
  EXPECT_EQ(wordsOf(plan.Main), expected);
  // Stencil differs from the main record in two words only: the format, 0x6A or 106, and the usage
  // code, 0x36 or 54. Both are the numbers that the full plan gives for stencil.
  expected[5] = 0x6A;
  expected[11] = 0x36;
  EXPECT_EQ(wordsOf(plan.Stencil.value()), expected);
}

}  // namespace planning
}  // namespace TORVA::test
