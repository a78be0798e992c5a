// How a compile context gets its stages one by one: from the shader cache, or else from the
// compiler. A guard makes threads that need the same stage take turns, so that only the first
// compiles it.

#include <optional>

#include "device/device.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stage_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/compile/compile_context.h"
#include "pipeline/compile/stage_keys.h"
#include "pipeline/shader/shader.h"

namespace TORVA {
namespace {

constexpr bool MarkReady = true;

CompileMode VariantOf(const CompileFlags& flags, const StageInfo& stage) {
  return CompileMode(stage.Stage == ShaderStage::Pixel ? flags.PixelVariant : flags.VertexVariant);
}

}  // namespace

void PipelineCompileContext::CompileEachStage() {
  using enum ShaderStage;
  const auto hasProgram = [&](ShaderStage stage) {
    // Only a geometry shader can do without one: it then streams out the stage before it.
    const Shader* const shader = m_description.ShaderOf(stage);
    return shader && (stage != Geometry || shader->Bytecode());
  };

  if (hasProgram(Pixel) && hasProgram(Geometry)) CompileLtoPreGs();
  for (ShaderStage stage : {Pixel, Geometry, Domain, Hull, Vertex, Mesh, Amplification}) {
    if (hasProgram(stage)) CompileStage(StageInfoOf(stage));
  }
  if (m_allRoot) Mode = CompileMode::Final;
}

void PipelineCompileContext::CompileLtoPreGs() {
  const bool useCache = ReplacedStages == 0;
  const uint64_t key = LtoPreGsKey(Input);
  const StageCache::Guard guard(*m_device.StageCache, Record, key, MarkReady);
  if (BeginAttempt(useCache)) {
    ShaderCache::Load(m_device, m_description.CacheHandle, Record, key, m_link);
  }
  if (Record.NeedsCompile()) m_device.Compiler().Call(&CompilerTable::CompileLink, &Input, &m_link);
  if (Record.NeedsStore()) {
    ShaderCache::Store(m_device, m_description.CacheHandle, Record, key, m_link);
  }
  PlacedKernels.Add(Placement);
  Input.PreGeometryLink = &m_link;
}

void PipelineCompileContext::CompileStage(const StageInfo& stage, bool allowCache) {
  const bool useCache = allowCache && ReplacedStages == 0;
  const bool hasVariants = stage.Stage == ShaderStage::Pixel || stage.Stage == ShaderStage::Vertex;
  if (hasVariants && Mode != CompileMode::Final) {
    CompileTwoVariants(stage, useCache);
  } else {
    CompileSingleVariant(stage, useCache);
  }
  PlacedKernels.Add(Placement, &stage);
}

void PipelineCompileContext::CompileSingleVariant(const StageInfo& stage, bool useCache) {
  const StageCache::Guard guard(*m_device.StageCache, Record, HashStage(Input, stage), MarkReady);
  LookUp(stage, useCache);
  CompileIfMissing(stage);
  StoreIfMissing(stage);
}

// The final variant serves if it is cached. Otherwise the quick one is compiled, and stands in for
// the final one if it turns out no different. Every thread takes the two guards in this order.
void PipelineCompileContext::CompileTwoVariants(const StageInfo& stage, bool useCache) {
  StageCache& cache = *m_device.StageCache;
  std::optional<StageCache::Guard> rootGuard, quickGuard;
  rootGuard.emplace(cache, Record, Rekey(stage, CompileMode::Final), !MarkReady);
  LookUp(stage, useCache);
  if (Record.WasFound()) return;

  quickGuard.emplace(cache, Record, Rekey(stage, CompileMode::Quick), MarkReady);
  LookUp(stage, useCache);
  CompileIfMissing(stage);

  // The compiler is handed the input's address, and may have chosen another variant there.
  const bool stillQuick = VariantOf(Input.Flags, stage) == CompileMode::Quick;
  if (stillQuick && !RecordOf(stage).Info().NeedsNonRootVariant) {
    Rekey(stage, CompileMode::Final);
    quickGuard.reset();
    rootGuard->MarkReadyOnRelease();
    LookUp(stage, useCache);
  } else {
    rootGuard.reset();
    m_allRoot = false;
  }
  StoreIfMissing(stage);
  if (!stillQuick) Rekey(stage, CompileMode::Final);
}

uint64_t PipelineCompileContext::Rekey(const StageInfo& stage, CompileMode variant) {
  if (stage.Stage == ShaderStage::Pixel) {
    Input.Flags.PixelVariant = ToUnderlying(variant);
  } else {
    Input.Flags.VertexVariant = ToUnderlying(variant);
  }
  return HashStage(Input, stage);
}

// Answers whether the cache is to be asked. Only its answer can call for a store.
bool PipelineCompileContext::BeginAttempt(bool useCache) {
  Placement = {};
  Record.Status = CacheStatus::Compile;
  return useCache &&
         (Record.GuardedPerStage ? Record.PerStageLookupAllowed : Record.UnguardedPerStage);
}

void PipelineCompileContext::LookUp(const StageInfo& stage, bool useCache) {
  if (!BeginAttempt(useCache)) return;
  ShaderCache::Load(
      m_device, m_description.CacheHandle, Record, Input.KeysOf(stage).Key, RecordOf(stage),
      m_loadedArrays[stage.InputIndex],
      [this](ConstStageRecord stored) { CheckStoredStage(m_device, stored, m_description.Root); });
}

void PipelineCompileContext::CompileIfMissing(const StageInfo& stage) {
  if (!Record.NeedsCompile()) return;
  const StageRecord record = RecordOf(stage);
  record.Clear();
  m_loadedArrays[stage.InputIndex].Clear();
  m_device.Compiler().Call(stage.Entries.Compile, &Input, record.Bytes().data());
}

// Each stage from the cache passed its own checks, but together they may ask for more of the URB
// than the GPU has, which the stages that the compiler gives do not. Those stages are then compiled
// again and stored over.
void PipelineCompileContext::FinishLinkOfLoadedStages() {
  const HRESULT result = Guard([this] { FinishLink(); });
  if (Succeeded(result)) return;
  if (!CompileLoadedStagesAgain()) Throw(result);
  FinishLink();
}

bool PipelineCompileContext::CompileLoadedStagesAgain() {
  bool any = false;
  for (const StageInfo& stage : GraphicsStages) {
    if (m_loadedArrays[stage.InputIndex].IsEmpty()) continue;
    any = true;
    Record.Status = CacheStatus::Missing;
    CompileIfMissing(stage);
    StoreIfMissing(stage);
  }
  return any;
}

void PipelineCompileContext::StoreIfMissing(const StageInfo& stage) {
  if (!Record.NeedsStore()) return;
  ShaderCache::Store(m_device, m_description.CacheHandle, Record, Input.KeysOf(stage).Key,
                     RecordOf(stage));
}

}  // namespace TORVA
