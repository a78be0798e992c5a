// The OpenCL C front end, which compiles the kernels of the metacommands. It fails by throwing.

#pragma once

#include <cstdint>

#include "platform/adapter_info_record.h"
#include "platform/compiler_records.h"
#include "platform/slot.h"

namespace TORVA {

// Entries 0 and 3 are unused.
using FrontEndFuncs = FunctionTable<5>;

struct FrontEndOpenArgs {
  uint32_t InterfaceVersion;
  PlatformBlock Platform;
  FrontEndFuncs* Funcs;
};

inline constexpr char FrontEndLibraryName[] = "libclfront64.so";
inline constexpr char FrontEndCommandLine[] =
    "clang.exe -cc1 -x cl -fblocks -fno-unroll-loops -triple=spir64 -w -emit-llvm-bc -include "
    "opencl-c.h -include opencl_ext.h -cl-std=CL2.0";
static_assert(sizeof(FrontEndCommandLine) == 136);
inline constexpr char OpenFrontEndSymbol[] = "OpenCompilerDX_OCL";
using OpenFrontEndFunction = void(FrontEndOpenArgs*);

struct FrontEndGpuDescription {
  FeatureBlock Features;
  HardwareTableBlock HardwareTable;
};

// What the front end is to build. A quick kernel's source length leaves out its last byte.
struct FrontEndInput {
  const char* Source;
  uint64_t SourceLength;
  const char* Options;
  uint64_t OptionsLength;
  const char* CommandLine;
  uint64_t CommandLineLength;
  bool DirectAccess;
  uint8_t Reserved;
};

// A compiled kernel describes itself by a list of patch tokens in `ComputeOutput::PatchTokens`.
// Each starts with this header; the next follows `Size` bytes after it.
struct PatchTokenHeader {
  uint32_t Type;
  uint32_t Size;  // of the whole token
};

enum class PatchTokenType : uint32_t {
  QuickKernel = 12,    // The kernel was written in the quick-kernel language.
  DataParameter = 17,  // A value that the driver writes into the arguments.
  ExecutionEnvironment = 22,
  RetainedData = 28,          // Kept by the driver for the dispatches: an id and a payload.
  ArgumentBase = 30,          // Where the arguments start in the argument block.
  PrivateMemoryBinding = 33,  // Where the address of the private memory goes.
  PrivateMemory = 38,
  GlobalSurfaceBinding = 43,    // Where the address of the program's global data goes.
  ConstantSurfaceBinding = 44,  // Where the address of the program's constant data goes.
};

// A token's words, after its header: `Words[0]` is its third u32.
struct DataParameterToken {
  PatchTokenHeader Header;
  uint32_t Kind;  // `DataParameterKind`
  uint32_t ArgumentIndex;
  uint32_t Offset;  // in the argument block
};

enum class DataParameterKind : uint32_t {
  LocalWorkSize = 2,
  GlobalWorkSize = 3,
  WorkGroupCount = 4,
  EnqueuedLocalSize = 28,
  QuickKernelParameter = 43,
};

struct ExecutionEnvironmentToken {
  PatchTokenHeader Header;
  uint32_t Reserved[14];
  uint32_t CompactArguments;  // The arguments start the block and are aligned to 64 bytes.
};
static_assert(offsetof(ExecutionEnvironmentToken, CompactArguments) == 64);

struct RetainedDataToken {
  PatchTokenHeader Header;
  uint32_t Id;
  // The payload follows, up to the token's end.
};

// The ones that carry one value, the argument base and the three bindings.
struct ValueToken {
  PatchTokenHeader Header;
  uint32_t Reserved[2];
  uint32_t Value;
};

struct PrivateMemoryToken {
  PatchTokenHeader Header;
  uint32_t Reserved;
  uint32_t ArgumentIndex;
  uint32_t Offset;
  uint32_t PerThreadSize;
  uint32_t SizeInLanes;  // Non-zero: the size is for one lane of 32.
};

// The program-scope surfaces in `KernelExtras::Surfaces`, one after the other, each followed by its
// initial data.
enum class ProgramSurfaceType : uint32_t { GlobalData = 41, ConstantData = 42 };

struct ProgramSurfaceHeader {
  ProgramSurfaceType Type;
  uint32_t Size;
};

namespace FrontEndOp {
// Answers 0 for success.
inline constexpr Slot<int32_t(void** context, const FrontEndGpuDescription*, uint32_t interface)>
    Initialize{1};
// The layout gets one offset for each kernel argument.
// The outputs point at the front end's memory until the program that `KernelExtras::ProgramId`
// names is released.
inline constexpr Slot<void(void* context, const FrontEndInput*, RootLayout*, ComputeOutput*,
                           KernelExtras*)>
    Compile{2};
inline constexpr Slot<void(uint64_t* programId, uint64_t* reserved)> ReleaseOutput{4};
}  // namespace FrontEndOp

}  // namespace TORVA
