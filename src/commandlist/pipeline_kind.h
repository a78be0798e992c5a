// The kinds of work that a command list keeps in separate batch streams.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace TORVA {

enum class PipelineKind : uint32_t {
  Graphics = 0,
  Compute = 1,
  Blit = 2,  // The driver's own draws: clears, copies and resolves.
  CopyEngine = 3,
  MetaCommand = 4,
  None = 0xFFFFFFFF,
};

inline constexpr std::array AllPipelineKinds{PipelineKind::Graphics, PipelineKind::Compute,
                                             PipelineKind::Blit, PipelineKind::CopyEngine,
                                             PipelineKind::MetaCommand};

// Work can jump straight into other work only when both run on the same class of engine.
constexpr bool SameEngineClass(PipelineKind a, PipelineKind b) {
  return (a == PipelineKind::CopyEngine) == (b == PipelineKind::CopyEngine);
}

template <class T>
struct PerPipelineKind : std::array<T, AllPipelineKinds.size()> {
  constexpr T& operator[](PipelineKind kind) { return this->data()[static_cast<size_t>(kind)]; }
  constexpr const T& operator[](PipelineKind kind) const {
    return this->data()[static_cast<size_t>(kind)];
  }
};

}  // namespace TORVA
