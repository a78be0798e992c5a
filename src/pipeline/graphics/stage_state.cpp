/*
 * Turns the compiled records of a graphics pipeline into its hardware stage commands. The buffers
 * are allocated first, then each stage that is present has its commands copied from its record,
 * its kernels and constants uploaded and its scratch space assigned. A stage that is absent keeps
 * default commands, with a few fields set for some stages. The pixel stage also decides here
 * whether depth and stencil tests may run early, from the compiled record together with the
 * depth-stencil and blend state.
 */
#include "pipeline/graphics/stage_state.h"

#include <algorithm>

#include "device/device.h"
#include "pipeline/compile/blend_analysis.h"
#include "pipeline/state/depth_stencil_state.h"

namespace TORVA {
namespace {

// Switches on the depth and stencil tests ahead of the pixel stage, and lets pixels finish out of
// order, wherever that cannot change the result.
void ChooseEarlyTests(StageState& state, const AdapterInfo& info,
                      const GraphicsPipelineDescription& description, const PixelRecord& record,
                      const hw::WmDepthStencil& tests) {
  const hw::PsExtra& extra = state.PsExtra;
  const bool writesDepth = tests.Get(tests.DepthWrite);
  const bool writesStencil = tests.Get(tests.StencilWrite);
  const bool hasUav = extra.Get(extra.HasUav);
  // A computed depth or stencil value matters only if the matching write is enabled.
  const bool writesComputedValue = (extra.Get(extra.ComputedDepthMode) != 0 && writesDepth) ||
                                   (extra.Get(extra.ComputesStencil) && writesStencil);
  // A pixel that is killed must not leave depth or stencil behind, as it would if the tests and
  // their writes had come before the kernel ran.
  const bool mayTestEarly = !record.ForbidsEarlyTests &&
                            !(extra.Get(extra.KillsPixels) && (writesDepth || writesStencil)) &&
                            !(writesComputedValue && description.NumRenderTargets > 1);

  hw::Ps& ps = state.Ps;
  // A UAV keeps early tests off at this point. They are still switched on at the end if the
  // results turn out to commute.
  ps.Set(ps.EarlyTests, mayTestEarly && !hasUav);
  if (!mayTestEarly || (ps.Get(ps.Dispatch32) && info.Workarounds.NoEarlyTestWithSimd32)) return;
  // Whether the results commute is known only from the state objects, which a stored entry alone
  // does not have.
  if (!description.DepthStencil) return;

  const bool stencilCommutes =
      !writesStencil || description.DepthStencil->StencilReferenceIndependent;
  // Depth that is written commutes only under a real comparison. With the test off, or with
  // `Always`, the last pixel to arrive would win, so the order would show.
  const bool depthCommutes =
      !writesDepth ||
      (tests.Get(tests.DepthTest) && tests.Get(tests.DepthFunction) != hw::CompareFunction::Always);
  // Without render targets, depth decides, or with a UAV the absence of depth writes and computed
  // values. With render targets, depth must not be written and the blend must commute for the
  // bound formats.
  const bool colorCommutes =
      description.NumRenderTargets == 0
          ? (hasUav ? !writesComputedValue && !writesDepth : depthCommutes)
          : !writesDepth && description.Blend &&
                BlendsCommute(description.Blend->Desc, description.BoundFormats());
  if (!stencilCommutes || !colorCommutes) return;
  ps.Set(ps.EarlyTests);
  ps.Set(ps.OrderIndependent);
}

// The packing describes only the elements that are read, as the input layout will.
void BuildVertexFetchState(StageState& state, const VertexRecord& record) {
  hw::VfComponentPacking& packing = state.VfComponentPacking;
  uint32_t packed = 0;
  for (uint32_t element = 0; element < hw::MaxVertexElements; ++element) {
    // `packed` never exceeds `element`, so this clears a slot before anything is packed into it.
    // If only elements 0 and 2 are read, their masks land in slots 0 and 1, and `InputElementMask`
    // becomes 0b101.
    packing.Set(packing.ComponentMask[element], 0);
    if (record.InputComponentMasks[element] == 0) continue;
    packing.Set(packing.ComponentMask[packed++], record.InputComponentMasks[element]);
    state.InputElementMask |= 1u << element;
  }
}

// Builds one `StageState`. It keeps references to its arguments, so it must not outlive them, and
// `Run` is meant for a single call, since it uploads into the buffers.
class StageSetup {
 public:
  StageSetup(Device& device, const GraphicsPipelineDescription& description,
             const PipelineCompileContext& context, PipelineBuffers& buffers,
             const hw::WmDepthStencil* tests)
      : m_device(device),
        m_description(description),
        m_context(context),
        m_buffers(buffers),
        m_tests(description.DepthStencil ? &description.DepthStencil->WmDepthStencil : tests) {}

  StageState Run() {
    const GraphicsRecords& records = m_context.Records();
    SetupVertexStage(records.Vertex);
    SetupHullStage(records.Hull);
    SetupDomainStage(records.Domain);
    SetupGeometryStage(records.Geometry);
    SetupStreamOutput(records.Geometry);
    SetupPixelStage(records.Pixel);
    // The order is vertex, hull, domain, geometry. The allocations are taken from the records
    // whether or not the stage is present.
    m_state.Urb = {records.Vertex.UrbAllocation.As<hw::UrbAlloc>(),
                   records.Hull.UrbAllocation.As<hw::UrbAlloc>(),
                   records.Domain.UrbAllocation.As<hw::UrbAlloc>(),
                   records.Geometry.UrbAllocation.As<hw::UrbAlloc>()};
    return m_state;
  }

 private:
  const auto& FloatModes() const {
    return m_device.GetAdapter().AilFeatures.AilEnableAlternativeFloatingPointMode;
  }

  void SetupVertexStage(const VertexRecord& record) {
    if (!m_context.HasStage(record.Stage)) return;
    hw::Vs& vs = m_state.Vs = record.Vs.As<hw::Vs>();
    m_state.VfSgvs = record.VfSgvs.As<hw::VfSgvs>();
    if (FloatModes().VertexMarker) vs.Set(vs.AlternateFloatMode);
    Place(record, vs, vs.KernelStart);
    BuildVertexFetchState(m_state, record);
  }

  void SetupHullStage(const HullRecord& record) {
    hw::Hs& hs = m_state.Hs;
    if (!m_context.HasStage(record.Stage)) {
      hs.Set(hs.Statistics);
      hs.Set(hs.UrbReadLength, 1);
      return;
    }
    hs = record.Hs.As<hw::Hs>();
    m_state.Te = record.Te.As<hw::Te>();
    Place(record, hs, hs.KernelStart);
  }

  void SetupDomainStage(const DomainRecord& record) {
    hw::Ds& ds = m_state.Ds;
    if (!m_context.HasStage(record.Stage)) {
      ds.Set(ds.Statistics);
      ds.Set(ds.UrbReadLength, 1);
      return;
    }
    ds = record.Ds.As<hw::Ds>();
    Place(record, ds, ds.KernelStart, ds.DualPatchKernelStart);
  }

  void SetupGeometryStage(const GeometryRecord& record) {
    hw::Gs& gs = m_state.Gs;
    if (!m_context.HasStage(record.Stage)) return gs.Set(gs.Statistics);
    gs = record.Gs.As<hw::Gs>();
    Place(record, gs, gs.KernelStart);
    // On this family a record that needs a wide output vertex has its compiled topology replaced.
    if (m_device.Info().IsFamilyA() && record.NeedsWideOutputVertex) {
      gs.Set(gs.OutputTopology, hw::Topology::RectList);
    }
  }

  void SetupStreamOutput(const GeometryRecord& record) {
    // Depends on the record's own flag and not on whether there is a geometry stage.
    if (!record.HasStreamOutput) return m_state.StreamOut.Set(hw::StreamOut::Statistics);
    m_state.StreamOut = record.Streamout.As<hw::StreamOut>();
    m_state.SoDeclList = record.SoDeclList.As<decltype(m_state.SoDeclList)>();
    Require(m_state.SoDeclList.EntryCount() <= hw::MaxSoDeclEntries, E_FAIL);
  }

  void SetupPixelStage(const PixelRecord& record) {
    hw::Ps& ps = m_state.Ps;
    if (!m_context.HasStage(record.Stage)) {
      ps.Set(ps.Dispatch16);
      m_state.Wm.Set(hw::Wm::Statistics);
      return;
    }
    ps = record.Ps.As<hw::Ps>();
    m_state.PsExtra = record.PsExtra.As<hw::PsExtra>();
    m_state.Wm = record.Wm.As<hw::Wm>();
    m_state.Sbe = record.Sbe.As<hw::Sbe>();
    if (FloatModes().PixelMarker) ps.Set(ps.AlternateFloatMode);
    // Has to follow the copies above, because it reads the dispatch width and the `PsExtra` bits
    // from `m_state`.
    if (m_tests) ChooseEarlyTests(m_state, m_device.Info(), m_description, record, *m_tests);
    Place(record, ps, ps.KernelStart, ps.KernelStart1, ps.KernelStart2);
  }

  // Gives a stage its memory. There is one field for each of the record's kernels.
  template <class Command, class... KernelFields>
  void Place(ConstStageRecord record, Command& command, const KernelFields&... kernelStarts) {
    // A fold over the comma operator runs from left to right, so the first field gets kernel 0,
    // the second kernel 1 and so on. For the domain stage, kernel 1 is the dual-patch one.
    size_t kernel = 0;
    (PlaceKernel(record, kernel++, command, kernelStarts), ...);
    AssignScratchSpace(record, command);

    const GpuAddress data = m_buffers.Data.UploadData(record.Constants());
    m_state.Constants[record.Stage().InputIndex] = StageConstants(record, data);
  }

  template <class Command, class KernelField>
  void PlaceKernel(ConstStageRecord record, size_t kernel, Command& command,
                   const KernelField& start) {
    const Bytes code = record.Kernels()[kernel].View();
    // The start field then keeps what the record had in it.
    if (code.empty()) return;
    const PlacedKernelTable& placed = m_context.PlacedKernels;
    // Kernels that already have a place are only referred to. `SetupShaderStages` reserves no
    // kernel space in that case, so an upload here would have no room.
    command.Set(start, placed.Placed ? placed.Kernels[record.Stage().InputIndex][kernel]
                                     : m_buffers.Kernels.UploadKernel(code));
  }

  template <class Command>
  void AssignScratchSpace(ConstStageRecord record, Command& command) {
    const KernelInfo& info = record.Info();
    if (info.ScratchSize == 0 && info.SpillSize == 0) return;

    if constexpr (!std::is_same_v<Command, hw::Ps>) command.Set(command.ScratchBaseHigh, 0);
    command.Set(command.ScratchBase,
                AssignScratch(m_device.StageOwners[record.Stage().Stage],
                              command.Get(command.PerThreadScratch), info.ScratchSize,
                              ScratchThreadsOf(m_device.Info(), command)));
  }

  Device& m_device;
  const GraphicsPipelineDescription& m_description;
  const PipelineCompileContext& m_context;
  PipelineBuffers& m_buffers;
  const hw::WmDepthStencil* const m_tests;
  StageState m_state;
};

}  // namespace

StageState SetupShaderStages(Device& device, const GraphicsPipelineDescription& description,
                             const PipelineCompileContext& context, PipelineBuffers& buffers,
                             const hw::WmDepthStencil* storedTests) {
  // A copy, because the kernel size may be dropped while the context stays as it is.
  PipelineBufferSizes sizes = context.Sizes;
  if (context.PlacedKernels.Placed) sizes.Kernels = 0;
  buffers.Allocate(device, sizes);
  return StageSetup(device, description, context, buffers, storedTests).Run();
}

}  // namespace TORVA
