// With indirect batching, consecutive indirect executions form a group: their patch kernels gather
// in a side stream, which the main stream calls once, ahead of the first of them.

#pragma once

#include <unordered_set>
#include <vector>

#include "device/memory/chunk_list.h"

namespace TORVA {

class Resource;

struct IndirectBatch {
  // How many calls and commands of each kind a group has.
  struct Group {
    uint32_t GraphicsCalls = 0;
    uint32_t ComputeCalls = 0;
    uint32_t GraphicsCommands = 0;
    uint32_t ComputeCommands = 0;
  };

  // Begins a group in the side stream. Its call in the main stream is reserved by ReserveCall.
  void OpenGroup(ChunkList& sideStream);
  void ReserveCall(ChunkList& mainStream);
  // Does nothing unless a group is open.
  void CloseIndirectBatch(ChunkList& sideStream);

  bool IsFirstOfGroup() const { return !Enabled || !ReservedCall; }

  bool Enabled = false;  // Must be settled before the list is bound to a pool.
  // From this value on, small simple signatures always take the register loops.
  uint32_t RegisterPathThreshold = 0;
  uint64_t Calls = 0;
  uint64_t Commands = 0;
  std::vector<Group> Groups;
  const void* FirstKernel = nullptr;  // of the group
  const void* LastKernel = nullptr;
  bool MixedKernels = false;
  // Resources that have become, or ceased to be, indirect arguments since the group began.
  std::unordered_set<const Resource*> ArgumentResources;
  std::byte* ReservedCall = nullptr;
  GpuAddress GroupStart = 0;
};

}  // namespace TORVA
