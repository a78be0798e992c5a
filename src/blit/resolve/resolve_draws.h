// The draws behind ResolveSubresourceRegion, each of one pair of subresources. The region walks
// choose among them by the resolve mode.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "platform/ddi/copy.h"
#include "resource/resource.h"

namespace TORVA {

struct ResolveRequest {
  const Resource& Destination;
  uint32_t DestinationSubresource = 0;
  uint32_t X = 0;  // In the destination.
  uint32_t Y = 0;
  const Resource& Source;
  uint32_t SourceSubresource = 0;
  const Rect* SourceRect = nullptr;  // Null for the whole source.
  TORVA::Format Format{};
  ResolveMode Mode = ResolveMode::Average;
  // ResolveSubresource resolves a whole single-slice source onto the whole destination.
  bool FromRegion = true;
};

// A rectangle whose edges are the wrong way round, or which begins left of or above its source,
// leaves nothing to resolve. Some resolves also take an empty one for nothing.
inline bool IsUnusable(const Rect* rect, bool emptyIsUnusable = false) {
  if (!rect) return false;
  const int32_t least = emptyIsUnusable ? 1 : 0;
  return rect->Left < 0 || rect->Top < 0 || rect->Right - int64_t{rect->Left} < least ||
         rect->Bottom - int64_t{rect->Top} < least;
}

inline Box BoxOf(const Rect& rect) {
  return {static_cast<uint32_t>(rect.Left),  static_cast<uint32_t>(rect.Top),    0,
          static_cast<uint32_t>(rect.Right), static_cast<uint32_t>(rect.Bottom), 1};
}

// Combines the samples of the source by the mode: average, minimum or maximum.
void EmitResolveBlit(CommandList& list, const ResolveRequest& request);

// The source's samples, each copied plainly out of its compression.
void EmitResolveRegionCopy(CommandList& list, const ResolveRequest& request);

// From a sampler-feedback map into a texture of R8_UINT, and back.
void EmitFeedbackDecode(CommandList& list, const ResolveRequest& request);
void EmitFeedbackEncode(CommandList& list, const ResolveRequest& request);

}  // namespace TORVA
