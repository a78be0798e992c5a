// A graphics pipeline state. All its hardware state is encoded when it is created, so that binding
// it is a copy of bytes.

#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/compile/compile_context.h"
#include "pipeline/graphics/fixed_function.h"
#include "pipeline/graphics/stage_state.h"
#include "pipeline/pipeline_state.h"

namespace TORVA {

struct StoredFixedFunctions;

// The commands that a packet set leaves out, in the order in which it has the others.
struct EmissionMask {
  bool VertexElements = false;
  std::bitset<34> Instancing;  // A pipeline with more instancing commands cannot be written.
  bool Vf = false;

  bool Vs = false, VfSgvs = false, VfComponentPacking = false, VfStatistics = false;
  bool Hs = false, Te = false;
  bool Ds = false;
  bool Gs = false, StreamOut = false, SoDeclList = false;
  bool Ps = false, Wm = false, PsExtra = false, Sbe = false, SbeSwiz = false;
  // The four allocations are left out only together. The domain stage's bit alone also leaves out
  // the workaround that precedes them.
  std::bitset<UrbStageCount> Urb;

  bool Replication = false;
  bool Clip = false, Raster = false, Sf = false;
  bool Multisample = false, SamplePattern = false, SampleMask = false;
  bool PsBlend = false;
};

class GraphicsPipelineState final : public PipelineState {
 public:
  // `variant` has the constants to specialise for, and is null for any other pipeline state.
  GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                        const GraphicsPipelineDescription& description,
                        const GraphicsKey* variant = nullptr);
  // From a library's stored entry, which starts at the first byte of `entry`: its stage records
  // and fixed-function commands take the place of a compile, and the entry gives the compile mode.
  // An entry that does not describe what `description` does is E_INVALIDARG.
  GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                        const GraphicsPipelineDescription& description, Bytes entry)
      : GraphicsPipelineState(handle, device, description, entry, false) {}
  // From a stored entry alone, which then names the stages and describes the pipeline itself.
  GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device, Bytes entry)
      : GraphicsPipelineState(handle, device, {}, entry, true) {}
  ~GraphicsPipelineState() override;

  bool HasStage(ShaderStage stage) const { return StageMask & StageBit(stage); }

  // Writes the packet set of a key that `Packets.Find` did not know. Any thread may call it.
  const PacketSet& AddPacketSet(uint64_t key, const EmissionMask& mask);

  // A kernel that writes nothing, placed on first use. Any thread may call it.
  GpuAddress NullPixelShader();

  // What a draw reads comes first.
  uint32_t StageMask = 0;                  // Of `StageBit`s.
  uint32_t InputControlPoints = 0;         // 0 without tessellation.
  std::optional<uint32_t> DriverRootSlot;  // A root parameter that each draw sets.
  bool ReadsDrawArguments = false;         // That parameter takes an indirect draw's address.
  bool ReadsHeapBase = false;              // In any stage.
  bool RunsPerSample = false;
  bool DisablesScissorClamp = false;
  bool BlendsAdditively = false;      // Pixels only add up, and leave no other trace.
  uint32_t StaticSamplerPointer = 0;  // The first of its root signature.
  ViewInstancingState Views;

  GraphicsPipelineDescription Description;
  StageState Stages;
  InputLayoutCommands InputLayout;
  RasterizerCommands Rasterizer;
  BlendCommands Blend;
  DepthStencilCommands DepthStencil;
  PipelineCompileContext Context;

 private:
  GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                        const GraphicsPipelineDescription& description, Bytes entry,
                        bool entryAlone);

  void OwnViewLocations(std::span<const ViewInstanceLocation> given);
  void Build(bool isVariant);
  void BuildFixedFunctions();
  void TakeFixedFunctions(const GraphicsEntryHeader& header, StoredFixedFunctions stored);
  void Finish(bool isVariant);
  void SummarizeStages();
  void BuildProfileRecords();
  bool OnlyAddsColor() const;
  void EmitStateCommands();

  std::vector<ViewInstanceLocation> m_viewLocations;
  KernelBufferSlot m_nullPixelShader;  // Guarded by the mutex of `Packets`.
};

inline GraphicsPipelineState& PipelineState::AsGraphics() {
  return static_cast<GraphicsPipelineState&>(*this);
}

}  // namespace TORVA
