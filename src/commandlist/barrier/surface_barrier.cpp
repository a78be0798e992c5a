/*
 * Works out from a resource's auxiliary surfaces and its two states which resolves a transition
 * needs, and records them. A SurfaceBarrierPlanner serves one PlanSurfaceBarrier call, and its
 * depth, fast-clear and compression steps each fill in different fields of a single
 * TransitionWork. ApplyTransition turns that plan into commands, colour first, then depth and
 * stencil, then HiZ. Planning emits nothing, so both halves must be given the same resource and
 * subresource to agree.
 */
#include "commandlist/barrier/surface_barrier.h"

#include "commandlist/barrier/aux_state.h"
#include "commandlist/barrier/depth_resolve.h"
#include "commandlist/barrier/resource_states.h"

namespace TORVA {
namespace {

// Subresources are numbered plane by plane. With 10 mips and 2 slices the first plane holds 0 to
// 19, so 20 is the first index of the stencil plane. AllSubresources needs its own test, since as
// a number it would pass for a stencil index.
bool IsInStencilPlane(const Resource& resource, uint32_t subresource) {
  const uint32_t firstPlaneCount = uint32_t{resource.Desc.MipLevels} * resource.Desc.ArraySize();
  return subresource != AllSubresources && subresource >= firstPlaneCount;
}

// An adapter with compression enabled manages auxiliary data itself in most states.
class SurfaceBarrierPlanner {
  using enum ResourceStates;

 public:
  SurfaceBarrierPlanner(const Adapter& adapter, const Resource& resource, uint32_t subresource,
                        ResourceStates before, ResourceStates after)
      : m_adapter(adapter),
        m_resource(resource),
        m_before(before),
        m_after(after),
        m_managed(adapter.IsCompressionEnabled()),
        m_inDepthPlane(!IsInStencilPlane(resource, subresource)),
        m_coversStencil(resource.HasStencil &&
                        (subresource == AllSubresources || !m_inDepthPlane)) {}

  TransitionWork Plan() {
    if (m_resource.Has(AuxMask::HiZ) && (m_inDepthPlane || m_coversStencil)) PlanDepth();
    if (m_resource.Has(AuxMask::ColorCompression)) PlanFastClear();
    if (m_resource.Has(AuxMask::Compression)) PlanCompression();
    return m_work;
  }

 private:
  struct HizStates {
    ResourceStates Aware;    // These see the depth through the hierarchical surface.
    ResourceStates Unaware;  // These use the depth surface alone.
  };

  bool IsSingleSampled() const { return m_resource.Desc.SampleCount == 1; }
  // A multisampled surface does not count, whatever its HiZCompressed flag says.
  bool HasCompressedHiz() const { return IsSingleSampled() && m_resource.Aux.HiZCompressed; }

  HizStates ClassifyStates() const {
    constexpr ResourceStates Candidates =
        StateGroup::Depth | ShaderResource | StateGroup::Transfers;
    const Format format = m_resource.Desc.Format;
    // With compressed HiZ this full set stands, which leaves CopyDest, ResolveDest and
    // ResolveSource unaware. Without it, multisampled surfaces lose shader reads and copies, and
    // the 24-bit formats lose copies only. A state outside Candidates, such as UnorderedAccess,
    // falls into neither group.
    ResourceStates aware = StateGroup::Depth | ShaderResource | CopySource;
    if (!HasCompressedHiz()) {
      if (m_resource.Main.LayoutResource->SampleCount() > 1) {
        aware = StateGroup::Depth;
      } else if (format >= Format::R24G8Typeless && format <= Format::R24UnormX8Typeless) {
        aware &= ~CopySource;
      }
    }
    return {aware, Candidates & ~aware};
  }

  void PlanDepth() {
    const HizStates states = ClassifyStates();
    const bool leavesHiz = HasAny(m_before, states.Aware) && IsCommonOr(m_after, states.Unaware);
    const bool leavesDepthUnit =
        HasAny(m_before, StateGroup::Depth) && IsCommonOr(m_after, ~StateGroup::Depth);
    // Going from DepthWrite to PixelShaderResource with compressed HiZ meets only leavesDepthUnit,
    // as shader reads are aware of HiZ. An unmanaged adapter then resolves in full, while
    // PlanManagedDepth finds nothing to do.
    if (leavesHiz || leavesDepthUnit) {
      if (m_managed) {
        PlanManagedDepth();
      } else {
        // Also set for an index in the stencil plane, where ResolveDepthPlanes turns it into a
        // stencil resolve.
        m_work.DepthResolve = true;
      }
    }

    const bool returnsToHiz = IsCommonOr(m_before, states.Unaware) && HasAny(m_after, states.Aware);
    // On a managed adapter HiZ falls behind only through a copy or resolve into the surface, or
    // through Common, which may hide one.
    const bool hizIsStale = !m_managed || IsCommonOr(m_before, CopyDest | ResolveDest);
    // The second test catches CopyDest to Common: Common has no aware bit, so returnsToHiz is
    // false, yet the copy has left HiZ out of date.
    m_work.HizResolve = m_inDepthPlane && ((returnsToHiz && hizIsStale) || m_before == CopyDest);
  }

  void PlanManagedDepth() {
    const bool overwrittenRaw = HasAny(m_after, CopyDest) && CopyNeedsPlainDepth();
    const RlmLayout* stencil = m_resource.Stencil.LayoutResource;
    m_work.StencilResolve =
        overwrittenRaw && m_coversStencil && stencil && stencil->Has(InfoFlags::RenderCompressed);
    // StencilResolve has to be decided before this return, because it is the only work a
    // stencil-plane index can get from here.
    if (!m_inDepthPlane) return;

    const bool hasPartialResolve = m_adapter.Info.Features.MultisampledDepthCompression;
    m_work.PartialDepthResolve =
        !HasCompressedHiz() && hasPartialResolve && HasAny(m_after, ~StateGroup::Transfers);
    // Take a multisampled surface on an adapter with partial resolves. Going to
    // PixelShaderResource it gets the partial resolve alone; going to CopySource, a transfer, it
    // gets the full one. Common also ends in a full resolve.
    m_work.DepthResolve =
        (!HasCompressedHiz() && !m_work.PartialDepthResolve) ||
        IsCommonOr(m_after, ResolveDest | FlagsIf(!hasPartialResolve, CopySource)) ||
        (overwrittenRaw && m_resource.Has(AuxMask::Compression));
  }

  // Later families are excused for R16Typeless only; D16Unorm and R16Unorm still need plain depth
  // there.
  bool CopyNeedsPlainDepth() const {
    const Format format = m_resource.Desc.Format;
    const bool laterFamily =
        m_adapter.Info.ProductFamily > AdapterTraits_Vela2::ProductFamilyChannelLast;
    return IsSingleSampled() && HasOwnDepthCompression(format) &&
           !(format == Format::R16Typeless && laterFamily);
  }

  // RenderTarget to Common counts as a read, because Common may stand for one. On a managed
  // adapter even that resolves only resources marked NeedsFullFlush.
  void PlanFastClear() {
    const bool isRead =
        HasAny(m_before, RenderTarget | UnorderedAccess) && IsCommonOr(m_after, StateGroup::Reads);
    const bool isCopiedInto = HasAny(m_before, StateGroup::Writes) && m_after == CopyDest;
    m_work.Color.FastClear = (isRead || isCopiedInto) && (!m_managed || m_resource.NeedsFullFlush);
  }

  void PlanCompression() {
    // Set whether or not a resolve follows; ApplyTransition acts on it only together with a colour
    // resolve.
    m_work.MarkAuxCompressed = m_before == UnorderedAccess;
    if (m_after == UnorderedAccess) {
      m_work.Color.Compression =
          m_managed ? m_resource.NeedsFullFlush : m_adapter.Version().Interface != Interface12_20;
    } else if (m_after == Common && !m_managed) {
      // The Reads group contains UnorderedAccess and StreamOut, so leaving those for Common counts
      // as use too.
      const bool wasInUse =
          HasAny(m_before, StateGroup::Reads) || m_before == CopyDest || m_before == RenderTarget;
      m_work.Color.Compression = wasInUse && !StaysCompressedWhenCommon();
    }
  }

  bool StaysCompressedWhenCommon() const {
    return m_resource.CompressedFormat && m_resource.Has(AuxMask::Unified) &&
           m_adapter.Info.Features.CompressionFormats &&
           LookupSurfaceFormat(hw::GetSurfaceFormatCode(m_resource.Desc.Format))
               .ReadableWhenCompressed;
  }

  const Adapter& m_adapter;
  const Resource& m_resource;
  const ResourceStates m_before;
  const ResourceStates m_after;
  const bool m_managed;
  // Also true for AllSubresources, so this and m_coversStencil can both hold.
  const bool m_inDepthPlane;
  const bool m_coversStencil;
  TransitionWork m_work;
};

void ResolveDepthPlanes(CommandList& list, const Resource& resource, uint32_t subresource,
                        const TransitionWork& work) {
  const bool stencilPlane = IsInStencilPlane(resource, subresource);
  const bool withStencil = stencilPlane || (subresource == AllSubresources && work.StencilResolve);
  const DepthResolve mode =
      FlagsIf(!stencilPlane, DepthResolve::Depth) |
      FlagsIf(withStencil && resource.Stencil.LayoutResource, DepthResolve::Stencil);
  // The mode is empty for a stencil-plane index when the stencil has no layout of its own, and
  // then no pass is recorded.
  if (mode != DepthResolve{})
    EmitDepthStencilBuffers(list, resource, subresource, mode, work.PartialDepthResolve);
}

}  // namespace

SurfaceFormatCaps LookupSurfaceFormat(hw::SurfaceFormat format) {
  using enum hw::SurfaceFormat;
  switch (format) {
    case R16G16B16A16Float:
    case R16G16B16X16Float:
    case B8G8R8A8Unorm:
    case B8G8R8A8UnormSrgb:
    case R10G10B10A2Unorm:
    case R8G8B8A8Unorm:
    case R8G8B8A8UnormSrgb:
    case R10G10B10A2Extension: return {.ReadableWhenCompressed = true};
    default: return {};
  }
}

TransitionWork PlanSurfaceBarrier(const Adapter& adapter, const Resource& resource,
                                  uint32_t subresource, ResourceStates before,
                                  ResourceStates after) {
  return SurfaceBarrierPlanner(adapter, resource, subresource, before, after).Plan();
}

void ApplyTransition(CommandList& list, const Resource& resource, uint32_t subresource,
                     const TransitionWork& work) {
  if (work.Color.Resolves()) {
    if (work.MarkAuxCompressed) WriteAuxStateWords(list, resource);
    TransitionResourceState(list, resource, subresource, work.Color);
  }
  if (work.DepthResolve || work.PartialDepthResolve || work.StencilResolve)
    ResolveDepthPlanes(list, resource, subresource, work);
  // Comes after the depth resolve because HiZ is rebuilt from the depth surface, which must be up
  // to date by then.
  if (work.HizResolve)
    EmitDepthStencilBuffers(list, resource, subresource, DepthResolve::HiZ,
                            work.PartialDepthResolve);
}

}  // namespace TORVA
