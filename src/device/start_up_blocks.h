// The small buffers that a device fills once, when it is created, and that are read-only
// afterwards.

#pragma once

#include <array>
#include <memory>

#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "hw/common_commands.h"
#include "platform/compiler.h"

namespace TORVA {

// A page that the GPU may scribble on, followed by a page of constants.
class ConstantPage {
 public:
  explicit ConstantPage(Device& device);

  // The target of post-sync writes that nobody reads.
  GpuAddress ScratchAddress() const { return m_buffer.Record.GpuVa; }

  // Colours of four floats.
  GpuAddress ZerosAddress() const { return ScratchAddress() + ZerosOffset; }
  GpuAddress OnesAddress() const { return ScratchAddress() + OnesOffset; }

 private:
  static constexpr uint32_t ZerosOffset = 4096;
  static constexpr uint32_t OnesOffset = 4160;

  GpuMemoryPool m_pool;
  MemoryChunk m_buffer;
};

// The routine that saves and restores a preempted thread, and the commands that tell a new context
// of it. Their address stays 0 on a GPU that needs no routine.
class SystemRoutine {
 public:
  struct AnnounceCommands {
    hw::PipeControl Flush;
    hw::SystemRoutine Routine;
  };

  explicit SystemRoutine(Device& device);

  AnnounceCommands Announce;
  hw::ContextScratch ContextScratch;  // A queue fills the address into its own copy.

 private:
  struct ReleaseCode {
    const CompilerTable* Compiler;
    void operator()(const SystemRoutineCode* code) const;
  };

  MemoryChunk m_buffer;
  std::unique_ptr<const SystemRoutineCode, ReleaseCode> m_code;
};

}  // namespace TORVA
