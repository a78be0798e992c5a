// Cache work that has been asked for but not yet written, kept for each pipeline kind so that many
// requests become few PIPE_CONTROLs. Each command list owns one tracker.

#pragma once

#include "commandlist/flush_work.h"
#include "commandlist/pipeline_kind.h"
#include "device/memory/chunk_list.h"

namespace TORVA {

// Writes the commands for the work: at most a flush, a stall and an invalidation.
void EmitPipelineFlush(ChunkList& batch, const FlushWork& work);

class CoherencyTracker {
 public:
  const FlushWork& Pending(PipelineKind kind) const { return m_pending[kind]; }

  void Merge(PipelineKind kind, const FlushWork& work) { m_pending[kind].Merge(work); }

  void EmitPendingPipeControl(PipelineKind kind, ChunkList& batch) {
    if (m_pending[kind].IsDue()) [[unlikely]]
      EmitAndClear(m_pending[kind], batch);
  }

  void RequestFlush(PipelineKind kind, const FlushWork& work, ChunkList& batch) {
    Merge(kind, work);
    EmitPendingPipeControl(kind, batch);
  }

  void MovePendingWork(PipelineKind from, PipelineKind to);
  void FlushAllPendingPipeControls(ChunkList& batch);

 private:
  static void EmitAndClear(FlushWork& pending, ChunkList& batch);

  PerPipelineKind<FlushWork> m_pending{};
};

}  // namespace TORVA
