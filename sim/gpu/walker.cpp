/*
 * Turns raw command memory into decoded commands, either by following a batch through GPU
 * addresses or by splitting a flat span of host memory. Both ways go through DecodeOne, which
 * checks a command's header, length and contents before handing it on. The walker moves its
 * position past a command before it acts on a jump or an end, so that a call finds its return
 * address already in place.
 */
#include "sim/gpu/walker.h"

#include <cstring>
#include <sstream>

#include "base/bytes.h"

namespace TORVA::sim {
namespace {

std::string DescribeFault(std::string_view what, GpuAddress address) {
  std::ostringstream text;
  text << what << " at 0x" << std::hex << address;
  return text.str();
}

TracedCommand DecodeOne(std::span<const std::byte> memory, GpuAddress address) {
  if (memory.size() < sizeof(uint32_t)) throw GpuFault("unmapped command memory", address);
  const auto header = LoadUnaligned<uint32_t>(memory.data());
  // Tested ahead of the lookup, so that running into fresh memory is reported as such and not as
  // an unknown header.
  if (header == UnwrittenDword) throw GpuFault("unwritten batch space", address);

  const hw::CommandInfo info = hw::FindCommand(header);
  if (!info) throw GpuFault("unknown command header", address);
  if (!info.HasValidLength) throw GpuFault("wrong command length", address);
  const size_t bytes = info.Dwords * sizeof(uint32_t);
  if (memory.size() < bytes) throw GpuFault("command runs past its buffer", address);

  TracedCommand command{address, info.Name, std::vector<uint32_t>(info.Dwords)};
  std::memcpy(command.Dwords.data(), memory.data(), bytes);
  // The header alone proves little: a field that nobody filled in still holds the pattern further
  // on.
  if (std::ranges::count(command.Dwords, UnwrittenDword))
    throw GpuFault("partly unwritten command", address);
  return command;
}

uint64_t BytesOf(const TracedCommand& command) { return command.Dwords.size() * sizeof(uint32_t); }

}  // namespace

GpuFault::GpuFault(std::string_view what, GpuAddress address)
    : std::runtime_error(DescribeFault(what, address)) {}

std::optional<TracedCommand> BatchWalker::Next() {
  if (!m_next) return std::nullopt;
  TracedCommand command = Fetch(*m_next);
  *m_next += BytesOf(command);

  if (command.Is<hw::BatchBufferStart>()) {
    Jump(command);
  } else if (command.Is<hw::BatchBufferEnd>()) {
    // The end of a second-level batch resumes after its call. At the first level no position is
    // left, and Next answers nothing from then on.
    m_next = m_call ? std::optional(m_call->ReturnAddress) : std::nullopt;
    m_call.reset();
  }
  return command;
}

TracedCommand BatchWalker::Fetch(GpuAddress address) const {
  if (address % sizeof(uint32_t) != 0) throw GpuFault("misaligned command", address);
  return DecodeOne(m_memory(address), address);
}

void BatchWalker::Jump(const TracedCommand& command) {
  // Each call starts with an empty set, so a second-level batch may run again when another command
  // calls it.
  auto& taken = m_call ? m_call->JumpsTaken : m_jumpsTaken;
  if (!taken.insert(command.Address).second) throw GpuFault("endless loop", command.Address);

  const auto jump = command.As<hw::BatchBufferStart>();
  if (jump.Get(jump.SecondLevel)) {
    if (m_call) throw GpuFault("call from a second-level batch", command.Address);
    // The position has already moved on: a three-dword call at 0x1000 returns to 0x100C.
    m_call = Call{*m_next};
  }
  m_next = jump.Get(jump.Address);
}

Trace Walk(GpuMemory memory, GpuAddress start) {
  Trace trace;
  BatchWalker walker(std::move(memory), start);
  while (std::optional<TracedCommand> command = walker.Next()) trace.Append(std::move(*command));
  return trace;
}

Trace Decode(std::span<const std::byte> commands) {
  Trace trace;
  for (uint64_t offset = 0; offset < commands.size();) {
    TracedCommand command = DecodeOne(commands.subspan(offset), offset);
    offset += BytesOf(command);
    trace.Append(std::move(command));
  }
  return trace;
}

}  // namespace TORVA::sim
