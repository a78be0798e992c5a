/*
 * Checks the format tables through their lookups: the layout code, which depends on how a resource
 * is used, the hardware surface code, the element description and one capability. Known formats
 * are compared with literal results. Ids without an entry are included as well, since the lookups
 * must answer them with a fallback or zeros.
 */
#include "hw/formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <utility>

#include "hw/surface_state.h"

namespace TORVA::test {
namespace {

using namespace hw;

TEST(Formats, ChooseTheLayoutCode) {
  struct {
    Format Id;
    uint32_t Plain, DepthStencil, StandardSwizzle;
  } const cases[] = {
      {Format::Unknown, 0x145, 0x145, 0x145},
      {Format::R32Typeless, 0x0B4, 0x0B4, 0x0B4},
      {Format::D24UnormS8Uint, 0x0B4, 0x0B4, 0x0B4},
      {Format::R32G8X24Typeless, 0x0AF, 0x0AE, 0x0AF},
      {Format::R32FloatX8X24Typeless, 0x14A, 0x0AE, 0x14A},
      {Format::X32TypelessG8X24Uint, 0x14A, 0x14A, 0x14A},
      {Format::Opaque420, 0x15B, 0x15B, 0x145},
      {Format::Nv12, 0x15D, 0x15D, 0x15D},
      {Format::P016, 0x164, 0x164, 0x164},
      {Format::Bc3UnormSrgb, 0x141, 0x141, 0x141},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Id));
    EXPECT_EQ(EffectiveLayoutFormat(c.Id), c.Plain);
    // The option matters only for some formats: R32G8X24Typeless changes from 0x0AF to 0x0AE,
    // while D24UnormS8Uint keeps its code.
    EXPECT_EQ(EffectiveLayoutFormat(c.Id, {.DepthStencil = true}), c.DepthStencil);
    // Here only Opaque420 changes: it falls back to 0x145, the code that Unknown gets too.
    EXPECT_EQ(EffectiveLayoutFormat(c.Id, {.StandardSwizzle = true}), c.StandardSwizzle);
  }
}

TEST(Formats, GiveTheHardwareCodeButViewsOnlyATypedOne) {
  struct {
    uint32_t Value, Code;
    bool InViews;
  } const cases[] = {
      {2, 0x000, true},   {20, 0x088, false}, {27, 0x0C7, false}, {40, 0x0D8, false},
      {45, 0x0D9, false}, {46, 0x0D9, true},  {66, 0, false},     {94, 0x1A4, false},
      {99, 0x1A3, true},  {103, 0x143, true}, {104, 0x182, true}, {133, 0x0D5, true},
      {0, 0, false},      {116, 0, false},    {130, 0, false},    {134, 0, false},
      {~0u, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(GetSurfaceFormatCode(Format{c.Value}), SurfaceFormat{c.Code});
    SurfaceState state(SurfaceType::Buffer, SurfaceFormat::Raw);
    // A format that views do not accept leaves the state as it was, so the raw format set above
    // must still be there. Ids 45 and 46 share the code 0x0D9, yet only 46 reaches the state. Code
    // 0 is no sign of failure, because id 2 has it and is accepted.
    SurfaceFormatFromDxgi(state, Format{c.Value});
    EXPECT_EQ(state.Dwords[0], c.InViews ? 0x80014000 | c.Code << 18 : 0x87FD4000);
  }
}

TEST(Formats, DescribeTheirElements) {
  struct {
    Format Id;
    // Bytes are per block: Yuy2 stores two pixels in four bytes and Bc1Unorm sixteen in eight.
    // R1Unorm needs less than a byte per element and reports 0.
    uint32_t Bytes, Width, Height, Planes, Legacy;
  } const cases[] = {
      {Format::B8G8R8A8Unorm, 4, 1, 1, 0, 21},
      {Format::R1Unorm, 0, 1, 1, 0, 0},
      {Format::Bc1Unorm, 8, 4, 4, 0, 0x31545844},
      {Format::Yuy2, 4, 2, 1, 0, 0x32595559},
      {Format::P010, 2, 1, 1, 2, 0x30313050},
      {Format::P208, 0, 0, 0, 0, 0},
      {Format{120}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const FormatDesc& desc = DescribeFormat(c.Id);
    EXPECT_EQ(std::tuple(desc.BytesPerElement(), desc.BlockWidth(), desc.BlockHeight(),
                         desc.PlaneCount, desc.LegacyFormat),
              std::tuple(c.Bytes, c.Width, c.Height, c.Planes, c.Legacy));
  }
}

TEST(Formats, TapDiscardIsASetOfEightyCodes) {
  // Counting over the whole range of codes catches one that is added or lost, which the three
  // samples below would miss.
  int count = 0;
  for (uint32_t code = 0; code < 0x400; ++code) {
    count += SurfaceFormatSupportsTapDiscard(SurfaceFormat{code});
  }
  EXPECT_EQ(count, 80);
  for (auto [code, supported] : {std::pair{0x0C7u, true}, {0x0D8, false}, {0x1BD, true}}) {
    EXPECT_EQ(SurfaceFormatSupportsTapDiscard(SurfaceFormat{code}), supported);
  }
}

}  // namespace
}  // namespace TORVA::test
