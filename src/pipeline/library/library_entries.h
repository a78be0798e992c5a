// The writers of the two kinds of stored entry. They serve a library and the single records of
// interface 12.2 alike, and write through a BoundedWriter or count through a SizeCounter.

#pragma once

#include <cstdint>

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

}  // namespace TORVA
