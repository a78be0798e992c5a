/*
 * Finds which commands two graphics pipeline states have in common, so that a switch between them
 * sends only the rest. Each command of the next state is compared with its counterpart in the
 * previous one, and equality sets a bit in an `EmissionMask`. `AddPacketSet` then writes the
 * commands whose bits are clear and keeps the set in the next state.
 */
#include "pipeline/graphics/state_delta.h"

#include <algorithm>

namespace TORVA {
namespace {

void CompareInputLayout(EmissionMask& equal, const InputLayoutCommands& next,
                        const InputLayoutCommands& previous) {
  equal.VertexElements = next.Elements == previous.Elements;
  // Bits past the shorter list stay false. With three commands now and two before, the first two
  // are compared and the third is always sent.
  const size_t shared =
      std::min({next.Instancing.size(), previous.Instancing.size(), equal.Instancing.size()});
  for (size_t i = 0; i < shared; ++i)
    equal.Instancing[i] = next.Instancing[i] == previous.Instancing[i];
  equal.Vf = next.Vf == previous.Vf;
}

void CompareStageState(EmissionMask& equal, const StageState& next, const StageState& previous) {
  equal.Vs = next.Vs == previous.Vs;
  equal.VfSgvs = next.VfSgvs == previous.VfSgvs;
  equal.VfComponentPacking = next.VfComponentPacking == previous.VfComponentPacking;
  equal.VfStatistics = next.VfStatistics == previous.VfStatistics;
  equal.Hs = next.Hs == previous.Hs;
  equal.Te = next.Te == previous.Te;
  equal.Ds = next.Ds == previous.Ds;
  equal.Gs = next.Gs == previous.Gs;
  equal.StreamOut = next.StreamOut == previous.StreamOut;
  // A pipeline that does not stream out has never sent its declarations.
  equal.SoDeclList =
      next.SoDeclList == previous.SoDeclList && previous.StreamOut.Get(hw::StreamOut::Enable);
  equal.Ps = next.Ps == previous.Ps;
  equal.Wm = next.Wm == previous.Wm;
  equal.PsExtra = next.PsExtra == previous.PsExtra;
  equal.Sbe = next.Sbe == previous.Sbe;
  equal.SbeSwiz = next.SbeSwiz == previous.SbeSwiz;
  // Kept for each stage, since the domain stage's bit alone has a meaning when the allocations are
  // written.
  for (size_t i = 0; i < UrbStageCount; ++i) equal.Urb[i] = next.Urb[i] == previous.Urb[i];
}

void CompareRasterizer(EmissionMask& equal, const RasterizerCommands& next,
                       const RasterizerCommands& previous) {
  equal.Clip = next.Clip == previous.Clip;
  equal.Raster = next.Raster == previous.Raster;
  equal.Sf = next.Sf == previous.Sf;
  equal.Multisample = next.Multisample == previous.Multisample;
  equal.SamplePattern = next.SamplePattern == previous.SamplePattern;
  equal.SampleMask = next.SampleMask == previous.SampleMask;
}

}  // namespace

// The mask starts out all false, which means that everything is sent, and each comparison can only
// take commands away.
const PacketSet& BuildStateDelta(GraphicsPipelineState& pipeline,
                                 const GraphicsPipelineState& previous) {
  EmissionMask equal;
  CompareInputLayout(equal, pipeline.InputLayout, previous.InputLayout);
  CompareStageState(equal, pipeline.Stages, previous.Stages);
  equal.Replication = pipeline.Views.Replication == previous.Views.Replication;
  CompareRasterizer(equal, pipeline.Rasterizer, previous.Rasterizer);
  equal.PsBlend = pipeline.Blend.PsBlend == previous.Blend.PsBlend;
  // Stored under the previous state's `Id`, the key that `StateDelta` looks up. The set holds for
  // this direction only: going back needs one of its own in the other state.
  return pipeline.AddPacketSet(previous.Id, equal);
}

}  // namespace TORVA
