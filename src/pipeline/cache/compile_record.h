// One compilation as the shader cache sees it: its kind, its key, how the last lookup went, and its
// outputs. It belongs to the thread that compiles.

#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "base/flags.h"
#include "pipeline/cache/payload.h"
#include "platform/compiler_records.h"

namespace TORVA {

enum class CompileKind : uint32_t {
  GraphicsPipeline = 1,
  ComputePipeline = 2,
  Kernel = 3,        // A metacommand's or an extension's.
  NamedEntries = 4,  // A collection of named functions.
  PatchProgram = 5,  // A command signature's.
  SingleStage = 6,   // Has no outputs of its own, and is cached in per-stage mode only.
};

// What the caller has to do after a lookup.
enum class CacheStatus : uint32_t {
  Compile = 1,
  Store = 2,
  Missing = Compile | Store,
  Found = 8,
};
TORVA_FLAG_OPERATORS(CacheStatus);

// The header of a graphics blob. A stage with nothing but zeros here is absent.
struct KernelSizes {
  uint32_t Vertex;
  uint32_t Hull;
  uint32_t Domain[2];
  uint32_t Geometry;
  uint32_t HasStreamOutput;
  uint32_t Pixel[3];
  uint32_t Amplification;
  uint32_t Mesh;
};

struct CompiledKernel {
  ComputeOutput Program;
  RootLayout Layout;
  KernelExtras Extras;
};

struct CompileRecord {
  // The outputs start out as zeros.
  explicit CompileRecord(CompileKind kind);

  // The outputs. Only the accessor of the record's kind may be used; `Compute` serves both
  // compute pipelines and patch programs.
  GraphicsRecords& Graphics() { return std::get<GraphicsRecords>(Output); }
  ComputeOutput& Compute() { return std::get<ComputeOutput>(Output); }
  CompiledKernel& Kernel() { return std::get<CompiledKernel>(Output); }
  NamedEntryCollection& NamedEntries() { return std::get<NamedEntryCollection>(Output); }

  bool NeedsCompile() const { return HasAny(Status, CacheStatus::Compile); }
  bool NeedsStore() const { return HasAny(Status, CacheStatus::Store); }
  bool WasFound() const { return HasAny(Status, CacheStatus::Found); }

  CompileKind Kind;
  CacheStatus Status = CacheStatus::Compile;

  // Either of the first two selects per-stage mode.
  bool GuardedPerStage = false;
  bool UnguardedPerStage = false;
  bool PerStageLookupAllowed = false;  // Only the callers of a guarded lookup read this.

  // Of the whole record. A graphics pipeline's stages have keys of their own.
  uint64_t Key = 0;
  // Of a compute output's static constants: set it before a store. A hit sets it, and `Sizes`.
  uint64_t StaticConstantsSize = 0;
  KernelSizes Sizes{};

  std::variant<std::monostate, GraphicsRecords, ComputeOutput, CompiledKernel, NamedEntryCollection>
      Output;
  // What the outputs point at after a hit. Copies of the outputs must not outlive it.
  RecordArrays LoadedArrays;
};

}  // namespace TORVA
