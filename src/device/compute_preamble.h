// What the driver keeps for compute programs of its own that it dispatches without a pipeline
// state. The first dispatch builds a kernel, under Mutex, and from then on it is constant. The
// preamble releases what was built.

#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "device/pipeline_select.h"
#include "hw/compute_commands.h"
#include "platform/compiler_records.h"

namespace TORVA {

class ComputePreamble {
 public:
  struct Kernel {
    bool Present = false;
    AllocationInfo Buffer;    // The instructions, in the device's general pool.
    ComputeRecord Program{};  // What the compiler answered when it accepted the program.
    ComputeOutput Code{};
    // The commands of a dispatch, but for its constants and its group count.
    hw::MediaVfeState VfeState;
    hw::InterfaceDescriptorLoad DescriptorLoad;
    hw::GpgpuWalker Walker;
  };

  explicit ComputePreamble(Device& device);
  ~ComputePreamble();

  // A compiler that fails is E_FAIL, and leaves the kernel its buffer.
  void ReleaseKernel(Kernel& kernel);

  const PipelineSelectCommands PipelineSelect;
  GpuMemoryPool Pool;
  MemoryChunk DynamicState;
  std::mutex Mutex;
  std::unique_ptr<RootLayout> Layout;
  std::array<Kernel, 2> Kernels;
};

}  // namespace TORVA
