// Turns the shaders of one graphics pipeline into compiled stage records, and keeps those for the
// life of the pipeline state that owns it. It takes no lock of its own.
//
// A pipeline with a mesh or amplification shader is compiled and cached as a whole. Any other goes
// stage by stage, consumers first, so that pipelines share the stages that they have in common.

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pipeline/cache/compile_record.h"
#include "pipeline/compile/extension_programs.h"
#include "pipeline/description.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/state/blend_state.h"
#include "platform/compiler_input.h"

namespace TORVA {

// Where the kernels of one stage lie already, if something outside the driver has placed them.
struct PlacementReport {
  std::array<GpuAddress, 3> Kernels{};
  uint64_t Extent = 0;
};

struct PlacedKernelTable {
  // Takes in the report of a stage, or of a step that has no kernels to place.
  void Add(const PlacementReport& report, const StageInfo* stage = nullptr);

  bool Placed = false;  // Kernels are then not uploaded.
  PerClassicStage<std::array<GpuAddress, 3>> Kernels{};
  uint64_t Extent = 0;
};

class PipelineCompileContext : Immovable {
 public:
  // The description must outlive the context. `variant` is null for all but a variant.
  PipelineCompileContext(Device& device, const GraphicsPipelineDescription& description,
                         uint64_t keySeed, const GraphicsKey* variant);
  ~PipelineCompileContext();

  void Compile() {
    Prepare();
    CompileStages();
  }

  // Takes the stage records of a library's stored entry, which starts at the first byte of
  // `entry`, in place of a compile. A record that leaves the entry, or that the driver would not
  // have written, is E_INVALIDARG. A quick entry whose final stages are all cached is compiled
  // from the cache instead. With `entryNamesStages` the entry alone says which stages there are,
  // as for a record that comes without shaders.
  void Restore(const GraphicsEntryHeader& header, Bytes entry, bool entryNamesStages);

  // Builds the compile input.
  void Prepare();
  void CompileStages();

  // One step of the per-stage path. The stage's key is computed here.
  void CompileStage(const StageInfo& stage, bool allowCache = true);
  // Derives stream output and the URB partition from the stage records.
  void FinishLink();

  const GraphicsRecords& Records() const { return m_output.Stages; }
  bool HasStage(ShaderStage stage) const { return StageMask & StageBit(stage); }

  CompileMode Mode;  // Becomes final when no stage needed its quick variant.
  PipelineCompileInput Input{};
  CompileRecord Record{CompileKind::GraphicsPipeline};
  // Set when the compile input's blend description is no longer the application's.
  std::optional<PackedBlend> BlendSnapshot;
  uint32_t ReplacedStages = 0;  // By an extension's programs. Any bit turns the cache off.
  uint32_t StageMask = 0;       // The stages that have a kernel to place.
  PipelineBufferSizes Sizes;
  PlacementReport Placement;
  PlacedKernelTable PlacedKernels;

 private:
  StageRecord RecordOf(const StageInfo& stage) { return {stage, m_output.Stages}; }
  bool IsPerStage() const;
  bool HasShaderFor(const StageInfo& stage) const;

  // Whether the final variants of the quick stages that a pipeline has are all in the cache. It
  // stores and compiles nothing.
  bool ProbeRootStages();
  bool ProbeStageInCache(const StageInfo& stage);
  void RestoreStages(const GraphicsEntryHeader& header, Bytes entry);

  // compile_input.cpp
  void BuildSharedInput();
  void BuildPerStage();
  void BuildWholePipeline();
  void AddShaderIdentities();
  void AnalyzeBlend();

  // stage_compile.cpp
  void CompileEachStage();
  void CompileLtoPreGs();
  void CompileSingleVariant(const StageInfo& stage, bool useCache);
  void CompileTwoVariants(const StageInfo& stage, bool useCache);
  uint64_t Rekey(const StageInfo& stage, CompileMode variant);
  bool BeginAttempt(bool useCache);
  void LookUp(const StageInfo& stage, bool useCache);
  void CompileIfMissing(const StageInfo& stage);
  void StoreIfMissing(const StageInfo& stage);
  bool CompileLoadedStagesAgain();
  void FinishLinkOfLoadedStages();

  void CompileWholePipeline();
  // Refuses cached stages that are not those that this pipeline's compile gives.
  void CheckStoredPipeline(const GraphicsRecords& stored) const;
  void AllocateUrb() { AllocateUrb(m_output.Stages); }
  void AllocateUrb(GraphicsRecords& records) const;
  void AccountStages();

  Device& m_device;
  const GraphicsPipelineDescription& m_description;
  const uint64_t m_keySeed;
  const GraphicsKey m_variant;
  ReplacementPrograms m_replacements;  // Outlives the records compiled from them.

  PipelineOutput m_output{};
  LinkRecord m_link{};
  PerGraphicsStage<RecordArrays> m_loadedArrays;  // Of the stages that came from the cache singly.
  bool m_compiled = false;          // The records are not taken from library-backed shaders.
  bool m_holdsWholeOutput = false;  // The compiler must be told to release it.
  bool m_allRoot = true;
  uint32_t m_storedStages = 0;  // Of an entry that names its stages itself.
};

}  // namespace TORVA
