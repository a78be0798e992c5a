/*
 * Writes the flush commands that depend on the list's device or on its adapter's workarounds;
 * where a workaround is off, the command it calls for is left out.
 */
#include "commandlist/flush_request.h"

#include "commandlist/command_list.h"

namespace TORVA {

hw::PipeControl& WriteCompletedPipeControl(CommandList& list, ChunkList& batch, hw::Pipe flags) {
  return WritePipeControl(batch, flags, hw::PostSync::WriteImmediate,
                          list.GetDevice().ConstantPage.ScratchAddress());
}

void WriteStallBeforeFlush(CommandList& list, ChunkList& batch) {
  if (list.Workarounds().StallBeforeFlush) WritePipeControl(batch, hw::Pipe::CsStall);
}

void EmitTransitionRenderFlush(CommandList& list, ChunkList& batch) {
  using hw::Pipe;
  WriteStallBeforeFlush(list, batch);
  WriteCompletedPipeControl(list, batch,
                            Pipe::RenderTargetCacheFlush | Pipe::TileCacheFlush | Pipe::CsStall);
}

// A call with true goes before the invalidation and one with false after it, since the bit stays
// as written. The masked write leaves the register's other bits alone.
void SetInvalidationGuard(CommandList& list, ChunkList& batch, bool held) {
  if (!list.Workarounds().BracketInvalidations) return;
  batch.Emit<hw::LoadRegisterImm>(hw::Register::StateFetchControl,
                                  hw::MaskedWrite(hw::StateFetchControl::FlushGuard, held));
}

}  // namespace TORVA
