// ExecuteIndirect: up to a maximum number of commands whose arguments the GPU finds in a buffer,
// optionally limited by a count in another. A signature of a lone draw or dispatch with few
// commands is executed by register loops, one group of loads and one draw or walker a command.
// Everything else goes through a command template: empty command slots in the list's template
// stream, which the signature's patch program fills on the GPU before the list calls them.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "draw/graphics_constants.h"
#include "draw/indirect/command_signature.h"

namespace TORVA {

class Resource;

struct IndirectArguments {
  const CommandSignature& Signature;
  const Resource& Arguments;
  uint64_t ArgumentOffset;
  const Resource* Count;  // may be null
  uint64_t CountOffset;
  uint32_t MaxCommandCount;
};

// The DDI's work: it prepares the pipeline as a draw or dispatch would, and drops what cannot run,
// a call without commands among it.
void RecordExecuteIndirect(CommandList& list, const IndirectArguments& call);

// The pipeline is prepared. Given no commands, the loops write only their setup and tail, and a
// template holds nothing but its end.
void ExecuteIndirect(CommandList& list, const IndirectArguments& call);

// The register loops. Each slot's arguments are loaded into the registers that a draw or walker
// with indirect parameters takes its counts from.
void EmitIndirectDrawLoop(CommandList& list, const IndirectArguments& call);
void EmitIndirectDispatchLoop(CommandList& list, const IndirectArguments& call);

// The template path, once, or once for each active view of a pipeline state that replays them.
void ExecuteIndirectPerView(CommandList& list, const IndirectArguments& call);
void ExecuteIndirectPatched(CommandList& list, const IndirectArguments& call);

// Writes the view constants of the first active view, in a block that no earlier draw still reads
// with other values.
void PrepareFirstViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                               const ActiveViews& active);
// The vertex stage gets a new block of view constants for the `view`th active view, and the
// stages are pointed at it.
void PrepareViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          const ActiveViews& active, uint32_t view);
// Draws the other active views of a pipeline state that replays them.
void ReplayDrawPerView(CommandList& list, const GraphicsPipelineState& pipeline,
                       const hw::Primitive& primitive);

}  // namespace TORVA
