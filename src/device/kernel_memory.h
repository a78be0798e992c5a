// GPU memory that a device holds on behalf of kernels, and gives back when it is destroyed.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/memory.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "platform/compiler.h"
#include "platform/shader_stage.h"

namespace TORVA {

// A scratch set: one block of the kernel heap for each per-thread scratch size, made on first use.
class ShaderKernelAllocations : Immovable {
 public:
  static constexpr uint32_t SizeCodeCount = 12;

  explicit ShaderKernelAllocations(Device& device);
  ~ShaderKernelAllocations() { Release(); }

  // The heap offset of a size code's block, which gets `totalSize` bytes if it is new. A code
  // without a block is E_FAIL. Any thread may call it.
  GpuAddress Acquire(uint32_t sizeCode, uint64_t totalSize);

  void Release() noexcept;

 private:
  GpuMemoryPool& m_heap;
  std::mutex m_mutex;
  std::array<AllocationInfo, SizeCodeCount> m_blocks;
};

// The scratch sets that all pipelines of a device share, one for each stage.
class StageOwners {
 public:
  explicit StageOwners(Device& device);

  // The default set for a stage that has none of its own.
  ShaderKernelAllocations& operator[](ShaderStage stage);

 private:
  std::map<ShaderStage, ShaderKernelAllocations> m_sets;
  ShaderKernelAllocations m_defaultSet;
};

// Buffers that exist once a device, by a key that their users agree on.
class KeyedBuffers {
 public:
  explicit KeyedBuffers(GpuMemoryPool& pool) : m_pool(pool) {}

  // The size and the contents count only on first use, but a size of 0 always answers an empty
  // record. Any thread may call it.
  AllocationInfo Acquire(uint32_t key, uint64_t size, std::span<const std::byte> contents = {});

  void Clear() noexcept { m_buffers.clear(); }

 private:
  GpuMemoryPool& m_pool;
  std::mutex m_mutex;
  std::unordered_map<uint32_t, MemoryChunk> m_buffers;
};

// Compiled kernels that stay for the life of the device, in one map for each stage.
class CompiledKernelMaps : Immovable {
 public:
  struct Kernel {
    std::vector<std::byte> Output;  // The stage's record.
    bool OwnsArrays = false;        // Otherwise the record's arrays are the compiler's.
    std::vector<HostBlock> Arrays;
    MemoryChunk Buffer;
  };

  struct Map {
    ShaderStage Stage;
    std::map<uint64_t, Kernel> Kernels;
    std::shared_mutex Lock;
  };

  explicit CompiledKernelMaps(const CompilerTable& compiler) : m_compiler(compiler) {}
  ~CompiledKernelMaps();

  std::array<Map, 8> Maps{{{ShaderStage::Mesh},
                           {ShaderStage::Amplification},
                           {ShaderStage::Vertex},
                           {ShaderStage::Hull},
                           {ShaderStage::Domain},
                           {ShaderStage::Geometry},
                           {ShaderStage::Compute},
                           {ShaderStage::Pixel}}};

 private:
  void ReleaseCompilerOutputs(Map& map) noexcept;

  const CompilerTable& m_compiler;
};

}  // namespace TORVA
