// The blocks in which graphics stages find the driver's constants. A stage keeps its block from one
// draw to the next; it gets a new one when a draw has used the old one and a value has to change.

#pragma once

#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// One stage under the two numberings: that of stage masks, and that of commands.
struct ConstantStage {
  ShaderStage Shader;
  hw::Stage Command;
};

inline constexpr ConstantStage VertexConstants{ShaderStage::Vertex, hw::Stage::Vertex};

// In the order in which their constants are allocated and sent.
inline constexpr ConstantStage ConstantStages[] = {VertexConstants,
                                                   {ShaderStage::Hull, hw::Stage::Hull},
                                                   {ShaderStage::Domain, hw::Stage::Domain},
                                                   {ShaderStage::Geometry, hw::Stage::Geometry},
                                                   {ShaderStage::Pixel, hw::Stage::Pixel}};

// Blocks of constants are a few whole units long, for which this loop beats a call into the
// library.
inline void CopyConstantUnits(std::byte* to, const std::byte* from, uint64_t size) {
  for (uint64_t done = 0; done < size; done += ConstantUnitBytes)
    std::memcpy(to + done, from + done, ConstantUnitBytes);
}

// An empty block may have no address.
inline void ZeroConstantUnits(std::byte* to, uint64_t size) {
  if (size != 0) std::memset(to, 0, size);
}

// Does nothing for a constant that the kernel does not read.
template <class T>
void StoreConstant(std::byte* block, ConstantSlot slot, T value) {
  if (slot) StoreUnaligned(block + slot.Offset, value);
}

// Gives the stage a zeroed block if it needs one, and writes the values that the pipeline state
// fixes. The next draw sends all constants again.
void UploadStageConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          ConstantStage stage);

// The same for every stage.
void UploadPipelineStageConstants(CommandList& list, const GraphicsPipelineState& pipeline);

}  // namespace TORVA
