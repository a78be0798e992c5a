// The OpenCL C front end, which compiles the kernels of the metacommands. It fails by throwing.

#pragma once

#include <cstdint>

#include "platform/adapter_info_record.h"
#include "platform/compiler_records.h"
#include "platform/slot.h"

namespace TORVA {

// Entry 0 is the front end's context.
using FrontEndFuncs = FunctionTable<5>;

struct FrontEndOpenArgs {
  uint32_t InterfaceVersion;
  PlatformBlock Platform;
  FrontEndFuncs* Funcs;
};

inline constexpr char FrontEndLibraryName[] = "libclfront64.so";
inline constexpr char OpenFrontEndSymbol[] = "OpenCompilerDX_OCL";
using OpenFrontEndFunction = void(FrontEndOpenArgs*);

struct FrontEndGpuDescription {
  FeatureBlock Features;
  HardwareTableBlock HardwareTable;
};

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

namespace FrontEndOp {
// Answers 0 for success.
inline constexpr Slot<int32_t(void** context, const FrontEndGpuDescription*, uint32_t interface)>
    Initialize{1};
// The layout gets one offset for each kernel argument.
inline constexpr Slot<void(void* context, const FrontEndInput*, RootLayout*, ComputeOutput*,
                           void* extraOutput)>
    Compile{2};
inline constexpr Slot<void(uint64_t* outputHandle, uint64_t* reserved)> ReleaseOutput{4};
}  // namespace FrontEndOp

}  // namespace TORVA
