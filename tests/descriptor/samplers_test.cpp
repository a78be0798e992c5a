/*
 * Encodes sampler descriptions through a simulated descriptor heap and compares the four words
 * that land in the slot with expected ones. A helper fills in a description, and the bench's call
 * operator writes it to slot 0 and reads the slot back, so a later call overwrites an earlier
 * result. The device lives as long as the bench, so border colours and extension records carry
 * over from one call to the next, and the order of calls within a test matters.
 */
#include <gmock/gmock.h>

#include <bit>
#include <limits>

#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "tests/descriptor/descriptor_words.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

// Wrapping, with the one level 0.
SamplerDesc SamplerWith(uint32_t filter, uint32_t anisotropy = 0, uint32_t comparison = 0) {
  SamplerDesc desc = sim::DefaultSampler;
  desc.Rules.Filter = std::bit_cast<SamplerFilter>(filter);
  desc.Rules.MaxAnisotropy = anisotropy;
  desc.Rules.Comparison = ComparisonFunc{comparison};
  desc.MaxLOD = 0;
  return desc;
}

SamplerDesc SamplerWithLods(uint32_t filter, float bias, float min, float max) {
  SamplerDesc desc = SamplerWith(filter);
  desc.Rules.MipLODBias = bias;
  desc.MinLOD = min;
  desc.MaxLOD = max;
  return desc;
}

struct SamplerBench {
  explicit SamplerBench(const DeviceSetup& setup = {}) : Device(setup) {}
  Words operator()(const SamplerDesc& desc) { return WordsAt(Heap.Write(0, desc).Address, 4); }

  TestDevice Device;
  sim::DescriptorHeap Heap{Device, DescriptorHeapType::Sampler, 1};
};

TEST(Samplers, Encoding) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  SamplerDesc addressed = SamplerWith(0);
  addressed.Rules.AddressU = AddressMode::Mirror;
  addressed.Rules.AddressV = AddressMode::Clamp;
  addressed.Rules.AddressW = AddressMode::MirrorOnce;

  // Word 1 holds the level limits in steps of 1/256, the minimum from bit 20 and the maximum from
  // bit 8: 1.5 gives 0x180, while 2.25 gives 0x240 with filter 1 but 0x200 with filter 0. The bias
  // sits from bit 1 of word 0, held between -16 and just under 16, and NaN counts as 0.
  const std::pair<SamplerDesc, Words> cases[] = {
      {SamplerWith(0x00), {0x100000, 3, 1, 0x07E000}},
      {addressed, {0x100000, 3, 1, 0x07E055}},
      {SamplerWith(0x10), {0x104000, 3, 1, 0x07E000}},
      {SamplerWith(0x05), {0x320000, 3, 1, 0x07E000}},
      {SamplerWith(0x55, 1), {0x324001, 3, 1, 0x07E000}},
      {SamplerWith(0x55, 0), {0x348001, 3, 1, 0x07E000}},
      {SamplerWith(0x55, 3), {0x348001, 3, 1, 0x0FE000}},
      {SamplerWith(0x55, 99), {0x348001, 3, 1, 0x3FE000}},
      {SamplerWith(0xD5, 8, 2), {0x348001, 9, 1, 0x5FE000}},
      {SamplerWith(0x100, 0, 2), {0x100000, 3, 1, 0x87E200}},
      {SamplerWith(0x180), {0x100000, 3, 1, 0xC7E200}},
      {SamplerWithLods(0, -1.0f, 1.5f, 2.25f), {0x103E00, 0x18020003, 1, 0x07E000}},
      {SamplerWithLods(0, -20.0f, -1.0f, 2.5f), {0x102000, 0x00028003, 1, 0x07E000}},
      {SamplerWithLods(1, 16.0f, 99.0f, 2.25f), {0x301FFE, 0xE0024003, 1, 0x07E000}},
      {SamplerWithLods(1, NaN, NaN, NaN), {0x300000, 3, 1, 0x07E000}},
  };
  for (const DdiVersion version : {DdiVersion::Of(Interface12_2), NewestDdiVersion}) {
    SamplerBench encode({.Version = version});
    for (const auto& [desc, words] : cases) EXPECT_EQ(encode(desc), words);

    Words shadowFunctions;
    for (uint32_t comparison = 0; comparison <= 8; ++comparison) {
      // Shifting out bit 0 leaves the comparison code, so function 2 gives 9 >> 1 = 4, as in the
      // 0xD5 row above.
      shadowFunctions.push_back(encode(SamplerWith(0x80, 0, comparison))[1] >> 1);
    }
    EXPECT_EQ(shadowFunctions, (Words{0, 0, 4, 6, 2, 7, 3, 5, 1}));
  }
}

TEST(Samplers, TheAdapterCanOverrideFilteringAndRounding) {
  SamplerBench encode(
      {.Config = {.Settings = {.SamplerSetting = 1, .ForcedAnisotropy = 8},
                  .SelectFeatures = [](AilFeatureSet& set) { set.AilD3D9on12.Enable(); }}});
  EXPECT_EQ(encode(SamplerWith(0x15)), (Words{0x348000, 3, 1, 0x1FE000}));
  // The forced ratio of 8 also replaces a request for 16: word 3 holds half the ratio less one
  // from bit 19, here 3, or 0x180000.
  EXPECT_EQ(encode(SamplerWith(0xD5, 16, 1)), (Words{0x348001, 1, 1, 0x5FE000}));
  EXPECT_EQ(encode(SamplerWith(0x95, 0, 1)), (Words{0x324000, 1, 1, 0x47E000}));
  EXPECT_EQ(encode(SamplerWith(0x10)), (Words{0x104000, 3, 1, 0x02A000}));
  EXPECT_EQ(encode(SamplerWithLods(0, -1.0f, 0, 0)), (Words{0x100000, 3, 1, 0}));
}

TEST(Samplers, EqualBorderColoursShareOneEntryInGpuMemory) {
  SamplerBench encode;
  const auto offsetOf = [&](std::array<float, 4> color) {
    SamplerDesc desc = SamplerWith(0);
    desc.Rules.AddressW = AddressMode::Border;
    desc.BorderColor = color;
    return encode(desc)[2] - 1;
  };
  const uint32_t first = offsetOf({0.0f, 0.5f, 0.0f, 1.0f});
  // Equality goes by bit pattern: -0.0f compares equal to 0.0f as a float, yet takes an entry of
  // its own 64 bytes on.
  EXPECT_EQ(offsetOf({-0.0f, 0.5f, 0.0f, 1.0f}), first + 64);
  EXPECT_EQ(offsetOf({0.0f, 0.5f, 0.0f, 1.0f}), first);
  const GpuAddress base = encode.Device.Driver().RootSignatureMemory.Pool.Base();
  EXPECT_EQ(WordsAt(encode.Device.MemoryAt(base + first, 16).data(), 4),
            (Words{0, 0x3F000000, 0, 0x3F800000}));
}

TEST(Samplers, AnExtensionRecordServesOneSampler) {
  SamplerBench encode;
  const sim::ExtensionChannel channel(encode.Device);
  ASSERT_EQ(channel.Send(sim::ExtensionCall(10003, 48).Set(40, 1u)), S_OK);
  EXPECT_EQ(encode(SamplerWith(0))[2], 5u);
  ASSERT_EQ(channel.Send(sim::ExtensionCall(6, 56, "FUNC").Set(40, 1u).Set(48, 2u)), S_OK);
  EXPECT_EQ(encode(SamplerWith(0))[2], 9u);
  // The record sent last was used up by the write before, so the word is back to plain 1.
  EXPECT_EQ(encode(SamplerWith(0))[2], 1u);
}

}  // namespace
}  // namespace TORVA::test
