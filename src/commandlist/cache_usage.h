// Which caches each way of using a resource goes through. Barriers turn a change of resource state
// into cache work by these tables.

#pragma once

#include <array>
#include <cstdint>

#include "commandlist/flush_work.h"
#include "platform/ddi/resource.h"

namespace TORVA {

// A resource state reaches these through StateUsages, and one state may give several. Some, such
// as Query, ColorOutput and CopySourceAndDest, have no row there, so no state leads to them.
enum class CacheUsage : uint32_t {
  CommandStreamer,
  VertexBuffer,
  IndexBuffer,
  RenderTarget,
  ComputeUnorderedAccess,
  PixelUnorderedAccess,
  NonPixelShaderResource,
  PixelShaderResource,
  NonPixelShaderRead,
  PixelShaderRead,
  StreamOutput,
  IndirectArgument,
  CopySource,
  CopyDest,
  ResolveSource,
  ResolveDest,
  ConstantBuffer,
  Predication,
  Query,
  Presentation,
  DepthStencil,
  FixedFunctionWrite,
  ColorOutput,
  DepthOutput,
  CopySourceAndDest,
  None,
};

// Empty Caches does not mean that nothing is needed: Query and Presentation go through no cache
// listed here, but still have a StallBefore.
struct CacheUsageTraits {
  Cache Caches;
  FlushStages Stage;  // Where the usage produces its data.
  Stall StallBefore;  // What earlier work must reach before the usage may begin.
};

// A usage of one of these caches also needs the data and tile caches of the usage before it.
inline constexpr Cache UncachedDestinations =
    Cache::FixedFunctionReads | Cache::FixedFunctionWrites | Cache::Compression;

// `vertexFetchUsesL3` is a property of the product family.
constexpr CacheUsageTraits TraitsOf(CacheUsage usage, bool vertexFetchUsesL3) {
  using enum CacheUsage;
  // The usual wait. Only ColorOutput, DepthOutput and None depart from it.
  constexpr Stall Idle = Stall::CommandStreamer;
  constexpr Cache Color = Cache::RenderTarget | Cache::Tile;
  constexpr Cache Untyped = Cache::Data | Cache::DataPort;
  switch (usage) {
    // Where vertex fetch goes through L3, its read-only part has to be named as well, or stale
    // vertices could survive there.
    case VertexBuffer:
    case IndexBuffer:
      return {Cache::VertexFetch | FlagsIf(vertexFetchUsesL3, Cache::L3ReadOnly),
              FlushStages::Geometry, Idle};
    case RenderTarget:
    case CopyDest:
    case ResolveDest: return {Color, FlushStages::Output, Idle};
    // Differs from the pixel usage only in its stage. UnorderedAccess meets the rows of both, so
    // it stands for Data and DataPort at the Compute and Pixel stages.
    case ComputeUnorderedAccess: return {Untyped, FlushStages::Compute, Idle};
    case PixelUnorderedAccess:
    case ConstantBuffer: return {Untyped, FlushStages::Pixel, Idle};
    case NonPixelShaderResource: return {Cache::Texture, FlushStages::Geometry, Idle};
    case PixelShaderResource: return {Cache::Texture, FlushStages::Pixel, Idle};
    case NonPixelShaderRead: return {Cache::ShaderReads, FlushStages::Geometry, Idle};
    case PixelShaderRead: return {Cache::ShaderReads, FlushStages::Pixel, Idle};
    // FixedFunctionWrites is among the UncachedDestinations, so this usage also needs the data and
    // tile caches of the one before it. The same holds for FixedFunctionWrite, ColorOutput and
    // DepthOutput.
    case StreamOutput:
      return {Cache::FixedFunctionWrites | Cache::Data, FlushStages::Geometry, Idle};
    case IndirectArgument: return {{}, FlushStages::Output, Idle};
    case CopySource:
    case ResolveSource: return {Cache::Texture, FlushStages::Output, Idle};
    case DepthStencil: return {Cache::Depth | Cache::Tile, FlushStages::Depth, Idle};
    case FixedFunctionWrite: return {Cache::FixedFunctionWrites, {}, Idle};
    case ColorOutput:
      return {Cache::FixedFunctionWrites | Cache::RenderTarget, {}, Stall::PixelScoreboard};
    case DepthOutput: return {Cache::FixedFunctionWrites | Cache::Depth, {}, Stall::Depth};
    // The caches of CopyDest and CopySource together, for a surface that is read and written by
    // the same work.
    case CopySourceAndDest: return {Color | Cache::Texture, {}, Idle};
    case CommandStreamer:
    case Predication:
    case Query:
    case Presentation: return {{}, {}, Idle};
    case None: break;
  }
  // Reached by None, and so by the Common state: no caches, no stage and no stall.
  return {};
}

// VertexAndConstantBuffer has two rows and so stands for both VertexBuffer and ConstantBuffer:
// VertexFetch at the Geometry stage, with Data and DataPort at the Pixel stage. The reverse also
// occurs, as DepthWrite and DepthRead share one row and either bit is enough to meet it.
struct StateUsage {
  ResourceStates States;
  CacheUsage Usage;
};

// A state stands for every usage whose row it meets.
inline constexpr auto StateUsages = std::to_array<StateUsage>({
    {ResourceStates::Common, CacheUsage::None},
    {ResourceStates::VertexAndConstantBuffer, CacheUsage::VertexBuffer},
    {ResourceStates::VertexAndConstantBuffer, CacheUsage::ConstantBuffer},
    {ResourceStates::IndexBuffer, CacheUsage::IndexBuffer},
    {ResourceStates::RenderTarget, CacheUsage::RenderTarget},
    {ResourceStates::UnorderedAccess, CacheUsage::PixelUnorderedAccess},
    {ResourceStates::UnorderedAccess, CacheUsage::ComputeUnorderedAccess},
    {ResourceStates::DepthWrite | ResourceStates::DepthRead, CacheUsage::DepthStencil},
    {ResourceStates::NonPixelShaderResource, CacheUsage::NonPixelShaderResource},
    {ResourceStates::PixelShaderResource, CacheUsage::PixelShaderResource},
    {ResourceStates::StreamOut, CacheUsage::StreamOutput},
    {ResourceStates::IndirectArgument, CacheUsage::IndirectArgument},
    {ResourceStates::CopyDest, CacheUsage::CopyDest},
    {ResourceStates::CopySource, CacheUsage::CopySource},
    {ResourceStates::ResolveDest, CacheUsage::ResolveDest},
    {ResourceStates::ResolveSource, CacheUsage::ResolveSource},
    {ResourceStates::ShadingRateSource, CacheUsage::DepthStencil},
});

}  // namespace TORVA
