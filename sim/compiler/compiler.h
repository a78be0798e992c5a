// The stand-in for the shader compiler library, as tests see it. It accepts programs in the format
// of platform/program.h, and derives its output from them.
//
// Calls are counted and failed under the names of their `CompilerTable` entries, except for these:
//   "OpenCompiler"        a failed one leaves the table empty
//   "InitializeCompiler"  answers false when failed with S_FALSE, and throws when failed otherwise
//   "CreateComputeShader" yields no program and no kernel when failed with S_FALSE

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/compiler.h"
#include "platform/compiler_input.h"

namespace TORVA::sim {

class Compiler {
 public:
  struct Start {
    uint32_t InterfaceVersion;
    PlatformBlock OpenedPlatform;
    PlatformBlock InitializedPlatform;
    CompilerInitArgs Init;
    CompilerToolArgs Tool;
  };

  // What a creation entry was given.
  struct Creation {
    ShaderStage Stage;
    const uint32_t* Program;
    ShaderHash Hash;
    const RootLayout* Layout;
    uint64_t Signatures;
    uint32_t Flags;
    std::optional<ComputeOptions> Options;
    std::vector<std::byte> StreamOutputArgs;  // Empty for the other entries.
  };

  // What the latest compile of each kind was given. Its pointers may no longer be valid.
  struct Inputs {
    PipelineCompileInput Graphics;
    FixedFunctionState FixedFunction;
    ComputeCompileInput Compute;
  };

  // The most that one kernel, and the constant data beside it, may take. A program that asks for
  // more is refused when it is compiled, as a real compiler refuses one that it cannot hold. Each
  // is 512 times the default kernel, the largest that the driver's own programs get.
  static constexpr uint32_t LargestKernel = 64 * 1024;
  static constexpr uint32_t LargestConstantData = 64 * 1024;
  // A vector-compute kernel's arguments are passed in its cross-thread data, at most 255 blocks of
  // 32 bytes, and none takes more than a block: a source that declares more is refused.
  static constexpr uint32_t LargestVectorComputeArgumentCount = 255;

  static constexpr uint32_t SystemRoutineSize = 1000;
  static constexpr std::byte SystemRoutineByte(size_t index) { return std::byte(index * 7 + 1); }

  // An encoded pointer is the offset itself, with one of these in its low bits for samplers.
  static constexpr uint32_t SamplerTableTag = 1;
  static constexpr uint32_t StaticSamplerTag = 2;
  // Whether "EncodePointer" is counted and can be failed. Off, it costs benchmarks nothing.
  static std::atomic<bool> WatchEncodePointer;

  static Start LastStart();
  // The options of the latest vector-compute compile.
  static std::string LastVectorComputeOptions();
  static Creation LastCreation();
  static Inputs LastInputs();

  // Handles given out and not destroyed, over the life of the process. They are not in the ledger,
  // because several kinds of shader rightly get no destroy call.
  static size_t LiveShaders();
};

}  // namespace TORVA::sim
