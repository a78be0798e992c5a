// The final commands of a graphics pipeline's fixed functions: those of its state objects, adjusted
// to what its stages turned out to read and write.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hw/output_commands.h"
#include "pipeline/graphics/stage_state.h"
#include "pipeline/state/element_layout.h"
#include "platform/adapter_info.h"

namespace TORVA {

struct InputLayoutCommands {
  VertexElementsPacket Elements;
  std::vector<hw::VfInstancing> Instancing;
  hw::Vf Vf;
};

struct RasterizerCommands {
  hw::Clip Clip;
  hw::Raster Raster;
  hw::Sf Sf;
  hw::Multisample Multisample;
  hw::SamplePattern SamplePattern;
  hw::SampleMask SampleMask;
  bool UsesCenterPattern = false;
};

struct BlendCommands {
  hw::BlendState State;
  hw::PsBlend PsBlend;
};

struct DepthStencilCommands {
  // Whether stencil writes with these references could change nothing, and only cost bandwidth.
  bool StencilUnchangedBy(uint32_t front, uint32_t back) const {
    return front == back && ((front == 0 && !StencilWritesWithReference0) ||
                             (front == UINT8_MAX && !StencilWritesWithReference255));
  }

  hw::WmDepthStencil WmDepthStencil;
  hw::DepthBounds DepthBounds;
  bool StencilWritesWithReference0 = false;
  bool StencilWritesWithReference255 = false;
  bool ShaderComputesStencil = false;
};

struct ViewInstancingState {
  // Whether a draw multiplies its instances by the number of active views.
  bool Replays() const {
    return VertexMode == ViewInstancingMode::Replay || MeshMode == ViewInstancingMode::Replay;
  }
  bool UsesListMask() const { return Desc.Flags & ViewInstancingDesc::EnableMasking; }

  ViewInstancingDesc Desc{};  // Its locations are the pipeline state's own copy.
  ViewInstancingMode VertexMode{};
  ViewInstancingMode MeshMode{};
  // Of the vertex stage, 32 bits each: the number of active views, their packed indices, and 0.
  // Either all three are there or none.
  std::array<ConstantSlot, 3> Constants;
  hw::PrimitiveReplication Replication;
};

// Whether the samples take the pattern that puts them all at the pixel's centre.
bool UsesCenterPattern(const GraphicsPipelineDescription& description, const hw::Raster& raster);

// Leaves out the elements that the vertex stage does not read.
InputLayoutCommands SetupInputLayout(const ElementLayout* layout, uint32_t elementMask,
                                     StripCutValue stripCut);

RasterizerCommands SetupRasterizerState(const AdapterInfo& info,
                                        const GraphicsPipelineDescription& description,
                                        const PipelineCompileContext& context,
                                        const StageState& stages);

BlendCommands SetupBlendState(const GraphicsPipelineDescription& description,
                              const PipelineCompileContext& context);

DepthStencilCommands SetupDepthStencilState(const PackedDepthStencil* state,
                                            const PixelRecord& pixel, const hw::PsExtra& extra);

ViewInstancingState SetupViewInstancing(const ViewInstancingDesc& desc,
                                        const GraphicsRecords& records);

}  // namespace TORVA
