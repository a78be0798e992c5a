/*
 * Produces the stage records of one graphics pipeline, either by compiling them or by restoring
 * them from a stored entry, and then totals the buffer space they need. Restore first probes the
 * cache for final pixel and vertex stages and, if they are there, goes on to CompileStages;
 * otherwise it reads the entry. Both paths fill m_output.Stages, have the URB divided once the
 * output sizes are known, and finish with AccountStages. Input, Record and Mode are shared by
 * these steps, so a probe that fails must put back what it changed.
 */
#include "pipeline/compile/compile_context.h"

#include <algorithm>

#include "device/device.h"
#include "hw/stage_commands.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stage_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/compile/pipeline_key.h"
#include "pipeline/compile/stream_output.h"
#include "pipeline/compile/urb_partition.h"
#include "pipeline/shader/shader.h"
#include "pipeline/urb_sizing.h"

namespace TORVA {
namespace {

// Three 32-bit values, 12 bytes, which a vertex stage in Replay mode needs besides its constants.
constexpr uint64_t ViewConstantsSize = 3 * sizeof(uint32_t);

// Most stages give their output size in halves of the URB's unit.
uint32_t UrbEntrySize(uint32_t halfUnits) { return DivideRoundingUp(halfUnits, 2); }

// An empty region still gets a start. Its entries are left out because the size field holds the
// size minus 1 and cannot express 0.
hw::UrbAlloc EncodeUrbRegion(hw::Stage stage, const UrbRegion& region) {
  hw::UrbAlloc command(stage);
  command.SetStart(region.StartChunk);
  if (region.Chunks != 0) command.SetEntries(region.EntrySize, region.EntryCount);
  return command;
}

// The stage is tested before the record is read as a VertexRecord, since the cast is only valid
// for that stage.
uint64_t StageDataSize(ConstStageRecord record) {
  const DriverConstants& constants = record.Constants();
  const bool replaysViews = record.Stage().Stage == ShaderStage::Vertex &&
                            record.As<VertexRecord>().ViewMode == ViewInstancingMode::Replay;
  return constants.Data.Count + constants.HeapBase.Present * sizeof(GpuAddress) +
         (replaysViews ? ViewConstantsSize : 0);
}

}  // namespace

// Without a stage, or with one outside the table, only the extent counts. It is a maximum, so
// reports may arrive in any order.
void PlacedKernelTable::Add(const PlacementReport& report, const StageInfo* stage) {
  if (stage && stage->InputIndex < Kernels.size()) {
    std::copy_n(report.Kernels.begin(), stage->KernelCount, Kernels[stage->InputIndex].begin());
  }
  Extent = std::max(Extent, report.Extent);
}

PipelineCompileContext::PipelineCompileContext(Device& device,
                                               const GraphicsPipelineDescription& description,
                                               uint64_t keySeed, const GraphicsKey* variant)
    : Mode(description.Mode),
      m_device(device),
      m_description(description),
      m_keySeed(keySeed),
      m_variant(variant ? *variant : GraphicsKey()),
      m_replacements(device.Compiler()) {}

// What the compiler made stage by stage stays with the compiler.
PipelineCompileContext::~PipelineCompileContext() {
  // The flag is set only after CompilePipeline returns, so records loaded from a cache are never
  // handed to the compiler for release. Guard keeps a failure from leaving the destructor as an
  // exception.
  if (!m_holdsWholeOutput) return;
  Guard([this] { m_device.Compiler().Call(&CompilerTable::ReleasePipeline, &m_output); });
}

bool PipelineCompileContext::IsPerStage() const {
  return !m_description.ShaderOf(ShaderStage::Mesh) &&
         !m_description.ShaderOf(ShaderStage::Amplification);
}

// A stage may be known only from the entry's header, in which case the description has no shader
// for it.
bool PipelineCompileContext::HasShaderFor(const StageInfo& stage) const {
  return m_description.Shaders[stage.InputIndex] || (m_storedStages & StageBit(stage.Stage));
}

void PipelineCompileContext::Restore(const GraphicsEntryHeader& header, Bytes entry,
                                     bool entryNamesStages) {
  // Without shaders there is nothing to compile the final variants from.
  if (entryNamesStages) {
    Require(Mode == CompileMode::Final);
    m_storedStages = uint32_t(header.StageMask);
  }
  Prepare();
  // In Final mode the probe answers false at once, so an entry that names its own stages is read
  // and not compiled.
  if (ProbeRootStages()) return CompileStages();
  RestoreStages(header, entry);
}

void PipelineCompileContext::RestoreStages(const GraphicsEntryHeader& header, Bytes entry) {
  // A probe may already have loaded stages, and placements made for those do not fit the entry's
  // kernels.
  PlacedKernels = {};
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    const StageInfo& stage = StageInfoOf(GraphicsEntryStages[i]);
    const StageRecord record = RecordOf(stage);
    // Each stage starts from a new reader over the whole entry, so offsets count from the entry's
    // start and do not depend on the previous stage.
    BoundedReader reader(entry);
    reader.Take(header.StageOffsets[i]);
    RecordArrays& arrays = m_loadedArrays[stage.InputIndex];
    // What a probe of the cache loaded goes.
    record.Clear();
    arrays.Clear();
    ClonePayload(reader, record, arrays);
    if (HasShaderFor(stage)) {
      Require(std::ranges::any_of(record.Kernels(),
                                  [](const KernelCode& kernel) { return kernel.Count != 0; }));
      // Guard turns a refusal into a result, so that it leaves here as the same error as the
      // entry's other mismatches.
      Require(Succeeded(Guard([&] { CheckStoredStage(m_device, record, m_description.Root); })));
    } else {
      // A stage that the pipeline lacks has nothing to place.
      record.Clear();
      arrays.Clear();
    }
    Input.KeysOf(stage).Key = header.StageKeys[i];
  }
  // Linking needs all records in place, and it must come before the accounting: it sets
  // m_compiled, without which AccountStages would copy a library shader's record over the restored
  // one.
  Require(Succeeded(Guard([&] { FinishLink(); })));
  AccountStages();
  // The stages' buffers are sized from the records themselves, and must be those that the entry
  // states.
  const uint64_t secondGpuOnlyData = Sizes.TwoGpuOnlyBuffers ? Sizes.GpuOnlyData : 0;
  // The stages must match exactly, but the sizes are upper limits: an entry may state more room
  // than its records need, never less. Kernels that total 300 bytes fail against a stated 256.
  Require(StageMask == header.StageMask && Sizes.Kernels <= header.KernelBytes &&
          Sizes.Data <= header.DataBytes && Sizes.GpuOnlyData <= header.GpuOnlyDataBytes &&
          secondGpuOnlyData <= header.SecondGpuOnlyDataBytes &&
          header.TwoGpuOnlyBuffers == uint8_t{Sizes.TwoGpuOnlyBuffers});
}

// Succeeds only if each of the two stages that has a shader is found under its final key; an
// absent one does not count against it. Probing rewrites keys in Input, so one miss restores the
// copy, and Mode changes only after full success.
bool PipelineCompileContext::ProbeRootStages() {
  if (Mode == CompileMode::Final) return false;
  const PipelineCompileInput unprobed = Input;
  for (const ShaderStage stage : {ShaderStage::Pixel, ShaderStage::Vertex}) {
    if (!m_description.ShaderOf(stage) || ProbeStageInCache(StageInfoOf(stage))) continue;
    Input = unprobed;
    return false;
  }
  Mode = CompileMode::Final;
  Input.Flags.PixelVariant = Input.Flags.VertexVariant = ToUnderlying(Mode);
  return true;
}

// The stage record is loaded where the compile would load it, since the keys of the stages after it
// take in what it links to; an entry that is read after all takes its place.
bool PipelineCompileContext::ProbeStageInCache(const StageInfo& stage) {
  const StageCache::Guard guard(*m_device.StageCache, Record, Rekey(stage, CompileMode::Final),
                                false);
  LookUp(stage, ReplacedStages == 0);
  const bool found = Record.WasFound();
  // Record is used again by later lookups. CompileWholePipeline takes a found Record as its result
  // even when it skips the cache, so a hit left over from this probe would pass for a whole
  // pipeline.
  Record.Status = CacheStatus::Compile;
  return found;
}

void PipelineCompileContext::CompileStages() {
  if (IsPerStage()) {
    CompileEachStage();
    FinishLinkOfLoadedStages();
  } else {
    CompileWholePipeline();
  }
  // Comes last, because the totals are taken from finished records.
  AccountStages();
}

void PipelineCompileContext::FinishLink() {
  GraphicsRecords& records = m_output.Stages;
  const Shader* const geometry = m_description.ShaderOf(ShaderStage::Geometry);
  // When the entry named the stages there is no geometry shader to ask, and the record keeps the
  // stream-output state that it was loaded with.
  if (geometry && geometry->StreamOutput()) {
    // The record of a stage that was not compiled is all zeros.
    BuildStreamOutputState(*geometry->StreamOutput(), records.Geometry,
                           records.Geometry.ShiftsOutputRegisters ||
                               records.Domain.ShiftsOutputRegisters ||
                               records.Vertex.ShiftsOutputRegisters);
  }
  // The partition depends on each stage's output size and on which kernels exist, so the records
  // must be complete by now.
  AllocateUrb();
  m_compiled = true;
}

void PipelineCompileContext::CompileWholePipeline() {
  const bool useCache =
      ReplacedStages == 0 && ShaderCache::IsUsable(m_device.GetAdapter(), Record.Kind);
  // A replaced stage no longer matches the description that the key is made from, so no key is
  // made and the cache is left alone.
  if (ReplacedStages == 0) Input.Whole.Key = Record.Key = PipelineCacheKey(m_description, Input);
  if (useCache && m_compiled) {
    ShaderCache::Load(m_device, m_description.CacheHandle, Record,
                      [this](const CompileRecord& loaded) {
                        CheckStoredPipeline(std::get<GraphicsRecords>(loaded.Output));
                      });
  }
  // A hit needs no URB allocation, since CheckStoredPipeline has compared the stored one with a
  // fresh one.
  if (Record.WasFound()) {
    m_output.Stages = Record.Graphics();
    return;
  }

  const FixedFunctionState state{.State = Input.State,
                                 .ViewInstancing = Input.ViewInstancing,
                                 .SampleMask = m_description.SampleMask,
                                 .OutputMasks = Input.OutputMasks};
  m_device.Compiler().Call(&CompilerTable::CompilePipeline, &Input, &m_output, +Input.Layout,
                           state);
  m_holdsWholeOutput = true;
  // Must precede the copy into Record below: the allocations are stored with the records, and a
  // later load is refused if they differ from what the driver works out.
  AllocateUrb();

  if (!Record.NeedsStore()) return;
  Record.Graphics() = m_output.Stages;
  ShaderCache::Store(m_device, m_description.CacheHandle, Record);
}

// Every stage that the pipeline names must be stored, and nothing else. The URB allocations of the
// absent classic stages are stored too, and must be those that the driver works out.
void PipelineCompileContext::CheckStoredPipeline(const GraphicsRecords& stored) const {
  for (const StageInfo& stage : GraphicsStages) {
    const ConstStageRecord record(stage, stored);
    const bool isStored = std::ranges::any_of(
        record.Kernels(), [](const KernelCode& kernel) { return kernel.Count != 0; });
    // Fails both ways: for a shader without a stored kernel, and for a stored kernel without a
    // shader.
    Require(isStored == (m_description.ShaderOf(stage.Stage) != nullptr), E_FAIL);
    if (isStored) CheckStoredStage(m_device, record, m_description.Root);
  }
  // CheckStoredStage does not look at the allocations. The copy gets all four worked out anew, and
  // the comparison then catches a region that belongs to another partition.
  GraphicsRecords allocated = stored;
  AllocateUrb(allocated);
  const auto allocations = [](const GraphicsRecords& records) {
    return std::array{
        hw::DwordsOf(records.Vertex.UrbAllocation), hw::DwordsOf(records.Hull.UrbAllocation),
        hw::DwordsOf(records.Domain.UrbAllocation), hw::DwordsOf(records.Geometry.UrbAllocation)};
  };
  Require(allocations(allocated) == allocations(stored), E_FAIL);
}

void PipelineCompileContext::AllocateUrb(GraphicsRecords& records) const {
  // The names bind by position, so they must follow the member order of GraphicsRecords.
  auto& [vertex, hull, domain, geometry, pixel, amplification, mesh] = records;
  // Geometry gives its size in whole units and the other three in halves, rounded up: 5 halves
  // take 3 units. A domain stage may have only its dual-patch kernel, so either one turns
  // tessellation on.
  const UrbDemand demand{
      .EntrySizes = {UrbEntrySize(vertex.UrbOutputSize), UrbEntrySize(hull.UrbOutputSize),
                     UrbEntrySize(domain.UrbOutputSize), geometry.UrbOutputSize},
      .Tessellation = hull.Kernel.Data || domain.Kernel.Data || domain.DualPatchKernel.Data,
      .Geometry = geometry.Kernel.Data != nullptr};
  const auto regions =
      PartitionUrb({.SizeInKiB = GraphicsUrbSize(m_device.Info(), Input.ThreadSpace)}, demand);

  vertex.UrbAllocation.Store(EncodeUrbRegion(hw::Stage::Vertex, regions[UrbVertexStage]));
  hull.UrbAllocation.Store(EncodeUrbRegion(hw::Stage::Hull, regions[UrbHullStage]));
  domain.UrbAllocation.Store(EncodeUrbRegion(hw::Stage::Domain, regions[UrbDomainStage]));
  geometry.UrbAllocation.Store(EncodeUrbRegion(hw::Stage::Geometry, regions[UrbGeometryStage]));
}

// Mesh and amplification kernels are compiled and cached, but this GPU has no stage to run them.
void PipelineCompileContext::AccountStages() {
  // The totals add to what the members already hold, so this must run once per context; a second
  // run would count kernels and data twice.
  for (const StageInfo& stage : ClassicStages) {
    const Shader* const shader = m_description.Shaders[stage.InputIndex];
    if (!HasShaderFor(stage) && !(ReplacedStages & StageBit(stage.Stage))) continue;
    const StageRecord record = RecordOf(stage);
    if (shader && shader->IsLibraryBacked() && !m_compiled) record.CopyFrom(shader->Record());

    for (const KernelCode& kernel : record.Kernels()) {
      if (!kernel.Data) continue;
      // A stage enters the mask only through a kernel that has code, so one with a shader but no
      // kernel stays out. The data size below depends on this having run.
      StageMask |= StageBit(stage.Stage);
      Sizes.Kernels = KernelBufferSlot::WithKernel(Sizes.Kernels, kernel.Count);
    }
    if (HasStage(stage.Stage)) Sizes.Data += StageDataSize(record);
  }
  // Looks at all graphics stages, not just the classic ones: a single stage that needs two buffers
  // decides it for the pipeline.
  Sizes.TwoGpuOnlyBuffers = std::ranges::any_of(GraphicsStages, [&](const StageInfo& stage) {
    return RecordOf(stage).Constants().DataMode == GpuDataMode::TwoBuffers;
  });
}

}  // namespace TORVA
