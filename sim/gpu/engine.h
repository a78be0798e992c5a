// One context of one engine of the simulated GPU. It runs a batch by handing each command to its
// units, which keep their state from one batch to the next, as a hardware context does.
//
// To teach the GPU more, write a Unit in a file of its own and add it to units.cpp.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/memory.h"
#include "platform/submission.h"
#include "sim/gpu/registers.h"
#include "sim/gpu/walker.h"

namespace TORVA::sim {

class Engine;

class Unit {
 public:
  virtual ~Unit() = default;

  // Sees every command that runs, and passes over those that are not its own. It may leave what it
  // knows in the command's Detail, and throws GpuFault for what the hardware would not survive.
  virtual void Execute(Engine& engine, TracedCommand& command) = 0;
};

// In the order in which they see each command.
std::vector<std::unique_ptr<Unit>> MakeUnits();

struct BatchResult {
  Trace Ran;
  Trace Skipped;  // Under a predicate.
};

class Engine : Immovable {
 public:
  // All engines share the clock, which counts commands. A new context's predicate is true.
  Engine(NodeOrdinal node, GpuMemory memory, uint64_t& clock);

  // What was done before a GpuFault stays done.
  BatchResult Run(GpuAddress start);

  NodeOrdinal Node() const { return m_node; }
  uint64_t Clock() const { return m_clock; }
  const GpuMemory& Memory() const { return m_memory; }

  // For a unit that builds on another one. Throws std::logic_error if there is no such unit.
  template <class T>
  T& Find() const {
    for (const auto& unit : m_units) {
      if (T* const found = dynamic_cast<T*>(unit.get())) return *found;
    }
    throw std::logic_error("the engine has no such unit");
  }

  // These fault on an address that is not mapped. Only the first needs all bytes in one mapping.
  std::span<std::byte> MemoryAt(GpuAddress address, size_t size) const;
  void ReadBytes(GpuAddress address, std::span<std::byte> bytes) const;
  void WriteBytes(GpuAddress address, std::span<const std::byte> bytes) const;

  template <class T>
  T Read(GpuAddress address) const {
    T value;
    ReadBytes(address, std::as_writable_bytes(std::span(&value, 1)));
    return value;
  }
  template <class T>
  void Write(GpuAddress address, const T& value) const {
    WriteBytes(address, std::as_bytes(std::span(&value, 1)));
  }

  RegisterFile Registers;
  uint64_t DepthCount = 0;  // What a flush reports as the samples that have passed the depth test.

 private:
  std::span<std::byte> PieceAt(GpuAddress address, size_t most) const;
  void RequireOwnCommand(const TracedCommand& command) const;
  bool IsSkipped(const TracedCommand& command);

  const NodeOrdinal m_node;
  const GpuMemory m_memory;
  uint64_t& m_clock;
  // Decided when MI_SET_PREDICATE runs, whatever the predicate does later.
  bool m_skipping = false;
  const std::vector<std::unique_ptr<Unit>> m_units = MakeUnits();
};

}  // namespace TORVA::sim
