// The root signatures, shaders and pipeline states that the driver creates for its own clears and
// copies, through its own DDIs. Their users fill the tables on first use, under the table's mutex,
// and the tables destroy what they hold when the device goes.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "device/compute_preamble.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"

namespace TORVA {

// Plays the runtime for internal objects: it has the memory behind their handles.
class InternalObjects {
 public:
  explicit InternalObjects(Device& device) : m_pool(device, HostPoolPolicy), m_memory(m_pool) {}

  // Zeroed memory for a handle, which lasts as long as this object.
  DdiHandleArea* AllocateHandle(uint64_t privateSize);

 protected:
  // Each ignores a null handle.
  void Destroy(D3D12DDI_HROOTSIGNATURE handle) const;
  void Destroy(D3D12DDI_HSHADER handle) const;
  void Destroy(D3D12DDI_HPIPELINESTATE handle) const;

 private:
  GpuMemoryPool m_pool;
  DeviceGpuPool m_memory;
};

// A numeric key starts as the entry's index, any other as zero.
template <class Key, size_t EntryCount, size_t RootSignatureCount>
class InternalPipelineTable : public InternalObjects {
 public:
  struct Entry {
    Key Id{};
    D3D12DDI_HPIPELINESTATE PipelineState{};
    D3D12DDI_HSHADER Shader{};
  };

  explicit InternalPipelineTable(Device& device) : InternalObjects(device) {
    if constexpr (std::is_integral_v<Key>) {
      for (Key index = 0; index < EntryCount; ++index) Entries[index].Id = index;
    }
  }

  ~InternalPipelineTable() {
    for (const auto rootSignature : RootSignatures) Destroy(rootSignature);
    for (const Entry& entry : Entries) {
      Destroy(entry.Shader);
      Destroy(entry.PipelineState);
    }
  }

  std::mutex Mutex;
  std::array<Entry, EntryCount> Entries;
  std::array<D3D12DDI_HROOTSIGNATURE, RootSignatureCount> RootSignatures{};
};

using CopyKernelKey = std::array<uint32_t, 10>;

struct InternalMemory {
  explicit InternalMemory(Device& device);

  InternalObjects Objects;
  InternalPipelineTable<uint32_t, 49, 1> InternalClearKernels;
  ComputePreamble FastClearKernel;
  InternalPipelineTable<CopyKernelKey, 77, 2> InternalCopyKernelTable;
  InternalPipelineTable<uint32_t, 7, 1> TileCopier;
};

}  // namespace TORVA
