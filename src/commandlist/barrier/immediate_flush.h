// Barriers that are written at once as fixed PIPE_CONTROLs: all of them on an adapter set to
// immediate barriers, and aliasing barriers on any.

#pragma once

#include "commandlist/command_list.h"
#include "resource/resource.h"

namespace TORVA {

// The ways in which a resource was written.
struct WrittenThrough {
  bool RenderTarget = false;
  bool Depth = false;
  bool Uav = false;

  constexpr bool Covers(const WrittenThrough& other) const {
    return RenderTarget >= other.RenderTarget && Depth >= other.Depth && Uav >= other.Uav;
  }
};

struct BarrierFlushRequest {
  const Resource* Subject = nullptr;  // Without one, every cache that can hold writes is flushed.
  bool InvalidateReads = false;
  bool InvalidateVertexInputs = false;
  bool FullRenderFlush = false;
  bool FlushWrites = false;
  bool IndirectFlush = false;  // The writes are for a unit that reads past the tile cache.
  WrittenThrough Written;
  bool UavBarrier = false;
  bool CopySourceFlush = false;
};

// What the barriers of one call have written so far, and need not write again.
struct BarrierFlushState {
  bool ReadCachesInvalidated = false;
  bool VertexInputsInvalidated = false;
  bool RenderFlushDone = false;
  WrittenThrough Flushed;
  bool DataCacheFlushed = false;
  bool CopySourceFlushed = false;
};

// The compute engine has no render caches to flush.
BarrierFlushRequest BuildTransitionFlushRequest(const Resource& resource, ResourceStates before,
                                                ResourceStates after, bool onComputeEngine);

void EmitBarrierFlushSequence(BarrierFlushState& state, CommandList& list,
                              const BarrierFlushRequest& request);

}  // namespace TORVA
