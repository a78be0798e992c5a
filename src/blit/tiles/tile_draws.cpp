#include "blit/tiles/tile_draws.h"

#include <algorithm>
#include <array>
#include <vector>

#include "blit/copy/copy_surface.h"
#include "commandlist/internal_shaders.h"
#include "commandlist/rectangle_draw.h"
#include "commandlist/state_commands.h"

namespace TORVA {
namespace {

using hw::Pipe;

// The draws move raw bits, in the integer format of the tiled resource's element size.
hw::SurfaceFormat RawCopyFormat(uint32_t bitsPerPixel) {
  using enum hw::SurfaceFormat;
  switch (bitsPerPixel) {
    case 8: return R8Uint;
    case 16: return R16Uint;
    case 64: return R32G32Uint;
    case 128: return R32G32B32A32Uint;
    default: return R32Uint;
  }
}

// Immediate barriers bracket each tile.
void WriteFlushAroundTileCopy(CommandList& list, ChunkList& batch) {
  SetInvalidationGuard(list, batch, true);
  Pipe invalidation =
      Pipe::ReadOnlyCacheInvalidate | Pipe::StateCacheInvalidate | Pipe::TextureCacheInvalidate;
  if (list.Workarounds().HdcFlush) invalidation |= Pipe::HdcPipelineFlush;
  WritePipeControl(batch, invalidation);
  SetInvalidationGuard(list, batch, false);
  WriteCompletedPipeControl(list, batch,
                            Pipe::HdcPipelineFlush | Pipe::DepthCacheFlush | Pipe::DcFlush |
                                Pipe::RenderTargetCacheFlush | Pipe::CsStall |
                                Pipe::TileCacheFlush);
}

constexpr FlushRequest FlushAroundTileCopy{.Immediate = WriteFlushAroundTileCopy};

// The tile in the copy's elements: blocks of a compressed format. The buffer holds a row of a
// multisampled tile as the samples of each texel side by side.
struct TileElements {
  TileElements(const Resource& tiled, const TileShape& shape)
      : Format(hw::DescribeFormat(tiled.Desc.Format)),
        Width(shape.Width / std::max(Format.BlockWidth(), 1u)),
        Height(shape.Height / std::max(Format.BlockHeight(), 1u)),
        Depth(shape.Depth),
        ElementBytes(std::max(tiled.Main.LayoutResource->BitsPerPixel() / 8, 1u)),
        Samples(std::max(tiled.Main.LayoutResource->SampleCount(), 1u)) {}

  uint32_t RowElements() const { return Width * Samples; }

  const hw::FormatDesc& Format;
  uint32_t Width, Height, Depth;
  uint32_t ElementBytes;
  uint32_t Samples;
};

// The tile's 64 KiB of the buffer, as the layout library lays out a linear surface of one tile, or
// a buffer when the tiled resource is one.
OwnedLayout CreateBufferTileLayout(LayoutContext& layouts, const Resource& tiled,
                                   const TileShape& shape) {
  const RlmLayout& layout = *tiled.Main.LayoutResource;
  const hw::FormatDesc& format = hw::DescribeFormat(tiled.Desc.Format);
  constexpr InfoFlags Info =
      InfoFlags::Linear | InfoFlags::DriverManaged | InfoFlags::VirtuallyAddressed;
  RlmCreateRecord record{.Flags = {UsageFlags::Resource, Info},
                         .Depth = 1,
                         .ArraySize = 1,
                         .LegacyFormat = format.LegacyFormat};
  if (layout.Type() == RlmResourceType::Buffer) {
    record.Type = RlmResourceType::Buffer;
    record.Format = RlmFormat::Generic8;
    record.Flags.Usage |= UsageFlags::NoTilingRestrictions;
    record.Width = layout.Width();
    record.Height = layout.Height();
  } else {
    record.Type = RlmResourceType::Texture2D;
    record.Format = format.RlmCreateFormat ? format.RlmCreateFormat : format.RlmFormat;
    record.Width = uint64_t{shape.Width} * std::max(layout.SampleCount(), 1u);
    record.Height = shape.Height;
  }
  OwnedLayout created = CreateOwnedLayout(layouts, record);
  Require(created != nullptr, E_OUTOFMEMORY);
  return created;
}

// The tile's share of the buffer: one slice of it, at a linear surface's pitch.
hw::SurfaceState BufferTileSurface(const CopySurfaceEncoder& encoder, const TileElements& tile,
                                   hw::SurfaceFormat format) {
  CopySurface surface = encoder.Encode(SurfaceSlice{}, CopyFormat{format});
  hw::SurfaceState& state = surface.State;
  if (surface.IsBuffer()) {
    surface.SetWidth(TileSize / tile.ElementBytes);
  } else {
    state.Set(state.WidthMinus1, tile.RowElements() - 1);
    state.Set(state.HeightMinus1, tile.Height - 1);
    state.Set(state.PitchMinus1, tile.RowElements() * tile.ElementBytes - 1);
  }
  return state;
}

// A tiled buffer is drawn from the first byte of the tile, so that the rectangle stays as wide as
// one tile and each byte is written where it is read. The last tile ends with the buffer.
uint32_t BufferTileWidth(const RlmLayout& layout, const TileElements& tile, uint64_t firstByte) {
  const uint64_t left = layout.Width() > firstByte ? layout.Width() - firstByte : 0;
  return std::max(Low32(std::min<uint64_t>(left, TileSize) / tile.ElementBytes), 1u);
}

void NarrowToTile(CopySurface& surface, uint64_t firstByte, uint32_t width) {
  hw::SurfaceState& state = surface.State;
  state.Set(state.Address, state.Get(state.Address) + firstByte);
  surface.SetWidth(width);
}

// A source is read in whole tiles, also where they reach past the edge of its level.
void PadToWholeTiles(hw::SurfaceState& state, const TileElements& tile) {
  state.Set(state.WidthMinus1, AlignUp(state.Get(state.WidthMinus1) + 1, tile.Width) - 1);
  state.Set(state.HeightMinus1, AlignUp(state.Get(state.HeightMinus1) + 1, tile.Height) - 1);
}

}  // namespace

uint32_t TileCopyShader(const Resource& tiled, bool toTiled) {
  if (tiled.Desc.IsMultisampled())
    return toTiled ? ShaderIndex::CopyLinearToSamples : ShaderIndex::CopySamplesToLinear;
  const RlmResourceType type = tiled.Main.LayoutResource->Type();
  if (type == RlmResourceType::Buffer) return ShaderIndex::CopyBuffer;
  if (type == RlmResourceType::Texture3D && !toTiled) return ShaderIndex::CopyFromVolume;
  return ShaderIndex::Copy;
}

void DrawTileCopy(CommandList& list, const Resource& tiled, const TileShape& shape,
                  const TiledResourceCoordinate& start, const TileRegionSize& size,
                  const Resource& buffer, uint64_t bufferOffset, bool toTiled) {
  const RlmLayout& layout = *tiled.Main.LayoutResource;
  const TileElements tile(tiled, shape);
  const hw::SurfaceFormat format = RawCopyFormat(layout.BitsPerPixel());
  const uint32_t shaderIndex = TileCopyShader(tiled, toTiled);
  const InternalShader& shader = InternalShaderTable[shaderIndex];
  const bool volume = tiled.Desc.Is3D();
  const bool bufferTiles = layout.Type() == RlmResourceType::Buffer;
  const CopySide side = CopySide::Of(tiled);
  const CopySurfaceEncoder encoder(list.GetAdapter(), side,
                                   toTiled ? CopyRole::Destination : CopyRole::Source);
  const CopyFormat copyFormat{format};

  using RowOfTiles = std::array<uint32_t, 3>;
  RowOfTiles currentRow{};
  OwnedLayout bufferLayout;
  TileWalker walker(tiled, shape, start, size);
  while (walker.Next()) {
    const uint32_t x0 = bufferTiles ? 0 : walker.X() * tile.Width, y0 = walker.Y() * tile.Height;
    const uint64_t firstByte = uint64_t{walker.X()} * TileSize;
    const uint32_t width = bufferTiles ? BufferTileWidth(layout, tile, firstByte) : tile.Width;
    const uint32_t z0 = walker.Z() * tile.Depth;
    // A box through the slices of an array walks the array slices.
    const uint32_t arraySlice = walker.ArraySlice() + (volume ? 0 : walker.Z());
    const GpuAddress tileAddress =
        buffer.Address() + bufferOffset + uint64_t{walker.Index()} * TileSize;
    const uint64_t sliceBytes = uint64_t{tile.Width} * tile.Height * tile.ElementBytes;

    list.RequestFlush(FlushAroundTileCopy);
    // Each tile's batch finds its surface states from the base of the list's own heap.
    EmitSurfaceStateBase(list.Batch(), list.GetAdapter(),
                         list.Streams.SurfaceStates.Current().Record.GpuVa);
    RectangleDraw draw(list, hw::Templates.TileCopy,
                       {.Shader = &shader,
                        .OrderIndependent = true,
                        .Width = bufferTiles ? tile.Width : std::max(Low32(layout.Width()), 1u),
                        .Height = std::max(layout.Height(), 1u),
                        .SamplesLog2 = hw::SampleCountCode(toTiled ? layout.SampleCount() : 1)});
    // A row of tiles shares the layout of the buffer's tile.
    const RowOfTiles row{walker.Subresource(), walker.Z(), walker.Y()};
    if (!bufferLayout || row != currentRow) {
      bufferLayout.reset();
      bufferLayout = CreateBufferTileLayout(list.GetAdapter().Layout(), tiled, shape);
      currentRow = row;
    }
    std::vector<uint32_t> slices(volume ? tile.Depth : 1);
    for (uint32_t k = 0; k < slices.size(); ++k) slices[k] = k;
    draw.Record(slices, [&](uint32_t k, auto& piece) {
      const uint32_t z = volume ? z0 + k : 0;
      CopySurface tiledSurface =
          encoder.Encode(SurfaceSlice{walker.Mip(), arraySlice, z}, copyFormat);
      if (bufferTiles) {
        NarrowToTile(tiledSurface, firstByte, width);
      }
      hw::SurfaceState& texture = tiledSurface.State;
      texture.Set(texture.Format, format);
      const CopySide bufferSide{.Layout = bufferLayout.get(),
                                .Address = tileAddress + k * sliceBytes,
                                .Format = tiled.Desc.Format};
      const CopySurfaceEncoder bufferEncoder(list.GetAdapter(), bufferSide,
                                             toTiled ? CopyRole::Source : CopyRole::Destination);
      hw::SurfaceState linear = BufferTileSurface(bufferEncoder, tile, format);
      const PixelRect inTile(0, 0, width, tile.Height);
      const PixelRect inTexture(x0, y0, x0 + width, y0 + tile.Height);
      if (toTiled) {
        piece.Surfaces[0] = texture;
        piece.Surfaces[1] = linear;
        piece.Vertices[0] = SourcedRectangle(inTexture, inTile);
      } else {
        if (!bufferTiles) PadToWholeTiles(texture, tile);
        piece.Surfaces[0] = linear;
        piece.Surfaces[1] = texture;
        const bool fromVolume = shaderIndex == ShaderIndex::CopyFromVolume;
        piece.Vertices[0] = SourcedRectangle(inTile, inTexture, fromVolume ? float(z) : 0.0f);
      }
    });
    list.RequestFlush(FlushAroundTileCopy);
  }
}

}  // namespace TORVA
