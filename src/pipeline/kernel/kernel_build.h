// Building compute kernels outside the shader path: OpenCL C and quick kernels through the front
// end, vector-compute kernels and shader containers through the compiler. The metacommands build
// their kernels with these, and so do compute pipelines whose extension record carries a kernel.
//
// A `KernelBuild` belongs to the thread that builds, and then to the kernel's owner, which may read
// it from any thread. It owns whatever the build produced: the front end's or the compiler's
// program, the shader-cache copies, and the GPU memory that the kernel's tokens asked for.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/flags.h"
#include "device/memory/chunk_list.h"
#include "pipeline/cache/compile_record.h"

namespace TORVA {

class Adapter;
class Device;

enum class KernelBuildKind : uint32_t {
  None = 0,
  OpenCl = 1,  // OpenCL C through the front end
  Binary = 2,  // a precompiled binary
  Quick = 3,   // a quick kernel
};

enum class KernelBuildFlags : uint32_t {
  None = 0,
  Built = 1 << 0,
  QuickSwitches = 1 << 1,  // The options carry the quick-kernel switches.
  QuickLinking = 1 << 2,   // Set with them.
  CompactArguments = 1 << 3,
  RecentQuickFamily = 1 << 5,  // A quick kernel for a product family above 1273.
};
TORVA_FLAG_OPERATORS(KernelBuildFlags);

// A value that the dispatches write into the argument block.
struct ArgumentPatch {
  uint32_t Offset;
  uint32_t Value;
};

struct RetainedData {
  uint32_t Id;
  std::vector<std::byte> Payload;
};

// Work sizes as the options give them, x, y and z.
struct WorkSizes {
  int32_t Local[3];
  int32_t Global[3];
};

class KernelBuild : Immovable {
 public:
  explicit KernelBuild(Device& device);
  ~KernelBuild();

  // The program with its argument layout and extras: the front end's, or the cache's copy.
  CompiledKernel& Kernel() { return Cache.Kernel(); }
  const CompiledKernel& Kernel() const { return const_cast<KernelBuild*>(this)->Kernel(); }

  // Takes over a program that the front end built into `Kernel()`.
  void HoldFrontEndProgram() { m_holdsFrontEndProgram = true; }
  // Takes over a vector-compute program, which is released with the build.
  void HoldVectorCompute(const VectorComputeOutput& output);

  KernelBuildKind Kind = KernelBuildKind::None;
  KernelBuildFlags Flags = KernelBuildFlags::None;
  CompileRecord Cache{CompileKind::Kernel};

  // Derived from the program's patch tokens.
  std::vector<uint64_t> ArgumentOffsets;  // What the layout's offsets point at.
  std::vector<ArgumentPatch> Patches;
  std::vector<RetainedData> Retained;
  uint32_t ArgumentBase = 0;
  uint32_t PrivateMemoryBinding = 0;
  uint32_t GlobalSurfaceBinding = 0;
  uint32_t ConstantSurfaceBinding = 0;
  uint32_t PrivateMemoryArgument = 0;
  uint64_t PrivateMemoryPerThread = 0;
  MemoryChunk PrivateMemory;
  GpuAddress PrivateMemoryAddress = 0;
  MemoryChunk GlobalSurface;
  MemoryChunk ConstantSurface;

 private:
  Device& m_device;
  bool m_holdsFrontEndProgram = false;
  VectorComputeOutput m_vectorCompute{};
};

// The shader-cache key of a kernel: its source's hash and length, the product family and the key
// bytes, of which a tail of one to three bytes is left out. `tails` adds those tails, and that of
// the source, each padded to a dword.
uint64_t KernelCacheKey(uint64_t sourceHash, Bytes source, int32_t productFamily, Bytes key,
                        bool tails = false);

// Builds `source` with the adapter's front end into `build.Kernel()`, or finds it in the shader
// cache unless `skipCache`. The options also key the cache. A program with no constant data is
// what an absent front end gives; callers refuse it.
void BuildProgramCached(Device& device, KernelBuild& build, Bytes source,
                        const std::string& options, bool directAccess, bool skipCache = false);

// Walks the program's patch tokens into `build`. A token that is shorter than what is read of it,
// or that leaves the list, throws E_FAIL.
void ApplyPatchTokens(Device& device, KernelBuild& build, const WorkSizes& sizes);

WorkSizes FindWorkSizes(std::string_view options);

// Gives each argument of the program its offset in the argument block, and the program the
// block's size in its constant data.
void LayOutArguments(KernelBuild& build);

struct KernelBuildInput {
  Bytes Source;
  uint32_t InputKind;  // for quick kernels: 1 quick, 6 binary, any other OpenCL C
  std::string_view Options;
};

// The internal kernels. Each fills `output` with the kernel's compute record and the layout of
// its arguments, and throws E_OUTOFMEMORY when the build yields no kernel.
void BuildQkKernel(Device& device, KernelBuild& build, RootLayout& layout, ComputeRecord& output,
                   const KernelBuildInput& input);
void BuildVcKernel(Device& device, KernelBuild& build, RootLayout& layout, ComputeRecord& output,
                   const KernelBuildInput& input);

// Compiles the program chunk of a shader container with the dispatch options that `options`
// defines. Does nothing for empty bytecode or with `skip`. A container without a program is
// E_INVALIDARG; whatever the compiler throws becomes E_FAIL.
void ApplyKernelDispatchOptions(const Device& device, const RootLayout* layout,
                                ComputeRecord& output, Bytes bytecode, std::string_view options,
                                bool skip = false);

// Compiles a container's program with the compiler's standalone compute entry into a zeroed
// `output`. Answers false, and compiles nothing, for a container without a program.
bool CompileContainerProgram(const CompilerTable& compiler, const RootLayout* layout,
                             Bytes container, const ComputeOptions* options, ComputeRecord& output);

}  // namespace TORVA
