// ResourceCopy: every subresource, onto a resource of the same description.

#include <algorithm>

#include "blit/blitter/blitter_copy.h"
#include "blit/clear_color.h"
#include "blit/copy/copy_draw.h"
#include "blit/kernels/copy_kernels.h"

namespace TORVA {
namespace {

bool IsCompressed(const CopySide& side) {
  return side.Aux.Mode == hw::AuxMode::Lossless ||
         side.Aux.Mode == hw::AuxMode::CompressedMultisample;
}

// Draws all of one surface of the two resources.
void EmitResourceCopyKernelBlit(CommandList& list, const BlitCopyDesc& surfaces,
                                const Resource& destination, const Resource& source) {
  BeginCopyDraws(list, FlushPreset::BeforeResourceCopy);
  if (list.GetAdapter().AilFeatures.AilInitializeClearColorSurface.OnResourceCopy) {
    ResetClearState(list.Batch(), destination);
  }

  CopyKernelDesc desc{surfaces, CopyMode::Resource};
  if (!IsCompressed(desc.Source) && !IsCompressed(desc.Destination)) {
    desc.Source.ClearColor = desc.Destination.ClearColor = 0;
  }
  for (const CopySide* side : {&desc.Source, &desc.Destination}) {
    if (IsCompressed(*side)) WriteSurfaceFormatDescriptor(list, *side);
  }
  desc.Destination.DepthStencil = destination.Desc.IsDepthStencil();
  desc.Source.DepthStencil = source.Desc.IsDepthStencil();
  desc.UncachedDestination = WantsUncachedCopies(list.GetAdapter(), destination);
  DescribeInterleavedSamples(desc);

  // One draw takes whole array slices.
  const RlmLayout& layout = *desc.Source.Layout;
  const uint32_t perSlice = layout.MipCount() * std::max(desc.Source.Format.Desc->PlaneCount, 1u);
  const uint32_t slicesPerDraw = std::max(MaxPiecesPerCopyDraw / perSlice, 1u);
  for (desc.FirstSlice = 0; desc.FirstSlice < layout.ArraySize(); desc.FirstSlice = desc.EndSlice) {
    desc.EndSlice = std::min(desc.FirstSlice + slicesPerDraw, layout.ArraySize());
    RecordCopyDraws(list, desc, FlushPreset::AfterResourceCopy);
  }
}

BlitCopyDesc DescribeMainSurfaces(const Resource& destination, const Resource& source) {
  BlitCopyDesc copy{CopySide::Of(destination), CopySide::Of(source)};
  const bool writtenPlainly = IsDepth16(destination) || (destination.Desc.IsDepthStencil() &&
                                                         IsCompressedDepthFormat(destination));
  if (!writtenPlainly) copy.Destination.Aux = MainAuxSurface(destination);
  copy.Source.Aux = MainAuxSurface(source);
  if (destination.HasStencil || source.HasStencil) {
    copy.Destination.Format = copy.Source.Format = Format::R32Uint;
  }
  return copy;
}

BlitCopyDesc DescribeStencilSurfaces(const Resource& destination, const Resource& source) {
  BlitCopyDesc copy{CopySide::Of(destination.Stencil, Format::R8Uint),
                    CopySide::Of(source.Stencil, Format::R8Uint)};
  copy.Source.Aux = StencilAuxSurface(source);
  return copy;
}

CopySide DescribeSeparatePlane(const SurfaceRecord& plane) {
  return CopySide::Of(plane, FormatOfSeparatePlane(*plane.LayoutResource, Format::Unknown));
}

void DrawResource(CommandList& list, const Resource& destination, const Resource& source) {
  const auto draw = [&](const BlitCopyDesc& surfaces) {
    EmitResourceCopyKernelBlit(list, surfaces, destination, source);
  };
  BlitCopyDesc main = DescribeMainSurfaces(destination, source);
  list.SelectPipeline(PipelineKind::Blit);
  PrepareClearColors(list, main, destination, source);
  draw(main);

  if (destination.Stencil.LayoutResource && source.Stencil.LayoutResource) {
    draw(DescribeStencilSurfaces(destination, source));
  }
  for (uint32_t i = 0; i < std::min(destination.ExtraPlaneCount, source.ExtraPlaneCount); ++i) {
    draw({DescribeSeparatePlane(destination.Planes[i]), DescribeSeparatePlane(source.Planes[i])});
  }
}

}  // namespace

void CommandList::ResourceCopy(const Resource* destination, const Resource* source) {
  ++Work.Copies;
  FlushBarrierBatch();
  if (!destination || !source) return;

  if (IsComputeByDefault() && !destination->Desc.IsMultisampled() &&
      !source->Desc.IsMultisampled()) {
    return CopyResourceOnComputeList(*this, *destination, *source);
  }
  if (CanResourceCopyWithBlitter(*this, *destination, *source)) {
    WalkResourceCopyRegions(*this, *destination, *source);
  } else {
    DrawResource(*this, *destination, *source);
  }
}

}  // namespace TORVA
