/*
 * Turns a layout plan into layout objects, then works out how a resource fills its memory. The
 * constructor creates an object for each surface planned with its own layout; Arrange reads their
 * sizes and alignments to put the auxiliary surfaces behind the data. Arrange dereferences the
 * main layout, so that one must have been created first.
 */
#include "resource/planned_layouts.h"

namespace TORVA {
namespace {

// Arrange packs the surfaces in this order, so changing it moves their offsets. Extra planes are
// absent because they count as data.
constexpr SurfaceRole AuxiliaryOrderInMemory[] = {
    SurfaceRole::HiZ, SurfaceRole::Stencil, SurfaceRole::CompressionControl,
    SurfaceRole::MultisampleControl, SurfaceRole::ClearColor};

}  // namespace

PlannedLayouts::PlannedLayouts(LayoutContext& library, const RlmLayoutPlan& plan)
    : m_mask(plan.Mask) {
  for (const SurfaceRole role : AllSurfaceRoles) {
    if (plan.Surfaces[role].Where != PlannedSurface::Home::OwnLayout) continue;
    RlmCreateRecord record = plan.Surfaces[role].Record;
    record.CreateMarker = 1;
    m_layouts[role] = CreateOwnedLayout(library, record);
    // m_complete stays false, and m_layouts still owns the layouts created so far.
    if (!m_layouts[role]) return;
  }
  m_complete = true;
}

PerSurface<uint64_t> PlannedLayouts::Arrange(const ResourceDescription& description,
                                             ResourceAllocation& allocation) const {
  const RlmLayout& main = *Own(SurfaceRole::Main);
  // Depth buffers are laid out in two dimensions.
  const ResourceDimension dimension =
      description.IsDepthStencil() && description.Dimension == ResourceDimension::Texture1D
          ? ResourceDimension::Texture2D
          : description.Dimension;
  // Reads allocation.Layout as an input, so it must come before the assignment below replaces the
  // whole record.
  const TextureLayout code = LayoutCodeOf(main.Flags(), description, dimension, allocation.Layout);
  const uint64_t mainSize = main.Size();
  const uint64_t dataSize =
      code == TextureLayout::StandardSwizzle ? StandardSwizzleSize() : mainSize;

  PerSurface<uint64_t> offsets;
  // With a main size of 0x10000 and a standard-swizzle size of 0x30000, a surface that starts at
  // 0x10000 here gets offset 0x30000.
  uint64_t end = mainSize;
  uint64_t auxiliarySize = 0;
  for (const SurfaceRole role : AuxiliaryOrderInMemory) {
    const RlmLayout* const layout = Own(role);
    if (!layout) continue;
    const uint64_t start = AlignUp(end, layout->Alignment());
    end = start + layout->Size();
    auxiliarySize = AlignUp(auxiliarySize + layout->Size(), layout->Alignment());
    // In the heap they follow the data as applications see it, planes included.
    offsets[role] = start - mainSize + dataSize;
  }

  const bool hasAuxiliary = m_mask != AuxMask::None;
  allocation = {.ResourceDataSize = dataSize,
                .AdditionalDataSize = hasAuxiliary ? auxiliarySize : 0,
                .ResourceDataAlignment = main.Alignment(),
                .AdditionalDataHeaderAlignment = 1,
                .AdditionalDataAlignment = hasAuxiliary ? AuxiliaryAlignment() : 1};
  SetLayoutCode(allocation, code);
  return offsets;
}

uint64_t PlannedLayouts::StandardSwizzleSize() const {
  uint64_t size = 0;
  for (const auto role : {SurfaceRole::Main, SurfaceRole::SecondPlane, SurfaceRole::ThirdPlane}) {
    if (const RlmLayout* const layout = Own(role)) size += layout->StandardSwizzleSize();
  }
  return size;
}

// The first role with a layout decides, so the order matters. Auxiliary data inside the main
// object has no such layout and takes the main alignment.
uint32_t PlannedLayouts::AuxiliaryAlignment() const {
  for (const auto role :
       {SurfaceRole::CompressionControl, SurfaceRole::Stencil, SurfaceRole::HiZ}) {
    if (const RlmLayout* const layout = Own(role)) return layout->Alignment();
  }
  return Own(SurfaceRole::Main)->Alignment();
}

}  // namespace TORVA
