// The command-list DDIs that copy resources, or parts of them.

#pragma once

#include <cstdint>

#include "platform/ddi/copy.h"
#include "platform/ddi/tiles.h"

namespace TORVA {

struct DdiCommandListResourceCopy {
  static void CopyTextureRegion(D3D12DDI_HCOMMANDLIST, const CopyLocation* destination,
                                CopyLocationTag destinationTag, uint32_t x, uint32_t y, uint32_t z,
                                const CopyLocation* source, CopyLocationTag sourceTag,
                                const Box* sourceBox) noexcept;
  static void ResourceCopy(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE hDestination,
                           D3D10DDI_HRESOURCE hSource) noexcept;
  static void CopyTiles(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE hTiled,
                        const TiledResourceCoordinate* start, const TileRegionSize* size,
                        D3D10DDI_HRESOURCE hBuffer, uint64_t bufferOffset,
                        TileCopyFlags flags) noexcept;
  static void CopyBufferRegion(D3D12DDI_HCOMMANDLIST, BufferPlacement destination,
                               BufferPlacement source, uint64_t byteCount) noexcept;
  static void AtomicCopyBuffer(D3D12DDI_HCOMMANDLIST, BufferPlacement destination,
                               BufferPlacement source, uint32_t elementSize) noexcept;
  static void ResourceResolveSubresource(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE hDestination,
                                         uint32_t destinationSubresource,
                                         D3D10DDI_HRESOURCE hSource, uint32_t sourceSubresource,
                                         Format format) noexcept;
  static void ResourceResolveSubresourceRegion(D3D12DDI_HCOMMANDLIST,
                                               D3D10DDI_HRESOURCE hDestination,
                                               uint32_t destinationSubresource, uint32_t x,
                                               uint32_t y, D3D10DDI_HRESOURCE hSource,
                                               uint32_t sourceSubresource, const Rect* sourceRect,
                                               Format format, ResolveMode mode) noexcept;
  static void WriteBufferImmediate(D3D12DDI_HCOMMANDLIST, uint32_t count,
                                   const WriteBufferImmediateParameter* writes,
                                   const WriteBufferImmediateMode* modes) noexcept;
};

}  // namespace TORVA
