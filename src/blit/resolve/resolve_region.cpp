// ResolveSubresourceRegion: by the mode, a resolve of samples, a copy out of compression, or the
// transcodes of sampler feedback, which also walk every subresource that a request covers.

#include <algorithm>
#include <optional>

#include "blit/clear_draw.h"
#include "blit/copy/texture_location.h"
#include "blit/resolve/resolve_draws.h"
#include "blit/resolve/resolve_surface.h"
#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

using EmitDraw = void (*)(CommandList&, const ResolveRequest&);

// DecodeFeedback requests this once, ahead of all the draws of its walk.
constexpr FlushRequest FlushBeforeFeedbackDecode{FlushPreset::BeforeFeedbackDecode};

// Decides the path of both transcodes: a min-mip map is walked by slices alone, and other maps by
// pairs of mip level and slice.
bool IsMinMipMap(const Resource& map) {
  return map.Feedback.RequestedFormat == SamplerFeedbackMinMip;
}

// The resource must have a main layout, since the pointer is followed unchecked.
const RlmLayout& LayoutOf(const Resource& resource) { return *resource.Main.LayoutResource; }

// Copies the request and changes only the two indices, so rectangle, position, format and mode
// carry over to each pair.
ResolveRequest WithSubresources(const ResolveRequest& request, uint32_t destination,
                                uint32_t source) {
  ResolveRequest pair = request;
  pair.DestinationSubresource = destination;
  pair.SourceSubresource = source;
  return pair;
}

// Either index may stand for all subresources. Then every pair of mip level and slice that both
// resources have, counted from the given ones, is transcoded.
void WalkSubresourcePairs(CommandList& list, const ResolveRequest& request, EmitDraw draw) {
  // Two explicit indices name a single pair, which is drawn with the request's own rectangle and
  // position.
  if (request.DestinationSubresource != AllSubresources &&
      request.SourceSubresource != AllSubresources) {
    return draw(list, request);
  }
  // "All" starts at subresource 0, while an explicit index on the other side stays as that side's
  // start.
  const auto start = [](uint32_t index) { return index == AllSubresources ? 0 : index; };
  const uint32_t destinationStart = start(request.DestinationSubresource);
  const uint32_t sourceStart = start(request.SourceSubresource);
  const RlmLayout& to = LayoutOf(request.Destination);
  const RlmLayout& from = LayoutOf(request.Source);
  const LayoutPlace at = LayoutPlace::Of(to, destinationStart);
  const LayoutPlace of = LayoutPlace::Of(from, sourceStart);
  // A start beyond a resource's last subresource leaves nothing to walk.
  const auto left = [](uint32_t count, uint32_t first) {
    return count > first ? count - first : 0;
  };
  // Both counts are what the shorter side has left. With 4 levels and 2 slices in the destination,
  // index 5 is level 1 of slice 1; against a whole source of 3 levels and 4 slices, that leaves
  // min(3, 3) = 3 levels and min(1, 4) = 1 slice.
  const uint32_t mipCount = std::min(left(to.MipCount(), at.Mip), left(from.MipCount(), of.Mip));
  const uint32_t sliceCount =
      std::min(left(to.ArraySize(), at.Slice), left(from.ArraySize(), of.Slice));

  ResolveRequest pair = request;
  // One rectangle and position cannot fit levels of different sizes, so a walk over several levels
  // takes each one whole. A walk over a single level keeps them for every slice.
  if (mipCount > 1) {
    pair.X = pair.Y = 0;
    pair.SourceRect = nullptr;
  }
  for (uint32_t slice = 0; slice < sliceCount; ++slice) {
    for (uint32_t mip = 0; mip < mipCount; ++mip) {
      // Each side steps by its own number of levels per slice. From destination index 5 and source
      // index 0, level step 2 draws source 2 into destination 7. As mipCount stops at the last
      // level of either side, an index does not run on into the next slice.
      draw(list, WithSubresources(pair, destinationStart + slice * to.MipCount() + mip,
                                  sourceStart + slice * from.MipCount() + mip));
    }
  }
}

// Sets the map to "nothing sampled": all of it, or the one slice that is about to be encoded.
void ClearFeedback(CommandList& list, const Resource& map, std::optional<uint32_t> slice) {
  const hw::SurfaceState view = BuildResourceSurfaceState(&map);
  const RlmLayout& layout = LayoutOf(map);
  // A map of one slice is filled whole, whichever slice was asked for.
  if (!slice || layout.ArraySize() < 2) return FillAuxSurface(list, map, view);
  const uint64_t first = *slice * FeedbackSliceBytes(layout);
  // The last slice runs to the end of the auxiliary surface, so bytes beyond the even slices are
  // filled too. With 3 slices of 4096 bytes in a surface of 13312, slice 2 covers 8192 to 13312,
  // which is 5120 bytes.
  const uint64_t end = *slice + 1 < layout.ArraySize()
                           ? first + FeedbackSliceBytes(layout)
                           : layout.AuxSize(RlmSurfaceKind::CompressionControl);
  // A slice that starts at or past the end is skipped, which also keeps the unsigned difference
  // from wrapping.
  if (end > first) FillAuxSurface(list, map, view, {first, end - first});
}

// The map is the destination. A min-mip map has one value for all of its mip levels.
void EncodeFeedback(CommandList& list, const ResolveRequest& request) {
  const Resource& map = request.Destination;
  if (!IsMinMipMap(map)) return WalkSubresourcePairs(list, request, EmitFeedbackEncode);

  const bool allSlices = request.SourceSubresource == AllSubresources;
  const uint32_t first = allSlices ? 0 : request.SourceSubresource;
  // The whole map is cleared once, before the first draw; clearing it inside the loop would wipe
  // the slices already encoded.
  if (allSlices) ClearFeedback(list, map, std::nullopt);
  const uint32_t mapMips = LayoutOf(map).MipCount();
  const uint32_t textureMips = LayoutOf(request.Source).MipCount();
  const uint32_t count = allSlices ? LayoutOf(map).ArraySize() : 1;
  // Position and rectangle are left at their defaults, so each slice is encoded from the whole
  // source.
  ResolveRequest pair{
      .Destination = map, .Source = request.Source, .Format = request.Format, .Mode = request.Mode};
  for (uint32_t i = 0; i < count; ++i) {
    if (!allSlices) ClearFeedback(list, map, first);
    // Each draw targets the first level of a map slice. With 3 levels in the map and 5 in the
    // texture, step 2 of a walk over all slices encodes texture subresource 10 into map
    // subresource 6.
    pair.DestinationSubresource = (first + i) * mapMips;
    pair.SourceSubresource = first + i * textureMips;
    EmitFeedbackEncode(list, pair);
  }
}

// The map is the source, and the texture always R8_UINT.
void DecodeFeedback(CommandList& list, const ResolveRequest& request) {
  list.RequestFlush(FlushBeforeFeedbackDecode);
  // The request is constant, so a copy takes the fixed format and then the indices of each step.
  // Unlike the min-mip encode, it keeps the caller's rectangle and position.
  ResolveRequest decoded = request;
  decoded.Format = Format::R8Uint;
  const Resource& map = request.Source;
  if (!IsMinMipMap(map)) return WalkSubresourcePairs(list, decoded, EmitFeedbackDecode);

  const bool allSlices = request.DestinationSubresource == AllSubresources;
  const uint32_t first = allSlices ? 0 : request.DestinationSubresource;
  const uint32_t textureMips = LayoutOf(request.Destination).MipCount();
  const uint32_t mapMips = LayoutOf(map).MipCount();
  const uint32_t count = allSlices ? LayoutOf(map).ArraySize() : 1;
  for (uint32_t i = 0; i < count; ++i) {
    decoded.DestinationSubresource = first + i * textureMips;
    // The mirror of the encode's steps: with 3 levels in the map and 5 in the texture, step 2 over
    // all slices reads map subresource 6 into texture subresource 10.
    decoded.SourceSubresource = first * mapMips + i * mapMips;
    EmitFeedbackDecode(list, decoded);
  }
}

// Draws are used just for a multisampled source on a device that does not resolve by copying.
// Otherwise the work becomes a texture copy, which is given neither the mode nor the format.
void ResolveSamples(CommandList& list, const ResolveRequest& request) {
  if (request.Source.Desc.IsMultisampled() && !list.GetDevice().ResolvesAsCopies) {
    return request.Mode == ResolveMode::Decompress ? EmitResolveRegionCopy(list, request)
                                                   : EmitResolveBlit(list, request);
  }
  const Rect* rect = request.SourceRect;
  // This must come before BoxOf, whose casts would turn a negative edge into a huge unsigned one.
  // A null rectangle passes and means the whole source.
  if (IsUnusable(rect)) return;
  // The optional owns the box, so the pointer handed to the copy stays valid during the call.
  const std::optional<Box> box = rect ? std::optional(BoxOf(*rect)) : std::nullopt;
  list.CopyTextureRegion({&request.Destination, request.DestinationSubresource},
                         {request.X, request.Y, 0}, {&request.Source, request.SourceSubresource},
                         box ? &*box : nullptr);
}

}  // namespace

void CommandList::ResourceResolveSubresourceRegion(const Resource& destination,
                                                   uint32_t destinationSubresource, uint32_t x,
                                                   uint32_t y, const Resource& source,
                                                   uint32_t sourceSubresource,
                                                   const Rect* sourceRect, Format format,
                                                   ResolveMode mode) {
  ++Work.Copies;
  FlushBarrierBatch();
  // FromRegion is left at its default of true, so that EmitResolveBlit honours the rectangle, the
  // position and the mode.
  const ResolveRequest request{destination, destinationSubresource, x,          y,
                               source,      sourceSubresource,      sourceRect, format,
                               mode};
  switch (mode) {
    case ResolveMode::EncodeSamplerFeedback: return EncodeFeedback(*this, request);
    case ResolveMode::DecodeSamplerFeedback: return DecodeFeedback(*this, request);
    default: return ResolveSamples(*this, request);
  }
}

}  // namespace TORVA
