/*
 * Pins down the cache keys of stages, of the link step and of whole pipelines. Fixed hash values
 * guard against any change in how a key is computed, because values stored under the old keys
 * would no longer be found. The other tests change one thing in a complete input and compare all
 * keys before and after. A key that misses a field would return the wrong kernel, and one that
 * covers too much would cause needless compiles.
 */
#include <gmock/gmock.h>

#include <set>

#include "pipeline/compile/pipeline_key.h"
#include "pipeline/compile/stage_keys.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

constexpr const StageInfo& VertexRow = StageInfoOf(ShaderStage::Vertex);

TEST(PipelineKeys, HaveTheValuesThatEarlierRunsStored) {
  PipelineCompileInput input{};
  const StageInfo& mesh = StageInfoOf(ShaderStage::Mesh);
  // Set beforehand to show that HashStage takes this part as given: it is still 5 afterwards,
  // while the state part has been filled in.
  input.KeysOf(mesh).RootSignaturePart = 5;
  EXPECT_EQ(HashStage(input, mesh), 0x6C7ED80CB3C8EDB7u);
  EXPECT_EQ(+input.KeysOf(mesh).StatePart, 0x6D5B7353B97FC2E9u);
  EXPECT_EQ(+input.KeysOf(mesh).RootSignaturePart, 5u);

  input.ThreadSpace = 256;
  input.SettingsFingerprint = 0x12345678;
  EXPECT_EQ(HashStage(input, VertexRow), 0x04E251BA0C8E3E35u);
  EXPECT_EQ(+input.KeysOf(VertexRow).LinkagePart, 0x3F1217E12D00F091u);

  EXPECT_EQ(HashCompileSettings(0), 0u);
  // The low byte of the upper half, 0xE3, is 1110 0011 in binary, so bits 34 to 36 are clear here
  // and all other upper bits are set. The result of zero shows that those others do not count, and
  // the next line shows that bit 34 does.
  EXPECT_EQ(HashCompileSettings(0xFFFFFFE3'00000000), 0u);
  EXPECT_NE(HashCompileSettings(uint64_t{1} << 34), 0u);

  PipelineBench bench;
  const auto plain = bench.Graphics();
  const GraphicsKey constants;
  // Even constants left at their defaults make a variant with a key of its own, not that of the
  // plain pipeline.
  const GraphicsPipelineState variant({}, bench.Device.Driver(), GraphicsOf(plain).Description,
                                      &constants);
  bench.AllowBackgroundWork();
  EXPECT_EQ(plain.Driver().Key, 0x510859265B81E95Cu);
  EXPECT_EQ(variant.Key, 0x08669BECA1CA13A4u);
  EXPECT_EQ(bench.Compute().Driver().Key, 0x1F6B3481D744820Eu);
}

// Zeroed fields could trade places without changing a hash, so most of the input is filled with a
// pattern that varies from byte to byte.
TEST(PipelineKeys, TakeTheirFieldsInTheOrderOfEarlierRuns) {
  PipelineCompileInput input{};
  for (const auto& [first, end] :
       {std::pair(0, 500), {1364, 1398}, {1459, 1915}, {2035, 2121}, {2430, 2434}}) {
    // The result is cut to eight bits. For i = 20 it is 400 * 7 / 3 + 20 = 953, stored as 185.
    for (int i = first; i < end; ++i) reinterpret_cast<uint8_t*>(&input)[i] = i * i * 7 / 3 + i;
  }
  // Set after the fill, so that the pointer, the counts and the scale hold usable values whatever
  // the pattern wrote.
  const ViewInstanceLocation view{3, 5};
  input.ViewInstancing = {1, &view, 9};
  input.State.NumRenderTargets = 2;
  input.TessellationScale = 2.5f;

  constexpr uint64_t expected[] = {0xC2F0322FA6ACB6CA, 0xD3E5908941A4A6CA, 0x57BBFFDAB3D6EEA6,
                                   0x1CA4E51406094A5B, 0x03F683E644CFF365};
  for (const StageInfo& stage : ClassicStages) {
    // The expected values are ordered by InputIndex, which need not be the order in which the loop
    // visits the stages.
    EXPECT_EQ(HashStage(input, stage), expected[stage.InputIndex]) << stage.Name;
  }
  EXPECT_EQ(LtoPreGsKey(input), 0x97240CCCC546AFE7u);
}

// A pipeline with every stage, two render targets and one view.
struct KeyedInput {
  // The input points into this same object, at its view, layout, link and stage records. A copy
  // would still point into the original, so each case constructs a new one instead.
  KeyedInput() {
    Input.State.NumRenderTargets = 2;
    Input.TessellationScale = 1.0f;
    Input.ViewInstancing = {1, &View, 0};
    Input.Layout = &Layout;
    Input.PreGeometryLink = &Link;
    for (const StageInfo& stage : ClassicStages) {
      Input.Handles[stage.InputIndex] = {1};
      Input.Links[stage.InputIndex] = StageRecord(stage, Records).Link();
    }
  }

  // The initials of the stages, the link step and the whole pipeline whose keys differ.
  std::string Differences(KeyedInput& other) {
    std::string changed;
    for (const StageInfo& stage : GraphicsStages) {
      // The order of GraphicsStages fixes the order of the letters, which the expected strings
      // must follow: VHDGPAM, then L and W.
      if (HashStage(Input, stage) != HashStage(other.Input, stage)) changed += stage.Name[0];
    }
    if (LtoPreGsKey(Input) != LtoPreGsKey(other.Input)) changed += 'L';
    if (PipelineCacheKey({}, Input) != PipelineCacheKey({}, other.Input)) changed += 'W';
    return changed;
  }

  PipelineCompileInput Input{};
  GraphicsRecords Records{};
  LinkRecord Link{};
  RootLayout Layout{};
  ViewInstanceLocation View{};
};

// Flips the lowest bit of one byte at a time in an otherwise equal input. It depends on the exact
// byte layout, so a field that is added or moved needs the table changed with it.
TEST(PipelineKeys, EveryByteOfTheInputChangesExactlyTheKeysThatCoverIt) {
  // Byte ranges of the compile input. A byte that none of them has is in no key.
  const struct {
    size_t First, Size;
    const char* Keys;
  } covered[] = {
      {40, 8, "P"},          {64, 8 + 37, "P"},       {112, 37, "P"},        {500, 1, "P"},
      {1356, 4, "VDGW"},     {1364, 4, "P"},          {1376, 8, "W"},        {1376, 2, "PW"},
      {1384, 8, "W"},        {1384, 2, "PW"},         {1392, 6, "P"},        {1401, 1, "H"},
      {1459, 8, "V"},        {1523, 8, "H"},          {1587, 8, "D"},        {1651, 8, "GL"},
      {1723, 8, "P"},        {1787, 8, "A"},          {1851, 8, "M"},        {2035, 32, "W"},
      {2035, 8, "PW"},       {2067, 8, "P"},          {2099, 4, "VHDGPAMW"}, {2373, 1, "VHDGP"},
      {2430, 4, "VHDGPAML"}, {3250, 2 + 32 + 4, "W"}, {3292, 4, "W"},
  };
  // Pointers, counts and flags, which the next test changes.
  const std::pair<size_t, size_t> skipped[] = {{501, 504},   {1340, 1356}, {1402, 1458},
                                               {2027, 2035}, {2113, 2373}, {2382, 2430}};
  KeyedInput original;
  for (size_t byte = 0; byte < sizeof(PipelineCompileInput); ++byte) {
    const auto holds = [&](auto range) { return byte >= range.first && byte < range.second; };
    // Skipped ranges are given as first and end, the covered ones as first and size. Bytes 601 to
    // 1299 are left out as well.
    if (std::ranges::any_of(skipped, holds) || (byte > 600 && byte < 1300)) continue;
    std::string expected;
    // There is no break, so the last matching range wins. That lets a short range refine a long
    // one: byte 1377 first gets W from {1376, 8} and then PW from {1376, 2}.
    for (const auto& [first, size, keys] : covered) {
      if (holds(std::pair(first, first + size))) expected = keys;
    }
    KeyedInput changed;
    reinterpret_cast<uint8_t*>(&changed.Input)[byte] ^= 1;
    EXPECT_EQ(changed.Differences(original), expected) << "byte " << byte;
  }
}

TEST(PipelineKeys, FlagsListsAndConsumersChangeExactlyTheKeysThatCoverThem) {
  KeyedInput original;
  for (unsigned bit = 0; bit < 64; ++bit) {
    // These rules spell out the expected letters. Bit 21 gives PLW, bit 31 gives VW, bit 12 only W
    // and bit 40 only P.
    const bool vertex = bit == 0 || bit == 14 || (bit >= 31 && bit <= 38);
    const bool neither = bit == 12 || (bit >= 17 && bit <= 19) || bit == 63;
    KeyedInput changed;
    // Replaces the whole flags word, so just the one bit differs from the original's zero.
    StoreUnaligned(&changed.Input.Flags, uint64_t{1} << bit);
    EXPECT_EQ(changed.Differences(original), std::string(vertex    ? "V"
                                                         : neither ? ""
                                                                   : "P") +
                                                 (bit == 21 ? "L" : "") + (bit < 32 ? "W" : ""))
        << "bit " << bit;
  }

  // Static, because the cases are plain function pointers and their lambdas can therefore capture
  // nothing.
  static constexpr KeyRecord constant{.Value = 1};
  static constexpr std::array<uint32_t, 4> quad{1};
  const std::pair<void (*)(KeyedInput&), const char*> cases[] = {
      {[](KeyedInput& k) { k.View.ViewportArrayIndex = 1; }, "VDG"},
      {[](KeyedInput& k) { k.Layout.StageWords[1] = 1; }, "H"},
      {[](KeyedInput& k) {
         k.Input.EntryLists[3].KeyRecords = {&constant, 1};
       },
       "GW"},
      {[](KeyedInput& k) {
         // A list with a pointer but no entries still changes the key. The next case, a count
         // without a pointer, does not, so it is the pointer that says whether the list is
         // present.
         k.Input.EntryLists[0].UnsetQuads = {&quad, 0};
       },
       "V"},
      {[](KeyedInput& k) {
         k.Input.EntryLists[0].UnsetPairs = {nullptr, 5};
       },
       ""},
      {[](KeyedInput& k) {
         k.Input.UnsetSharedEntries = {&quad, 1};
       },
       "VHDGP"},
      {[](KeyedInput& k) { k.Records.Pixel.Link.OptionPresent = 1; }, "VHDG"},
      {[](KeyedInput& k) { k.Records.Pixel.Link.WordsPresent = 1; }, "G"},
      {[](KeyedInput& k) { k.Records.Domain.Link.WordsPresent = 1; }, "H"},
      {[](KeyedInput& k) { k.Records.Hull.Link.WordsPresent = 1; }, "V"},
      {[](KeyedInput& k) { k.Records.Geometry.PassesInputsThrough = 1; }, "D"},
      {[](KeyedInput& k) { k.Link.SecondPresent = 1; }, "GP"},
      // An absent stage lets the words of the one behind it through, unless it is marked.
      {[](KeyedInput& k) { k.Records.Pixel.Link.WordsPresent = 1, k.Input.Handles[3] = {}; }, "DG"},
      {[](KeyedInput& k) {
         // Without the geometry stage the domain stage would see the pixel stage's words, as in
         // the case before. Setting bit 2 of UnsetLinkStops prevents that, and only the geometry
         // key still changes.
         k.Records.Pixel.Link.WordsPresent = 1, k.Input.Handles[3] = {}, k.Input.UnsetLinkStops = 4;
       },
       "G"},
      {[](KeyedInput& k) { k.Link.FirstPresent = 1, k.Input.Handles[3] = {}; }, "G"},
  };
  for (const auto& c : cases) {
    KeyedInput changed;
    c.first(changed);
    EXPECT_EQ(changed.Differences(original), c.second) << "case " << &c - cases;
  }
}

TEST(PipelineKeys, AWholePipelinesKeyCoversItsShadersAndRootSignature) {
  PipelineBench bench;
  const sim::RootSignature otherRoot(bench.Device, {});
  const auto key = [&](const sim::Pipeline& pipeline) {
    return +GraphicsOf(pipeline).Context.Input.Whole.Key;
  };
  const auto streaming = [](uint32_t stride) {
    return sim::GraphicsPipelineDesc{.Output = {{.Strides = {stride}}}, .Mesh = Program(7)};
  };
  // Nine keys go in and eight must remain. The first two pipelines are alike and share one; the
  // others differ in mesh or pixel program, view, stream output stride or root signature.
  const std::set<uint64_t> keys{
      key(bench.Graphics({.Mesh = Program(7)})),
      key(bench.Graphics({.Mesh = Program(7)})),
      key(bench.Graphics({.Mesh = Program(8)})),
      key(bench.Graphics({.Pixel = Program(9), .Mesh = Program(7)})),
      key(bench.Graphics({.Mesh = Program(7), .Views = {{0, 1}}, .ViewFlags = 1})),
      key(bench.Graphics({.Mesh = Program(7), .Views = {{0, 2}}, .ViewFlags = 1})),
      key(bench.Graphics(streaming(4))),
      key(bench.Graphics(streaming(8))),
      key(sim::GraphicsPipeline(bench.Device, otherRoot, {.Mesh = Program(7)}))};
  EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace TORVA::test
