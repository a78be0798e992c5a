// The writers of the two kinds of stored entry. They serve a library and the single records of
// interface 12.2 alike, and write through a BoundedWriter or count through a SizeCounter.

#pragma once

#include <cstdint>

#include "pipeline/graphics/fixed_function.h"
#include "pipeline/library/entry_records.h"

namespace TORVA {

class ComputePipelineState;
class GraphicsPipelineState;

template <class Writer>
void WriteComputeEntry(Writer& writer, const ComputePipelineState& pipeline);
template <class Writer>
void WriteGraphicsEntry(Writer& writer, const GraphicsPipelineState& pipeline);

// What the entry is given room for before it is written. The record that is written may be
// shorter, or, where its data outgrows the sizes that the bound counts, longer.
uint64_t ComputeEntryBound(const ComputePipelineState& pipeline);
uint64_t GraphicsEntryBound(const GraphicsPipelineState& pipeline);

// What a graphics entry's header says of the pipeline's description, and what it asks of one.
GraphicsEntryHeader DescribedHeader(const GraphicsPipelineDescription& description);
void DescribeFromHeader(GraphicsPipelineDescription& description,
                        const GraphicsEntryHeader& header);
bool DescribesAlike(const GraphicsEntryHeader& header,
                    const GraphicsPipelineDescription& description);

// The fixed-function commands of a graphics entry. A section that leaves the entry, a command that
// the driver would not have written, or more elements, instancing commands or render targets than
// a pipeline can have, is E_INVALIDARG.
struct StoredFixedFunctions {
  InputLayoutCommands InputLayout;
  RasterizerCommands Rasterizer;  // Without the choice of the centred pattern.
  BlendCommands Blend;
  DepthStencilCommands DepthStencil;
  hw::PrimitiveReplication Replication;
};
StoredFixedFunctions ReadFixedFunctions(const GraphicsEntryHeader& header, Bytes entry);

}  // namespace TORVA
