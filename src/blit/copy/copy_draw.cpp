/*
 * Carries a copy description to recorded rectangle draws. Helpers first fill in the sides:
 * auxiliary surfaces, clear-colour addresses and, for samples that lie side by side, a larger
 * single-sampled footprint. BeginCopyDraws then readies the pipeline, and RecordCopyDraws plans
 * the copy and records its pieces in batches, with a flush request after each. What the helpers
 * store in the description decides the size and sample count of the draw, so they must run before
 * the recording.
 */
#include "blit/copy/copy_draw.h"

#include <algorithm>
#include <array>
#include <memory_resource>
#include <span>

#include "commandlist/barrier/aux_state.h"
#include "commandlist/barrier/resource_states.h"
#include "commandlist/rectangle_draw.h"
#include "descriptor/surface_encoding.h"
#include "resource/clear_color_area.h"

namespace TORVA {
namespace {

RectangleDrawDesc DescribeCopyDraw(const CopyKernelDesc& desc, const CopyKernelPlan& plan) {
  const CopySide& target = desc.Destination;
  const RlmLayout& layout = *target.Layout;
  return {.Shader = &InternalShaderTable[plan.Shader],
          .OrderIndependent = plan.OrderIndependent,
          .Width = target.Footprint ? target.Footprint->Width : Low32(layout.Width()),
          .Height = target.Footprint ? target.Footprint->Height : layout.Height(),
          .SamplesLog2 = desc.RawSamples ? 0 : hw::SampleCountCode(layout.SampleCount()),
          .ScratchWrite = true};
}

}  // namespace

void EmitBufferCopyFlush(CommandList& list, ChunkList& batch) {
  using enum hw::Pipe;
  SetInvalidationGuard(list, batch, true);
  // The writes must leave the render target and tile caches before the read caches are
  // invalidated. In the other order, a read cache could refill with old data in between.
  WritePipeControl(batch, RenderTargetCacheFlush | CsStall | TileCacheFlush);
  WritePipeControl(batch, ReadOnlyCacheInvalidate | StateCacheInvalidate | TextureCacheInvalidate);
  // Pairs with the call above. A return between the two would leave the guard on.
  SetInvalidationGuard(list, batch, false);
}

void BeginCopyDraws(CommandList& list, const FlushWork& before) {
  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush({before, EmitBufferCopyFlush});
}

void RecordCopyDraws(CommandList& list, const CopyKernelDesc& desc, const FlushWork& after) {
  RecordCopyDraws(list, desc, {after, EmitBufferCopyFlush});
}

// Takes the description by value, because each span narrows the box and moves both addresses.
void RecordRegionCopyDraws(CommandList& list, CopyKernelDesc desc, const FlushRequest& after) {
  // Every span keeps the box's left edge, and the surfaces move under it.
  constexpr uint32_t MaxRegionSpan = MaxPiecesPerCopyDraw * MaxStripWidth;
  const BlitFormat format = desc.Source.Format;
  // The division comes first, so the result is exact only if the span is a whole number of blocks.
  // Blocks 4 texels wide and 8 bytes in size make 2 bytes per column. Both sides step by this
  // amount, which therefore relies on their elements having the same size.
  const uint64_t spanBytes = uint64_t{MaxRegionSpan} / format.BlockWidth() * format.Bytes();
  for (uint32_t remaining = desc.SourceBox.Width(); remaining != 0;) {
    const uint32_t span = std::min(remaining, MaxRegionSpan);
    desc.SourceBox.Right = desc.SourceBox.Left + span;
    RecordCopyDraws(list, desc, after);
    desc.Destination.Address += spanBytes;
    desc.Source.Address += spanBytes;
    remaining -= span;
  }
}

void RecordCopyDraws(CommandList& list, const CopyKernelDesc& desc, const FlushRequest& after) {
  // The plan of an ordinary copy fits here, with all that its growth leaves behind.
  std::array<std::byte, 32 * sizeof(CopyPiece)> room;
  // Must outlive the plan, whose pieces it holds, so it is declared first. A plan that outgrows
  // the room continues on the heap.
  std::pmr::monotonic_buffer_resource memory(room.data(), room.size(),
                                             std::pmr::new_delete_resource());
  const CopyKernelPlan plan = PlanCopyKernelDraw(list.GetAdapter(), desc, &memory);

  RectangleDraw draw(list, hw::Templates.CopyBlit, DescribeCopyDraw(desc, plan));
  // With a limit of n, 2n + 1 pieces take three draws of n, n and 1. A plan without pieces records
  // no draw and requests no flush.
  for (std::span left(plan.Pieces); !left.empty();) {
    const std::span pieces = left.first(std::min<size_t>(left.size(), MaxPiecesPerCopyDraw));
    left = left.subspan(pieces.size());
    draw.Record(pieces, [](const CopyPiece& planned, auto& piece) {
      piece.Surfaces[0] = planned.Destination;
      piece.Surfaces[1] = planned.Source;
      piece.Vertices[0] = planned.Vertices;
    });
    list.RequestFlush(after);
  }
}

bool WantsUncachedCopies(const Adapter& adapter, const Resource& destination) {
  return adapter.AilFeatures.AilCopyDstUncached.IsEnabled() && destination.AuxiliaryStateValid &&
         (destination.Desc.IsBuffer() || destination.Desc.Has(ResourceFlags::DenyShaderResource));
}

CopyAuxSurface MainAuxSurface(const Resource& resource) {
  // Multisample control takes precedence below when a resource has both surfaces.
  if (!resource.Has(AuxMask::MultisampleControl | AuxMask::Compression)) return {};
  const SurfaceRecord& surface = resource.Has(AuxMask::MultisampleControl)
                                     ? resource.Aux.MultisampleControl
                                     : resource.Aux.CompressionControl;
  return {surface.LayoutResource, surface.GpuVa, AuxiliaryMode(resource)};
}

CopyAuxSurface StencilAuxSurface(const Resource& resource) {
  const RlmLayout& layout = *resource.Stencil.LayoutResource;
  if (!layout.Has(InfoFlags::RenderCompressed)) return {};
  // The auxiliary data lies in the stencil's own allocation, at an offset, so one layout describes
  // both.
  return {&layout, resource.Stencil.GpuVa + layout.AuxOffset(RlmSurfaceKind::CompressionControl),
          hw::AuxMode::Lossless};
}

bool IsCompressedDepthFormat(const Resource& resource) {
  return resource.Main.LayoutResource->Has(InfoFlags::RenderCompressed) &&
         HasOwnDepthCompression(resource.Desc.Format);
}

bool IsDepth16(const Resource& resource) {
  const Format format = resource.Desc.Format;
  // The typeless format also serves colour surfaces, so the format alone does not settle it.
  return resource.Desc.IsDepthStencil() &&
         (format == Format::R16Typeless || format == Format::D16Unorm);
}

Format FormatOfSeparatePlane(const RlmLayout& layout, Format otherwise) {
  switch (layout.PlaneFormat()) {
    case RlmFormat::Generic8: return Format::R8Uint;
    case RlmFormat::Generic16: return Format::R16Uint;
    case RlmFormat::Generic32: return Format::R32Uint;
    default: return otherwise;
  }
}

void PrepareClearColors(CommandList& list, BlitCopyDesc& copy, const Resource& destination,
                        const Resource& source) {
  constexpr AuxMask Compressed =
      AuxMask::MultisampleControl | AuxMask::ColorCompression | AuxMask::Compression;
  const AuxMask either = destination.Aux.Mask | source.Aux.Mask;
  if (!HasAny(either, Compressed | AuxMask::HiZ)) return;

  const auto prepare = [&](CopySide& side, const Resource& resource) {
    // A side is known as stencil by its layout pointer. If either resource has one of the
    // Compressed surfaces, a stencil side gets no clear-colour address and no descriptor. With HiZ
    // alone it still gets the address.
    const bool isStencil = side.Layout == resource.Stencil.LayoutResource;
    if (isStencil && HasAny(either, Compressed)) return;
    side.ClearColor = resource.ClearColor.GpuVa;
    // Comes after the address is set, since the call does nothing without one.
    if (resource.Has(AuxMask::Compression)) WriteSurfaceFormatDescriptor(list, side);
  };
  prepare(copy.Source, source);
  prepare(copy.Destination, destination);
}

void WriteSurfaceFormatDescriptor(CommandList& list, const CopySide& side) {
  if (!side.ClearColor) return;
  ChunkList& batch = list.Batch(PipelineKind::Blit);
  // The stores are commands in the batch, so the area changes when the GPU reaches them and not
  // while the list is recorded.
  const auto store = [&](uint32_t offset, uint32_t value) {
    auto& command = batch.Emit<hw::StoreDword>(0u, value).Store;
    command.Set(command.RawAddress, side.ClearColor + offset);
  };
  store(ClearColorArea::Written, 1);
  store(ClearColorArea::Descriptor, SurfaceDescriptorWord(*side.Layout, side.Format.Desc->Id));
}

TexelExtent InterleavedExtent(const RlmLayout& layout, uint32_t mip) {
  // Each doubling of the samples doubles the width or the height, in turn.
  const uint32_t doublings = hw::SampleCountCode(layout.SampleCount());
  return {.Width = layout.MipWidth(mip) << DivideRoundingUp(doublings, 2),
          .Height = layout.MipHeight(mip) << doublings / 2};
}

void DescribeRawSamples(CopySide& side, const TexelExtent& extent) {
  const RlmLayout& layout = *side.Layout;
  // The size comes from the caller but the pitches from the layout, so rows and slices stay where
  // the surface has them.
  side.Footprint = {extent.Width, extent.Height, extent.Depth, layout.Pitch(), layout.QPitch()};
}

void DescribeInterleavedSamples(CopyKernelDesc& desc) {
  const RlmLayout& source = *desc.Source.Layout;
  // One interleaved side is enough: both must then be described alike, or their texels would not
  // correspond.
  if (!source.IsInterleaved() && !desc.Destination.Layout->IsInterleaved()) return;

  // Both sides take the width and height of the source's level, and each keeps its own depth.
  const TexelExtent extent = InterleavedExtent(source, desc.Source.Mip());
  for (CopySide* side : {&desc.Destination, &desc.Source}) {
    DescribeRawSamples(*side, {extent.Width, extent.Height, side->Layout->Depth()});
  }
  // Left and top stay as they were, so the box covers the whole level only if they are 0.
  desc.SourceBox.Right = extent.Width;
  desc.SourceBox.Bottom = extent.Height;
  desc.RawSamples = true;
}

}  // namespace TORVA
