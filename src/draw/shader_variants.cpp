#include "draw/shader_variants.h"

#include <mutex>
#include <optional>

#include "base/hash.h"
#include "device/device.h"
#include "draw/root_arguments.h"
#include "hw/surface_state.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/variant_build.h"

namespace TORVA {
namespace {

// Memory that holds a source's constants, of which `Limit` bytes may be read.
struct ConstantMemory {
  const std::byte* Cpu;
  uint64_t Limit;
};

// The application's memory at a GPU address, as far as its mapped heap goes.
std::optional<ConstantMemory> MappedMemoryAt(const Device& device, GpuAddress address) {
  const std::optional<AllocationInfo> heap = device.MappedHeaps.Find(address);
  if (!heap || !heap->CpuVa) return std::nullopt;
  const uint64_t offset = address - heap->GpuVa;
  return ConstantMemory{heap->CpuVa + offset, heap->Size - offset};
}

// A view's buffer is the one that the descriptor in the bound heap names.
std::optional<ConstantMemory> TableBufferOf(const CommandList& list, Bytes block,
                                            const ConstantSource& source) {
  const DescriptorHeap* const heap = list.Heaps.Resources();
  if (!heap || uint64_t{source.RootOffset} + sizeof(uint32_t) > block.size()) return std::nullopt;
  const AllocationInfo& store = heap->Store();
  const uint64_t descriptor =
      uint64_t{LoadUnaligned<uint32_t>(block.data() + source.RootOffset)} + source.TableOffset;
  if (!store.CpuVa || descriptor + sizeof(hw::SurfaceState) > store.Size) return std::nullopt;
  const auto surface = LoadUnaligned<hw::SurfaceState>(store.CpuVa + descriptor);
  return MappedMemoryAt(list.GetDevice(), surface.Get(hw::SurfaceState::Address));
}

std::optional<ConstantMemory> FindConstants(const CommandList& list, const RootArguments& arguments,
                                            const ConstantSource& source) {
  const Bytes block(arguments.Block.Cpu, RootBlockSize(arguments.Signature));
  if (block.empty() || !block.data()) return std::nullopt;
  switch (source.Kind) {
    case CandidateKind::RootConstant: return ConstantMemory{block.data(), block.size()};
    case CandidateKind::RootBufferConstant:
      if (uint64_t{source.RootOffset} + sizeof(GpuAddress) > block.size()) return std::nullopt;
      return MappedMemoryAt(
          list.GetDevice(),
          LoadUnaligned<GpuAddress>(block.data() + source.RootOffset) & hw::GpuAddressMask);
    case CandidateKind::TableConstant: return TableBufferOf(list, block, source);
  }
  return std::nullopt;
}

uint32_t ReadConstant(const ConstantMemory& memory, uint32_t offset) {
  // A constant that is not wholly in the memory reads as 0.
  return uint64_t{offset} + sizeof(uint32_t) <= memory.Limit
             ? LoadUnaligned<uint32_t>(memory.Cpu + offset)
             : 0;
}

// Every list that records with the pipeline state samples into its record.
void UpdateConstantProfile(const CommandList& list, const RootArguments& arguments,
                           ProfileRecord& record, SpecializationDescriptor& descriptor) {
  if (record.Stopped() || record.Entries.empty() || !record.IsActive()) return;
  const std::lock_guard lock(record.Mutex);
  if (!record.IsActive()) return;  // Another list has just ended it.
  record.SampleTaken = record.EntryChanged = false;

  const uint32_t interval = list.Draw.ProfilingInterval;
  if (record.Interval != interval) {
    if (record.IntervalHasSamples) record.EndInterval(list.GetDevice().Profiling);
    record.Interval = interval;
    record.IntervalSamples = 0;
  }
  if (!record.IsActive()) {
    record.Publish(descriptor);
    return;
  }

  for (ProfileEntry& entry : record.LiveEntries()) {
    if (const auto memory = FindConstants(list, arguments, entry.Source)) {
      record.SampleEntry(entry, memory->Cpu, memory->Limit);
    } else {
      entry.Dirty = entry.Forced = true;
    }
    record.IntervalHasSamples |= entry.Dirty;
  }
  if (record.SampleTaken) {
    ++record.IntervalSamples;
    if (record.EntryChanged) record.ResetRecord();
  }
}

void AppendKeyValues(const DescriptorEntry& entry, const ConstantMemory& memory,
                     std::vector<KeyRecord>& values) {
  for (const ValueSlot& slot : entry.Slots) {
    const uint32_t value = ReadConstant(memory, slot.Offset);
    const auto selected = std::span(slot.Values).first(std::min(slot.Count, MaxSelectedValues));
    if (std::ranges::find(selected, value) != selected.end())
      values.push_back(entry.Source.KeyFor(slot.Offset, value));
  }
}

// Answers the number of values that the stage adds.
uint32_t CollectSpecializationKey(const CommandList& list, const RootArguments& arguments,
                                  StageProfile& profile, std::vector<KeyRecord>& values) {
  if (profile.Record) UpdateConstantProfile(list, arguments, *profile.Record, *profile.Descriptor);
  if (!profile.Descriptor || profile.Descriptor->Disabled) return 0;
  const size_t before = values.size();
  for (const DescriptorEntry& entry : profile.Descriptor->Entries()) {
    if (const auto memory = FindConstants(list, arguments, entry.Source))
      AppendKeyValues(entry, *memory, values);
  }
  return Low32(values.size() - before);
}

using StageOrder = std::array<ShaderStage, GraphicsStages.size()>;

// Values are collected in this order. A compute pipeline's are all those of its first stage.
constexpr StageOrder CollectionOrder{
    ShaderStage::Pixel,    ShaderStage::Vertex,        ShaderStage::Hull, ShaderStage::Domain,
    ShaderStage::Geometry, ShaderStage::Amplification, ShaderStage::Mesh};
// The order of the stages here is part of the key.
constexpr StageOrder HashOrder{ShaderStage::Pixel, ShaderStage::Vertex, ShaderStage::Geometry,
                               ShaderStage::Hull,  ShaderStage::Domain, ShaderStage::Amplification,
                               ShaderStage::Mesh};

constexpr size_t CollectionIndexOf(ShaderStage stage) {
  return std::ranges::find(CollectionOrder, stage) - CollectionOrder.begin();
}

void CollectKey(CommandList& list, PipelineState& base, CollectedValues& values) {
  values.Records.clear();
  values.Counts = {};
  if (base.IsCompute()) {
    values.Counts[0] = CollectSpecializationKey(
        list, list.ComputeArguments, base.Variants.Profile(ShaderStage::Compute), values.Records);
    return;
  }
  const uint32_t profiled = base.Variants.ProfiledStages;
  for (size_t i = 0; i < CollectionOrder.size(); ++i) {
    const ShaderStage stage = CollectionOrder[i];
    if (profiled & StageBit(stage)) {
      values.Counts[i] = CollectSpecializationKey(list, list.GraphicsArguments,
                                                  base.Variants.Profile(stage), values.Records);
    }
  }
}

// A loop: there are few values, and a library call would cost more than comparing them.
bool operator==(const CollectedValues& a, const CollectedValues& b) {
  for (size_t i = 0; i < a.Counts.size(); ++i) {
    if (a.Counts[i] != b.Counts[i]) return false;
  }
  const auto same = [](const KeyRecord& x, const KeyRecord& y) {
    return x.Kind == y.Kind && x.RootOffset == y.RootOffset &&
           x.ConstantOffset == y.ConstantOffset && x.TableOffset == y.TableOffset &&
           x.Value == y.Value;
  };
  for (size_t i = 0; i < a.Records.size(); ++i) {
    if (!same(a.Records[i], b.Records[i])) return false;
  }
  return true;
}

// The values of each stage, in the order of collection.
std::array<std::span<const KeyRecord>, GraphicsStages.size()> StagesOf(
    const CollectedValues& values) {
  std::array<std::span<const KeyRecord>, GraphicsStages.size()> stages;
  const std::span records(values.Records);
  size_t first = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    stages[i] = records.subspan(first, values.Counts[i]);
    first += values.Counts[i];
  }
  return stages;
}

uint64_t HashValues(std::span<const KeyRecord> values) {
  return values.empty() ? 0 : CityHash64(std::as_bytes(values));
}

uint64_t HashKey(const PipelineState& base, const CollectedValues& values) {
  if (base.IsCompute()) return HashValues(values.Records);
  const auto stages = StagesOf(values);
  std::array<uint64_t, GraphicsStages.size()> hashes;
  for (size_t i = 0; i < hashes.size(); ++i)
    hashes[i] = HashValues(stages[CollectionIndexOf(HashOrder[i])]);
  return CityHash64(std::as_bytes(std::span(hashes)));
}

void RequestVariant(PipelineState& base, uint64_t hash, const CollectedValues& values) {
  if (base.IsCompute()) {
    RequestVariant(base, hash, values.Records);
    return;
  }
  const auto stages = StagesOf(values);
  GraphicsKey key;
  for (size_t i = 0; i < stages.size(); ++i) {
    key[StageInfoOf(CollectionOrder[i]).InputIndex].assign(stages[i].begin(), stages[i].end());
  }
  RequestVariant(base, hash, key);
}

void Remember(VariantCache& cache, PipelineState* variant) {
  cache.Variant = variant;
  // The values are those that were just collected; the next draw collects into the old ones.
  if (variant) std::swap(cache.Values, cache.CachedValues);
}

const RootArguments& ArgumentsOf(const CommandList& list, const PipelineState& pipeline) {
  return pipeline.IsCompute() ? list.ComputeArguments : list.GraphicsArguments;
}

}  // namespace

PipelineState& ResolveProfiledVariant(CommandList& list, PipelineState& pipeline) {
  PipelineState& base = pipeline.Parent ? *pipeline.Parent : pipeline;
  // While a rebuilt replacement is bound, its parent's profiles do not describe its kernels.
  if (base.Mode != CompileMode::Final) return pipeline;
  const RootArguments& arguments = ArgumentsOf(list, base);
  if (!base.Variants.Specializes() || !arguments.Signature || !arguments.Block.Cpu) return base;
  if (base.IsCompute() && base.AsCompute().Kernel.HasNoShader) return base;

  VariantCache& cache = list.Pipeline.Variants;
  CollectKey(list, base, cache.Values);
  if (cache.Values.Records.empty()) return base;
  if (cache.Variant && cache.Values == cache.CachedValues) return *cache.Variant;

  const uint64_t hash = HashKey(base, cache.Values);
  VariantState& variants = base.Variants;
  const std::lock_guard lock(variants.Mutex);
  const auto found = variants.ByKey.find(hash);
  if (found != variants.ByKey.end()) {
    Remember(cache, found->second.get());
    return found->second ? *found->second : base;
  }
  if (variants.ByKey.size() < list.GetDevice().Profiling.VariantLimit) {
    Remember(cache, nullptr);
    RequestVariant(base, hash, cache.Values);
  }
  return base;
}

}  // namespace TORVA
