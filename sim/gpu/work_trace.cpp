/*
 * Captures what each draw and dispatch sees at the moment it starts. PipelineUnit applies a
 * command to its state first and then, if the command starts work, attaches a snapshot with the
 * state and the constants read from memory. WorkTrace later collects these snapshots from the
 * finished trace in command order.
 */
#include "sim/gpu/work_trace.h"

#include <any>
#include <utility>

namespace TORVA::sim {

TracedDraw::TracedDraw(const hw::Primitive& primitive, const StateInForce& state)
    : Primitive(primitive), State(state) {
  // The constants are read now, because later commands may change the memory behind them.
  for (uint32_t stage = 0; stage < Buffers.size(); ++stage) {
    for (uint32_t buffer = 0; buffer < Buffers[stage].size(); ++buffer)
      Buffers[stage][buffer] = state.Constants(hw::Stage(stage), buffer);
  }
}

TracedDispatch::TracedDispatch(const hw::GpgpuWalker& walker, const StateInForce& state)
    : Walker(walker), State(state) {
  const auto load = state.Get<hw::InterfaceDescriptorLoad>();
  const GpuAddress table = state.Bases.DynamicState + load.Get(load.TableOffset);
  // The offset is in bytes, as TableBytes is. With two descriptors loaded, indices 0 and 1 pass,
  // while index 2 gives an offset equal to the table's size and faults.
  const uint32_t offset = walker.Get(walker.DescriptorIndex) * sizeof Descriptor;
  if (offset >= load.Get(load.TableBytes))
    throw GpuFault("a walker names a descriptor that was not loaded", table + offset);

  Descriptor = state.Read<hw::InterfaceDescriptor>(table + offset);
  Constants = state.ReadDwords(state.Bases.IndirectObjects + walker.Get(walker.IndirectDataOffset),
                               walker.Get(walker.IndirectDataBytes));
}

hw::SurfaceState TracedDispatch::Surface(uint32_t entry) const {
  // The descriptor holds its table's place in units of TableAlignment, so it is scaled up here.
  return State.Surface(
      Descriptor.Get(Descriptor.BindingTableIndex) * hw::BindingTablePointers::TableAlignment,
      entry);
}

namespace {

// A draw or walker with indirect parameters takes its counts from the registers.
hw::Primitive WithIndirectParameters(hw::Primitive primitive, const RegisterFile& registers) {
  using hw::Register;
  if (!primitive.Get(primitive.IndirectParameters)) return primitive;
  primitive.Set(primitive.VertexCount, registers.Get(Register::DrawVertexCount));
  primitive.Set(primitive.StartVertex, registers.Get(Register::DrawStartVertex));
  primitive.Set(primitive.InstanceCount, registers.Get(Register::DrawInstanceCount));
  primitive.Set(primitive.StartInstance, registers.Get(Register::DrawStartInstance));
  // The register holds raw bits, and the cast lets the base be negative: 0xFFFFFFFF becomes -1.
  primitive.Set(primitive.BaseVertex, int32_t(registers.Get(Register::DrawBaseVertex)));
  return primitive;
}

hw::GpgpuWalker WithIndirectParameters(hw::GpgpuWalker walker, const RegisterFile& registers) {
  using hw::Register;
  if (!walker.Get(walker.IndirectParameters)) return walker;
  walker.Set(walker.GroupsX, registers.Get(Register::DispatchGroupsX));
  walker.Set(walker.GroupsY, registers.Get(Register::DispatchGroupsY));
  walker.Set(walker.GroupsZ, registers.Get(Register::DispatchGroupsZ));
  return walker;
}

}  // namespace

void PipelineUnit::Execute(Engine& engine, TracedCommand& command) {
  // The engine's memory is first at hand here, so the state is made with the first command. Until
  // then State() throws.
  if (!m_state) m_state.emplace(engine.Memory());
  m_state->Apply(command);
  if (command.Is<hw::Primitive>()) {
    // The counts are resolved on a copy, from the registers as they stand now, so the command's
    // own dwords stay as they were fetched.
    command.Detail =
        TracedDraw(WithIndirectParameters(command.As<hw::Primitive>(), engine.Registers), *m_state);
  }
  if (command.Is<hw::GpgpuWalker>()) {
    command.Detail = TracedDispatch(
        WithIndirectParameters(command.As<hw::GpgpuWalker>(), engine.Registers), *m_state);
  }
}

WorkTrace::WorkTrace(Trace ran) : Commands(std::move(ran)) {
  for (const TracedCommand& command : Commands) {
    // This form of any_cast answers null for another type or an empty Detail, so other commands
    // stay in Commands alone.
    if (const auto* draw = std::any_cast<TracedDraw>(&command.Detail)) Draws.push_back(*draw);
    if (const auto* dispatch = std::any_cast<TracedDispatch>(&command.Detail))
      Dispatches.push_back(*dispatch);
  }
}

}  // namespace TORVA::sim
