/*
 * Keeps the last command of each kind in a map and answers questions about state from it. Apply
 * drops commands that act at once, updates the base addresses and vertex buffer slots, and stores
 * the command under the key that KindOf makes. Lookups build a fresh command of the wanted type to
 * get the same key. Surfaces and constants are fetched when asked for, through the bases as they
 * then stand, so commands must be applied in execution order.
 */
#include "sim/gpu/state_in_force.h"

#include <cstring>

#include "base/bits.h"
#include "base/bytes.h"

namespace TORVA::sim {
namespace {

// Read lengths count units of 32 bytes: a length of 2 fetches 64 bytes, or 16 dwords.
constexpr uint32_t ConstantReadUnit = 32;

// Commands of one kind replace each other.
uint64_t KindOf(const uint32_t* dwords) {
  const uint32_t element =
      hw::VfInstancing::Matches(dwords[0]) ? hw::VfInstancing::ElementIndex.Read(dwords) : 0;
  // The opcode takes the high half, so an element index cannot run into it.
  return uint64_t{hw::OpcodeOf(dwords[0])} << 32 | element;
}

// The command streamer's and the copy engine's commands act at once, as do these few.
bool SetsState(const TracedCommand& command) {
  constexpr hw::Field<0, 31, 29> Client;
  constexpr uint32_t PipelineClient = 3;
  return Client.Read(command.Dwords.data()) == PipelineClient && !command.Is<hw::PipeControl>() &&
         !command.Is<hw::Primitive>() && !command.Is<hw::GpgpuWalker>() &&
         !command.Is<hw::MediaStateFlush>();
}

}  // namespace

void StateInForce::Apply(const TracedCommand& command) {
  if (!SetsState(command)) return;
  if (command.Is<hw::StateBaseAddress>()) MoveBases(command.As<hw::StateBaseAddress>());
  if (command.Is<hw::BindingTablePoolAlloc>()) {
    const auto pool = command.As<hw::BindingTablePoolAlloc>();
    Bases.BindingTables = pool.Get(pool.Address);
  }
  if (command.Is<hw::VertexBuffers>()) {
    // A slot that this command does not name keeps its earlier buffer, which the command map alone
    // would lose.
    for (const hw::VertexBuffer& buffer : command.Entries<hw::VertexBuffers>())
      m_vertexBuffers[buffer.Get(buffer.Slot)] = buffer;
  }
  // The merge reads the previous depth bounds, so it must come before the replacement. Copies of
  // this state share the stored commands, so one is replaced here and not edited.
  auto kept = std::make_shared<const TracedCommand>(
      command.Is<hw::DepthBounds>() ? MergeDepthBounds(command) : command);
  m_commands[KindOf(command.Dwords.data())] = std::move(kept);
}

bool StateInForce::Holds(const TracedCommand& command) const {
  const TracedCommand* last = FindKindOf(command.Dwords.data());
  return last && last->Dwords == command.Dwords;
}

std::vector<uint32_t> StateInForce::ReadDwords(GpuAddress address, size_t bytes) const {
  if (bytes == 0) return {};
  const std::span<const std::byte> memory = m_memory(address);
  if (memory.size() < bytes) throw GpuFault("state is read from unmapped memory", address);
  // Rounding up gives 6 bytes two dwords, the last two bytes of which stay zero.
  std::vector<uint32_t> dwords(DivideRoundingUp(bytes, sizeof(uint32_t)));
  std::memcpy(dwords.data(), memory.data(), bytes);
  return dwords;
}

hw::SurfaceState StateInForce::Surface(hw::Stage stage, uint32_t entry) const {
  return Surface(Get<hw::BindingTablePointers>(stage).TableOffset(), entry);
}

hw::SurfaceState StateInForce::Surface(uint32_t tableOffset, uint32_t entry) const {
  // Table entries are 16-bit indices of surface states, so entry 3 lies 6 bytes into the table.
  const auto index = Read<uint16_t>(Bases.BindingTables + tableOffset + entry * sizeof(uint16_t));
  return Read<hw::SurfaceState>(Bases.SurfaceStates + index * sizeof(hw::SurfaceState));
}

std::vector<uint32_t> StateInForce::Constants(hw::Stage stage, uint32_t buffer) const {
  if (!Find<hw::Constants>(stage)) return {};
  const auto command = Get<hw::Constants>(stage);
  // With a zero length, ReadDwords returns before it looks the address up.
  return ReadDwords(command.Get(command.Buffer[buffer]),
                    command.Get(command.ReadLength[buffer]) * ConstantReadUnit);
}

const TracedCommand* StateInForce::FindKindOf(const uint32_t* dwords) const {
  const auto found = m_commands.find(KindOf(dwords));
  return found == m_commands.end() ? nullptr : found->second.get();
}

void StateInForce::MoveBases(const hw::StateBaseAddress& command) {
  const auto move = [&](GpuAddress& base, const auto& fields) {
    if (command.Get(fields.Modify)) base = command.Get(fields.Address);
  };
  move(Bases.SurfaceStates, command.SurfaceState);
  move(Bases.DynamicState, command.DynamicState);
  move(Bases.IndirectObjects, command.IndirectObject);
  move(Bases.Instructions, command.Instruction);
  move(Bases.BindlessSurfaces, command.BindlessSurfaces);
  move(Bases.BindlessSamplers, command.BindlessSamplers);
}

// The command may change only its range or only its enable. What is kept has both.
TracedCommand StateInForce::MergeDepthBounds(TracedCommand command) const {
  const auto next = command.As<hw::DepthBounds>();
  auto merged = Find<hw::DepthBounds>() ? Get<hw::DepthBounds>() : hw::DepthBounds();
  if (!next.Get(next.KeepEnable)) merged.Set(next.Enable, next.Get(next.Enable));
  if (!next.Get(next.KeepRange)) {
    merged.Set(next.Min, next.Get(next.Min));
    merged.Set(next.Max, next.Get(next.Max));
  }
  // If the range 0.25 to 0.75 is in force and a command keeps the range but clears the enable, the
  // stored command is disabled and still has 0.25 to 0.75.
  StoreUnaligned(command.Dwords.data(), merged);
  return command;
}

}  // namespace TORVA::sim
