// Blend, depth-stencil and rasterizer states, through the DDIs of every description version.

#include <gmock/gmock.h>

#include <array>
#include <bit>

#include "pipeline/state/blend_state.h"
#include "pipeline/state/depth_stencil_state.h"
#include "pipeline/state/rasterizer_state.h"
#include "sim/runtime/fixed_function.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::Each;
using testing::ElementsAre;

// The fourth entry matters for rasterizer states: it still takes the older creation call and a
// whole-number depth bias, unlike the newest version after it.
constexpr DdiVersion DescriptionVersions[] = {{Interface12_2},
                                              {Interface12_10},
                                              {Interface12_20},
                                              DdiVersion::Of(Interface12_80, 98),
                                              NewestDdiVersion};

// Packs a description without a device, giving it just the first target, and returns the two words
// of entry 0.
std::array<uint32_t, 2> EntryOf(const RenderTargetBlendDesc& target) {
  return hw::DwordsOf(PackedBlend({.RenderTarget = {target}}).State.Entries[0]);
}

TEST(BlendState, PacksTheFirstTargetForAllUnlessTheyAreIndependent) {
  using enum Blend;
  using enum BlendOperation;
  // In the first word bit 31 turns blending on and the low four bits disable channels, with red
  // and blue in swapped places: mask 9 writes red and alpha, which leaves 3 for green and blue.
  // Mask 7 writes no alpha, so an alpha blend of One and One does not count and bit 31 is clear;
  // with mask 9 it counts. In the last row Min and Max ignore their factors, and all four are
  // packed as One.
  const struct {
    RenderTargetBlendDesc Target;
    std::array<uint32_t, 2> Entry;
    uint32_t PsBlend;
  } cases[] = {
      {{1, 0, SrcAlpha, InvSrcAlpha, Add, One, Zero, Add, LogicOperation::NoOp, 15},
       {0x8E603100, 0x5000000B},
       0x6188E680},
      // Blending that changes no written channel is turned off.
      {{1, 0, One, Zero, Add, One, Zero, Add, {}, 15}, {0x06203100, 0xB}, 0x41886280},
      {{1, 0, One, Zero, Add, One, One, Add, {}, 7}, {0x06202108, 0xB}, 0x41086280},
      {{1, 0, One, One, Add, One, Zero, Add, {}, 8}, {0x04203107, 0xB}, 0x41884280},
      {{1, 0, One, Zero, Add, One, One, Add, {}, 9}, {0x86202103, 0xB}, 0x61086280},
      {{1, 1, One, One, Add, One, One, Add, {}, 0}, {0x0420210F, 0x8000000B}, 0x01084280},
      {{1, 0, SrcColor, Zero, Min, Zero, DestAlpha, Max, {}, 7}, {0x842C2188, 0xB}, 0x61084280},
  };
  for (const DdiVersion version : DescriptionVersions) {
    TestDevice device({.Version = version});
    BlendDesc independent{.AlphaToCoverageEnable = 1, .IndependentBlendEnable = 1};
    for (size_t i = 0; const auto& [target, entry, psBlend] : cases) {
      // The second target is a decoy. Independent blending is off, so every entry must repeat the
      // first target.
      const sim::BlendState state(device, {.RenderTarget = {target, cases[0].Target}});
      EXPECT_EQ(state.Driver().State.Dwords[0], 0x40000000u);
      for (const auto& packed : state.Driver().State.Entries)
        EXPECT_EQ(hw::DwordsOf(packed), entry) << i;
      EXPECT_THAT(state.Driver().PsBlend.Dwords, ElementsAre(0x784D0000, psBlend)) << i;
      // Case `i` goes to target `i + 1`, so the seven cases fill targets 1 to 7 and target 0 keeps
      // its defaults.
      independent.RenderTarget[++i] = target;
    }

    const sim::BlendState state(device, independent);
    // Alpha to coverage adds the top bit to the 0x40000000 seen above.
    EXPECT_EQ(state.Driver().State.Dwords[0], 0xC0000000);
    EXPECT_EQ(state.Driver().PsBlend.Dwords[1], 0xD18C6280);
    // Target 2 holds the second case, One and Zero. Its blending was requested but changes
    // nothing, and the kept description has it turned off as well.
    EXPECT_FALSE(state.Driver().Desc.RenderTarget[2].BlendEnable);
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(hw::DwordsOf(state.Driver().State.Entries[i + 1]), cases[i].Entry) << i;
    }
  }
}

TEST(BlendState, EveryEnumerationValueHasItsCode) {
  // Indexed by the enumeration's value. The unused values 0, 12 and 13 get the code of Zero, 0x11,
  // and those past 21 get 0.
  constexpr uint32_t Factors[] = {0x11, 0x11, 1,    2, 0x12, 3,   0x13, 4, 0x14, 5, 0x15, 6, 0x11,
                                  0x11, 7,    0x17, 9, 0x19, 0xA, 0x1A, 8, 0x18, 0, 0,    0};
  for (uint32_t value = 0; value < std::size(Factors); ++value) {
    // Values 14 and 15, the constant blend factor and its inverse, have separate alpha codes one
    // higher: 14 packs as 7 for colour and 8 for alpha, 15 as 0x17 and 0x18.
    const uint32_t alpha = Factors[value] + (value == 14 || value == 15);
    const uint32_t dword = EntryOf({.SrcBlend = Blend(value), .DestBlendAlpha = Blend(value)})[0];
    EXPECT_EQ(dword & 0x7C001F00, Factors[value] << 26 | alpha << 8) << value;
  }
  constexpr uint32_t Functions[] = {0, 0, 1, 2, 3, 4, 0, 0, 0};
  for (uint32_t value = 0; value < std::size(Functions); ++value) {
    EXPECT_EQ(EntryOf({.BlendOp = BlendOperation(value)})[0] >> 18 & 7, Functions[value]);
  }
  // The shift leaves a plain four-bit code because the logic operation is not enabled, which would
  // set bit 31. The last value, 16, is out of range and gives 0.
  constexpr uint32_t LogicOps[] = {0, 15, 12, 3, 10, 5, 8, 7, 14, 1, 6, 9, 4, 2, 13, 11, 0};
  for (uint32_t value = 0; value < std::size(LogicOps); ++value) {
    EXPECT_EQ(EntryOf({.LogicOp = LogicOperation(value)})[1] >> 27, LogicOps[value]);
  }
}

TEST(DepthStencilState, EachVersionReadsOnlyItsOwnDescription) {
  using enum StencilOperation;
  DepthStencilDesc desc = sim::DefaultDepthStencilDesc();
  desc.StencilEnable = desc.DepthBoundsTestEnable = 1;
  desc.StencilReadMask = 0x12;
  desc.StencilWriteMask = 0x34;
  desc.BackStencilReadMask = 0x56;
  desc.BackStencilWriteMask = 0x78;
  desc.FrontFace = {Zero, Replace, IncrementSaturate, ComparisonFunc::Greater};
  desc.BackFace = {Invert, Increment, Decrement, ComparisonFunc::NotEqual};
  for (const DdiVersion version : DescriptionVersions) {
    TestDevice device({.Version = version});
    const sim::DepthStencilState state(device, desc);
    // Older descriptions have one pair of masks for both faces, so 0x12 and 0x34 appear twice.
    // Only the newest has 0x56 and 0x78 for the back face.
    const uint32_t masks = version == NewestDdiVersion ? 0x12345678 : 0x12341234;
    EXPECT_THAT(state.Driver().WmDepthStencil.Dwords,
                ElementsAre(0x784E0002, 0x29EF755F, masks, 0));
    // The depth bounds test was requested in every version, but descriptions before
    // `Interface12_20` cannot carry it and the enable word stays 0. The range is then still 0 to
    // 1.0, 0x3F800000.
    EXPECT_THAT(state.Driver().DepthBounds.Dwords,
                ElementsAre(0x78710002, version.Interface >= Interface12_20, 0, 0x3F800000));
  }
}

TEST(DepthStencilState, DepthTestsAndWritesThatCannotMatterAreOff) {
  // The function starts at bit 5, bit 1 is the test and bit 0 the write. Equal gives 0x62, which
  // tests without writing, since the value written would be the one already there. Always gives
  // 0x01, which writes without testing.
  constexpr uint32_t ByFunction[] = {0x23, 0x23, 0x43, 0x62, 0x83, 0xA3, 0xC3, 0xE3, 0x01, 0x03};
  DepthStencilDesc desc = sim::DefaultDepthStencilDesc();
  const auto dwords = [&] { return hw::DwordsOf(PackedDepthStencil(desc).WmDepthStencil); };
  for (uint32_t function = 0; function < std::size(ByFunction); ++function) {
    desc.DepthFunc = ComparisonFunc(function);
    EXPECT_THAT(dwords(), ElementsAre(0x784E0002, ByFunction[function], 0, 0)) << function;
  }
  desc.DepthWriteMask = DepthWrite::None;
  // `desc` still has function 9 from the loop, which gave 0x03; without the write only 0x02 is
  // left.
  EXPECT_EQ(dwords()[1], 0x02u);
  desc.DepthEnable = false;
  EXPECT_EQ(dwords()[1], 0u);
}

TEST(DepthStencilState, StencilWritesAreOnOnlyWhenTheyCanHappen) {
  using enum ComparisonFunc;
  constexpr auto K = StencilOperation::Keep, W = StencilOperation::Replace;
  // Zero is no real comparison, so it marks the rows in which the depth test is off.
  constexpr auto NoDepth = ComparisonFunc{};
  // A face lists its fail, depth-fail and pass operations, then its comparison. Less with a write
  // on pass can pass for reference 0 but not for 255, as no stencil value is above 255, hence {1,
  // 1, 0, 0}. Read mask 0 compares 0 with 0, so Equal cannot fail and NotEqual cannot pass. With
  // mask 0x0F the verdict for 255 is not narrowed and stays 1.
  const struct {
    StencilFaceDesc Face;
    uint8_t ReadMask;
    ComparisonFunc Depth;
    // Writes for any reference, for 0, for 255, and whether the reference is of no account.
    std::array<bool, 4> Expected;
  } cases[] = {
      {{K, K, K, Equal}, 0xFF, Less, {0, 0, 0, 1}},
      {{K, K, W, Always}, 0xFF, NoDepth, {1, 1, 1, 1}},
      {{W, W, K, Always}, 0xFF, NoDepth, {0, 0, 0, 1}},
      {{K, W, K, Always}, 0xFF, Always, {0, 0, 0, 1}},
      {{K, W, K, Always}, 0xFF, Less, {1, 1, 1, 1}},
      {{K, K, W, Always}, 0xFF, Never, {0, 0, 0, 1}},
      {{K, W, K, Equal}, 0xFF, Never, {1, 1, 1, 1}},
      {{K, W, W, Never}, 0xFF, Less, {0, 0, 0, 1}},
      {{W, K, K, Never}, 0xFF, Less, {1, 1, 1, 1}},
      {{K, K, W, Equal}, 0xFF, NoDepth, {1, 1, 1, 0}},
      {{W, K, K, Equal}, 0, NoDepth, {0, 0, 0, 1}},
      {{K, K, W, NotEqual}, 0, NoDepth, {0, 0, 0, 1}},
      {{K, K, W, Less}, 0xFF, NoDepth, {1, 1, 0, 0}},
      {{K, K, W, Greater}, 0xFF, NoDepth, {1, 0, 1, 0}},
      {{W, K, K, LessEqual}, 0xFF, NoDepth, {1, 0, 1, 0}},
      {{W, K, K, GreaterEqual}, 0xFF, NoDepth, {1, 1, 0, 0}},
      {{W, K, K, GreaterEqual}, 0x0F, NoDepth, {1, 1, 1, 0}},
      {{K, K, W, ComparisonFunc(9)}, 0, NoDepth, {1, 1, 1, 0}},
  };
  const auto verdict = [](const DepthStencilDesc& desc) {
    const PackedDepthStencil packed(desc);
    return std::array{(packed.WmDepthStencil.Dwords[1] & 4) != 0,
                      packed.StencilWritesWithReference0, packed.StencilWritesWithReference255,
                      packed.StencilReferenceIndependent};
  };
  // The face that is off would write, and has a read mask of its own.
  constexpr StencilFaceDesc Off{W, W, W, Equal};
  for (size_t i = 0; const auto& [face, mask, depth, expected] : cases) {
    SCOPED_TRACE(i++);
    const uint32_t depthOn = depth != NoDepth;
    // Front and back mirror each other: one face is on with the case's read mask, the other is off
    // with read mask 3. A verdict that looked at the wrong face or mask would differ between them.
    DepthStencilDesc front{depthOn, {}, depth, 1, 1, 0, mask, 1, {}, face, Off, {}, 0, 3, 0};
    const DepthStencilDesc back{depthOn, {}, depth, 1, 0, 1, 3, 0, {}, Off, face, {}, 0, mask, 1};
    EXPECT_EQ(verdict(front), expected);
    EXPECT_EQ(verdict(back), expected);
    // These bits belong to the back face, which is off here, so its operations must not leak into
    // the command.
    EXPECT_EQ(PackedDepthStencil(front).WmDepthStencil.Dwords[1] & 0x007FF800, 0u);
    // With a write mask of 0 no operation can change the stencil, whatever the case says.
    front.StencilWriteMask = 0;
    EXPECT_THAT(verdict(front), ElementsAre(0, 0, 0, 1));
  }
}

TEST(RasterizerState, PacksItsThreeCommands) {
  // The forced sample count goes into bits 18 to 20 of `Raster`: 1 and 3 both give 1, 16 gives 5
  // and the out-of-range 17 gives 0. Flags count only when they are exactly 1, so in the last row
  // the winding flag of 2 leaves bit 21 clear, which the wireframe row sets.
  const struct {
    RasterizerDesc Desc;
    uint32_t Raster;
    uint32_t Sf;
  } cases[] = {
      {sim::DefaultRasterizerDesc(), 0x04830381, 0x402},
      {{FillMode::Wireframe, CullMode::None, 1, 0, 0, 0, 0, 0, 1, 1}, 0x00A113AC, 0xB3402},
      {{.Cull = CullMode::Front, .ScissorEnable = 1, .AntialiasedLineEnable = 1},
       0x00820386,
       0x200402},
      {{.ForcedSampleCount = 1, .ConservativeRasterizationMode = 1}, 0x01850380, 0x402},
      {{.ForcedSampleCount = 3}, 0x00850380, 0x402},
      {{.ForcedSampleCount = 16}, 0x00950380, 0x402},
      {{FillMode(4), CullMode(4), 2, 0, 0, 0, 2, 0, 0, 0, 17, 2}, 0x00800380, 0x402},
  };
  for (const DdiVersion version : DescriptionVersions) {
    TestDevice device({.Version = version});
    // Bound by value, so the changes to `desc` below do not reach the table.
    for (auto [desc, raster, sf] : cases) {
      desc.DepthBias = -5.5f;
      desc.DepthBiasClamp = 1.0f;
      desc.SlopeScaledDepthBias = 2.5f;
      std::ranges::fill(desc.Uninterpreted, 0xAB);
      const sim::RasterizerState state(device, desc);
      const RasterizerState& packed = state.Driver();
      // Before the newest version the depth bias is a whole number, so -5.5 becomes -5.0,
      // 0xC0A00000. The newest keeps the fraction, 0xC0B00000, and the kept description must agree
      // with the command.
      const uint32_t bias = version == NewestDdiVersion ? 0xC0B00000 : 0xC0A00000;
      EXPECT_THAT(packed.Clip.Dwords, ElementsAre(0x78120002, 0x00040400, 0xD4000001, 0x0003FFE0));
      EXPECT_THAT(packed.Raster.Dwords,
                  ElementsAre(0x78500003, raster, bias, 0x40200000, 0x3F800000));
      EXPECT_THAT(packed.Sf.Dwords, ElementsAre(0x78130002, sf, 0x00020000, 0x02004808));
      EXPECT_EQ(std::bit_cast<uint32_t>(packed.Desc.DepthBias), bias);
      // The oldest version does not carry these bytes and the driver holds zeros for them; the
      // later ones keep 0xAB unchanged.
      EXPECT_THAT(packed.Desc.Uninterpreted, Each(version.Interface == Interface12_2 ? 0 : 0xAB));
    }
  }
}

// All four objects stay alive until the end, so a failure in a later one also has to unwind the
// earlier ones.
void CreateEachState(sim::Device& device) {
  const sim::ElementLayout layout(device, {{.InputRegister = 2}});
  const sim::BlendState blend(device);
  const sim::DepthStencilState depthStencil(device);
  const sim::RasterizerState rasterizer(device);
}

TEST(StateObjects, ANullDescriptionOrAFailedAllocationCreatesNothing) {
  for (const DdiVersion version : DescriptionVersions) {
    TestDevice device({.Version = version});
    const sim::PrivateMemory memory(sizeof(DdiHandleArea));
    device.Call(DeviceDdi::CreateElementLayout, nullptr, {memory.Area()});
    device.Call(DeviceDdi::CreateDepthStencilState, nullptr, {memory.Area()});
    // Blend states have a creation call of their own in the oldest version, and rasterizer states
    // one in the newest, so the call must match the device's version.
    if (version.Interface == Interface12_2) {
      device.Call(DeviceDdi::CreateBlendState_Ddi12_2, nullptr, {memory.Area()});
    } else {
      device.Call(DeviceDdi::CreateBlendState, nullptr, {memory.Area()});
    }
    if (version == NewestDdiVersion) {
      device.Call(DeviceDdi::CreateRasterizerState_Build99, nullptr, {memory.Area()});
    } else {
      device.Call(DeviceDdi::CreateRasterizerState, nullptr, {memory.Area()});
    }
    // One error for each of the four calls, and the shared memory must still be without an object
    // afterwards.
    EXPECT_EQ(device.TakeErrors(), std::vector(4, E_INVALIDARG));
    EXPECT_FALSE(memory.HoldsObject());
  }
  SweepFailures({}, CreateEachState);
}

}  // namespace
}  // namespace TORVA::test
