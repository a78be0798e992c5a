// Writes a graphics pipeline state's commands, or those that a mask lets through, as a packet set.

#include <cstring>

#include "device/device.h"
#include "hw/common_commands.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

// Of the vertex stage, in the dummy partition that some GPUs need before the real one.
constexpr uint32_t DummyUrbEntryCount = 256;

// Appends the command as raw bytes. A type with a `Bytes` method varies in length, so just the
// length it reports is copied; any other type is copied whole.
template <class Command>
void EmitUnless(bool suppressed, ChunkList& stream, const Command& command) {
  if (suppressed) return;
  size_t size = sizeof(command);
  if constexpr (requires { command.Bytes(); }) size = command.Bytes();
  std::memcpy(stream.Reserve(size), &command, size);
}

void EmitInputLayoutGroup(ChunkList& stream, const InputLayoutCommands& layout,
                          const EmissionMask& mask) {
  EmitUnless(mask.VertexElements, stream, layout.Elements);
  for (size_t i = 0; i < layout.Instancing.size(); ++i) {
    // `test` checks its index and throws at 34 or more, where `[]` would read past the mask.
    EmitUnless(mask.Instancing.test(i), stream, layout.Instancing[i]);
  }
  EmitUnless(mask.Vf, stream, layout.Vf);
}

// Writes the stream-output command and after it the declaration list. The list goes out only if
// stream output is enabled, whatever the mask says, and some adapters need a stall behind it.
void EmitStreamOutput(ChunkList& stream, const StageState& stages, const EmissionMask& mask,
                      const AdapterWorkarounds& workarounds) {
  EmitUnless(mask.StreamOut, stream, stages.StreamOut);
  if (mask.SoDeclList || !stages.StreamOut.Get(hw::StreamOut::Enable)) return;
  EmitUnless(false, stream, stages.SoDeclList);
  if (!workarounds.StallAfterStreamOutDeclarations) return;
  stream.EnsureRoom(2 * sizeof(hw::PipeControl));
  stream.Emit<hw::PipeControl>(hw::Pipe::CsStall);
}

// With the workaround, a partition in which just the vertex stage is given an entry count goes
// first, then a flush, then the real partition.
void EmitUrbGroup(ChunkList& stream, const StageState& stages, const EmissionMask& mask,
                  const AdapterWorkarounds& workarounds) {
  if (workarounds.ReprogramUrb && !mask.Urb[UrbDomainStage]) {
    using enum hw::Stage;
    stream.Emit<hw::UrbAlloc>(Vertex).Set(hw::UrbAlloc::EntryCount, DummyUrbEntryCount);
    for (hw::Stage stage : {Domain, Geometry, Hull}) stream.Emit<hw::UrbAlloc>(stage);
    stream.Emit<hw::PipeControl>(hw::Pipe::HdcPipelineFlush);
  }
  // With three of the four bits set, `all` is false and all four allocations are written, the
  // three unchanged ones too.
  for (const hw::UrbAlloc& allocation : stages.Urb) EmitUnless(mask.Urb.all(), stream, allocation);
}

void EmitStageGroups(ChunkList& stream, const StageState& stages, const EmissionMask& mask,
                     const AdapterWorkarounds& workarounds) {
  EmitUnless(mask.Vs, stream, stages.Vs);
  EmitUnless(mask.VfSgvs, stream, stages.VfSgvs);
  EmitUnless(mask.VfComponentPacking, stream, stages.VfComponentPacking);
  EmitUnless(mask.VfStatistics, stream, stages.VfStatistics);
  EmitUnless(mask.Hs, stream, stages.Hs);
  EmitUnless(mask.Te, stream, stages.Te);
  EmitUnless(mask.Ds, stream, stages.Ds);
  EmitUnless(mask.Gs, stream, stages.Gs);
  EmitStreamOutput(stream, stages, mask, workarounds);
  EmitUnless(mask.Ps, stream, stages.Ps);
  EmitUnless(mask.Wm, stream, stages.Wm);
  EmitUnless(mask.PsExtra, stream, stages.PsExtra);
  EmitUnless(mask.Sbe, stream, stages.Sbe);
  EmitUnless(mask.SbeSwiz, stream, stages.SbeSwiz);
  EmitUrbGroup(stream, stages, mask, workarounds);
}

void EmitRasterizerGroup(ChunkList& stream, const RasterizerCommands& rasterizer,
                         const EmissionMask& mask) {
  EmitUnless(mask.Clip, stream, rasterizer.Clip);
  EmitUnless(mask.Raster, stream, rasterizer.Raster);
  EmitUnless(mask.Sf, stream, rasterizer.Sf);
  EmitUnless(mask.Multisample, stream, rasterizer.Multisample);
  EmitUnless(mask.SamplePattern, stream, rasterizer.SamplePattern);
  EmitUnless(mask.SampleMask, stream, rasterizer.SampleMask);
}

}  // namespace

// The key is `CompleteSetKey` or the `Id` of the pipeline state to come from. The groups have a
// fixed order, and a mask takes commands out without moving the others.
const PacketSet& GraphicsPipelineState::AddPacketSet(uint64_t key, const EmissionMask& mask) {
  return Packets.Add(key, [&](ChunkList& stream) {
    EmitInputLayoutGroup(stream, InputLayout, mask);
    EmitStageGroups(stream, Stages, mask, GetDevice().Info().Workarounds);
    EmitUnless(mask.Replication, stream, Views.Replication);
    EmitRasterizerGroup(stream, Rasterizer, mask);
    EmitUnless(mask.PsBlend, stream, Blend.PsBlend);
  });
}

// A queue starts with the standard sample pattern.
void GraphicsPipelineState::EmitStateCommands() {
  // The other members of the mask stay false, so nothing else is masked out of the complete set.
  // The centre pattern has to be written, because it is not what the queue starts with.
  AddPacketSet(StatePacketStream::CompleteSetKey, {.SamplePattern = !Rasterizer.UsesCenterPattern});
}

}  // namespace TORVA
