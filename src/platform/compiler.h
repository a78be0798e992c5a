// The shader compiler library: how it is opened and started, and its table of entries.
//
// The library is thread-safe and reports failure by throwing. Once started it stays loaded.

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/exception.h"
#include "platform/adapter_info_record.h"
#include "platform/compiler_records.h"
#include "platform/ddi/root_signature.h"
#include "platform/ddi/shader.h"

namespace TORVA {

inline constexpr char CompilerLibraryName[] = "libvsc.so";
inline constexpr char CompilerOpenEntryName[] = "OpenCompiler12";
inline constexpr uint32_t CompilerInterfaceVersion = 0xC0002;

struct CompilerContext;
struct CompilerTable;
struct ComputeCompileInput;
struct FixedFunctionState;
struct PipelineCompileInput;
struct VectorComputeOutput;

struct CompilerOpenArgs {
  uint32_t InterfaceVersion;
  PlatformBlock Platform;
  CompilerTable* Table;  // the library writes its entries here
};
static_assert(sizeof(CompilerOpenArgs) == 64);
static_assert(offsetof(CompilerOpenArgs, Platform) == 4);
static_assert(offsetof(CompilerOpenArgs, Table) == 56);

using OpenCompilerEntry = int32_t (*)(CompilerOpenArgs*);

struct CompilerInitArgs {
  HardwareTableBlock HardwareTable;
  uint64_t Options;  // `AilCompilerOptions`
  uint32_t Reserved;
  FeatureBlock Features;
};
static_assert(offsetof(CompilerInitArgs, Options) == 3072);
static_assert(offsetof(CompilerInitArgs, Features) == 3084);

struct CompilerToolArgs {
  uint32_t Reserved;
  bool InstrumentationEnabled;
};

// The routine that the hardware enters to save and restore a thread.
enum class SystemRoutineKind : uint32_t { ContextSwitch = 2 };

struct SystemRoutineCode {
  const std::byte* Data;
  uint32_t Size;
};

struct RootLayoutRequest {
  const RootSignatureDesc* Description;   // version 1.1
  const uint32_t* StaticSamplerPointers;  // null when there are no static samplers
  bool ForApplication;                    // false for the driver's own root signatures
  bool Local;
};

// Says what a descriptor offset that is to be encoded as a root argument points at. The library
// may read on past the record that it is given, so the three lie one after the other, in this
// order.
struct PointerEncoding {
  uint32_t InSamplerHeap;
  uint32_t IsTable;
};
inline constexpr PointerEncoding PointerEncodings[] = {{0, 1}, {1, 0}, {1, 1}};
inline constexpr const PointerEncoding& ResourceTableEncoding = PointerEncodings[0];
inline constexpr const PointerEncoding& StaticSamplerEncoding = PointerEncodings[1];
inline constexpr const PointerEncoding& SamplerTableEncoding = PointerEncodings[2];

// Asks for one of the driver's own programs, specialised for inputs that never change.
struct InternalCompileRequest {
  const RootLayout* Layout;
  const void* const* StaticInputs;
  uint32_t StaticInputCount;
  const void* RootSignature;  // the driver's object, or null; opaque to the compiler
  uint64_t VariantIndex;
  const void* Record;  // the driver's record of the program; opaque to the compiler
  uint32_t ProgramIndex;
  const uint32_t* Program;
};

// The creation entries take the address of a shader hash that is directly followed by the stage's
// record, and the address of that record's handle. The root layout may be null.
using CreateShaderEntry = void (*)(CompilerContext*, const uint32_t* program, ShaderHash*,
                                   const RootLayout*, uint32_t flags, CompilerHandle*);
using CreateLinkedShaderEntry = void (*)(CompilerContext*, const uint32_t* program, ShaderHash*,
                                         const RootLayout*, uint64_t signatures, uint32_t flags,
                                         CompilerHandle*);
// Fills a zeroed record of the entry's stage.
using CompileStageEntry = void (*)(CompilerContext*, const PipelineCompileInput*, void* record);
using DestroyShaderEntry = void (*)(CompilerContext*, CompilerHandle*);
using DestroyNamedShaderEntry = void (*)(CompilerContext*, CompilerHandle*, void* ddiHandle);
using ReleaseOutputEntry = void (*)(void* record);

struct CompilerTable {
  CompilerContext* Context;
  // Sets the binding's `Context`, and answers whether the compiler is ready.
  bool (*Initialize)(PlatformBlock, const CompilerInitArgs*, const CompilerToolArgs*,
                     CompilerTable* binding);
  const SystemRoutineCode* (*GetSystemRoutine)(CompilerContext*, SystemRoutineKind,
                                               uint32_t capacity);
  CreateShaderEntry CreateVertexShader;
  CompileStageEntry CompileVertexShader;
  DestroyNamedShaderEntry DestroyVertexShader;
  ReleaseOutputEntry ReleaseVertexOutput;
  void (*CompileLink)(CompilerContext*, const PipelineCompileInput*, LinkRecord*);
  CreateLinkedShaderEntry CreateGeometryShader;
  CompileStageEntry CompileGeometryShader;
  void (*CreateStreamOutputShader)(CompilerContext*, const uint32_t* program, ShaderHash*,
                                   const RootLayout*, const StreamOutputShaderArgs*,
                                   uint64_t signatures, uint32_t flags, CompilerHandle*);
  void (*ReleaseSystemRoutine)(CompilerContext*, const SystemRoutineCode*);
  DestroyShaderEntry DestroyGeometryShader;
  ReleaseOutputEntry ReleaseGeometryOutput;
  CreateShaderEntry CreatePixelShader;
  CompileStageEntry CompilePixelShader;
  DestroyNamedShaderEntry DestroyPixelShader;
  ReleaseOutputEntry ReleasePixelOutput;
  CreateLinkedShaderEntry CreateHullShader;
  CompileStageEntry CompileHullShader;
  DestroyNamedShaderEntry DestroyHullShader;
  ReleaseOutputEntry ReleaseHullOutput;
  CreateLinkedShaderEntry CreateDomainShader;
  CompileStageEntry CompileDomainShader;
  DestroyNamedShaderEntry DestroyDomainShader;
  ReleaseOutputEntry ReleaseDomainOutput;
  // The standalone compile of a compute program. The handle lies in a zeroed `ComputeRecord`, the
  // hash may lie anywhere, and the options may be null.
  void (*CreateComputeShader)(CompilerContext*, const uint32_t* program, const ShaderHash*,
                              const RootLayout*, uint32_t flags, const ComputeOptions*,
                              CompilerHandle*);
  DestroyShaderEntry DestroyComputeShader;
  CreateLinkedShaderEntry CreateAmplificationShader;
  CompileStageEntry CompileAmplificationShader;
  void* UnusedAfterAmplification;
  ReleaseOutputEntry ReleaseAmplificationOutput;
  CreateLinkedShaderEntry CreateMeshShader;
  CompileStageEntry CompileMeshShader;
  void* UnusedAfterMesh;
  ReleaseOutputEntry ReleaseMeshOutput;
  void (*CompilePipeline)(CompilerContext*, const PipelineCompileInput*, PipelineOutput*,
                          const RootLayout*, FixedFunctionState);
  void (*ReleasePipeline)(CompilerContext*, PipelineOutput*);
  void (*CompileComputePipeline)(CompilerContext*, const ComputeCompileInput*, ComputeOutput*,
                                 const RootLayout*);
  void (*ReleaseComputePipeline)(CompilerContext*, ComputeOutput*);
  void (*CreateRootLayout)(CompilerContext*, const RootLayoutRequest*, RootLayout*);
  void (*ReleaseRootLayout)(RootLayout*);  // also takes a layout that is still all zero
  void (*CompileVectorCompute)(CompilerContext*, const void* source, uint64_t sourceSize,
                               const char* options, VectorComputeOutput*);
  void (*ReleaseVectorCompute)(CompilerContext*, VectorComputeOutput*);  // may be null
  uint32_t (*EncodePointer)(CompilerContext*, uint32_t offset, const PointerEncoding*);
  void (*CompileInternalProgram)(CompilerContext*, const uint32_t* program, const ComputeOptions*,
                                 const InternalCompileRequest*, ComputeOutput*);
  void (*ReleaseInternalProgram)(ComputeOutput*);

  // Calls an entry that takes the context. Whatever it throws becomes E_FAIL.
  template <class Result, class... Parameters, class... Arguments>
  Result Call(Result (*CompilerTable::*entry)(CompilerContext*, Parameters...),
              Arguments&&... arguments) const {
    try {
      return (this->*entry)(Context, std::forward<Arguments>(arguments)...);
    } catch (...) {
      Throw(E_FAIL);
    }
  }
};
static_assert(sizeof(CompilerTable) == 47 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateVertexShader) == 3 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateGeometryShader) == 8 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreatePixelShader) == 14 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateHullShader) == 18 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateDomainShader) == 22 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateComputeShader) == 26 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateMeshShader) == 32 * sizeof(void*));
static_assert(offsetof(CompilerTable, CompilePipeline) == 36 * sizeof(void*));
static_assert(offsetof(CompilerTable, CreateRootLayout) == 40 * sizeof(void*));
static_assert(offsetof(CompilerTable, EncodePointer) == 44 * sizeof(void*));

}  // namespace TORVA
