// One compiled kernel of a metacommand: where its source is, how it was built or found in the
// shader cache, and where it lies in GPU memory with the commands that dispatch it.
//
// A slot is filled while its metacommand is created, on that thread, and is read-only afterwards
// except for the argument words and group counts that a dispatch rewrites.

#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/memory/chunk_list.h"
#include "hw/compute_commands.h"
#include "pipeline/kernel/kernel_build.h"

namespace TORVA {

// The kernel's code and scratch space, and its commands with their addresses filled in.
struct KernelUpload {
  // The dispatches shift the argument values that they write by this much.
  static constexpr uint32_t ArgumentShift = 6;

  MemoryChunk Binary;
  MemoryChunk Scratch;
  hw::MediaVfeState VfeState;
  hw::MediaVfeState ComputeEngineVfeState;
  hw::GpgpuWalker Walker;
  hw::InterfaceDescriptor Descriptor;
  uint8_t CrossThreadReadLength = 0;  // in 32-byte registers
  uint32_t ConstantDataSize = 0;
};

enum class KernelLanguage : uint32_t {
  OpenCl = 0,
  QuickKernel = 2,
  QuickKernelAlternate = 5,
};

class MetaCommandKernel : Immovable {
 public:
  explicit MetaCommandKernel(Device& device) : Build(device) {}

  // Set by the operator before the build.
  Bytes Source;
  uint64_t SourceHash = 0;  // `HashWords` of the source
  uint32_t ThreadGroups[3] = {};
  std::vector<uint32_t> ArgumentWords;

  // What the build or the cache gave. They point at memory that `Build` owns.
  ComputeOutput Program{};
  RootLayout DispatchLayout{};
  uint64_t KernelId = 0;  // Unique in the process once the kernel exists.

  KernelUpload Upload;
  KernelBuild Build;
};

// The next process-wide kernel number, from 1.
uint64_t NextKernelId();

// Tells an active performance tool of a kernel that is uploaded, under its number.
void ReportKernel(Device& device, const KernelUpload& upload, const ComputeOutput& program,
                  uint64_t kernelId);

// Looks the kernel up under `key`, the operator's description of what it computes. Answers
// whether it was found; a program without constant data counts as missing.
bool FindCachedKernel(Device& device, MetaCommandKernel& slot, Bytes key);

// Builds the kernel on a miss. A language other than OpenCL C or quick kernels is
// DXGI_ERROR_UNSUPPORTED, and so is a build that yields no program.
void CompileKernel(Device& device, MetaCommandKernel& slot, KernelLanguage language,
                   const std::string& options, Bytes key);

// The quick-kernel and binary path, which keys the cache by the options.
void BuildKernelFromSource(Device& device, MetaCommandKernel& slot, const std::string& options);
void BuildKernelBinary(Device& device, KernelBuild& build, Bytes source, RootLayout& layout,
                       ComputeOutput& program, std::string options);

// Copies the program into GPU memory and fills in the commands. Answers its constant data size.
uint32_t UploadKernelBinary(KernelUpload& upload, Device& device, const ComputeOutput& program);
// Sizes the URB entries of both VFE states for the kernel, from what the cache partition that
// every compute pipeline selects leaves to the URB.
void BuildKernelDispatchState(KernelUpload& upload, const Device& device);
void UploadKernels(Device& device, std::initializer_list<MetaCommandKernel*> slots);

}  // namespace TORVA
