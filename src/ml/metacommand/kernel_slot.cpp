/*
 * Fills a kernel slot from the shader cache or by a build, then copies its code into GPU memory
 * and completes the commands that dispatch it. A lookup with FindCachedKernel comes first; on a
 * miss CompileKernel sends OpenCL C to the front end and quick kernels to BuildKernelBinary.
 * Either way the slot ends up with a program and a dispatch layout, which the upload reads.
 * BuildKernelDispatchState has to follow UploadKernelBinary, because it sizes the VFE states from
 * the constant data size that the upload stores.
 */
#include "ml/metacommand/kernel_slot.h"

#include <cstring>

#include "adapter/adapter.h"
#include "adapter/front_end_library.h"
#include "device/device.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/kernel/kernel_options.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/urb_sizing.h"

namespace TORVA {
namespace {

// Bytes added behind the scratch space of all threads. The overflow check in UploadKernelBinary
// leaves room for them.
constexpr uint64_t ScratchGap = 4096;
constexpr int32_t LastOlderQuickFamily = 1273;

std::atomic<uint64_t> g_kernelCount = 0;

bool UsesCache(const Device& device) {
  return ShaderCache::IsUsable(device.GetAdapter(), CompileKind::Kernel);
}

// Lookup and store both form their key here, from the source, its hash, the product family and the
// operator's key. If one of them differed, stored kernels would not be found again.
void KeySlot(const Device& device, MetaCommandKernel& slot, Bytes key) {
  slot.Build.Cache.Key =
      KernelCacheKey(slot.SourceHash, slot.Source, device.Info().ProductFamily, key);
}

void TakeProgram(MetaCommandKernel& slot) {
  slot.Program = slot.Build.Kernel().Program;
  slot.DispatchLayout = slot.Build.Kernel().Layout;
}

std::string_view TextOf(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Reads the code's addresses out of the upload, so the kernel must have been uploaded before.
void ReportKernel(Device& device, const KernelUpload& upload, const ComputeOutput& program,
                  uint64_t kernelId) {
  const ToolInterface& tool = device.GetAdapter().ExecutionHook;
  if (!tool.Enabled || !tool.ReportKernel) return;
  // Indexed by the walker's SIMD field: 1 reports 16 and 2 reports 32. The mask keeps the index
  // inside the table, where 0 and 3 report 0.
  constexpr uint32_t SimdWidths[] = {0, 16, 32, 0};
  const uint32_t simd = ToUnderlying(upload.Walker.Get(upload.Walker.Simd));
  tool.ReportKernel(device, {.Stage = ReportedStage::Compute,
                             .SimdWidth = SimdWidths[simd & 3],
                             .Instructions = upload.Binary.CpuBase,
                             .InstructionSize = program.Record.Kernel.Count,
                             .KernelKey = upload.Binary.Record.GpuVa,
                             .ReportId = kernelId * 16 + 8,
                             .PipelineId = kernelId,
                             .Name = "metacommand kernel",
                             .DebugData = upload.ConstantDataSize,
                             .DebugMap = program.Record.Info.ScratchSize,
                             .DebugDataSize = 0});
}

// fetch_add answers the value before the addition, hence the + 1. Relaxed order is enough because
// the numbers only have to be unique.
uint64_t NextKernelId() { return g_kernelCount.fetch_add(1, std::memory_order_relaxed) + 1; }

bool FindCachedKernel(Device& device, MetaCommandKernel& slot, Bytes key) {
  CompileRecord& cache = slot.Build.Cache;
  // Set before the first return, so that a slot without a usable cache is marked for compiling
  // too.
  cache.Status = CacheStatus::Compile;
  if (!UsesCache(device)) return false;
  KeySlot(device, slot, key);
  ShaderCache::Load(device, nullptr, cache, CheckStoredBuildOf);
  if (!cache.WasFound()) return false;
  TakeProgram(slot);
  slot.KernelId = NextKernelId();
  return true;
}

void CompileKernel(Device& device, MetaCommandKernel& slot, KernelLanguage language,
                   const std::string& options, Bytes key) {
  // Quick kernels leave the function here: nothing below runs for them, and `key` stays unused.
  switch (language) {
    case KernelLanguage::OpenCl: break;
    case KernelLanguage::QuickKernel:
    case KernelLanguage::QuickKernelAlternate: return BuildKernelFromSource(device, slot, options);
    default: Throw(DXGI_ERROR_UNSUPPORTED);
  }

  Adapter& adapter = device.GetAdapter();
  KernelBuild& build = slot.Build;
  CompiledKernel& kernel = build.Kernel();
  // Clears what the build held before, so that the check below judges only what this compile
  // wrote.
  kernel = {};
  CompileWithFrontEnd(adapter.CompilerRecordA, adapter.Libraries.OpenClFrontEnd,
                      TextOf(slot.Source), options, true, kernel.Program, kernel.Layout,
                      kernel.Extras);
  build.HoldFrontEndProgram();
  // What an absent front end gives.
  Require(kernel.Program.Record.ConstantDataSize != 0, DXGI_ERROR_UNSUPPORTED);
  // Comes after the check: a compile without a program throws before the slot gets a number or the
  // cache an entry.
  TakeProgram(slot);
  slot.KernelId = NextKernelId();
  build.Cache.Status = CacheStatus::Store;
  if (!UsesCache(device)) return;
  KeySlot(device, slot, key);
  ShaderCache::Store(device, nullptr, build.Cache);
}

void BuildKernelFromSource(Device& device, MetaCommandKernel& slot, const std::string& options) {
  BuildKernelBinary(device, slot.Build, slot.Source, slot.DispatchLayout, slot.Program, options);
}

void BuildKernelBinary(Device& device, KernelBuild& build, Bytes source, RootLayout& layout,
                       ComputeOutput& program, std::string options) {
  build.Kind = KernelBuildKind::Quick;
  // Any CL_BIN value but 0 selects the binary kind. `options` is a copy, so the caller does not
  // see the switches added here, but the cached build below gets them.
  if (FindIntegerOption("-DCL_BIN=", options) != 0) {
    options += " -clbin ";
    build.Kind = KernelBuildKind::Binary;
  } else {
    AppendQkSwitches(device.Info(), options);
    build.Flags |= KernelBuildFlags::QuickSwitches | KernelBuildFlags::QuickLinking;
  }

  BuildProgramCached(device, build, source, options, build.Kind == KernelBuildKind::OpenCl);
  Require(build.Kernel().Program.Record.ConstantDataSize != 0, DXGI_ERROR_UNSUPPORTED);
  ApplyPatchTokens(device, build, FindWorkSizes(options));
  LayOutArguments(build);

  build.Flags |= KernelBuildFlags::Built;
  // The flag is cleared as well as set, so a build object that is used again does not keep an old
  // answer. Binary kernels do not carry it on any family.
  if (build.Kind == KernelBuildKind::Quick && device.Info().ProductFamily > LastOlderQuickFamily) {
    build.Flags |= KernelBuildFlags::RecentQuickFamily;
  } else {
    build.Flags &= ~KernelBuildFlags::RecentQuickFamily;
  }
  // Copied last, so that the caller gets the program and layout as the patch tokens and
  // LayOutArguments left them.
  layout = build.Kernel().Layout;
  program = build.Kernel().Program;
}

uint32_t UploadKernelBinary(KernelUpload& upload, Device& device, const ComputeOutput& program) {
  const ComputeRecord& record = program.Record;
  const Bytes code = record.Kernel.View();
  upload.Binary.ReleaseRecord();
  // The gap behind the code is allocated but not written here.
  upload.Binary.Init(device.GeneralPool, code.size() + KernelBufferSlot::KernelGap);
  if (!code.empty()) std::memcpy(upload.Binary.CpuBase, code.data(), code.size());

  upload.Scratch.ReleaseRecord();
  if (record.Info.ScratchSize != 0) {
    uint64_t size = 0;
    // The record gives the size for one thread. With 1024 bytes and a capacity of 512 threads the
    // chunk takes 524288 + 4096 = 528384 bytes; a product or sum beyond 64 bits is refused as out
    // of memory.
    Require(!__builtin_mul_overflow(uint64_t{record.Info.ScratchSize},
                                    device.Info().Topology.ScratchThreadCapacity(), &size) &&
                size <= UINT64_MAX - ScratchGap,
            E_OUTOFMEMORY);
    upload.Scratch.Init(device.GeneralPool, size + ScratchGap);
  }

  hw::MediaVfeState& vfe = upload.VfeState;
  vfe = record.VfeState.As<hw::MediaVfeState>();
  vfe.Set(vfe.ScratchBase, upload.Scratch.Record.GpuVa);
  if (device.Info().Workarounds.DisableFusedDispatch) vfe.Set(vfe.DispatchWorkaround);
  // Copied once the scratch address and the workaround are in, so that both states carry them.
  // They part only when BuildKernelDispatchState sizes their URB entries.
  upload.ComputeEngineVfeState = vfe;

  upload.ConstantDataSize = record.ConstantDataSize;
  upload.Walker = record.Walker.As<hw::GpgpuWalker>();
  upload.Walker.Set(upload.Walker.IndirectDataBytes, upload.ConstantDataSize);
  upload.Descriptor = record.InterfaceDescriptor.As<hw::InterfaceDescriptor>();
  upload.Descriptor.Set(upload.Descriptor.KernelStart, upload.Binary.Record.GpuVa);
  upload.CrossThreadReadLength =
      uint8_t(upload.Descriptor.Get(upload.Descriptor.CrossThreadReadLength));
  return upload.ConstantDataSize;
}

void BuildKernelDispatchState(KernelUpload& upload, const Device& device) {
  SizeComputeUrb(upload.VfeState, device.Info(), upload.ConstantDataSize);
  SizeComputeEngineUrb(upload.ComputeEngineVfeState, device.Info(), upload.ConstantDataSize);
}

void UploadKernels(Device& device, std::initializer_list<MetaCommandKernel*> slots) {
  for (MetaCommandKernel* slot : slots) {
    UploadKernelBinary(slot->Upload, device, slot->Program);
    BuildKernelDispatchState(slot->Upload, device);
    ReportKernel(device, slot->Upload, slot->Program, slot->KernelId);
  }
}

}  // namespace TORVA
