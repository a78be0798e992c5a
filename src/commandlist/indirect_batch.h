// With indirect batching, consecutive indirect executions form a group: their patch kernels gather
// in a side stream, which the main stream calls once, ahead of the first of them.

#pragma once

#include <unordered_set>

#include "device/memory/chunk_list.h"

namespace TORVA {

class Resource;

struct IndirectBatch {
  // Reserves the call in the main stream. The group's commands follow in the side stream.
  void OpenGroup(ChunkList& mainStream, ChunkList& sideStream);
  // Does nothing unless a group is open.
  void CloseIndirectBatch(ChunkList& sideStream);

  bool Enabled = false;  // Must be settled before the list is bound to a pool.
  // Resources that have become, or ceased to be, indirect arguments since the group began.
  std::unordered_set<const Resource*> ArgumentResources;
  std::byte* ReservedCall = nullptr;
  GpuAddress GroupStart = 0;
};

}  // namespace TORVA
