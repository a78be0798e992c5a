#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

TracedDraw::TracedDraw(const hw::Primitive& primitive, const StateInForce& state)
    : Primitive(primitive), State(state) {
  for (uint32_t stage = 0; stage < Buffers.size(); ++stage) {
    for (uint32_t buffer = 0; buffer < Buffers[stage].size(); ++buffer)
      Buffers[stage][buffer] = state.Constants(hw::Stage(stage), buffer);
  }
}

TracedDispatch::TracedDispatch(const hw::GpgpuWalker& walker, const StateInForce& state)
    : Walker(walker), State(state) {
  const auto load = state.Get<hw::InterfaceDescriptorLoad>();
  const GpuAddress table = state.Bases.DynamicState + load.Get(load.TableOffset);
  const uint32_t offset = walker.Get(walker.DescriptorIndex) * sizeof Descriptor;
  if (offset >= load.Get(load.TableBytes))
    throw GpuFault("a walker names a descriptor that was not loaded", table + offset);

  Descriptor = state.Read<hw::InterfaceDescriptor>(table + offset);
  Constants = state.ReadDwords(state.Bases.IndirectObjects + walker.Get(walker.IndirectDataOffset),
                               walker.Get(walker.IndirectDataBytes));
}

hw::SurfaceState TracedDispatch::Surface(uint32_t entry) const {
  return State.Surface(
      Descriptor.Get(Descriptor.BindingTableIndex) * hw::BindingTablePointers::TableAlignment,
      entry);
}

void WorkTrace::Observe(const TracedCommand& command, StateInForce& state) {
  if (command.Is<hw::Primitive>()) Draws.emplace_back(command.As<hw::Primitive>(), state);
  if (command.Is<hw::GpgpuWalker>()) Dispatches.emplace_back(command.As<hw::GpgpuWalker>(), state);
  state.Apply(command);
}

WorkTrace TraceWork(const Trace& commands, StateInForce state) {
  WorkTrace work;
  for (const TracedCommand& command : commands) work.Observe(command, state);
  return work;
}

}  // namespace TORVA::sim
