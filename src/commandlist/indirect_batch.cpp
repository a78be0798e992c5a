/*
 * Records groups of indirect work as stretches of a side stream, each ended by a batch-buffer end,
 * and fills in the main stream's reserved call once the group closes.
 */
#include "commandlist/indirect_batch.h"

#include <utility>

#include "hw/mi_commands.h"

namespace TORVA {

void IndirectBatch::OpenGroup(ChunkList& sideStream) {
  CloseIndirectBatch(sideStream);
  sideStream.EnsureRoom(sizeof(hw::BatchBufferEnd));
  GroupStart = sideStream.Position().GpuVa;
  FirstKernel = LastKernel = nullptr;
  MixedKernels = false;
  Groups.emplace_back();
}

void IndirectBatch::ReserveCall(ChunkList& mainStream) {
  ReservedCall = mainStream.Reserve(sizeof(hw::BatchBufferStart));
}

void IndirectBatch::CloseIndirectBatch(ChunkList& sideStream) {
  if (!ReservedCall) return;
  sideStream.Emit<hw::BatchBufferEnd>();
  // Clearing ReservedCall makes a second close return early, and IsFirstOfGroup answers true
  // again.
  new (std::exchange(ReservedCall, nullptr)) hw::BatchBufferStart(GroupStart, /*secondLevel=*/true);
  ArgumentResources.clear();
}

}  // namespace TORVA
