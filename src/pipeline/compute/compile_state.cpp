/*
 * Produces the kernel of a compute pipeline, either by compiling it or by restoring it from a
 * stored entry. Compile sets up the options, then tries an extension kernel, the shader cache and
 * the compiler in that order, measures the result and stores it if needed. Restore clones an
 * entry's record and checks it against the entry's header, unless the cache already has a better
 * kernel. The shader's options and records are shared between compiles, so they are changed under
 * its mutex.
 */
#include "pipeline/compute/compile_state.h"

#include <algorithm>
#include <mutex>

#include "base/hash.h"
#include "descriptor/root_signature.h"
#include "device/device.h"
#include "hw/compute_commands.h"
#include "pipeline/cache/payload.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/compile/extension_programs.h"
#include "pipeline/compile/pipeline_key.h"
#include "pipeline/compile/stage_keys.h"
#include "pipeline/pipeline_state.h"

namespace TORVA {
namespace {

constexpr uint32_t IndirectDataUnit = 32;

// The shaders that `AilStarWarsBattlefront2` has compiled 32 lanes wide.
constexpr uint32_t WideShaderWidth = 32;
constexpr ShaderHash WideShaders[] = {{0xF54BABCFD0B08C1B, 0x0ACFDA59288390CD},
                                      {0xDBF7050C84912564, 0x5A63208F4014C77B},
                                      {0xD5173D7F73F1BEB2, 0x6E2FF2F049B5E8A5}};

// A record from a library does not say which root signature it was compiled for.
uint64_t PerThreadDataSize(const ComputeRecord& record) {
  const auto descriptor = record.InterfaceDescriptor.As<hw::InterfaceDescriptor>();
  // Widened first, so the product is formed in 64 bits. Eight threads that read 3 units each give
  // 8 * 3 * 32 = 768 bytes.
  return uint64_t{descriptor.Get(descriptor.ThreadsPerGroup)} *
         descriptor.Get(descriptor.PerThreadReadLength) * IndirectDataUnit;
}

uint64_t SizeBehindSharedData(const ComputeRecord& record, const RootSignature* root) {
  // Root arguments are padded to whole units: with 40 bytes of them, no driver blocks and 256
  // bytes of constant data, 256 - 64 = 192 bytes remain. The check keeps the subtraction from
  // wrapping.
  const uint64_t shared = (root ? AlignUp(root->RootArgumentSize(), IndirectDataUnit) : 0) +
                          uint64_t{record.Constants.BlockCount} * DriverConstants::BlockSize;
  Require(shared <= record.ConstantDataSize, E_FAIL);
  return record.ConstantDataSize - shared;
}

// A dispatch copies the static constants with the length that the constant data leaves for them.
void CheckCompiledStaticConstants(const ComputeRecord& record, uint64_t size) {
  Require(!record.StaticConstants.Data || record.StaticConstants.Count >= size, E_FAIL);
}

}  // namespace

// The options must be complete before the call, since the variant and the key records go into the
// key. The record's size goes in first, so a record of another size does not match entries stored
// before. Seed and CapsFlag have no part in the key.
uint64_t ComputeCacheKey(uint32_t settingsFingerprint, const ComputeShader& shader,
                         const RootSignature* root) {
  const ComputeOptions& options = shader.Options;
  KeyWords words;
  words.Add({sizeof(ComputeRecord)});
  words.AddAdapterWords();
  words.AddU64(shader.BytecodeHash());
  words.Add({settingsFingerprint, options.DispatchAlongX, options.ForcedRegisterCount,
             options.ForcedThreadLimit, options.DisableLoopUnroll, options.ForcedSimdWidth,
             options.ForceTileYWalk});
  if (root) words.AddU64(root->DescriptionHash());
  if (options.KeyRecordCount != 0) {
    words.AddU64(
        CityHash64(BytesAt(options.KeyRecords, options.KeyRecordCount * sizeof(KeyRecord))));
  }
  words.Add({options.Variant});
  return words.Hash64();
}

ComputeCompileState::ComputeCompileState(Device& device,
                                         const ComputePipelineDescription& description)
    : Mode(description.Mode),
      m_device(device),
      m_shader(description.Shader),
      m_root(description.Root),
      m_cacheHandle(description.CacheHandle) {}

ComputeCompileState::~ComputeCompileState() {
  // Only a record that the compiler filled is handed back to it, not one that was loaded or
  // copied. The call is guarded because an exception that leaves a destructor ends the process.
  if (!m_holdsOutput) return;
  Guard([this] {
    m_device.Compiler().Call(&CompilerTable::ReleaseComputePipeline, &m_record.Compute());
  });
}

// The length is the one that MeasureKernel or Restore settled on, not the record's own count.
// Without data the range is empty.
Bytes ComputeCompileState::StaticConstants() const {
  const std::byte* const data = Record().StaticConstants.Data;
  return BytesAt(data, data ? m_record.StaticConstantsSize : 0);
}

// An excluded shader bypasses the cache and is compiled in its final form straight away.
bool ComputeCompileState::IsExcluded() const {
  return m_shader && m_device.GetAdapter().ShaderHashSet.contains(m_shader->BytecodeHash());
}

// An extension kernel stays out because the cache key describes the shader and says nothing of
// that kernel.
bool ComputeCompileState::UsesCache() const {
  return HasProgram() && !m_fromExtension && !IsExcluded() &&
         ShaderCache::IsUsable(m_device.GetAdapter(), m_record.Kind);
}

void ComputeCompileState::Compile(uint64_t keySeed, const ComputeKey* variant) {
  const auto lock = m_shader ? std::unique_lock(m_shader->Mutex) : std::unique_lock<std::mutex>();
  // Declared after the lock, so it runs before the mutex is released, also when the compile
  // throws. The key records point into the caller's `variant` and must not outlive this call.
  const ScopeExit forgetVariant([this] {
    if (!m_shader) return;
    m_shader->Options.KeyRecords = nullptr;
    m_shader->Options.KeyRecordCount = 0;
  });

  ComputeCompileInput input{};
  PrepareCompile(input, keySeed, variant);
  CompileKernel(input);
}

// Answers true if the record came from the entry, and false if Compile was run for the final
// kernel instead, in which case the entry is not read.
bool ComputeCompileState::Restore(const ComputeEntryHeader& header, Bytes entry) {
  if (Mode != CompileMode::Final && HasProgram()) {
    bool finalIsCached = false;
    {
      // The scope ends before Compile is called, since Compile locks the same mutex and a
      // std::mutex cannot be locked twice by one thread.
      const std::lock_guard lock(m_shader->Mutex);
      Rekey(CompileMode::Final);
      finalIsCached = UsesCache() && ShaderCache::Contains(m_device, m_cacheHandle, m_record);
    }
    if (finalIsCached) {
      Mode = CompileMode::Final;
      Compile(PipelineState::KeySeed, nullptr);
      return false;
    }
  }

  BoundedReader reader(entry);
  reader.Take(header.RecordOffset);
  ComputeRecord& record = m_record.Compute().Record;
  ClonePayload(reader, StageRecord(record), m_record.LoadedArrays, header.StaticConstantsSize);
  m_record.StaticConstantsSize = header.StaticConstantsSize;
  Sizes = {.Kernels = header.KernelBytes,
           .Data = header.DataBytes,
           .GpuOnlyData = header.GpuOnlyDataBytes,
           .TwoGpuOnlyBuffers = header.TwoGpuOnlyBuffers != 0};
  // What the upload and the dispatches would write must fit what the entry says.
  const uint64_t data =
      record.Constants.Data.View().size() + record.Constants.HeapBase.Present * sizeof(GpuAddress);
  Require(!record.Kernel.Data ||
          KernelBufferSlot::WithKernel(0, record.Kernel.Count) <= Sizes.Kernels);
  // Twice the data, as in MeasureKernel, so an entry that was measured there passes.
  Require(2 * data <= Sizes.Data);
  Require(header.ConstantDataSize == record.ConstantDataSize &&
          header.StaticConstantsSize <= record.ConstantDataSize);
  // The flags are those that the writer takes from the record, and its commands reach the GPU.
  Require(header.NoKernel == uint8_t{record.Kernel.Data == nullptr} &&
          header.TwoGpuOnlyBuffers ==
              uint8_t{record.Constants.DataMode == GpuDataMode::TwoBuffers});
  if (record.Kernel.Data) {
    // Guard turns what the check throws into a result code, so a bad kernel is reported with the
    // same error as the checks above.
    Require(Succeeded(Guard([&] { CheckStoredKernel(m_device, record); })));
  }
  if (m_shader) Bindings = m_shader->Bindings;
  return true;
}

// Runs under the shader's lock, before the first key is made, because the key hashes the key
// records set here. An extension kernel, or a lack of any program, leaves the shader's options
// untouched.
void ComputeCompileState::PrepareCompile(ComputeCompileInput& input, uint64_t keySeed,
                                         const ComputeKey* variant) {
  if (IsExcluded()) Mode = CompileMode::Final;
  const ToolInterface& tool = m_device.GetAdapter().ExecutionHook;
  if (tool.Enabled) input.ToolOptions = tool.CompilerOptions;

  m_fromExtension =
      BuildExtensionKernel(m_device, RootLayoutOf(m_root), m_extensionKernel, input.Record);
  if (m_fromExtension || !HasProgram()) return;

  ComputeOptions& options = m_shader->Options;
  if (variant && !variant->empty()) {
    options.KeyRecords = variant->data();
    options.KeyRecordCount = Low32(variant->size());
  }
  options.Seed = keySeed;
  input.Hash = options.Hash = m_shader->Hash();
}

void ComputeCompileState::CompileKernel(ComputeCompileInput& input) {
  if (!m_fromExtension && HasProgram()) {
    ProbeCache();
    // ProbeCache must have run, as the load goes by the key it leaves in the record.
    if (UsesCache()) ShaderCache::Load(m_device, m_cacheHandle, m_record, CheckStored());
    m_shader->Options.CapsFlag = m_device.GetAdapter().CapsFlag;
    // An alternate program is compiled even if the cache supplied the pipeline's kernel, because
    // its record is kept in the shader.
    if (m_record.NeedsCompile() || m_shader->AlternateProgram) {
      ApplyForcedSimdWidth();
      // A library's shader is not compiled here. Its input record gets no handle, so
      // CompilePipeline makes no compiler call and MeasureKernel takes the shader's own record.
      if (!m_shader->IsLibraryBacked()) input.Record = CompileStandalone();
    }
  }
  if (m_record.NeedsCompile()) CompilePipeline(input);

  // A quick kernel that is no different from the final one is stored as that.
  if (UsesCache() && Mode != CompileMode::Final && !Record().Info.NeedsNonRootVariant) {
    // Must precede the store, which goes by the record's key. Mode itself stays as it was.
    Rekey(CompileMode::Final);
  }
  // Measuring comes before the store because the stored static constant size is set here, and
  // CheckStored compares it on a later load.
  MeasureKernel();
  if (m_shader) Bindings = m_shader->Bindings;
  if (m_record.NeedsStore()) ShaderCache::Store(m_device, m_cacheHandle, m_record);
}

// The check captures `this`, so it must not outlive this object. It ties a loaded record to the
// current root signature: the stored size must equal what that signature's arguments and the
// driver's blocks leave over.
ShaderCache::StoredCheck ComputeCompileState::CheckStored() const {
  return [this](const CompileRecord& loaded) {
    const ComputeRecord& record = std::get<ComputeOutput>(loaded.Output).Record;
    CheckStoredKernel(m_device, record);
    Require(SizeBehindSharedData(record, m_root) == loaded.StaticConstantsSize, E_FAIL);
  };
}

void ComputeCompileState::Rekey(CompileMode variant) {
  // The variant has to be set first, since the key is computed from the options. Callers hold the
  // shader's mutex.
  m_shader->Options.Variant = ToUnderlying(variant);
  const uint64_t settings = m_device.GetAdapter().AilFeatures.AilCompilerOptions;
  m_record.Key = ComputeCacheKey(HashCompileSettings(settings), *m_shader, m_root);
}

// A quick compile is worth it only while the cache lacks the final kernel, and can get it later.
void ComputeCompileState::ProbeCache() {
  // The final key is needed for the lookup, and stays if that kernel is found. It also stays when
  // there is no cache to use, so the options then ask for the final variant whatever Mode says.
  Rekey(CompileMode::Final);
  if (Mode == CompileMode::Final || !UsesCache()) return;
  if (ShaderCache::Contains(m_device, m_cacheHandle, m_record)) {
    Mode = CompileMode::Final;
  } else {
    Rekey(CompileMode::Quick);
  }
}

void ComputeCompileState::ApplyForcedSimdWidth() {
  const AilFeatureSet& features = m_device.GetAdapter().AilFeatures;
  const ShaderHash& hash = m_shader->Hash();
  if (features.AilStarWarsBattlefront2.IsEnabled() && std::ranges::count(WideShaders, hash) != 0) {
    // Assigning a whole new set returns every option not named here to its default. The listed
    // widths are applied afterwards, to the new set.
    m_shader->Options = {.Hash = hash, .ForcedSimdWidth = WideShaderWidth};
  }
  m_shader->ApplyListedSimdWidth(features);
}

// An alternate program takes precedence over the bytecode and has its own record, so it does not
// overwrite the shader's. The record is cleared first to drop what an earlier compile left. The
// result refers to storage in the shader, which the caller copies under the lock.
const ComputeRecord& ComputeCompileState::CompileStandalone() {
  const uint32_t* const alternate = m_shader->AlternateProgram;
  ComputeRecord& record = alternate ? m_shader->AlternateRecord : m_shader->OwnRecord();
  record = {};
  m_device.Compiler().Call(&CompilerTable::CreateComputeShader,
                           alternate ? alternate : m_shader->Bytecode(), &m_shader->Hash(),
                           RootLayoutOf(m_root), m_shader->CompileFlags, &m_shader->Options,
                           &record.Info.Handle);
  return record;
}

void ComputeCompileState::CompilePipeline(const ComputeCompileInput& input) {
  ComputeOutput& output = m_record.Compute();
  // A handle means there is a front-end result to finish. A record without a handle but with
  // constant data is complete already and is copied. With neither, nothing but the key is written.
  if (input.Record.Info.Handle) {
    m_device.Compiler().Call(&CompilerTable::CompileComputePipeline, &input, &output,
                             RootLayoutOf(m_root));
    // Set once the call has returned, so the destructor does not release an output that was never
    // filled.
    m_holdsOutput = true;
  } else if (input.Record.ConstantDataSize != 0) {
    output.Record = input.Record;
  }
  output.Record.Info.Key = m_record.Key;
}

void ComputeCompileState::MeasureKernel() {
  ComputeRecord& record = m_record.Compute().Record;
  // Neither the cache nor the compiler has filled the output in this case, so the library's record
  // is copied into it.
  const bool fromLibrary =
      m_shader && m_shader->IsLibraryBacked() && !m_record.WasFound() && !m_holdsOutput;
  if (fromLibrary) record = m_shader->OwnRecord();
  Sizes.TwoGpuOnlyBuffers = record.Constants.DataMode == GpuDataMode::TwoBuffers;
  // Without a kernel the remaining sizes keep their values.
  if (!record.Kernel.Data) return;

  // A library's record brought its own length, beyond which nothing may be read, and so did the
  // front end's kernel of an extension record. A cached one was checked to bring the length that it
  // needs, and the compiler's must.
  uint64_t staticSize =
      fromLibrary ? std::min(PerThreadDataSize(record), m_shader->StoredStaticConstantsSize)
                  : SizeBehindSharedData(record, m_root);
  if (m_fromExtension) {
    // An extension kernel that brought fewer constants than the layout leaves room for is cut to
    // its own count: with room for 192 bytes and a count of 128, 128 are used.
    staticSize = std::min<uint64_t>(staticSize, record.StaticConstants.Count);
  } else if (!fromLibrary && !m_record.WasFound()) {
    CheckCompiledStaticConstants(record, staticSize);
  }
  m_record.StaticConstantsSize = staticSize;
  Sizes.Kernels = KernelBufferSlot::WithKernel(0, record.Kernel.Count);
  // Counted twice, with one GPU address added to each copy if the heap base is present. Restore
  // checks entries by the same formula, so the two must change together.
  Sizes.Data =
      2 * (record.Constants.Data.Count + record.Constants.HeapBase.Present * sizeof(GpuAddress));
}

}  // namespace TORVA
