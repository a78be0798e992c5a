/*
 * Builds compute kernels from source or bytecode and works out where their arguments go.
 * `BuildQkKernel` compiles through the front end, with the shader cache in front of it, then
 * applies the program's patch tokens, uploads its data surfaces and lays out the arguments, in
 * that order. `BuildVcKernel` uses the vector compiler and fills the record by itself.
 * `KernelBuild` owns what these steps produce, including compiler results that its destructor
 * gives back, and the layouts handed out point into it. `ApplyKernelDispatchOptions` separately
 * recompiles a container with dispatch overrides.
 */
#include "pipeline/kernel/kernel_build.h"

#include <cstring>
#include <vector>

#include "adapter/adapter.h"
#include "adapter/front_end_library.h"
#include "base/bits.h"
#include "base/hash.h"
#include "base/stage_hash.h"
#include "device/device.h"
#include "hw/compute_commands.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/compile/dxbc_container.h"
#include "pipeline/kernel/kernel_options.h"

namespace TORVA {
namespace {

constexpr uint32_t ArgumentSize = sizeof(uint64_t);
// Cross-thread data is counted in units of this many bytes, so argument blocks are rounded up to
// it.
constexpr uint32_t IndirectDataUnit = 32;
constexpr uint32_t CompactArgumentAlignment = 64;
constexpr uint32_t PrivateMemoryCopies = 11;
// Extra bytes at the end of each surface and of the private memory. They also give a surface
// without data a buffer that is not empty.
constexpr uint64_t SurfaceGap = 512;
constexpr uint32_t LanesPerThread = 32;

// Vector-compute arguments follow a header of the kernel's own.
constexpr uint32_t VectorArgumentStart = 24;

constexpr int32_t LastOlderQuickFamily = 1273;
constexpr int32_t FirstLegacyIntrinsicsFamily = 1274;

std::string_view TextOf(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Adds the pool's base to the chunk's address and copies bit 47 into the 16 bits above it, which
// is the canonical form of a 48-bit address. 0x0000800000000000 becomes 0xFFFF800000000000.
GpuAddress AbsoluteAddress(const MemoryChunk& chunk) {
  const uint64_t address = chunk.Pool->Base() + chunk.Record.GpuVa;
  return uint64_t(int64_t(address << 16) >> 16);
}

// Fails on overflow, so that a wrapped product cannot pass for a small allocation. A factor of
// zero gives zero.
uint64_t CheckedProduct(std::initializer_list<uint64_t> factors) {
  uint64_t product = 1;
  for (uint64_t factor : factors) {
    Require(!__builtin_mul_overflow(product, factor, &product), E_OUTOFMEMORY);
  }
  return product;
}

// The value of the next component of a work size, x, then y, then z.
class WorkSizeParameters {
 public:
  explicit WorkSizeParameters(const WorkSizes& sizes) : m_sizes(sizes) {}

  // Answers false for a fourth component, which a kernel does not have.
  bool Next(DataParameterKind kind, uint32_t& value) {
    const size_t index = Index(kind);
    // Each kind has its own counter, so tokens of different kinds may be mixed. The third
    // `GlobalWorkSize` token gets z however many local sizes came between.
    const uint32_t component = m_counters[index]++;
    if (component >= 3) return false;
    const uint32_t local = OneForZero(m_sizes.Local[component]);
    const uint32_t global = uint32_t(m_sizes.Global[component]);
    switch (kind) {
      case DataParameterKind::GlobalWorkSize: value = OneForZero(global); break;
      // Uses the global size as given, so a size of 0 gives 0 groups, although `GlobalWorkSize`
      // reports 1 for it. With 64 items and a local size of 8 the value is 8; a remainder is
      // dropped.
      case DataParameterKind::WorkGroupCount: value = global / local; break;
      // `LocalWorkSize` and `EnqueuedLocalSize` have the same value but count their components
      // apart.
      default: value = local; break;
    }
    return true;
  }

 private:
  static uint32_t OneForZero(uint32_t value) { return value != 0 ? value : 1; }

  static size_t Index(DataParameterKind kind) {
    switch (kind) {
      case DataParameterKind::LocalWorkSize: return 0;
      case DataParameterKind::GlobalWorkSize: return 1;
      case DataParameterKind::WorkGroupCount: return 2;
      default: return 3;
    }
  }

  // A reference: the sizes have to outlive this object.
  const WorkSizes& m_sizes;
  uint32_t m_counters[4] = {};
};

// Gives up what the chunk held before, so if a program lists two surfaces of one type, the later
// one stays.
void CopyInto(MemoryChunk& chunk, GpuMemoryPool& pool, Bytes data) {
  chunk.ReleaseRecord();
  chunk.Init(pool, data.size() + SurfaceGap);
  if (!data.empty()) std::memcpy(chunk.CpuBase, data.data(), data.size());
}

// The global and constant data of the program, each in a buffer of its own.
void UploadProgramSurfaces(Device& device, KernelBuild& build) {
  BoundedReader surfaces(build.Kernel().Extras.Surfaces.View(), E_FAIL);
  while (surfaces.Remaining() != 0) {
    const auto header = surfaces.Read<ProgramSurfaceHeader>();
    // Taken before the type is looked at, so that the reader also moves past the data of types
    // that are ignored.
    const Bytes data = surfaces.Take(header.Size);
    switch (header.Type) {
      case ProgramSurfaceType::GlobalData:
        CopyInto(build.GlobalSurface, device.GeneralPool, data);
        break;
      case ProgramSurfaceType::ConstantData:
        CopyInto(build.ConstantSurface, device.GeneralPool, data);
        break;
      default: break;
    }
  }
}

// Lanes of the last thread of a group that run.
uint32_t LastThreadMask(uint32_t items, uint32_t width) {
  // 20 items at width 16 leave 4 lanes for the last thread and a mask of 0xF. 32 items fill it,
  // and the mask is 0xFFFF.
  const uint32_t lanes = items % width == 0 ? width : items % width;
  // A shift by 32 would be undefined for a 32-bit value, so a full SIMD32 thread is handled apart.
  return lanes >= 32 ? ~0u : (1u << lanes) - 1;
}

// The walker's narrowest dispatch is SIMD8: a kernel of fewer lanes runs in it with the lanes
// beyond its width masked off in its last thread.
hw::SimdSize WalkerSimdOf(uint32_t width) {
  if (width <= 8) return hw::SimdSize::Simd8;
  return width <= 16 ? hw::SimdSize::Simd16 : hw::SimdSize::Simd32;
}

// Describes the dispatch of one thread group. A width of 0 counts as 16 and an extent of 0 as 1. A
// group of 10 by 2 by 0 thus has 20 items, which at width 16 take 2 threads, the last with 4 lanes
// running.
void FillVectorComputeRecord(const VectorComputeOutput& kernel, uint32_t blockSize,
                             ComputeRecord& record) {
  const uint32_t width = kernel.SimdWidth != 0 ? kernel.SimdWidth : 16;
  uint32_t items = 1;
  for (uint32_t extent : kernel.GroupSize) items *= extent != 0 ? extent : 1;
  const uint32_t threads = DivideRoundingUp(items, width);

  record.Info.ScratchSize = kernel.ScratchSize;
  record.Kernel = {kernel.Binary, kernel.BinarySize};
  record.ConstantDataSize = blockSize;

  hw::GpgpuWalker walker;
  walker.Set(walker.Simd, WalkerSimdOf(width));
  walker.Set(walker.ThreadsPerGroupMinus1, threads - 1);
  walker.Set(walker.RightExecutionMask, LastThreadMask(items, width));
  walker.Set(walker.BottomExecutionMask, ~0u);
  record.Walker.Store(walker);

  hw::MediaVfeState vfe;
  vfe.Set(vfe.MaxThreads, threads);
  record.VfeState.Store(vfe);

  hw::InterfaceDescriptor descriptor;
  descriptor.Set(descriptor.ThreadsPerGroup, threads);
  // `blockSize` is a multiple of the unit, so nothing is lost: 64 bytes are 2 units.
  descriptor.Set(descriptor.CrossThreadReadLength, blockSize / IndirectDataUnit);
  record.InterfaceDescriptor.Store(descriptor);
}

}  // namespace

KernelBuild::KernelBuild(Device& device) : m_device(device) {}

// Gives back what the compilers still hold for this build. A program that came from the cache was
// never marked as held, so the front end is not asked to release it.
KernelBuild::~KernelBuild() {
  if (m_holdsFrontEndProgram) {
    ReleaseFrontEndProgram(m_device.GetAdapter().CompilerRecordA, Kernel().Extras);
  }
  if (m_vectorCompute.Handle != 0 || m_vectorCompute.Binary) {
    const CompilerTable& compiler = m_device.Compiler();
    if (compiler.ReleaseVectorCompute) {
      Guard([&] { compiler.Call(&CompilerTable::ReleaseVectorCompute, &m_vectorCompute); });
    }
  }
}

// From here on the destructor releases the output, so the caller must not.
void KernelBuild::HoldVectorCompute(const VectorComputeOutput& output) { m_vectorCompute = output; }

// Hashes the source's hash and size, the product family and the key as one list of words. Whole
// words of `key` always count. With `tails`, the 1 to 3 bytes left over at the end of the key and
// of the source count too: of a 10-byte key, 8 bytes go in first and 2 with the tails.
uint64_t KernelCacheKey(uint64_t sourceHash, Bytes source, int32_t productFamily, Bytes key,
                        bool tails) {
  std::vector<uint32_t> words{Low32(sourceHash), High32(sourceHash), Low32(source.size()),
                              High32(source.size()), uint32_t(productFamily)};
  const size_t wholeKey = AlignDown(key.size(), sizeof(uint32_t));
  AppendBytesAsDwords(words, key.first(wholeKey));
  if (tails) {
    AppendBytesAsDwords(words, key.subspan(wholeKey));
    AppendBytesAsDwords(words, source.subspan(AlignDown(source.size(), sizeof(uint32_t))));
  }
  return CityHash64(std::as_bytes(std::span(words)));
}

// Fills `build` from the cache if it can and otherwise compiles. With `skipCache` the cache is
// neither read nor written, and its status is left alone.
void BuildProgramCached(Device& device, KernelBuild& build, Bytes source,
                        const std::string& options, bool directAccess, bool skipCache) {
  Adapter& adapter = device.GetAdapter();
  CompileRecord& cache = build.Cache;
  const bool usesCache = !skipCache && ShaderCache::IsUsable(adapter, cache.Kind);
  if (!skipCache) cache.Status = CacheStatus::Compile;
  if (usesCache) {
    // The options are part of the key, because the same source compiles differently under others.
    cache.Key = KernelCacheKey(HashWords(source), source, adapter.Info.ProductFamily,
                               BytesAt(options.data(), options.size()), true);
    ShaderCache::Load(device, nullptr, cache, CheckStoredBuildOf);
    if (cache.WasFound()) return;
  }

  CompiledKernel& kernel = build.Kernel();
  // Clears the kernel before compiling, so that no part of an earlier attempt is mixed into the
  // result.
  kernel = {};
  CompileWithFrontEnd(adapter.CompilerRecordA, adapter.Libraries.OpenClFrontEnd, TextOf(source),
                      options, directAccess, kernel.Program, kernel.Layout, kernel.Extras);
  // Comes after the compile, so if that throws, the destructor does not release a program that was
  // never made.
  build.HoldFrontEndProgram();
  if (skipCache) return;
  cache.Status = CacheStatus::Store;
  // A program without constant data is refused, so it is not worth keeping.
  if (usesCache && kernel.Program.Record.ConstantDataSize != 0) {
    ShaderCache::Store(device, nullptr, cache);
  }
}

// Reads the sizes back from the macros that the options define, so the patched values agree with
// those the source was compiled with.
WorkSizes FindWorkSizes(std::string_view options) {
  return {{FindIntegerOption("-DLWS_SIZE_X=", options), FindIntegerOption("-DLWS_SIZE_Y=", options),
           FindIntegerOption("-DLWS_SIZE_Z=", options)},
          {FindIntegerOption("-DGWS_SIZE_X=", options), FindIntegerOption("-DGWS_SIZE_Y=", options),
           FindIntegerOption("-DGWS_SIZE_Z=", options)}};
}

// Walks the program's token list and records in `build` what each token asks for: values to patch
// in, binding slots, retained data, private memory and the argument base. Tokens of other types
// are skipped by their size. The kind of the build is settled at the end, once all tokens have
// been seen.
void ApplyPatchTokens(Device& device, KernelBuild& build, const WorkSizes& sizes) {
  const Bytes list = build.Kernel().Program.PatchTokens.View();
  BoundedReader tokens(list, E_FAIL);
  WorkSizeParameters parameters(sizes);
  bool quickKernel = false, quickParameter = false, sawArgumentBase = false;

  while (tokens.Remaining() != 0) {
    // Read at the current position without moving on, because `Take` below needs the whole token,
    // header included.
    const auto header = BoundedReader(list, E_FAIL).ReadAt<PatchTokenHeader>(tokens.Position());
    // A token smaller than its header could not be read, and one of size 0 would keep the loop
    // from ever advancing.
    Require(header.Size >= sizeof(PatchTokenHeader), E_FAIL);
    // Limited to this token, so that a short one cannot be read on into its neighbour.
    const BoundedReader token(tokens.Take(header.Size), E_FAIL);
    switch (PatchTokenType(header.Type)) {
      case PatchTokenType::QuickKernel: quickKernel = true; break;
      case PatchTokenType::DataParameter: {
        const auto parameter = token.ReadAt<DataParameterToken>(0);
        const auto kind = DataParameterKind(parameter.Kind);
        uint32_t value = 0;
        switch (kind) {
          case DataParameterKind::LocalWorkSize:
          case DataParameterKind::GlobalWorkSize:
          case DataParameterKind::WorkGroupCount:
          case DataParameterKind::EnqueuedLocalSize:
            // A fourth token of one kind adds no patch.
            if (parameters.Next(kind, value)) build.Patches.push_back({parameter.Offset, value});
            break;
          case DataParameterKind::QuickKernelParameter: quickParameter = true; break;
          default: break;
        }
        break;
      }
      case PatchTokenType::ExecutionEnvironment:
        if (token.ReadAt<ExecutionEnvironmentToken>(0).CompactArguments != 0) {
          build.Flags |= KernelBuildFlags::CompactArguments;
        } else {
          // Cleared as well as set, so the last such token decides.
          build.Flags &= ~KernelBuildFlags::CompactArguments;
        }
        break;
      case PatchTokenType::RetainedData: {
        const uint32_t id = token.ReadAt<RetainedDataToken>(0).Id;
        const Bytes payload =
            token.Slice(sizeof(RetainedDataToken), token.Size() - sizeof(RetainedDataToken));
        build.Retained.push_back({id, {payload.begin(), payload.end()}});
        break;
      }
      case PatchTokenType::ArgumentBase:
        // The first token wins here, whereas the binding tokens below keep the last value.
        if (!sawArgumentBase) build.ArgumentBase = token.ReadAt<ValueToken>(0).Value;
        sawArgumentBase = true;
        break;
      case PatchTokenType::PrivateMemoryBinding:
        build.PrivateMemoryBinding = token.ReadAt<ValueToken>(0).Value;
        break;
      case PatchTokenType::GlobalSurfaceBinding:
        build.GlobalSurfaceBinding = token.ReadAt<ValueToken>(0).Value;
        break;
      case PatchTokenType::ConstantSurfaceBinding:
        build.ConstantSurfaceBinding = token.ReadAt<ValueToken>(0).Value;
        break;
      case PatchTokenType::PrivateMemory: {
        const auto memory = token.ReadAt<PrivateMemoryToken>(0);
        build.PrivateMemoryArgument = memory.ArgumentIndex;
        // A size given for one lane is scaled to a full thread: 100 bytes become 3200.
        build.PrivateMemoryPerThread =
            uint64_t{memory.PerThreadSize} * (memory.SizeInLanes != 0 ? LanesPerThread : 1);
        // Large enough for every scratch thread the adapter can run, times the number of copies.
        const uint64_t size =
            CheckedProduct({build.PrivateMemoryPerThread,
                            device.Info().Topology.ScratchThreadCapacity(), PrivateMemoryCopies});
        // Checked before the gap is added, since that sum could wrap too.
        Require(size <= UINT64_MAX - SurfaceGap, E_OUTOFMEMORY);
        build.PrivateMemory.ReleaseRecord();
        build.PrivateMemory.Init(device.GeneralPool, size + SurfaceGap);
        build.PrivateMemoryAddress = AbsoluteAddress(build.PrivateMemory);
        break;
      }
      default: break;
    }
  }

  // With the quick switches, either quick token makes the kernel quick. Without them, an argument
  // base decides between the other two kinds. If there is neither, the kind that the caller chose
  // stays.
  if (HasAny(build.Flags, KernelBuildFlags::QuickSwitches)) {
    build.Kind = quickKernel || quickParameter ? KernelBuildKind::Quick : KernelBuildKind::OpenCl;
  } else if (sawArgumentBase) {
    build.Kind = quickParameter ? KernelBuildKind::OpenCl : KernelBuildKind::Binary;
  }
}

// Places the arguments, 8 bytes each, and corrects the constant data size to match. With a base of
// 40 and three arguments the offsets are 40, 48 and 56, and the block is 64 bytes. Compact
// arguments start at 0 whatever the base, here 0, 8 and 16, and their 24 bytes round up to 64.
// Needs the flags and base from `ApplyPatchTokens`.
void LayOutArguments(KernelBuild& build) {
  RootLayout& layout = build.Kernel().Layout;
  ComputeRecord& record = build.Kernel().Program.Record;
  const bool compact = HasAny(build.Flags, KernelBuildFlags::CompactArguments);
  const uint64_t base = compact ? 0 : build.ArgumentBase;
  const uint64_t count = layout.OffsetsSize / ArgumentSize;

  build.ArgumentOffsets.resize(count);
  for (uint64_t i = 0; i < count; ++i) build.ArgumentOffsets[i] = base + ArgumentSize * i;
  // Points into `build`, so the layout is valid only while the build lives and the vector is not
  // resized.
  layout.Offsets = build.ArgumentOffsets.empty() ? nullptr : build.ArgumentOffsets.data();
  const uint64_t blockSize =
      AlignUp(base + ArgumentSize * count, compact ? CompactArgumentAlignment : IndirectDataUnit);
  layout.BlockSize = blockSize;

  const auto descriptor = record.InterfaceDescriptor.As<hw::InterfaceDescriptor>();
  const uint64_t crossThread =
      uint64_t{descriptor.Get(descriptor.CrossThreadReadLength)} * IndirectDataUnit;
  // Keeps the subtraction below from wrapping.
  Require(crossThread <= record.ConstantDataSize, E_FAIL);
  // Replaces the compiler's cross-thread part with the argument block and keeps the rest. Of 160
  // bytes with 96 cross-thread, 64 remain, and a block of 64 makes 128. A second call would
  // subtract the 96 again, so this runs once for each build.
  const uint64_t size = record.ConstantDataSize - crossThread + blockSize;
  Require(size <= UINT32_MAX, E_FAIL);
  record.ConstantDataSize = uint32_t(size);
}

// The input kind picks the switches and a first guess at the build's kind, which the tokens may
// change. `layout` and `output` are written at the very end, so a failure on the way leaves them
// untouched.
void BuildQkKernel(Device& device, KernelBuild& build, RootLayout& layout, ComputeRecord& output,
                   const KernelBuildInput& input) {
  std::string options;
  switch (input.InputKind) {
    case 1:
      AppendQkSwitches(device.Info(), options);
      build.Flags |= KernelBuildFlags::QuickSwitches | KernelBuildFlags::QuickLinking;
      build.Kind = KernelBuildKind::Quick;
      break;
    case 6:
      options += " -clbin ";
      build.Kind = KernelBuildKind::Binary;
      break;
    default: build.Kind = KernelBuildKind::OpenCl; break;
  }
  options += input.Options;
  // Worked out while the kind is still the one chosen above, because `ApplyPatchTokens` may
  // replace it.
  const bool directAccess =
      build.Kind == KernelBuildKind::OpenCl && FindIntegerOption("-DDIRECT_ACCESS=", options) == 0;

  BuildProgramCached(device, build, input.Source, options, directAccess);
  // Applies to a program from the cache as well as to a fresh one.
  Require(build.Kernel().Program.Record.ConstantDataSize != 0, E_OUTOFMEMORY);
  ApplyPatchTokens(device, build, FindWorkSizes(options));
  UploadProgramSurfaces(device, build);
  LayOutArguments(build);
  layout = build.Kernel().Layout;
  output = build.Kernel().Program.Record;
}

// Compiles with the vector compiler, which reports the number of arguments and the group size
// directly, so there are no tokens to read and the cache is not used.
void BuildVcKernel(Device& device, KernelBuild& build, RootLayout& layout, ComputeRecord& output,
                   const KernelBuildInput& input) {
  std::string options = " -vc-codegen ";
  if (device.Info().ProductFamily >= FirstLegacyIntrinsicsFamily) {
    options += " -ftranslate-legacy-memory-intrinsics ";
  }
  options += input.Options;

  const CompilerTable& compiler = device.Compiler();
  VectorComputeOutput kernel{};
  compiler.Call(&CompilerTable::CompileVectorCompute, input.Source.data(), input.Source.size(),
                options.c_str(), &kernel);
  // Held before the check below, so that an output which is refused is still released.
  build.HoldVectorCompute(kernel);
  Require(kernel.Binary && kernel.BinarySize != 0, E_OUTOFMEMORY);

  const uint32_t count = kernel.ArgumentCount;
  build.ArgumentOffsets.assign(count, 0);
  for (uint32_t i = 1; i < count; ++i) {
    // Argument 0 keeps offset 0 and the others follow the header. Three arguments get 0, 24 and
    // 32; they end at 40, which makes a block of 64 bytes.
    build.ArgumentOffsets[i] = VectorArgumentStart + ArgumentSize * (i - 1);
  }
  const uint32_t blockSize =
      count < 2 ? IndirectDataUnit
                : AlignUp(VectorArgumentStart + ArgumentSize * (count - 1), IndirectDataUnit);

  RootLayout& built = build.Kernel().Layout;
  built = {};
  built.Offsets = build.ArgumentOffsets.empty() ? nullptr : build.ArgumentOffsets.data();
  built.OffsetsSize = uint64_t{count} * ArgumentSize;
  built.ParameterCount = count;
  built.BlockSize = blockSize;

  ComputeRecord& record = build.Kernel().Program.Record;
  record = {};
  FillVectorComputeRecord(kernel, blockSize, record);
  build.Flags |=
      KernelBuildFlags::Built | KernelBuildFlags::QuickSwitches | KernelBuildFlags::QuickLinking;
  layout = built;
  output = record;
}

// Compiles the program chunk of a container. Without such a chunk it answers false and leaves
// `output` alone; a failure in the compiler itself does not show in the answer.
bool CompileContainerProgram(const CompilerTable& compiler, const RootLayout* layout,
                             Bytes container, const ComputeOptions* options,
                             ComputeRecord& output) {
  const std::optional<Bytes> program = FindDxbcProgramChunk(container);
  if (!program) return false;
  // The application may have put the container at any address.
  std::vector<uint32_t> words(DivideRoundingUp(program->size(), sizeof(uint32_t)));
  std::memcpy(words.data(), program->data(), program->size());

  output = {};
  const ShaderHash noHash{};
  compiler.Call(&CompilerTable::CreateComputeShader, words.data(), &noHash, layout, 0, options,
                &output.Info.Handle);
  return true;
}

// Compiles the bytecode again with the dispatch choices found in the options and replaces `output`
// with the result. Without bytecode, or with `skip`, `output` stays as it was.
void ApplyKernelDispatchOptions(const Device& device, const RootLayout* layout,
                                ComputeRecord& output, Bytes bytecode, std::string_view options,
                                bool skip) {
  if (bytecode.empty() || skip) return;
  ComputeOptions overrides{};
  if (!options.empty()) {
    // The option names the other axis, so its value is inverted: 1 turns `DispatchAlongX` off.
    overrides.DispatchAlongX = FindIntegerOption("-DDISPATCH_ALONG_Y=", options) == 0;
    overrides.ForceTileYWalk = FindIntegerOption("-DFORCE_TILE_Y_WALK=", options) != 0;
    overrides.ForcedSimdWidth = uint32_t(FindIntegerOption("-DFORCE_CS_SIMD=", options));
    overrides.ForcedRegisterCount = uint32_t(FindIntegerOption("-DFORCE_TOTAL_GRF_NUM=", options));
  }
  ComputeRecord record{};
  // Empty options pass null instead of a set of default overrides.
  Require(CompileContainerProgram(device.Compiler(), layout, bytecode,
                                  options.empty() ? nullptr : &overrides, record));
  // Assigned only after the compile has succeeded, so a failure does not destroy the caller's
  // record.
  output = record;
}

}  // namespace TORVA
