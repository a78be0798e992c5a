/*
 * Hashes a pipeline's description and compile input into one 64-bit cache key. PipelineCacheKey
 * lines up the record size, the adapter's words, what each shader adds, a 32-bit fingerprint of
 * the compile input and the root signature's hash, then hashes them together. Lists of varying
 * length are first reduced to a hash of their own. The fingerprint reads the input's Whole part,
 * so the input must be fully built before a key is asked for.
 */
#include "pipeline/compile/pipeline_key.h"

#include <optional>
#include <span>

#include "base/hash.h"
#include "descriptor/root_signature.h"
#include "pipeline/shader/shader.h"
#include "platform/adapter_traits.h"

namespace TORVA {
namespace {

// A key starts with the size of the records that it stands for, so that none of another layout is
// ever found.
constexpr uint32_t ClassicRecordsSize = offsetof(GraphicsRecords, Amplification);
// The size is the key's first word, so a change of layout would change every key. The assertion
// makes such a change stop the build.
static_assert(ClassicRecordsSize == 3978);

uint32_t StreamOutputFingerprint(const StreamOutputBlock& block) {
  KeyWords words;
  // Each list is preceded by its length, so that entries and strides cannot run into each other
  // and give the same words for different blocks.
  words.Add({Low32(block.Entries.size())});
  for (const StreamOutputEntry& entry : block.Entries) {
    words.Add({entry.Stream, entry.OutputSlot, entry.RegisterIndex, entry.RegisterMask});
  }
  words.Add({Low32(block.Strides.size())});
  for (uint32_t stride : block.Strides) words.Add({stride});
  words.Add({block.RasterizedStream});
  return words.Hash32();
}

// None when no stage is specialised.
std::optional<uint64_t> EntryListHash(const PipelineCompileInput& input) {
  using enum ShaderStage;
  std::vector<KeyRecord> records;
  for (ShaderStage stage : {Pixel, Vertex, Geometry, Hull, Domain}) {
    const auto list = input.EntryLists[StageInfoOf(stage).InputIndex].KeyRecords.View();
    records.insert(records.end(), list.begin(), list.end());
  }
  if (records.empty()) return std::nullopt;
  return CityHash64(std::as_bytes(std::span(records)));
}

uint32_t CompileInputFingerprint(const PipelineCompileInput& input) {
  KeyWords words;
  for (uint32_t i = 0; i < MaxRenderTargets; ++i) words.Add({input.AllowedComponents[i]});
  for (std::byte mask : BytesOf(input.OutputMasks)) words.Add({ToUnderlying(mask)});
  words.Add({input.Whole.StencilReadMask, input.Whole.StencilWriteMask});
  const auto classes = input.Whole.BlendClasses;
  for (BlendClass blendClass : classes) words.Add({ToUnderlying(blendClass)});

  const ViewInstancingDesc views = input.ViewInstancing;
  words.Add({views.Count, views.Flags});
  if (views.Flags & ViewInstancingDesc::EnableMasking) {
    for (const ViewInstanceLocation& location : views.View()) {
      words.Add({location.ViewportArrayIndex, location.RenderTargetArrayIndex});
    }
  }

  words.Add({input.Whole.ForcedSampleCount, input.Whole.SampleCount, input.ThreadSpace,
             LoadUnaligned<uint32_t>(&input.Flags)});
  // A pipeline without specialised stages adds no words here, not even a zero.
  if (const auto hash = EntryListHash(input)) words.AddU64(*hash);
  return words.Hash32();
}

}  // namespace

void KeyWords::AddAdapterWords() {
  for (uint64_t word : AdapterTraits_Vela2::CacheKeyWords) AddU64(word);
}

uint32_t KeyWords::Hash32() const { return CityHash32(std::as_bytes(std::span(m_words))); }
uint64_t KeyWords::Hash64() const { return CityHash64(std::as_bytes(std::span(m_words))); }

uint64_t PipelineCacheKey(const GraphicsPipelineDescription& description,
                          const PipelineCompileInput& input) {
  KeyWords words;
  words.Add({ClassicRecordsSize});
  words.AddAdapterWords();
  for (const Shader* shader : description.Shaders) {
    if (!shader) continue;
    if (shader->Bytecode()) words.AddU64(shader->BytecodeHash());
    const StreamOutputBlock* const output = shader->StreamOutput();
    // A block with neither entries nor strides counts as no stream output, whatever its rasterized
    // stream. A shader without bytecode can still add this fingerprint, as a geometry shader that
    // only streams out does.
    if (output && !(output->Entries.empty() && output->Strides.empty())) {
      words.Add({StreamOutputFingerprint(*output)});
    }
  }
  words.Add({CompileInputFingerprint(input)});
  if (description.Root) words.AddU64(description.Root->DescriptionHash());
  return words.Hash64();
}

}  // namespace TORVA
