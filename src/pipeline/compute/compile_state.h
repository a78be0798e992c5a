// Produces the compiled kernel of one compute pipeline state and keeps it for that state's life.
// The kernel comes from the thread's extension record, the shader cache, the compiler, or a shader
// that was read from a pipeline library.
//
// The compile works in the shader object, and holds that shader's mutex throughout.

#pragma once

#include <cstdint>

#include "pipeline/cache/compile_record.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/compile/extension_programs.h"
#include "pipeline/description.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/shader/compute_shader.h"
#include "platform/compiler_input.h"

namespace TORVA {

class ComputeCompileState : Immovable {
 public:
  ComputeCompileState(Device& device, const ComputePipelineDescription& description);
  ~ComputeCompileState();

  // `variant` has the constants to specialise for, and is null for any other pipeline state.
  void Compile(uint64_t keySeed, const ComputeKey* variant);
  // Takes the kernel of a library's stored entry, unless the cache has the final kernel of a
  // quick one. Answers whether the kernel came from the entry. A record that leaves the entry, or
  // that outgrows the sizes it states, is E_INVALIDARG.
  bool Restore(const ComputeEntryHeader& header, Bytes entry);

  // Without a kernel if there was no program.
  const ComputeRecord& Record() const { return std::get<ComputeOutput>(m_record.Output).Record; }
  Bytes StaticConstants() const;
  uint64_t StaticConstantsSize() const { return m_record.StaticConstantsSize; }

  CompileMode Mode;  // Becomes final for an excluded shader, or when the final kernel is cached.
  PipelineBufferSizes Sizes;
  BindingPreparation Bindings;

 private:
  bool HasProgram() const { return m_shader && m_shader->Bytecode(); }
  bool IsExcluded() const;
  bool UsesCache() const;

  void PrepareCompile(ComputeCompileInput& input, uint64_t keySeed, const ComputeKey* variant);
  void CompileKernel(ComputeCompileInput& input);
  // Refuses a cached kernel that this pipeline could not use as it is.
  ShaderCache::StoredCheck CheckStored() const;
  void Rekey(CompileMode variant);
  void ProbeCache();
  void ApplyForcedSimdWidth();
  const ComputeRecord& CompileStandalone();
  void CompilePipeline(const ComputeCompileInput& input);
  void MeasureKernel();

  Device& m_device;
  ComputeShader* const m_shader;
  const RootSignature* const m_root;
  const RuntimeHandle m_cacheHandle;

  CompileRecord m_record{CompileKind::ComputePipeline};
  ExtensionKernel m_extensionKernel;  // What the stage record points at, for a built kernel.
  bool m_fromExtension = false;
  bool m_holdsOutput = false;  // The compiler must be told to release it.
};

// The key under which the shader cache keeps the kernel that the shader's options now ask for.
uint64_t ComputeCacheKey(uint32_t settingsFingerprint, const ComputeShader& shader,
                         const RootSignature* root);

}  // namespace TORVA
