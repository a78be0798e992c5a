// CopyTextureRegion: a box of one subresource or footprint, to a position in another.

#include <algorithm>

#include "blit/blitter/blitter_copy.h"
#include "blit/clear_color.h"
#include "blit/copy/copy_draw.h"
#include "blit/copy/texture_location.h"
#include "blit/kernels/copy_kernels.h"
#include "device/pending_extension.h"

namespace TORVA {
namespace {

// The sizes of its format and its row pitch are divisors later on.
const PlacedFootprint& RequireUsableFootprint(const PlacedFootprint* given) {
  const PlacedFootprint& footprint = Required(given);
  const hw::FormatDesc& format = hw::DescribeFormat(footprint.Format);
  Require(format.BytesPerElement() != 0 && format.BlockWidth() != 0);
  Require(footprint.Depth <= 1 || footprint.RowPitch != 0);
  return footprint;
}

// The location in its resource's main surface, in its own format.
CopySide DescribeLocation(const TextureLocation& location) {
  CopySide side = CopySide::Of(*location.Resource);
  if (location.IsSubresource()) side.Subresource = Low32(location.Position);
  if (location.IsFootprint()) {
    const PlacedFootprint& given = RequireUsableFootprint(location.Tag.pFootprint);
    side.Format = given.Format;
    side.Footprint = {given.Width,    given.Height,     given.Depth,
                      given.RowPitch, given.DepthPitch, location.Position};
  }
  return side;
}

bool HasSeparatePlanes(const Resource& resource) {
  return resource.Desc.Layout == TextureLayout::StandardSwizzle &&
         hw::DescribeFormat(resource.Desc.Format).IsMultiPlane();
}

const SurfaceRecord& SurfaceAt(const TextureLocation& location) {
  const Resource& resource = *location.Resource;
  if (location.IsStencilPlane()) return resource.Stencil;
  const uint32_t plane = location.PlaneIndex();
  const bool separate =
      HasSeparatePlanes(resource) && plane != 0 && plane <= resource.ExtraPlaneCount;
  return separate ? resource.Planes[plane - 1] : resource.Main;
}

void ChooseSurface(CopySide& side, const TextureLocation& location) {
  const Resource& resource = *location.Resource;
  const SurfaceRecord& surface = SurfaceAt(location);
  side.Layout = &Required(surface.LayoutResource);
  side.Address = surface.GpuVa;
  side.DepthStencil =
      resource.Desc.IsDepthStencil() && side.Layout->Has(InfoFlags::RenderCompressed);
  if (&surface == &resource.Stencil) {
    side.Aux = StencilAuxSurface(resource);
  } else if (&surface == &resource.Main && !IsDepth16(resource)) {
    side.Aux = MainAuxSurface(resource);
  }
}

BlitFormat FormatOfDepthPlane(BlitFormat format) {
  if (format.Bits() == 32 || format.Bits() == 64) return Format::R32Uint;
  return format.Bits() == 16 ? Format::R16Uint : format;
}

// An extension call can ask for the thread's next copy to count bytes instead of texels.
void ChooseFormats(BlitCopyDesc& copy, const TextureLocation& destination,
                   const TextureLocation& source) {
  const bool asBytes = PendingExtension::Take(ExtensionFunction::CopyTextureRegion,
                                              ExtensionFunction::CopyTextureRegion2)
                           .has_value();
  const auto choose = [&](CopySide& side, const Resource& resource) {
    if (asBytes) side.Format = Format::Unknown;
    if (destination.IsStencilPlane() || source.IsStencilPlane()) {
      side.Format = Format::R8Uint;
    } else if (destination.IsDepthPlane() || source.IsDepthPlane()) {
      side.Format = FormatOfDepthPlane(side.Format);
    }
    if (HasSeparatePlanes(resource)) {
      side.Format = FormatOfSeparatePlane(*side.Layout, side.Format.Desc->Id);
    }
  };
  choose(copy.Destination, *destination.Resource);
  choose(copy.Source, *source.Resource);
}

Box WholeSource(const CopySide& source) {
  if (!source.Footprint) return source.LevelBox(source.Mip(), source.Plane());
  const BlitFootprint& footprint = *source.Footprint;
  return {.Right = footprint.Width, .Bottom = footprint.Height, .Back = footprint.Depth};
}

CopyKernelDesc DescribeRegionDraws(const Adapter& adapter, const BlitCopyDesc& copy,
                                   const TextureLocation& destination,
                                   const TextureLocation& source, const Box* box) {
  CopyKernelDesc desc{copy, CopyMode::Region};
  desc.UncachedDestination = WantsUncachedCopies(adapter, *destination.Resource);
  ChooseSurface(desc.Destination, destination);
  ChooseSurface(desc.Source, source);
  if (destination.IsDepthPlane() && IsCompressedDepthFormat(*destination.Resource)) {
    desc.Destination.Aux = {};
  }
  ChooseFormats(desc, destination, source);
  if (!box) desc.SourceBox = WholeSource(desc.Source);

  // The slices of such a footprint need not be whole rows apart, so each is a surface of its own.
  const ResourceDescription& from = source.Resource->Desc;
  if (desc.Source.Footprint && from.IsBuffer() && from.Layout == TextureLayout::RowMajor) {
    desc.Source.Footprint->Depth = 1;
  }
  DescribeInterleavedSamples(desc);
  return desc;
}

void DrawRegion(CommandList& list, CopyKernelDesc desc, const Resource& destination,
                const Resource& source) {
  BeginCopyDraws(list, FlushPreset::BeforeTextureCopy);
  if (list.GetAdapter().AilFeatures.AilInitializeClearColorSurface.OnRegionCopy) {
    ResetClearState(list.Batch(), destination);
  }
  PrepareClearColors(list, desc, destination, source);

  RecordRegionCopyDraws(list, desc, {FlushPreset::AfterTextureCopy, EmitBufferCopyFlush});
}

}  // namespace

void CommandList::CopyTextureRegion(const TextureLocation& destination, const Point3D& position,
                                    const TextureLocation& source, const Box* box) {
  ++Work.Copies;
  FlushBarrierBatch();
  if (!destination.Resource || !source.Resource || (box && box->IsEmpty())) return;

  const Resource& to = *destination.Resource;
  const Resource& from = *source.Resource;
  const BlitCopyDesc copy{DescribeLocation(destination), DescribeLocation(source), position,
                          box ? *box : Box{}};
  if (IsComputeByDefault() && !to.Desc.IsMultisampled() && !from.Desc.IsMultisampled()) {
    return CopyTextureRegionOnComputeList(*this, destination, position, source, box);
  }
  const bool ofStencil = destination.IsStencilPlane() || source.IsStencilPlane();
  if (box && !ofStencil && CanCopyTextureRegionWithBlitter(*this, to, from, copy)) {
    return EmitCopyTextureRegionBlit(*this, to, from, copy);
  }
  const CopyKernelDesc desc = DescribeRegionDraws(m_adapter, copy, destination, source, box);
  if (!desc.SourceBox.IsEmpty()) DrawRegion(*this, desc, to, from);
}

}  // namespace TORVA
