// Barriers and presentation as an application asks for them, in the device's version. Failures are
// thrown.
//
//   Transition(list, target, ResourceStates::RenderTarget, ResourceStates::Common);
//   const Presentation shown = Present(list, queue, target);

#pragma once

#include <vector>

#include "platform/ddi/barrier.h"
#include "platform/ddi/present.h"
#include "sim/runtime/command_queue.h"

namespace TORVA::sim {

using StateBarrier = ResourceBarrierRecord_Ddi12_2;

constexpr StateBarrier TransitionOf(D3D10DDI_HRESOURCE resource, ResourceStates before,
                                    ResourceStates after, uint32_t subresource = AllSubresources,
                                    ResourceBarrierFlags flags = {}) {
  return {ResourceBarrierType::Transition, flags, {resource, subresource, before, after}};
}

void ResourceBarrier(CommandList& list, const std::vector<StateBarrier>& barriers);

inline void Transition(CommandList& list, D3D10DDI_HRESOURCE resource, ResourceStates before,
                       ResourceStates after, uint32_t subresource = AllSubresources) {
  ResourceBarrier(list, {TransitionOf(resource, before, after, subresource)});
}

void Barrier(CommandList& list, const std::vector<BarrierRecord>& barriers);

struct Presentation {
  KernelHandle Source = 0;
  ContextHandle Context = 0;
  bool AddedGpuWork = false;
};

Presentation Present(CommandList& list, const CommandQueue& queue, D3D10DDI_HRESOURCE source);

}  // namespace TORVA::sim
