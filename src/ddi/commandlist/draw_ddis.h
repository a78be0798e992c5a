// The command-list DDIs that bind a pipeline state and start work with it.

#pragma once

#include <cstdint>

#include "platform/ddi/copy.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiCommandListPipelineState {
  static void SetPipelineState(D3D12DDI_HCOMMANDLIST, D3D12DDI_HPIPELINESTATE) noexcept;
  static void SetPipelineState1(D3D12DDI_HCOMMANDLIST, D3D12DDI_HSTATEOBJECT) noexcept;
};

struct DdiCommandListDraw {
  static void DrawInstanced(D3D12DDI_HCOMMANDLIST, uint32_t vertexCount, uint32_t instanceCount,
                            uint32_t startVertex, uint32_t startInstance) noexcept;
  static void DrawIndexedInstanced(D3D12DDI_HCOMMANDLIST, uint32_t indexCount,
                                   uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                                   uint32_t startInstance) noexcept;
  static void Dispatch(D3D12DDI_HCOMMANDLIST, uint32_t groupsX, uint32_t groupsY,
                       uint32_t groupsZ) noexcept;

  // A null count buffer leaves the count at the maximum.
  static void ExecuteIndirect(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDSIGNATURE,
                              uint32_t maxCommandCount, BufferPlacement arguments,
                              BufferPlacement count) noexcept;

  // This GPU can run neither. Both prepare the list as if it could, and start nothing.
  static void DispatchRays(D3D12DDI_HCOMMANDLIST, const void* args) noexcept;
  static void DispatchMesh(D3D12DDI_HCOMMANDLIST, uint32_t groupsX, uint32_t groupsY,
                           uint32_t groupsZ) noexcept;
};

}  // namespace TORVA
