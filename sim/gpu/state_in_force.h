// What the simulated GPU's pipelines hold at one moment: the last command of each kind, and the
// base addresses by which it finds the states that those commands point at.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "sim/gpu/walker.h"

namespace TORVA::sim {

struct BaseAddresses {
  GpuAddress SurfaceStates = 0;
  GpuAddress BindingTables = 0;
  GpuAddress DynamicState = 0;
  GpuAddress IndirectObjects = 0;
  GpuAddress Instructions = 0;
  GpuAddress BindlessSurfaces = 0;
  GpuAddress BindlessSamplers = 0;
};

class StateInForce {
 public:
  explicit StateInForce(GpuMemory memory, const BaseAddresses& bases = {})
      : Bases(bases), m_memory(std::move(memory)) {}

  // Takes any command that the GPU executes, and passes over those that set no state.
  void Apply(const TracedCommand& command);

  // Whether the command, to the dword, is the last of its kind.
  bool Holds(const TracedCommand& command) const;

  // A command of a family is named by its stage or slot, and 3DSTATE_VF_INSTANCING by its element.
  // Find answers null for one that was never sent, and Get throws.
  template <class T, class... Which>
  const TracedCommand* Find(Which... which) const {
    return FindKindOf(T(which...).Dwords);
  }
  template <class T, class... Which>
  T Get(Which... which) const {
    const TracedCommand* command = Find<T>(which...);
    if (!command) throw GpuFault("a state that was never set is needed", T(which...).Dwords[0]);
    return command->As<T>();
  }

  hw::VertexBuffer VertexBuffer(uint32_t slot) const { return m_vertexBuffers.at(slot); }
  uint32_t SampleCount() const {
    return 1u << Get<hw::Multisample>().Get(hw::Multisample::SamplesLog2);
  }

  // The rest read memory as it is now, and throw GpuFault where there is none.
  std::vector<uint32_t> ReadDwords(GpuAddress address, size_t bytes) const;
  template <class T>
  T Read(GpuAddress address) const {
    return LoadUnaligned<T>(ReadDwords(address, sizeof(T)).data());
  }

  // Element `index` of what a pointer command names: `PointedAt<BlendStatePointers, BlendState>()`.
  template <class Pointers, class T>
  T PointedAt(uint32_t index = 0) const {
    return Read<T>(Bases.DynamicState + Get<Pointers>().Get(Pointers::Offset) + index * sizeof(T));
  }

  // The surface that an entry of a binding table names: a stage's table, or the one at an offset.
  hw::SurfaceState Surface(hw::Stage stage, uint32_t entry) const;
  hw::SurfaceState Surface(uint32_t tableOffset, uint32_t entry) const;

  // One of a stage's constant buffers. Empty when it has no length.
  std::vector<uint32_t> Constants(hw::Stage stage, uint32_t buffer) const;

  BaseAddresses Bases;

 private:
  const TracedCommand* FindKindOf(const uint32_t* dwords) const;
  void MoveBases(const hw::StateBaseAddress& command);
  TracedCommand MergeDepthBounds(TracedCommand command) const;

  GpuMemory m_memory;
  // Shared, because every draw keeps a copy of the whole state.
  std::map<uint64_t, std::shared_ptr<const TracedCommand>> m_commands;
  std::map<uint32_t, hw::VertexBuffer> m_vertexBuffers;
};

}  // namespace TORVA::sim
