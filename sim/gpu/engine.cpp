/*
 * Runs a batch by pulling commands from a BatchWalker one at a time. Each command is checked
 * against the engine's node and then against the predicate, and goes either through the units into
 * the Ran trace or straight into the Skipped trace. Registers and units outlive the batch, so
 * their state carries into the next one. The memory helpers rest on PieceAt, which looks up the
 * address and faults if nothing is mapped there.
 */
#include "sim/gpu/engine.h"

#include <algorithm>
#include <utility>

namespace TORVA::sim {
namespace {

template <class Command>
bool IsPredicated(const TracedCommand& command) {
  return command.Is<Command>() && command.As<Command>().Get(Command::PredicateEnable);
}

}  // namespace

Engine::Engine(NodeOrdinal node, GpuMemory memory, uint64_t& clock)
    : m_node(node), m_memory(std::move(memory)), m_clock(clock) {
  Registers.Set(hw::Register::PredicateResult, 1);
  Registers.Set(hw::Register::SavedPredicateResult, 1);
}

BatchResult Engine::Run(GpuAddress start) {
  BatchResult result;
  BatchWalker walker(m_memory, start);
  while (std::optional<TracedCommand> command = walker.Next()) {
    // Skipped commands count too.
    ++m_clock;
    RequireOwnCommand(*command);
    // Call this once per command and in order, since it also updates m_skipping.
    if (IsSkipped(*command)) {
      result.Skipped.Append(std::move(*command));
      continue;
    }
    for (const auto& unit : m_units) unit->Execute(*this, *command);
    result.Ran.Append(std::move(*command));
  }
  // The exchange clears the flag before the throw, so the next batch does not start out skipping.
  if (std::exchange(m_skipping, false))
    throw GpuFault("batch ends while commands are skipped", start);
  return result;
}

void Engine::RequireOwnCommand(const TracedCommand& command) const {
  const bool blits = command.Is<hw::FastCopyBlt>() || command.Is<hw::SourceCopyBlt>() ||
                     command.Is<hw::BlockCopyBlt>();
  const bool shades = command.Is<hw::Primitive>() || command.Is<hw::GpgpuWalker>();
  if (m_node == NodeOrdinal::Copy ? shades : blits)
    throw GpuFault("another engine's command", command.Address);
}

bool Engine::IsSkipped(const TracedCommand& command) {
  const bool predicate = TestBit(Registers.Get(hw::Register::PredicateResult), 0);
  // MI_SET_PREDICATE itself always runs, or nothing could end the skipping that an earlier one
  // began.
  if (command.Is<hw::SetPredicate>()) {
    m_skipping = !predicate && command.As<hw::SetPredicate>().Get(hw::SetPredicate::Skip) ==
                                   hw::SkipCommands::WhenResultClear;
    return false;
  }
  // Without m_skipping, a clear predicate holds back only draws and walkers that have
  // PredicateEnable set.
  return m_skipping || (!predicate && (IsPredicated<hw::Primitive>(command) ||
                                       IsPredicated<hw::GpgpuWalker>(command)));
}

std::span<std::byte> Engine::PieceAt(GpuAddress address, size_t most) const {
  const std::span<std::byte> memory = m_memory(address & hw::GpuAddressMask);
  if (memory.empty()) throw GpuFault("access to unmapped memory", address);
  return memory.first(std::min(most, memory.size()));
}

std::span<std::byte> Engine::MemoryAt(GpuAddress address, size_t size) const {
  const std::span<std::byte> memory = PieceAt(address, size);
  if (memory.size() < size) throw GpuFault("access beyond the end of a mapping", address);
  return memory;
}

void Engine::ReadBytes(GpuAddress address, std::span<std::byte> bytes) const {
  // A range may span mappings: with 60 of 100 bytes left in the first, the second round looks up
  // address + 60 for the other 40.
  for (size_t done = 0; done < bytes.size();) {
    const std::span<std::byte> piece = PieceAt(address + done, bytes.size() - done);
    std::ranges::copy(piece, bytes.begin() + done);
    done += piece.size();
  }
}

void Engine::WriteBytes(GpuAddress address, std::span<const std::byte> bytes) const {
  for (size_t done = 0; done < bytes.size();) {
    const std::span<std::byte> piece = PieceAt(address + done, bytes.size() - done);
    std::ranges::copy(bytes.subspan(done, piece.size()), piece.begin());
    done += piece.size();
  }
}

}  // namespace TORVA::sim
