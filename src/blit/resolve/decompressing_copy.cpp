// The decompressing resolve: the source's compressed data read through its auxiliary surface and
// written plainly, by the copy draws of CopyTextureRegion between two described subresources.

#include <algorithm>

#include "blit/copy/copy_draw.h"
#include "blit/resolve/resolve_draws.h"
#include "blit/resolve/resolve_surface.h"
#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

constexpr AuxMask CompressedKinds = AuxMask::MultisampleControl | AuxMask::Compression;

bool IsDepthStencil(const Resource& resource) {
  return resource.Desc.IsDepthStencil() || resource.HasStencil;
}

// Formats whose copy takes the stencil plane of a depth-stencil resource.
bool NamesStencil(Format format) {
  return format == Format::D24UnormS8Uint || format == Format::D32FloatS8X24Uint;
}

// A depth plane is copied as integers of its element size.
BlitFormat DepthCopyFormat(Format resourceFormat) {
  const uint32_t bits = hw::DescribeFormat(resourceFormat).BitsPerElement;
  if (bits == 32 || bits == 64) return Format::R32Uint;
  return bits == 16 ? BlitFormat(Format::R16Uint) : BlitFormat(resourceFormat);
}

bool IsRenderCompressed(const SurfaceRecord& surface) {
  return surface.LayoutResource->Has(InfoFlags::RenderCompressed);
}

// The main surface of a depth-stencil resource whose samples lie side by side is copied as the
// surface that holds them, its mip level that many texels wider and taller. A stencil plane or a
// colour surface keeps its layout.
void DescribeInterleavedDepth(CopySide& side, const Resource& resource) {
  const RlmLayout& layout = *side.Layout;
  if (!IsDepthStencil(resource) || &layout != resource.Main.LayoutResource ||
      !layout.IsInterleaved()) {
    return;
  }
  const uint32_t mip = side.Mip();
  TexelExtent extent = InterleavedExtent(layout, mip);
  extent.Depth = layout.MipDepth(mip);
  DescribeRawSamples(side, extent);
}

// A colour resource is copied through its main surface and, when compressed, its auxiliary one.
CopySide ColourSide(const Resource& resource) {
  CopySide side = CopySide::Of(resource);
  if (resource.Has(CompressedKinds)) side.Aux = MainAuxSurface(resource);
  return side;
}

// What both sides add to the surface that they copy through.
CopySide Placed(CopySide side, const Resource& resource, uint32_t subresource) {
  side.Subresource = subresource;
  DescribeInterleavedDepth(side, resource);
  return side;
}

CopySide DescribeDestination(const Resource& resource, uint32_t subresource, Format format) {
  if (!IsDepthStencil(resource)) return Placed(ColourSide(resource), resource, subresource);
  if (NamesStencil(format)) {
    return Placed(CopySide::Of(resource.Stencil, Format::R8Uint), resource, subresource);
  }
  CopySide side = CopySide::Of(resource.Main, DepthCopyFormat(resource.Desc.Format));
  side.DepthStencil = IsRenderCompressed(resource.Main);
  return Placed(side, resource, subresource);
}

CopySide DescribeSource(const Resource& resource, uint32_t subresource, Format format) {
  if (!IsDepthStencil(resource)) return Placed(ColourSide(resource), resource, subresource);
  CopySide side;
  if (NamesStencil(format)) {
    // A compressed stencil names no auxiliary surface; the marker tells the copy to decompress it.
    side = CopySide::Of(resource.Stencil, Format::R8Uint);
    side.DepthStencil = IsRenderCompressed(resource.Stencil);
  } else {
    side = CopySide::Of(resource.Main, DepthCopyFormat(resource.Desc.Format));
    if (resource.Has(CompressedKinds) && IsRenderCompressed(resource.Main)) {
      side.Aux = {resource.Aux.CompressionControl.LayoutResource,
                  resource.Aux.CompressionControl.GpuVa, AuxiliaryMode(resource)};
      side.DepthStencil = true;
    }
  }
  return Placed(side, resource, subresource);
}

// A stencil plane must exist to be copied, and the format must have elements to count.
void RequireCopyable(const ResolveRequest& request) {
  Require(hw::IsFormatInRange(request.Format));
  const hw::FormatDesc& format = hw::DescribeFormat(request.Format);
  Require(format.BytesPerElement() != 0 && format.BlockWidth() != 0);
  if (NamesStencil(request.Format)) {
    for (const Resource* resource : {&request.Destination, &request.Source}) {
      if (IsDepthStencil(*resource)) Require(resource->Stencil.LayoutResource);
    }
  }
}

// Compressed data is copied in a format that the clear-colour areas then tell later resolves of.
void PrepareClearColors(CommandList& list, CopyKernelDesc& desc, const ResolveRequest& request) {
  const Resource& destination = request.Destination;
  const Resource& source = request.Source;
  if (!destination.Has(CompressedKinds) && !source.Has(CompressedKinds)) {
    if (destination.Has(AuxMask::HiZ) || source.Has(AuxMask::HiZ)) {
      desc.Destination.ClearColor = destination.ClearColor.GpuVa;
      desc.Source.ClearColor = source.ClearColor.GpuVa;
    }
    return;
  }
  if (NamesStencil(request.Format)) return;
  for (const auto& [side, resource] :
       {std::pair{&desc.Source, &source}, std::pair{&desc.Destination, &destination}}) {
    side->ClearColor = resource->ClearColor.GpuVa;
    if (resource->Has(AuxMask::Compression)) WriteSurfaceFormatDescriptor(list, *side);
  }
}

// The whole mip level of the source, in whole blocks, unless a rectangle names a part of it. A
// source copied as the surface that holds its samples is covered to its right and bottom edges.
Box SourceBoxOf(const ResolveRequest& request, const CopySide& source) {
  const hw::FormatDesc& format = hw::DescribeFormat(request.Format);
  const RlmLayout& layout = *source.Layout;
  const uint32_t mip = source.Mip();
  const auto whole = [](uint32_t extent, uint32_t block) {
    return AlignUp(std::max(extent, 1u), std::max(block, 1u));
  };
  Box box = request.SourceRect ? BoxOf(*request.SourceRect)
                               : Box{.Right = whole(layout.MipWidth(mip), format.BlockWidth()),
                                     .Bottom = whole(layout.MipHeight(mip), format.BlockHeight()),
                                     .Back = whole(layout.MipDepth(mip), format.BlockDepth())};
  if (const auto& raw = source.Footprint) {
    box.Right = whole(raw->Width, format.BlockWidth());
    box.Bottom = whole(raw->Height, format.BlockHeight());
  }
  return box;
}

}  // namespace

void EmitResolveRegionCopy(CommandList& list, const ResolveRequest& request) {
  RequireCopyable(request);
  if (IsUnusable(request.SourceRect, /*emptyIsUnusable=*/true)) return;

  const CopySide destination =
      DescribeDestination(request.Destination, request.DestinationSubresource, request.Format);
  const CopySide source = DescribeSource(request.Source, request.SourceSubresource, request.Format);
  CopyKernelDesc desc{
      {destination, source, {request.X, request.Y, 0}, SourceBoxOf(request, source)},
      CopyMode::Region};
  desc.RawSamples = source.Footprint.has_value();

  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush(FlushForResolve);
  PrepareClearColors(list, desc, request);
  RecordRegionCopyDraws(list, desc, FlushForResolve);
}

}  // namespace TORVA
