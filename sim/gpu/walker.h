// The front end of the simulated GPU. It fetches a batch command by command, by the lengths in
// their headers, and follows jumps and calls through GPU addresses. It refuses what would hang or
// derail a real command streamer.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_set>

#include "sim/gpu/trace.h"

namespace TORVA::sim {

// The memory from a GPU address to the end of its mapping. Empty when the address is not mapped.
using GpuMemory = std::function<std::span<std::byte>(GpuAddress)>;

class GpuFault : public std::runtime_error {
 public:
  GpuFault(std::string_view what, GpuAddress address);
};

// What fresh command memory holds. It is no command's header, and no command may contain it.
inline constexpr uint32_t UnwrittenDword = 0xFBFBFBFB;

class BatchWalker {
 public:
  BatchWalker(GpuMemory memory, GpuAddress start) : m_memory(std::move(memory)), m_next(start) {}

  // Fetches one command, jumps and ends included. Each is read only when its turn comes, so that
  // earlier ones may patch it. Answers nothing once the batch has ended, and throws GpuFault.
  std::optional<TracedCommand> Next();

 private:
  TracedCommand Fetch(GpuAddress address) const;
  void Jump(const TracedCommand& command);

  struct Call {
    GpuAddress ReturnAddress;
    std::unordered_set<GpuAddress> JumpsTaken;
  };

  GpuMemory m_memory;
  std::optional<GpuAddress> m_next;
  std::unordered_set<GpuAddress> m_jumpsTaken;
  std::optional<Call> m_call;  // While a second-level batch runs.
};

// Walks a batch to its end without executing it.
Trace Walk(GpuMemory memory, GpuAddress start);

// Splits commands that lie in host memory. Jumps are not followed.
Trace Decode(std::span<const std::byte> commands);

}  // namespace TORVA::sim
