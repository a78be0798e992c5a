/*
 * Compares the command templates, dword by dword, with a second description in literals.
 * `Expected` joins short runs of dwords into the streams that one variant should have, and `Built`
 * brings the real byte streams into the same form, so that the main test can compare the two for
 * each kind. Further tests look at the `Templates` object itself: the lengths of the runs it is
 * cut into, the dynamic state it carries and the patching of addresses and clear values. A change
 * to a template therefore has to be made here as well.
 */
#include "hw/templates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "hw/template_variants.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using namespace hw;
using Kind = TemplateKind;
using Variant = TemplateVariant;
using Streams = std::vector<Words>;

// Takes `a` by value, so a chain of sums keeps appending to one temporary.
Words operator+(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A command with a length field: the dwords given, then zeros up to the length that it states.
Words Cmd(uint32_t header, const Words& body = {}) {
  Words words = Words{header} + body;
  // The low byte of the header plus two is the whole length: 0x7A000004 gives six dwords. A body
  // longer than that would be cut without notice, and a command without a length field, such as
  // 0x680B0000, must be written as plain dwords.
  words.resize((header & 0xFF) + 2);
  return words;
}

// Every template, spelled out in literal dwords for one variant.
struct Expected {
  // Has to stay the first member: the initializers below call Pick() and Early(), which read it,
  // and members are initialized in the order of their declaration.
  Variant Of;

  // `later` covers whatever is neither A nor B. The comparison below uses it for C and D, and for
  // E and F through C.
  template <class T>
  T Pick(T a, T b, T later) const {
    return Of == Variant::A ? a : Of == Variant::B ? b : later;
  }
  template <class T>
  T Early(T early, T later) const {
    return Pick(early, early, later);
  }

  Words Flush = Cmd(0x7A000004, {0x00101000});
  Words StatisticsOff{0x680B0000};
  Words StatisticsOn{0x680B0001};
  // An element takes two dwords, so three need a length of 5 (seven dwords in all) and four need
  // 7. One 0x78490001 command follows for each element, with the element's index in its first body
  // dword.
  Words ThreeElements =
      Cmd(0x78090005, {0x02000000, 0x22220000, 0x02000000, 0x11110000, 0x02000000, 0x11110000}) +
      Cmd(0x78490001) + Cmd(0x78490001, {1}) + Cmd(0x78490001, {2});
  Words FourElements = Cmd(0x78090007, {0x02000000, 0x22220000, 0x02000000, 0x11110000, 0x02000000,
                                        0x11110000, 0x02000010, 0x11110000}) +
                       Cmd(0x78490001) + Cmd(0x78490001, {1}) + Cmd(0x78490001, {2}) +
                       Cmd(0x78490001, {3});
  Words Depth = Cmd(Pick(0x78050006, 0x78050008, 0x78050006), {0xE1000000});
  Words Stencil = Cmd(0x78060006, {0xE0000000});
  Words HierDepth = Cmd(0x78070003);
  Words Tests = Cmd(0x784E0002) + Cmd(0x78710002, {0, 0, 0x3F800000}) + Cmd(0x78180000, {0xFFFF});
  Words Blend = Cmd(0x784D0000, {0x41084280});
  Words Rasterizer = Cmd(0x78500003, {0x00210000}) +
                     Cmd(0x78120002, {0x00040000, 0x40000201, 0x0003FFEF}) +
                     Cmd(0x78130002, {0, 0x00020000, 0x02004808});
  Words Swizzle = Cmd(0x78510009, {0x00010000, 0x00030002, 0x00050004, 0x00070006, 0x00090008,
                                   0x000B000A, 0x000D000C, 0x000F000E});
  Words ClearWm = Cmd(0x78140000, {Pick(0x280u, 0x02800280u, 0x02800280u)});
  Words ClearExtra = Cmd(0x784F0000, {Early(0x80000100, 0x80000000)});
  Words PsConstants = Cmd(0x78170009);
  // A and B do not have this command, so the sum gets nothing at all here, not zeros.
  Words Extent = Early(Words{}, Cmd(0x78000002, {0, 0x3FFF3FFF}));
  // The parentheses matter: they make a vector of six zero dwords, where braces would make one
  // dword of value 6. Zero dwords read as MI_NOOP.
  Words Zeros = Words(Pick(0, 6, 6));
  Words Pointers = Cmd(0x780F0000) + Cmd(0x78210000) + Cmd(0x78230000) + Cmd(0x78240000, {1}) +
                   Cmd(0x780E0000, {1});
  Words Samples = Cmd(0x780D0000);
  Words Table = Cmd(0x782A0000);
  Words Rectangles = Cmd(0x784B0000, {0x0F});
  Words HzOp = Cmd(Pick(0x78520003, 0x78520004, 0x78520004), {0, 0, 0, 0xFFFF});

  // `afterSgvs` goes right behind the 0x784A0000 command. UavClear puts a second copy of that
  // command there and PartialResolve a 0x78560001; the others leave it empty.
  Words Geometry(const Words& afterSgvs = {}) const {
    return Cmd(0x786C0004) + Cmd(0x78100007, {0, 0, 0, 0, 0, 0x800, 0, 0x00210000}) +
           Cmd(0x78150009) + Cmd(0x784A0000) + afterSgvs + Cmd(0x78550003, Words(4, ~0u)) +
           Cmd(Early(0x781B0007, 0x781B0006)) + Cmd(0x78190009) +
           Cmd(0x781C0003, {0, 0x427C0000, 0x42800000}) + Cmd(0x781D0009) + Cmd(0x781A0009) +
           Cmd(0x78110008, {0, 0, 0, 0, 0, 0x00020000, 8}) + Cmd(0x78160009) + Cmd(0x781E0003);
  }
  // Six dwords: the last two are all ones in A and B and zero later.
  Words Sbe(uint32_t attributes, uint32_t flat) const {
    return Cmd(0x781F0004, Words{attributes, 0, flat} + Words(2, Early(~0u, 0u)));
  }
  Words ClearPixel() const {
    return Tests + Blend + Rasterizer + Sbe(0x00800820, 3) + Swizzle + ClearWm + ClearExtra;
  }
  // `extraInB` changes variant B alone. CopyBlit passes 0x80000040 for it, where the other copies
  // keep the value that A has.
  Words CopyPixel(uint32_t extraInB = 0x80000140) const {
    return Tests + Blend + Rasterizer + Sbe(0x00800820, 0) + Swizzle +
           Cmd(0x78140000, {Pick(0xA80u, 0x02800A80u, 0x02800A80u)}) +
           Cmd(0x784F0000, {Pick(0x80000140, extraInB, 0x80000040)});
  }
  // The parameters are named by their place in the twelve-dword command, counting the header as 0.
  // Dwords 8 to 11 stay zero through Cmd().
  Words Kernel(uint32_t dword3, uint32_t dword6, uint32_t dword7) const {
    return Cmd(0x7820000A, {Early(0u, 1u), 0, dword3, 0, 0, dword6, dword7});
  }
  Words PlainKernel() const {
    return Kernel(0x04000000, Pick(0x1F800002, 0x2F800002, 0x2F800000), Early(0u, 0x83000000));
  }
  Words CopyKernel(uint32_t dword7) const {
    return Kernel(Pick(0x84040000, 0x84080000, 0x84080000),
                  Pick(0x1F800002, 0x2F800002, 0x2F800000), dword7);
  }
  // Where the size is set, it covers three vertices: a pitch of 0x20 goes with 0x60 and 0x10 with
  // 0x30. Templates with size 0 also draw with count 0.
  Words Vertices(uint32_t dword1, uint32_t size) const {
    return Cmd(0x78080003, {dword1, 0, 0, size});
  }
  // Takes eleven dwords in each variant although the header states ten in A and B and seven later.
  // The zeros left over read as MI_NOOP, so the statistics command keeps its place.
  Words Draw(uint32_t count) const {
    return Words{Early(0x7B000008u, 0x7B000005u), 0, count, 0, 1, 0, 0, 0, 0, 0} + StatisticsOn;
  }
  Words CopyDraw() const { return Zeros + Table + Vertices(0x4020, 0x60) + Rectangles + Draw(3); }
  // Thirteen dwords that exist in A and B only. The last test shows how they are patched.
  Words ClearValue(uint32_t valid) const {
    return Early(Words{0x02800101} + Cmd(0x17000003) + Words{0x02800100} + Cmd(0x18800101) +
                     Cmd(0x78040001, {0, valid}),
                 Words{});
  }
  Words ClearState(const Words& elements) const {
    return StatisticsOff + elements + Geometry() + Depth + Stencil + HierDepth + ClearPixel() +
           PsConstants + Extent;
  }
  Words ResolveState() const {
    return StatisticsOff + Geometry() + Depth + Stencil + HierDepth + CopyPixel() + FourElements;
  }

  Streams RenderTargetClear() const {
    return {Flush + ClearState(FourElements), Pointers + PlainKernel() + Samples + Zeros +
                                                  Vertices(0x4020, 0) + Table + Rectangles +
                                                  Draw(0)};
  }
  // From C on the fast clear has the shape of the render target clear, with four elements and the
  // plain kernel. Before that it has three elements, and its own kernel comes after the vertices.
  // The comparison relies on the variants being declared in order.
  Streams FastClear() const {
    if (Of >= Variant::C) {
      return {ClearState(FourElements), Pointers + PlainKernel() + Samples +
                                            Vertices(0x4020, 0x60) + Zeros + Table + Rectangles +
                                            Draw(3)};
    }
    return {ClearState(ThreeElements),
            Pointers + Samples + Vertices(0x4010, 0x30) + Zeros +
                Kernel(0x84000000, Pick(0x1FA00102, 0x2FA00102, 0), 0x00020000) + Table +
                Rectangles + Draw(3)};
  }
  // Unlike in the resolves, the depth and hierarchical depth commands come in the second stream.
  Streams CopyBlit() const {
    return {Words{0x00412345} + StatisticsOff + Geometry() + Stencil + CopyPixel(0x80000040) +
                FourElements + PsConstants + Extent,
            Pointers + CopyKernel(Pick(0x00060000u, 0u, 0x83000000)) + Samples + Depth + HierDepth +
                Early(Cmd(0x78040001), Words{}) + CopyDraw()};
  }
  // The leading flush is not `Flush`: its dwords 4 and 5 hold a host address in the real stream,
  // which Built() sets to zero before the comparison.
  Streams DepthStencilClear() const {
    return {
        Cmd(0x7A000004, {Pick(0x00106001u, 0x00104001u, 0x00104001u)}) + StatisticsOff +
            ThreeElements + Geometry() + Rasterizer + Sbe(0, 0) + Blend + ClearWm +
            Kernel(0x04000000, Pick(0x1FA00002, 0x2FA00002, 0x2FA00000), Early(0u, 0x83000000)) +
            Cmd(0x784F0000) + PsConstants + Rectangles + Extent,
        Pointers + Tests + ClearValue(0) + HierDepth + Samples + Vertices(0x4010, 0) + Depth +
            Stencil + Rectangles + Draw(0)};
  }
  Streams UavClear() const {
    // From B on, Sbe and ClearWm move from the first stream to the second, where one more command
    // follows the samples. The leading flush is absent in C alone; D has it again.
    const bool moved = Of != Variant::A;
    const Words pixel = moved ? Tests + Blend + Rasterizer + Swizzle + ClearExtra : ClearPixel();
    const Words rest = moved ? Sbe(0x00800820, 3) + ClearWm + Samples + Cmd(0x786D0002) : Samples;
    return {(Of == Variant::C ? Words{} : Flush) + StatisticsOff + FourElements +
                Geometry(Cmd(0x784A0000)) + pixel + PsConstants + Extent,
            Pointers + Cmd(0x7820000A, {0, 0, 0x04000000, 0, 0, 2}) + rest + Zeros +
                Vertices(0x4020, 0) + Table + Cmd(0x784B0000, {1}) + Draw(0)};
  }
  Streams TileCopy() const {
    return {ResolveState() + PsConstants + Extent,
            Pointers + CopyKernel(Pick(0x00060000u, 0u, 0x83000000)) + Samples + CopyDraw()};
  }
  // Differs from TileCopy in the place of the pixel shader constants, which come in the second
  // stream here, and in the last kernel dword.
  Streams Resolve() const {
    return {ResolveState() + Extent, Pointers + CopyKernel(Early(0x00060000u, 0x83060000)) +
                                         Samples + PsConstants + CopyDraw()};
  }
  Streams PartialResolve() const {
    return {Flush + StatisticsOff + ThreeElements + Geometry(Cmd(0x78560001)) + ClearPixel() +
                PsConstants + Extent,
            Pointers + Samples + Cmd(0x17000003) + Zeros +
                Kernel(0x84000000, Pick(0x1FA00042, 0x2FA00042, 0x2FA00040),
                       Early(0x00020000u, 0x83020000)) +
                Vertices(0x4010, 0) + Table + Rectangles + Draw(0)};
  }
  // A single stream without a draw: the final HzOp command takes its place.
  Streams HizOp() const {
    return {Extent + ClearWm + Kernel(0x04000000, Early(0, 0x2F800000), Early(0u, 0x83000000)) +
            ClearValue(1) + HierDepth + Samples + Early(Cmd(0x7A000004), Words{}) + ClearWm + HzOp};
  }
  Streams DepthClearHizOp() const {
    return {Extent + ClearWm +
            Kernel(0x04000000, Pick(0x1FA00000, 0x2FA00000, 0x2FA00000), Early(0u, 0x83000000)) +
            Samples + ClearValue(1) + HierDepth + HzOp +
            Pick(Cmd(0x7A000004, {0x2001}), Words{}, Words{})};
  }

  // Stays ahead of BlockCopy, whose initializer reads it.
  Words Tiling = Early(Cmd(0x11000001, {0x22200}), Words{});
  Words BlockCopy = Cmd(0x13000003) + Tiling + Cmd(Pick(0x5040000A, 0x50400014, 0x50400014));

  // A and B have four streams and the later variants three, because the stream that begins with
  // `source` is gone. The last one equals the BlockCopy template.
  Streams BlitterCopy() const {
    const Words fast = Cmd(0x50800008);
    const Words source = Tiling + Cmd(0x54C00008, {0x03CC0000});
    const Words flush = Cmd(0x13040003);
    return Early(Streams{fast + flush, fast + fast + source + fast, source + flush, BlockCopy},
                 Streams{fast + flush, fast + fast + fast + flush, BlockCopy});
  }
};

// Takes out the spacer byte and the host address, after checking them.
Streams Built(Kind kind, Variant variant) {
  TemplateStreams bytes = BuildTemplateStreams(kind, variant);
  if (kind == Kind::BlitterCopy && variant >= Variant::C) {
    // Byte 80 lies right behind two fast copies of ten dwords each. With the spacer in place the
    // stream is no multiple of four bytes, so it has to go before the conversion below.
    EXPECT_EQ(bytes[1].at(80), std::byte{0});
    bytes[1].erase(bytes[1].begin() + 80);
  }
  if (kind == Kind::DepthStencilClear) {
    // Bytes 16 to 23 are dwords 4 and 5 of the leading flush. In A they hold the address of the
    // global template, otherwise that of the stream's own buffer, so the check works only while
    // that buffer has not been reallocated. The address differs between runs, hence the zero that
    // replaces it.
    const void* self = bytes[0].data();
    if (variant == Variant::A) self = &Templates.DepthStencilClear;
    EXPECT_EQ(LoadUnaligned<const void*>(&bytes[0][16]), self);
    StoreUnaligned(&bytes[0][16], uint64_t{0});
  }
  Streams streams;
  for (const auto& stream : bytes) {
    EXPECT_EQ(stream.size() % 4, 0u);
    Words& words = streams.emplace_back(stream.size() / 4);
    std::memcpy(words.data(), stream.data(), words.size() * 4);
  }
  return streams;
}

TEST(CommandTemplateSet, HoldsExactlyTheseCommandsInEveryVariant) {
  for (Variant variant : {Variant::A, Variant::B, Variant::C, Variant::D}) {
    SCOPED_TRACE(static_cast<int>(variant));
    const Expected expected{variant};
    EXPECT_EQ(Built(Kind::RenderTargetClear, variant), expected.RenderTargetClear());
    EXPECT_EQ(Built(Kind::FastClear, variant), expected.FastClear());
    EXPECT_EQ(Built(Kind::CopyBlit, variant), expected.CopyBlit());
    EXPECT_EQ(Built(Kind::DepthStencilClear, variant), expected.DepthStencilClear());
    EXPECT_EQ(Built(Kind::UavClear, variant), expected.UavClear());
    EXPECT_EQ(Built(Kind::TileCopy, variant), expected.TileCopy());
    EXPECT_EQ(Built(Kind::Resolve, variant), expected.Resolve());
    // A resolve of a region has the same commands as a full one, so both are held against one
    // expectation.
    EXPECT_EQ(Built(Kind::ResolveRegion, variant), expected.Resolve());
    EXPECT_EQ(Built(Kind::PartialResolve, variant), expected.PartialResolve());
    EXPECT_EQ(Built(Kind::HizOp, variant), expected.HizOp());
    EXPECT_EQ(Built(Kind::DepthClearHizOp, variant), expected.DepthClearHizOp());
    EXPECT_EQ(Built(Kind::BlitterCopy, variant), expected.BlitterCopy());
    EXPECT_EQ(Built(Kind::BlockCopy, variant), Streams{expected.BlockCopy});
  }
  // E and F have the region resolve as in C, but for a full resolve they give no streams.
  for (Variant variant : {Variant::E, Variant::F}) {
    EXPECT_EQ(Built(Kind::ResolveRegion, variant), Expected{Variant::C}.Resolve());
    EXPECT_TRUE(BuildTemplateStreams(Kind::Resolve, variant).empty());
  }
}

// Sizes in dwords, so that they can be checked against the commands' lengths in `Expected`.
template <class Template>
Words RunLengths(const Template& source) {
  return {sizeof source.Prologue / 4, sizeof source.Setup / 4, sizeof source.Draw / 4};
}

TEST(CommandTemplateSet, IsCutIntoTheRunsThatOperationsCopy) {
  // These are the lengths of variant A. The prologue is its whole first stream, and the setup is
  // the pointers (10), the kernel (12) and the samples (2). The draw run is two dwords shorter
  // than the rest of the second stream: 24 + 19 = 43 of 45.
  EXPECT_EQ(RunLengths(Templates.RenderTargetClear), (Words{212, 24, 19}));
  EXPECT_EQ(RunLengths(Templates.FastClear), (Words{201, 17, 26}));
  EXPECT_EQ(RunLengths(Templates.CopyBlit), (Words{194, 40, 19}));
  EXPECT_EQ(RunLengths(Templates.DepthStencilClear), (Words{179, 40, 33}));
  EXPECT_EQ(RunLengths(Templates.UavClear), (Words{193, 24, 19}));
  EXPECT_EQ(RunLengths(Templates.TileCopy), (Words{206, 24, 19}));
  EXPECT_EQ(RunLengths(Templates.Resolve), (Words{195, 35, 19}));
  EXPECT_EQ(RunLengths(Templates.PartialResolve), (Words{189, 17, 31}));
  // The run covers the clear value (13), hierarchical depth (5), the samples (2) and the flush
  // (6). In the next template it has no flush, which leaves 20.
  EXPECT_EQ(sizeof Templates.HizOp.Setup / 4, 26u);
  EXPECT_EQ(sizeof Templates.DepthClearHizOp.Setup / 4, 20u);
}

TEST(CommandTemplateSet, CarriesTheDynamicState) {
  const std::pair<const DynamicStateImage&, int> clampedTargets[] = {
      {Templates.RenderTargetClear.Dynamic, 1}, {Templates.FastClear.Dynamic, 1},
      {Templates.CopyBlit.Dynamic, 2},          {Templates.DepthStencilClear.Dynamic, 1},
      {Templates.UavClear.Dynamic, 0},          {Templates.TileCopy.Dynamic, 2},
      {Templates.Resolve.Dynamic, 1},           {Templates.PartialResolve.Dynamic, 1},
  };
  for (const auto& [image, targets] : clampedTargets) {
    Words expected(64);
    // Each target counted in the table has an 8 in its own dword: two targets set dwords 2 and 4.
    for (int i = 0; i < targets; ++i) expected[2 + 2 * i] = 8;
    // As floats these are -1 and 1. Dword 57 is byte 0xE4, the second dword of the state that
    // 0x78230000 points to in the check below.
    expected[40] = expected[42] = 0xBF800000;
    expected[41] = expected[43] = expected[57] = 0x3F800000;
    expected[49] = 0x7F;
    EXPECT_EQ(WordsOf(image), expected);
  }

  StatePointersRun pointers;
  // The commands hold 32 bits, so only 0x1000 of the address is left, plus the offset of each
  // state within the image. The last two pointers also keep bit 0 set: offset 0xC0 gives 0x10C1.
  pointers.PointAt(0x1'0000'1000);
  EXPECT_EQ(WordsOf(pointers), (Words{0x780F0000, 0x1060, 0x78210000, 0x1080, 0x78230000, 0x10E0,
                                      0x78240000, 0x1001, 0x780E0000, 0x10C1}));
}

TEST(CommandTemplateSet, TakesTheDepthClearValueFromMemoryOrFromTheCpu) {
  ClearValueRun run = Templates.HizOp.Setup.ClearValue;
  // The run lies at 0x1000 and patches itself: the copy takes the value from 0x9000 to 0x102C,
  // which is dword 11, the value in the 0x78040001 command. The jump leads to 0x1028, that very
  // command, so nothing is left out. The run must therefore be told the address at which it will
  // execute.
  run.ReadFrom(0x9000, 0x1000);
  EXPECT_EQ(WordsOf(run), (Words{0x02800101, 0x17000003, 0x102C, 0, 0x9000, 0, 0x02800100,
                                 0x18800101, 0x1028, 0, 0x78040001, 0, 1}));
  // The value is written straight into dword 11 (1.0f is 0x3F800000). The copy and the jump become
  // zeros, which read as MI_NOOP, so the run keeps its thirteen dwords.
  run.UseValue(1.0f);
  EXPECT_EQ(WordsOf(run),
            (Words{0x02800101, 0, 0, 0, 0, 0, 0x02800100, 0, 0, 0, 0x78040001, 0x3F800000, 1}));
}

}  // namespace
}  // namespace TORVA::test
