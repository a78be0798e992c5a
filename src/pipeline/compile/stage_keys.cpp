/*
 * Hashes the compile input of one pipeline stage into a 64-bit key assembled from separate parts:
 * state, entry lists, linkage and root signature. HashStage builds a part in a StageHash of its
 * own, keeps its value in the stage's key block and feeds that value into the key, after the
 * bytecode hash. The linkage part reads the link blocks and handles of later stages, so these must
 * be filled in before a producer is hashed. HashCompileSettings reduces the compiler options to
 * one word, and LtoPreGsKey makes a smaller key from the geometry bytecode hash and two words.
 */
#include "pipeline/compile/stage_keys.h"

#include <initializer_list>
#include <limits>

#include "base/bits.h"
#include "base/stage_hash.h"

namespace TORVA {
namespace {

constexpr uint32_t HullIndex = StageInfoOf(ShaderStage::Hull).InputIndex;
constexpr uint32_t DomainIndex = StageInfoOf(ShaderStage::Domain).InputIndex;
constexpr uint32_t GeometryIndex = StageInfoOf(ShaderStage::Geometry).InputIndex;
constexpr uint32_t PixelIndex = StageInfoOf(ShaderStage::Pixel).InputIndex;

// The compiler options that change what it produces.
constexpr uint64_t FingerprintedOptions = 0x1C'FFFF'FFFF;

// The 64-bit list lets fields of different unsigned types stand side by side, but only the low 32
// bits of each go in. A value whose upper half matters needs AddU64.
void AddWords(StageHash& hash, std::initializer_list<uint64_t> words) {
  for (uint64_t word : words) hash.AddWord(Low32(word));
}

// What does not fit, or is no number, gives the lowest integer.
int32_t TruncateToInteger(float value) {
  // Minus `lowest` is 2^31, which a float holds exactly, unlike the largest int32_t. NaN fails
  // both comparisons, so the cast never meets a value for which it has no defined result: 2.9
  // gives 2, while 3e9 gives the lowest integer.
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
  return value > float(lowest) && value < -float(lowest) ? int32_t(value) : lowest;
}

void AddViewInstancing(StageHash& hash, ViewInstancingDesc views) {
  AddWords(hash, {views.Count, views.Flags});
  for (const ViewInstanceLocation& location : views.View()) {
    AddWords(hash, {location.RenderTargetArrayIndex, location.ViewportArrayIndex});
  }
}

void AddPixelState(StageHash& hash, const PipelineCompileInput& input) {
  const PipelineStateDescs state = input.State;
  AddWords(hash,
           {state.Rasterizer.ConservativeRasterizationMode, state.Rasterizer.ForcedSampleCount,
            state.Blend.AlphaToCoverageEnable, state.Blend.IndependentBlendEnable});
  for (const auto& entry : std::span(state.Blend.RenderTarget, state.NumRenderTargets)) {
    // The bytes before the write mask go in as they lie. The mask is widened to a word of its own,
    // so that whatever follows it in the entry stays out of the key.
    hash.MixWords(BytesAt(&entry, offsetof(RenderTargetBlendDesc, RenderTargetWriteMask)));
    hash.AddWord(entry.RenderTargetWriteMask);
  }
  AddWords(hash, {state.NumRenderTargets, input.Samples.Count, input.ThreadSpace});

  const auto classes = input.BlendClasses;
  for (uint32_t i = 0; i < state.NumRenderTargets; ++i) {
    AddWords(hash, {input.AllowedComponents[i], ToUnderlying(classes[i]),
                    input.OutputMasks.Components[i], input.OutputMasks.Unset[i]});
  }
  AddWords(hash, {input.ForcedPixelSimdWidth, input.UnsetPixelFlag, input.CapsFlag});

  const CompileFlags& flags = input.Flags;
  AddWords(hash, {flags.UnsetPixelMode, flags.AlphaToCoverage, flags.NoDualSourceBlend,
                  flags.PlainRenderTargets, flags.ExtensionFlag, flags.AllSamplesEnabled,
                  flags.StencilOnly, flags.PixelVariant, flags.UnsetPixelByte, flags.UnsetPixelWord,
                  flags.UnsetPixelOption, flags.AlwaysSet, flags.StreamOutput});
}

StageHash StatePart(const PipelineCompileInput& input, ShaderStage stage) {
  StageHash hash;
  // Vertex adds three words of its own and falls through to what it shares with domain and
  // geometry. A stage without a case returns at once, without the shared entries and the optional
  // value that the five named stages take in below.
  switch (stage) {
    case ShaderStage::Pixel: AddPixelState(hash, input); break;
    case ShaderStage::Vertex:
      AddWords(hash, {input.Flags.UnsetVertexMode, input.Flags.UnsetVertexOption,
                      input.Flags.VertexVariant});
      [[fallthrough]];
    case ShaderStage::Domain:
    case ShaderStage::Geometry:
      hash.AddWord(input.ThreadSpace);
      AddViewInstancing(hash, input.ViewInstancing);
      break;
    case ShaderStage::Hull: hash.AddWord(input.ThreadSpace); break;
    default: AddWords(hash, {input.ThreadSpace, input.SettingsFingerprint}); return hash;
  }
  hash.MixWords(std::as_bytes(input.UnsetSharedEntries.View()));
  if (stage == ShaderStage::Hull) hash.AddWord(TruncateToInteger(input.TessellationScale));
  if (input.HasUnsetSharedValue) hash.AddU64(input.UnsetSharedValue);
  hash.AddWord(input.SettingsFingerprint);
  return hash;
}

StageHash EntryListPart(const StageEntryLists& lists) {
  StageHash hash;
  const auto add = [&](const auto& list) {
    // A null list adds nothing, while a list with data and a count of zero still adds that zero.
    // If all four are null the hash stays empty, and HashStage leaves the part out.
    if (!list.Data) return;
    hash.AddWord(list.Count);
    hash.MixWords(std::as_bytes(list.View()));
  };
  add(lists.KeyRecords);
  add(lists.UnsetTriples);
  add(lists.UnsetPairs);
  add(lists.UnsetQuads);
  return hash;
}

// The pixel stage's link block has the narrow type, the others the wide one. `visit` must
// therefore be generic, and a sizeof inside it follows the type of the block at hand.
template <class Visit>
void VisitLinkBlock(const PipelineCompileInput& input, uint32_t index, Visit visit) {
  const void* const block = input.Links[index];
  if (!block) return;
  index == PixelIndex ? visit(*static_cast<const NarrowLinkBlock*>(block))
                      : visit(*static_cast<const WideLinkBlock*>(block));
}

// The options of all later stages, and the words of each up to the first that is present.
void AddConsumers(StageHash& hash, const PipelineCompileInput& input, uint32_t producer) {
  for (uint32_t index = producer + 1; index <= PixelIndex; ++index) {
    VisitLinkBlock(input, index, [&](const auto& block) {
      if (block.OptionPresent) AddWords(hash, {true, block.Option});
    });
  }
  for (uint32_t index = producer + 1; index <= PixelIndex; ++index) {
    VisitLinkBlock(input, index, [&](const auto& block) {
      if (block.WordsPresent) hash.MixWords(BytesAt(block.Words, sizeof(block.Words)));
    });
    // The test comes after the visit, so the stage that ends the walk still adds its words. With
    // geometry as the first consumer present, the pixel block's words stay out, but its option, if
    // present, went in above. Bit 0 of UnsetLinkStops belongs to the hull stage.
    if (input.Handles[index] || TestBit(input.UnsetLinkStops, index - HullIndex)) break;
  }
}

void AddPreGeometryLink(StageHash& hash, const LinkRecord* link) {
  if (!link) return;
  if (link->FirstPresent) hash.MixWords(BytesAt(link->FirstWords, sizeof(link->FirstWords)));
  if (link->SecondPresent) hash.MixWords(BytesAt(link->SecondWords, sizeof(link->SecondWords)));
}

// The geometry record's flag directly follows its link block.
uint8_t GeometryPassFlag(const PipelineCompileInput& input) {
  // The pointer must lead to the Link member inside a GeometryRecord, since the flag is reached by
  // this distance from it. Without a block the flag counts as 0.
  constexpr size_t distance =
      offsetof(GeometryRecord, PassesInputsThrough) - offsetof(GeometryRecord, Link);
  const auto* const block = static_cast<const uint8_t*>(input.Links[GeometryIndex]);
  return block ? block[distance] : 0;
}

// Vertex and domain add a word in any case, so their part is never empty; the vertex word is 1
// when the flag is 0 and there is no domain handle. Hull depends on its consumers alone. Pixel has
// no later stage to visit, so without a geometry handle its part stays empty.
StageHash LinkagePart(const PipelineCompileInput& input, const StageInfo& stage) {
  StageHash hash;
  AddConsumers(hash, input, stage.InputIndex);
  switch (stage.Stage) {
    case ShaderStage::Vertex:
      hash.AddWord(!GeometryPassFlag(input) && !input.Handles[DomainIndex]);
      break;
    case ShaderStage::Domain: hash.AddWord(1 ^ GeometryPassFlag(input)); break;
    case ShaderStage::Geometry: AddPreGeometryLink(hash, input.PreGeometryLink); break;
    case ShaderStage::Pixel:
      if (input.Handles[GeometryIndex]) AddPreGeometryLink(hash, input.PreGeometryLink);
      break;
    default: break;
  }
  return hash;
}

StageHash RootSignaturePart(const RootLayout* layout, const StageInfo& stage) {
  StageHash hash;
  if (layout && layout->StageWords[stage.InputIndex] != 0) {
    hash.AddU64(layout->StageWords[stage.InputIndex]);
  }
  return hash;
}

}  // namespace

// Each selected option goes in as a word of 0 or 1. The mask covers bits 0 to 31 and 34 to 36, so
// changing bit 32 or 33 leaves the result as it was.
uint32_t HashCompileSettings(uint64_t options) {
  StageHash hash{0, 0, 0};
  ForEachSetBit(FingerprintedOptions, [&](uint32_t bit) { hash.AddWord(TestBit(options, bit)); });
  return hash.C;
}

uint64_t HashStage(PipelineCompileInput& input, const StageInfo& stage) {
  StageKeyBlock& block = input.KeysOf(stage);
  StageHash key;
  if (block.BytecodeHash != 0) key.AddU64(block.BytecodeHash);
  block.StatePart = StatePart(input, stage.Stage).Value();
  key.AddU64(block.StatePart);

  // A part that took nothing in stays out of the key, and leaves its field as it was.
  const auto add = [&](const StageHash& part, uint64_t previous) {
    if (part.IsEmpty()) return previous;
    key.AddU64(part.Value());
    return part.Value();
  };
  // The bound keeps stages outside the classic ones from indexing the entry lists and link blocks
  // with their InputIndex.
  if (stage.InputIndex < ClassicStages.size()) {
    block.EntryListPart =
        add(EntryListPart(input.EntryLists[stage.InputIndex]), block.EntryListPart);
    block.LinkagePart = add(LinkagePart(input, stage), block.LinkagePart);
  }
  block.RootSignaturePart = add(RootSignaturePart(input.Layout, stage), block.RootSignaturePart);
  return block.Key = key.Value();
}

uint64_t LtoPreGsKey(PipelineCompileInput& input) {
  StageHash key;
  // The geometry stage's key block must already hold its bytecode hash; a zero hash adds nothing.
  const uint64_t geometry = input.KeysOf(StageInfoOf(ShaderStage::Geometry)).BytecodeHash;
  if (geometry != 0) key.AddU64(geometry);
  AddWords(key, {input.Flags.StreamOutput, input.SettingsFingerprint});
  return input.LinkKey = key.Value();
}

}  // namespace TORVA
