/*
 * Sends capability queries to a test adapter by number and record size and compares the words that
 * come back. Ask fills the output with a marker value first, which shows what the driver wrote and
 * what it left alone. Most expectations are tables, with a missing value standing for a refusal.
 * Later tests change the AdapterInfo or the selected features and check which words follow.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "sim/layout/layout_script.h"
#include "tests/support/adapter.h"

namespace TORVA::test {
namespace {

using CapsWords = std::vector<uint32_t>;
using testing::ElementsAre;

// An answer that happened to equal this value would look like a word that was never written.
constexpr uint32_t Kept = 0xCDCDCDCD;  // What the caller passed.

// The output record up to the last word that the driver wrote, or nothing if it refused.
std::optional<CapsWords> Ask(const sim::Adapter& adapter, uint32_t type, uint32_t size,
                             std::optional<uint32_t> input = {}, uint32_t firstWord = Kept) {
  // The buffer holds 256 bytes, more than the largest size asked for, which is 232. Writing past
  // the stated size therefore shows up as extra words.
  CapsWords words(64, Kept);
  // Some queries read a request from the output record itself, as the feature level query does.
  words[0] = firstWord;
  const GetCapsArgs args{CapsType{type}, input ? &*input : nullptr, words.data(), size};
  const HRESULT result = adapter.Call(AdapterDdi::GetCaps, &args);
  // Only E_INVALIDARG counts as a refusal. With another error the EXPECT below reports it, and the
  // words are still returned.
  if (result == E_INVALIDARG) return std::nullopt;
  EXPECT_EQ(result, S_OK);
  while (!words.empty() && words.back() == Kept) words.pop_back();
  return words;
}

CapsWords FirstWords(CapsWords words, uint32_t size) {
  // Cuts the longest record to the given size and drops trailing markers just as Ask does, since
  // the two could not be equal otherwise. The options record cut to 116 bytes has 29 words, of
  // which the last three are markers, so 26 remain.
  words.resize(size / 4);
  while (words.back() == Kept) words.pop_back();
  return words;
}

TEST(Caps, FixedAnswers) {
  // An absent Expected means that the query is refused, and an empty list that it succeeds without
  // writing anything, as type 1002 does with size 16. Where the Input shows in the answer, it is
  // raised by 256: type 1000 turns 15 into 271. Several types accept size 0 and still write their
  // answer, so the size is not checked for them.
  const struct {
    uint32_t Type;
    uint32_t Size;
    std::optional<uint32_t> Input;
    std::optional<CapsWords> Expected;
  } cases[] = {
      {1000, 16, {}, {{15, 15, 0, 0}}},
      {1000, 20, {}, {}},
      {1000, 0, 15, {{271, 271}}},
      {1000, 8, 16, {}},
      {1060, 20, {}, {{15, 15, 0, 0, 0}}},
      {1060, 16, {}, {}},
      {1060, 0, 2, {CapsWords(6, 258)}},
      {1001, 104, 15, {CapsWords(26, 0)}},
      {1001, 104, 16, {}},
      {1001, 104, {}, {}},
      {1001, 232, 15, {}},
      {1061, 232, 15, {CapsWords(58, 0)}},
      {1002, 12, {}, {{1, 1, 1}}},
      {1002, 20, {}, {{1, 1, 1, 0, 1}}},
      {1002, 16, {}, {CapsWords{}}},
      {1003, 20, 1, {{0x0200FFFF, 0x01000100, 0xFFFF, 0, 0}}},
      {1003, 16, 1, {}},
      {1003, 16, 2, {CapsWords{}}},
      {1005, 0, {}, {CapsWords{0}}},
      {1007, 0, {}, {CapsWords{13}}},
      {1009, 8, {}, {}},
      {1057, 8, {}, {{Kept, 0}}},
      {1059, 4, {}, {CapsWords{0}}},
      {1059, 8, {}, {}},
      {1062, 4, {}, {CapsWords{127}}},
      {1062, 8, {}, {}},
      {1067, 4, {}, {CapsWords{0}}},
      {1067, 0, {}, {}},
      {1069, 0, {}, {CapsWords{1}}},
      {1072, 8, {}, {{Kept, 0}}},
      {1077, 0, {}, {CapsWords{1}}},
      {1078, 0, {}, {{1, 1, 1, 1}}},
      {1079, 0, {}, {{0, 0}}},
      {1080, 0, {}, {CapsWords{0}}},
      {999, 4, {}, {}},
      {1008, 4, {}, {}},
      {1081, 4, {}, {}},
  };
  const TestAdapter adapter;
  for (const auto& [type, size, input, expected] : cases) {
    EXPECT_EQ(Ask(adapter, type, size, input), expected) << type << " with size " << size;
  }

  // Query 1071 has a side effect: it sets ExecutionFlag. It is left out of the table so that the
  // flag can be seen unset first.
  EXPECT_FALSE(adapter.Driver().ExecutionFlag);
  EXPECT_EQ(Ask(adapter, 1071, 0), CapsWords{1});
  EXPECT_TRUE(adapter.Driver().ExecutionFlag);

  // Neither record has an output pointer. Type 1010 reports E_NOTIMPL even so, while type 1007 is
  // refused for the missing pointer.
  const GetCapsArgs retired{CapsType{1010}}, withoutOutput{CapsType{1007}};
  EXPECT_EQ(adapter.Call(AdapterDdi::GetCaps, &retired), E_NOTIMPL);
  EXPECT_EQ(adapter.Call(AdapterDdi::GetCaps, &withoutOutput), E_INVALIDARG);
  EXPECT_EQ(adapter.Call(AdapterDdi::GetCaps, nullptr), E_INVALIDARG);
}

TEST(Caps, AnswersThatFollowTheGpu) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  // Replaces the whole group, so features that DefaultAdapterInfo may have set there do not carry
  // over. The same queries stand in FixedAnswers, where type 1059 gives 0 instead of 7.
  info.Features = {.LocalMemory = true, .RowMajorTextures = true, .SecondOptionalCapability = true};
  const TestAdapter adapter(info);
  EXPECT_EQ(Ask(adapter, 1000, 16), (CapsWords{15, 15, 0, 1}));
  EXPECT_EQ(Ask(adapter, 1002, 12), (CapsWords{0, 1, 0}));
  EXPECT_EQ(Ask(adapter, 1059, 4), CapsWords{7});
  EXPECT_EQ(Ask(adapter, 1079, 8), (CapsWords{0, 1}));
}

TEST(Caps, TheLayoutLibraryDescribesSwizzlesAndAddresses) {
  const TestAdapter adapter;
  EXPECT_EQ(Ask(adapter, 1009, 4), CapsWords{sim::AddressBitsPerResource});

  // The stand-in echoes the masks, twice in the extended form.
  const auto pattern = [](CapsWords masks, size_t length, uint32_t flags) {
    // The masks are padded with zeros to the full record, 26 words for 104 bytes or 58 words for
    // 232, and the last word takes the flag.
    masks.resize(length);
    masks.back() = flags;
    return masks;
  };
  EXPECT_EQ(Ask(adapter, 1001, 104, 2), pattern({3605, 490, 0}, 26, 1));
  EXPECT_EQ(Ask(adapter, 1001, 104, 3), pattern({43535, 22000, 0}, 26, 0));
  EXPECT_EQ(Ask(adapter, 1061, 232, 0), pattern({3599, 496, 0, 3599, 496, 0}, 58, 1));
  EXPECT_EQ(Ask(adapter, 1061, 232, 14), pattern({783, 2096, 1216, 783, 2096, 1216}, 58, 0));
}

TEST(Caps, GrowingRecordsAreAnsweredInEachOfTheirSizes) {
  // Both lists hold the longest form of a record, and each shorter form is a prefix of it. The
  // markers among the options are words that the driver leaves alone even when the record is long
  // enough to include them.
  const CapsWords shader{2, 1, 1, 1, 1, 1, 16, 16, 16 * 96, 1, 1, 0, 0, 0, 0, 0};
  const CapsWords options{3, 3, 3, 0, 1, 1, 2, 1, 1,  1, 7,    2,    0,    1, 0, 0,
                          0, 0, 1, 0, 1, 0, 1, 0, 90, 0, Kept, Kept, Kept, 1, 0};
  const CapsWords shaderSizes{20, 36, 40, 44, 60, 64};
  const CapsWords optionsSizes{28, 36, 52, 60, 68, 72, 92, 100, 104, 108, 116, 120, 124};

  const TestAdapter adapter;
  // Steps of two also try sizes that are not whole words, and the range runs past the longest
  // record of 124 bytes. Each size missing from the list must be refused.
  for (uint32_t size = 0; size <= 132; size += 2) {
    const auto expected = [&](const CapsWords& words, const CapsWords& sizes) {
      return std::ranges::count(sizes, size) ? std::optional(FirstWords(words, size))
                                             : std::nullopt;
    };
    EXPECT_EQ(Ask(adapter, 1004, size), expected(shader, shaderSizes)) << size;
    EXPECT_EQ(Ask(adapter, 1006, size), expected(options, optionsSizes)) << size;
  }
}

TEST(Caps, ShaderCapsFollowTheGpuAndTheFeatures) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  // The need for emulation alone turns the second word to 0. The feature enabled further down
  // brings it back to 1 although the need remains.
  info.Features.NeedsDoubleEmulation = true;
  info.Features.MatrixOperations = info.Features.DescriptorHeapAtomics64 = true;
  info.ProductFamily = ProductFamilyB;
  EXPECT_EQ(Ask(TestAdapter(info), 1004, 64),
            (CapsWords{2, 0, 1, 1, 1, 1, 8, 32, 32 * 96, 1, 1, 0, 0, 0, 5, 1}));

  // One below the family just tested, words 6 and 7 go back from 8 and 32 to 16 and 16. The word
  // after them is 96 times word 7 in both answers.
  info.ProductFamily = ProductFamilyB - 1;
  const AdapterConfig emulating{.SelectFeatures = [](AilFeatureSet& features) {
    features.AilEnableShaderDoublePrecisionEmulation.Enable();
  }};
  EXPECT_EQ(Ask(TestAdapter(info, emulating), 1004, 36),
            (CapsWords{2, 1, 1, 1, 1, 1, 16, 16, 16 * 96}));

  info.ProductFamily = ProductFamilyC;
  // For this family the tenth word depends on the size of the record: the same GPU answers 0 in
  // the 40-byte form and 1 in the 44-byte form.
  EXPECT_EQ(Ask(TestAdapter(info), 1004, 40).value().at(9), 0u);
  EXPECT_EQ(Ask(TestAdapter(info), 1004, 44).value().at(9), 1u);
}

TEST(Caps, OptionsFollowTheGpuAndTheFeatures) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Ddi.Ddi12_70 = false;
  for (const bool layered : {false, true}) {
    const TestAdapter adapter(info, {.SelectFeatures = [&](AilFeatureSet& features) {
                                features.AilDisableDepthBoundsTest.Enable();
                                features.AilCapsOverride.Enable();
                                if (layered) features.AilD3D9on12.Enable();
                              }});
    const CapsWords words = Ask(adapter, 1006, 124).value();
    // With the default adapter these three words are 1, 1 and 90. Here word 7 drops to 0 and word
    // 24 is left unwritten in both rounds, whereas word 22 is left unwritten only when AilD3D9on12
    // is selected too.
    EXPECT_THAT((CapsWords{words[7], words[22], words[24]}),
                ElementsAre(0, layered ? Kept : 1, Kept));
  }
}

TEST(Caps, HighestFeatureLevelDoesNotExceedTheRequest) {
  const TestAdapter adapter;
  // Each row holds a request and its answer, the highest known level that is not above it: 9 falls
  // back to 2, and 1000 is capped at 13. A request below 2 has no answer and is refused.
  const uint32_t cases[][2] = {{2, 2}, {9, 2}, {10, 10}, {11, 11}, {12, 12}, {1000, 13}};
  for (const auto& [requested, supported] : cases) {
    EXPECT_EQ(Ask(adapter, 1074, 8, {}, requested), (CapsWords{requested, supported}));
  }
  EXPECT_EQ(Ask(adapter, 1074, 8, {}, 1), std::nullopt);
  EXPECT_EQ(Ask(adapter, 1074, 8, {}, 0x80000000), std::nullopt);
  // Four bytes have room for the request but not for the answer.
  EXPECT_EQ(Ask(adapter, 1074, 4, {}, 12), std::nullopt);
}

TEST(Caps, ShaderModelsAreCountedOrListed) {
  const TestAdapter adapter;
  uint32_t count = 0;
  // A null list asks for the count. The second call passes a list, and then the count must stay as
  // the caller left it.
  adapter.GetCaps(CapsType{1012}, ShaderModelCaps{&count, nullptr});
  CapsWords models(count);
  count = Kept;
  adapter.GetCaps(CapsType{1012}, ShaderModelCaps{&count, models.data()});
  EXPECT_EQ(count, Kept);
  // Stops the test before models[17] could be read out of bounds.
  ASSERT_EQ(models.size(), 18u);
  EXPECT_THAT((CapsWords{models[0], models[1], models[17]}),
              ElementsAre(0x50015, 0x60000, 0x60080));
}

TEST(Caps, ProtectedSessionsNeedTheFeatureAndTheirInterface) {
  constexpr std::array<uint8_t, 16> SessionType{0x4E, 0x08, 0xB0, 0x62, 0x0E, 0xC7, 0xAA, 0x4D,
                                                0xA1, 0x09, 0x30, 0xFF, 0x8D, 0x5A, 0x04, 0x82};
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Features.ProtectedSessions = true;
  for (const bool typed : {false, true}) {
    // Exactly one of the two interfaces is on in each round: type 1057 reports sessions under the
    // first, type 1072 under the second, and the other answers 0.
    info.Ddi = {.Ddi12_50 = !typed, .Ddi12_70 = typed};
    const TestAdapter adapter(info);
    EXPECT_EQ(Ask(adapter, 1057, 8), (CapsWords{Kept, !typed}));
    EXPECT_EQ(Ask(adapter, 1072, 8), (CapsWords{Kept, typed}));

    Guid type{};
    adapter.GetCaps(CapsType{1073}, ProtectedSessionTypesCaps{0, 1, &type});
    // Without the typed interface the call succeeds but leaves the caller's Guid at zero.
    EXPECT_EQ(type, typed ? LoadUnaligned<Guid>(&SessionType) : Guid{});
    EXPECT_THROW(adapter.GetCaps<ProtectedSessionTypesCaps>(CapsType{1073}), Exception);
  }
}

TEST(Caps, DirectStorageQueries) {
  using Record = std::array<uint64_t, 3>;
  // The same marker as Kept, widened to the 64-bit words of these records.
  constexpr uint64_t Old = 0xCDCDCDCD'CDCDCDCD;
  constexpr Guid Plain{
      0xCF72C406, 0x3DB8, 0x4FA4, {0xB9, 0x7D, 0x06, 0x49, 0x06, 0xCC, 0xEA, 0xEA}};
  constexpr Guid Streams{
      0x1BDDD090, 0xC47E, 0x459C, {0x8F, 0x81, 0x42, 0xC9, 0xF9, 0x7A, 0x53, 0x08}};
  constexpr Guid Alternate{
      0x8B6C84CD, 0x054A, 0x482D, {0x9E, 0xDE, 0x73, 0x50, 0x51, 0xA2, 0x14, 0xBF}};
  const auto query = [](const sim::Adapter& adapter, Guid id, Record input) {
    Record output{Old, Old, Old};
    adapter.GetCaps(CapsType{1068}, MetaCommandCaps{id, &input, 0, &output, 0});
    return output;
  };

  const TestAdapter adapter;
  // The second word is four times the first, 20 for 5. A larger request is capped at 0xFFFFFFFF
  // before the multiplication, which then gives 0x3FFFFFFFC and needs more than 32 bits.
  EXPECT_EQ(query(adapter, Plain, {5}), (Record{5, 20, Old}));
  EXPECT_EQ(query(adapter, Plain, {1ull << 40}), (Record{0xFFFFFFFF, 0x3FFFFFFFC, Old}));
  // The upper half of the first word keeps the marker, so only 32 bits are written there. The
  // second word is 0x3FFFC, four times 0xFFFF.
  EXPECT_EQ(query(adapter, Streams, {0xFFFF0009, 1}), (Record{0xCDCDCDCD'FFFF0001, 0x3FFFC, 0}));
  EXPECT_EQ(query(adapter, Alternate, {0x70009, 2}), (Record{0xCDCDCDCD'00000000, 0, 0}));
  EXPECT_THROW(query(adapter, {}, {}), Exception);

  AdapterInfo info = sim::DefaultAdapterInfo();
  // Without this interface even the query that succeeded above throws.
  info.Ddi.Ddi12_50 = false;
  EXPECT_THROW(query(TestAdapter(info), Plain, {5}), Exception);
}

}  // namespace
}  // namespace TORVA::test
