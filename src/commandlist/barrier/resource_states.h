// The groups of resource states, and of formats, by which barriers decide.

#pragma once

#include "hw/formats.h"
#include "platform/ddi/resource.h"

namespace TORVA {

namespace StateGroup {

using enum ResourceStates;

inline constexpr ResourceStates Writes =
    RenderTarget | UnorderedAccess | DepthWrite | StreamOut | CopyDest | ResolveDest;
// Those that leave data in the texture and state caches.
inline constexpr ResourceStates Reads = VertexAndConstantBuffer | UnorderedAccess | DepthRead |
                                        ShaderResource | StreamOut | IndirectArgument | CopySource |
                                        ResolveSource | ShadingRateSource;
// Copies and resolves are draws, so they too write through the render-target cache.
inline constexpr ResourceStates ColorWrites = RenderTarget | CopyDest | ResolveDest;
inline constexpr ResourceStates Depth = DepthWrite | DepthRead;
inline constexpr ResourceStates Transfers = CopyDest | CopySource | ResolveDest | ResolveSource;

}  // namespace StateGroup

// The common state may stand for any other.
constexpr bool IsCommonOr(ResourceStates states, ResourceStates wanted) {
  return states == ResourceStates::Common || HasAny(states, wanted);
}

// The depth formats whose compressed data a copy or a draw cannot write as it writes colour.
constexpr bool HasOwnDepthCompression(Format format) {
  return hw::DescribeFormat(format).HasStencil() || format == Format::R16Typeless ||
         format == Format::D16Unorm || format == Format::R16Unorm;
}

}  // namespace TORVA
