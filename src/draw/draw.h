// Direct draws, and the steps before a draw that indirect execution shares with them. This is the
// driver's hottest path: a step that has nothing to do costs one test, and no call.

#pragma once

#include <cstdint>

#include "adapter/adapter.h"
#include "commandlist/command_list.h"
#include "hw/vertex_commands.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Both drop a draw of nothing, and one without a graphics pipeline state.
void DrawInstanced(CommandList& list, uint32_t vertexCount, uint32_t instanceCount,
                   uint32_t startVertex, uint32_t startInstance);
void DrawIndexedInstanced(CommandList& list, uint32_t indexCount, uint32_t instanceCount,
                          uint32_t startIndex, int32_t baseVertex, uint32_t startInstance);

enum class VertexAccess { Sequential, Indexed };

struct DrawArguments {
  uint32_t VertexCount;
  uint32_t InstanceCount;
  uint32_t StartVertex;
  uint32_t StartInstance;
  int32_t BaseVertex = 0;
};

template <VertexAccess Access>
void WritePrimitive(hw::Primitive& primitive, const DrawArguments& args) {
  primitive.Set(primitive.PredicateEnable);
  primitive.Set(primitive.Indexed, Access == VertexAccess::Indexed);
  primitive.Set(primitive.VertexCount, args.VertexCount);
  primitive.Set(primitive.StartVertex, args.StartVertex);
  primitive.Set(primitive.InstanceCount, args.InstanceCount);
  primitive.Set(primitive.StartInstance, args.StartInstance);
  primitive.Set(primitive.BaseVertex, args.BaseVertex);
}

// The list's part of DrawsPlainly, whose conditions are joined without branches, in pairs.
inline bool OwesNothingBeforeDraws(const CommandList& list) {
  const uint32_t owed =
      (ToUnderlying(list.Restore.Mask) | list.StreamOutput.EnabledSlots) |
      ((uint32_t{list.Targets.NullTargetPending} | uint32_t{list.Draw.OcclusionQueryActive}) |
       (uint32_t{list.HasDrawWorkarounds()} | uint32_t{list.GetAdapter().ExecutionHook.Enabled}));
  return owed == 0 && list.IsPipelineSelected(PipelineKind::Graphics) && !list.OwesPipelineState();
}

// Whether a draw of the bound pipeline state writes its primitive and, where root
// arguments changed, its constants, but nothing else: it binds no variant, nothing is owed before
// it, and neither the pipeline, the adapter nor an active query asks for more. These are the tests
// that a draw makes on its way, taken together; most draws pass them.
inline bool DrawsPlainly(const CommandList& list, const PipelineState& bound) {
  return bound.PlainDraws && OwesNothingBeforeDraws(list);
}

// Counts the draw, and puts back the state that the driver's own passes have overwritten.
void BeginDraw(CommandList& list);

// Writes a draw that needs nothing but its primitive, and answers whether it was one. Such a draw
// cannot fail, so a DDI tries it before it sets up its frame. A draw whose constants changed goes
// to the frame at once.
template <VertexAccess Access>
[[gnu::always_inline]] inline bool TryPlainDraw(CommandList& list, const DrawArguments& args) {
  const PipelineState* const bound = list.Pipeline.Bound;
  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  if (list.GraphicsArguments.Dirty || args.VertexCount == 0 || args.InstanceCount == 0 || !bound ||
      !DrawsPlainly(list, *bound) || !batch.HasRoom(sizeof(hw::Primitive))) [[unlikely]] {
    return false;
  }
  WritePrimitive<Access>(*new (batch.Advance(sizeof(hw::Primitive))) hw::Primitive(), args);
  ++list.Work.Draws;
  list.Draw.HasDrawn = true;
  ++list.Work.CallIndex;
  return true;
}

void FlushStreamOutputBuffers(CommandList& list);

// Some adapters must not be preempted in the middle of a strip.
void ApplyTopologyWorkaround(CommandList& list);

// Some adapters lose the hull stage's state between draws.
void ReemitHullShader(CommandList& list, const GraphicsPipelineState& pipeline);

// For AilForceSOLForceRenderingOn.
void ForceRenderingOn(CommandList& list);

// Tells a performance tool, which must be enabled, of the draw that follows.
void NotifyDraw(CommandList& list, const PipelineState& pipeline);

}  // namespace TORVA
