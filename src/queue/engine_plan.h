// Which of the GPU's engines a queue uses, and for what.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "commandlist/pipeline_kind.h"
#include "platform/adapter_info.h"
#include "platform/ddi/command_list.h"

namespace TORVA {

enum class Engine : uint32_t { Render, Compute, Copy };

inline constexpr std::array AllEngines{Engine::Render, Engine::Compute, Engine::Copy};

template <class T>
struct PerEngine : std::array<T, AllEngines.size()> {
  constexpr T& operator[](Engine engine) { return this->data()[static_cast<size_t>(engine)]; }
  constexpr const T& operator[](Engine engine) const {
    return this->data()[static_cast<size_t>(engine)];
  }
};

// Where something is submitted to.
struct EngineContext {
  TORVA::Engine Engine;
  bool Protected = false;
};

// The driver's own kernels and the blitter never run protected.
constexpr bool CanRunProtected(PipelineKind kind) {
  return kind == PipelineKind::Graphics || kind == PipelineKind::Compute;
}

struct EnginePlan {
  constexpr EnginePlan(const AdapterInfo& info, QueueFlags queue)
      : IsCompute((queue & ~QueueFlags::Copy) == QueueFlags::Compute && info.HasComputeEngine()) {
    const Engine main = IsCompute ? Engine::Compute : Engine::Render;
    ByKind.fill(main);
    if (info.Workarounds.RenderEngineFor3dWork) ByKind[PipelineKind::Graphics] = Engine::Render;
    ByKind[PipelineKind::CopyEngine] = Engine::Copy;

    for (const PipelineKind kind : {PipelineKind::Graphics, PipelineKind::Compute}) {
      ContextCounts[ByKind[kind]] = info.Features.ProtectedContent ? 2 : 1;
    }
    ContextCounts[Engine::Copy] = 1;
  }

  constexpr EngineContext ContextFor(PipelineKind kind, bool isProtected = false) const {
    return {ByKind[kind], isProtected && CanRunProtected(kind)};
  }

  bool IsCompute;
  PerPipelineKind<Engine> ByKind{};
  PerEngine<uint32_t> ContextCounts{};  // An engine's second context is its protected one.
};

}  // namespace TORVA
