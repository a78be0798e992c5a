#include "blit/blitter/sequences.h"

#include <algorithm>

#include "hw/templates.h"

namespace TORVA {
namespace {

using FastCopyGroup = hw::BlitterCopyTemplate::FastCopyGroup;
using SourceCopyGroup = hw::BlitterCopyTemplate::SourceCopyGroup;

constexpr uint32_t MaxBlitWidth = 28672;  // Leaves a coordinate's 16 bits room for an origin.
constexpr uint32_t FastCopyAlignment = 16;
constexpr uint32_t BaseAlignment = 64;
constexpr uint32_t DwordBytes = 4;
constexpr uint32_t TripleDwordBytes = 3 * DwordBytes;

// One end of a blit. The pitch is as its command takes it.
struct BlitOrigin {
  GpuAddress Address = 0;
  uint32_t Pitch = 0;
  uint32_t X = 0;
  uint32_t Y = 0;
};

struct BlitRectangle {
  // The same bytes as dwords, for elements that a command has no colour depth for.
  void SplitIntoDwords() {
    const uint32_t parts = ElementBytes / DwordBytes;
    Destination.X *= parts;
    Source.X *= parts;
    Width *= parts;
    ElementBytes = DwordBytes;
  }

  BlitOrigin Destination;
  BlitOrigin Source;
  uint32_t Width = 0;
  uint32_t Height = 1;
  uint32_t ElementBytes = 1;
};

// Where one blit cannot count all the rows, each takes a number that is whole rows of any tiles.
uint64_t RowsPerBlit(uint64_t rows) {
  constexpr uint32_t MaxRows = hw::BlitDestinationFields::DestinationBottom.Max, BandRows = 32768;
  return rows > MaxRows ? BandRows : MaxRows;
}

template <class Blit>
void SetRectangle(Blit& blit, const BlitRectangle& rectangle) {
  const BlitOrigin& to = rectangle.Destination;
  blit.Set(blit.DestinationLeft, to.X);
  blit.Set(blit.DestinationTop, to.Y);
  blit.Set(blit.DestinationRight, to.X + rectangle.Width);
  blit.Set(blit.DestinationBottom, to.Y + rectangle.Height);
  blit.Set(blit.DestinationAddress, to.Address);
  blit.Set(blit.SourceLeft, rectangle.Source.X);
  blit.Set(blit.SourceTop, rectangle.Source.Y);
  blit.Set(blit.SourceAddress, rectangle.Source.Address);
}

uint32_t RowAlignmentOf(RlmTileKind tiling) {
  switch (tiling) {
    case RlmTileKind::X: return 512;
    case RlmTileKind::Y: return 128;
    case RlmTileKind::Linear: return 16;
    default: return 64;
  }
}

// Linear surfaces count bytes, and tiled ones dwords.
uint32_t EncodeFastCopyPitch(uint32_t pitch, RlmTileKind tiling) {
  const uint32_t aligned = AlignUp(pitch, RowAlignmentOf(tiling));
  return tiling == RlmTileKind::Linear ? aligned : aligned / DwordBytes;
}

uint32_t EncodeBlockCopyPitch(uint32_t pitch, RlmTileKind tiling) {
  const bool known =
      tiling == RlmTileKind::X || tiling == RlmTileKind::Y || tiling == RlmTileKind::Linear;
  return known ? EncodeFastCopyPitch(pitch, tiling) : pitch;
}

hw::FastCopyDepth FastCopyDepthOf(uint32_t elementBytes) {
  using enum hw::FastCopyDepth;
  switch (elementBytes) {
    case 1: return Bits8;
    case 2: return Bits16;
    case 8: return Bits64;
    case 16: return Bits128;
    default: return Bits32;
  }
}

hw::SourceCopyDepth SourceCopyDepthOf(uint32_t elementBytes, uint32_t format) {
  using enum hw::SourceCopyDepth;
  if (elementBytes == 2) return format == RlmFormat::B5G5R5A1Unorm ? Bits1555 : Bits565;
  return elementBytes == 1 ? Bits8 : Bits32;
}

hw::BlockCopyDepth BlockCopyDepthOf(uint32_t elementBytes, uint32_t format) {
  using enum hw::BlockCopyDepth;
  switch (elementBytes) {
    case 1: return Bits8;
    case 2: return format == RlmFormat::B5G5R5A1Unorm ? Bits32 : Bits16;
    case 8: return Bits64;
    case 16: return Bits128;
    default: return Bits32;
  }
}

void SetFastCopy(hw::FastCopyBlt& blit, const BlitRectangle& rectangle) {
  SetRectangle(blit, rectangle);
  blit.Set(blit.DestinationPitch, rectangle.Destination.Pitch);
  blit.Set(blit.SourcePitch, rectangle.Source.Pitch);
  blit.Set(blit.ColorDepth, FastCopyDepthOf(rectangle.ElementBytes));
}

// The pitches of `rectangle` are in bytes.
hw::FastCopyBlt& EmitFastCopy(ChunkList& batch, BlitRectangle rectangle,
                              RlmTileKind destination = RlmTileKind::Linear,
                              RlmTileKind source = RlmTileKind::Linear) {
  const auto field = [](uint32_t pitch, RlmTileKind tiling) {
    return AlignDown(EncodeFastCopyPitch(pitch, tiling), FastCopyAlignment);
  };
  rectangle.Destination.Pitch = field(rectangle.Destination.Pitch, destination);
  rectangle.Source.Pitch = field(rectangle.Source.Pitch, source);
  if (rectangle.ElementBytes == TripleDwordBytes) rectangle.SplitIntoDwords();

  hw::FastCopyBlt& blit = batch.Emit<FastCopyGroup>(hw::Templates.BlitterCopy.FastCopy).Copy;
  SetFastCopy(blit, rectangle);
  return blit;
}

// Slower than the fast copy, but it needs no alignment.
void EmitSourceCopy(ChunkList& batch, BlitRectangle rectangle, uint32_t format) {
  if (rectangle.ElementBytes > DwordBytes) rectangle.SplitIntoDwords();

  auto& group = batch.Emit<SourceCopyGroup>(hw::Templates.BlitterCopy.SourceCopy);
  group.Tiling.Set(group.Tiling.Value, hw::BlitterTilingControl::Value(false, false));
  hw::SourceCopyBlt& blit = group.Copy;
  SetRectangle(blit, rectangle);
  blit.Set(blit.DestinationPitch, rectangle.Destination.Pitch);
  blit.Set(blit.SourcePitch, rectangle.Source.Pitch);
  blit.Set(blit.ColorDepth, SourceCopyDepthOf(rectangle.ElementBytes, format));
  blit.Set(blit.WriteAlpha, rectangle.ElementBytes == DwordBytes);
  blit.Set(blit.WriteColor, rectangle.ElementBytes == DwordBytes);
}

// Writes rectangles between linear surfaces, in as many blits as their width takes.
class LinearBlitWriter {
 public:
  // `byteOrigins` has the bits of both rectangles' left edges, in bytes.
  LinearBlitWriter(ChunkList& batch, uint32_t byteOrigins, uint32_t elementBytes, uint32_t format)
      : m_batch(batch),
        m_aligned(byteOrigins % FastCopyAlignment == 0),
        m_pieceWidth(MaxBlitWidth / DivideRoundingUp(elementBytes, DwordBytes)),
        m_format(format) {}

  void Reserve(uint64_t width, uint32_t rectangleCount = 1) {
    m_batch.EnsureRoom(DivideRoundingUp(width, m_pieceWidth) * rectangleCount *
                       (m_aligned ? sizeof(FastCopyGroup) : sizeof(SourceCopyGroup)));
  }

  void Write(BlitRectangle piece, uint64_t width) {
    for (; width != 0; width -= piece.Width) {
      piece.Width = Low32(std::min<uint64_t>(width, m_pieceWidth));
      if (m_aligned) {
        EmitFastCopy(m_batch, piece);
      } else {
        EmitSourceCopy(m_batch, piece, m_format);
      }
      piece.Destination.Address += piece.Width * piece.ElementBytes;
      piece.Source.Address += piece.Width * piece.ElementBytes;
    }
  }

 private:
  ChunkList& m_batch;
  const bool m_aligned;
  const uint32_t m_pieceWidth;
  const uint32_t m_format;
};

BlitOrigin FootprintOrigin(const CopySide& side, const Point3D& element) {
  const BlitFootprint& footprint = *side.Footprint;
  return {side.Base() + uint64_t{element.Z} * footprint.DepthPitch, footprint.RowPitch, element.X,
          element.Y};
}

uint32_t BlockElementBytes(const CopySide& side) {
  return side.IsPlainBuffer() ? 1 : side.Format.Bytes();
}

BlitOrigin SubresourceOrigin(const CopySide& side, const Point3D& element) {
  const RlmLayout& layout = *side.Layout;
  const RlmOffsetRequest place =
      side.Locate(side.Mip(), side.Subresource / layout.MipCount(), element.Z);
  const bool oneRow = side.IsInBuffer() || layout.Type() == RlmResourceType::Texture1D;
  return {side.Address + RenderOffsetOf(place), oneRow ? 0 : layout.Pitch(),
          place.Render.X / BlockElementBytes(side) + element.X, place.Render.Y + element.Y};
}

BlitOrigin BlockCopyOrigin(const CopySide& side, const Point3D& element) {
  BlitOrigin origin =
      side.Footprint ? FootprintOrigin(side, element) : SubresourceOrigin(side, element);
  origin.Pitch = EncodeBlockCopyPitch(origin.Pitch, side.Layout->TileKind());
  return origin;
}

bool IsTiledY(const CopySide& side) { return side.Layout->TileKind() == RlmTileKind::Y; }

void EmitBlockCopy(ChunkList& batch, const BlitCopyDesc& copy, BlitRectangle rectangle) {
  const CopySide& destination = copy.Destination;
  const auto tiling = [](const CopySide& side) {
    return IsTiledY(side) ? hw::BlockCopyTiling::TileY : hw::BlockCopyTiling::Linear;
  };
  const uint32_t format =
      destination.Footprint ? destination.Format.Code() : destination.Layout->Format();
  if (rectangle.ElementBytes == TripleDwordBytes) rectangle.SplitIntoDwords();

  auto& blit = batch.Emit<hw::BlockCopyBlt>(hw::Templates.BlockCopy.Copy);
  SetRectangle(blit, rectangle);
  blit.Set(blit.DestinationPitchMinus1, rectangle.Destination.Pitch - 1);
  blit.Set(blit.SourcePitchMinus1, rectangle.Source.Pitch - 1);
  blit.Set(blit.DestinationTiling, tiling(destination));
  blit.Set(blit.SourceTiling, tiling(copy.Source));
  blit.Set(blit.ColorDepth, BlockCopyDepthOf(rectangle.ElementBytes, format));
}

hw::FastCopyTiling FastCopyTilingOf(const RlmLayout& layout) {
  using enum hw::FastCopyTiling;
  if (layout.TileKind() == RlmTileKind::X) return TileX;
  if (layout.TileKind() != RlmTileKind::Y) return Linear;
  return layout.StandardTiling() == RlmStandardTiling::Tiles64K ? Tile64K : TileY;
}

bool HasSmallStandardTiles(const RlmLayout& layout) {
  return layout.TileKind() == RlmTileKind::Y &&
         layout.StandardTiling() == RlmStandardTiling::Tiles4K;
}

}  // namespace

void BuildBlockCopySequence(ChunkList& batch, const BlitCopyDesc& copy) {
  using Prefix = hw::BlockCopyTemplate::PrefixRun;
  const Box from = copy.Source.Format.ToElements(copy.SourceBox);
  const Point3D to = copy.Destination.Format.ToElements(copy.Position);

  batch.EnsureRoom(sizeof(Prefix) + from.Depth() * sizeof(hw::BlockCopyBlt));
  hw::LoadRegisterImm& tiling = batch.Emit<Prefix>(hw::Templates.BlockCopy.Prefix).Tiling;
  tiling.Set(tiling.Value,
             hw::BlitterTilingControl::Value(IsTiledY(copy.Source), IsTiledY(copy.Destination)));

  for (uint32_t z = 0; z < from.Depth(); ++z) {
    EmitBlockCopy(batch, copy,
                  {BlockCopyOrigin(copy.Destination, {to.X, to.Y, to.Z + z}),
                   BlockCopyOrigin(copy.Source, {from.Left, from.Top, from.Front + z}),
                   from.Width(), from.Height(), BlockElementBytes(copy.Destination)});
  }
}

void BuildFootprintCopySequence(ChunkList& batch, const BlitCopyDesc& copy) {
  const BlitFormat format = copy.Destination.Format;
  const Box from = copy.Source.Format.ToElements(copy.SourceBox);
  const Point3D to = format.ToElements(copy.Position);

  LinearBlitWriter writer(batch,
                          copy.SourceBox.Left * format.Bytes() | copy.Position.X * format.Bytes(),
                          format.Bytes(), format.Code());
  writer.Reserve(from.Width(), from.Depth());
  for (uint32_t z = 0; z < from.Depth(); ++z) {
    writer.Write({.Destination = FootprintOrigin(copy.Destination, {to.X, to.Y, to.Z + z}),
                  .Source = FootprintOrigin(copy.Source, {from.Left, from.Top, from.Front + z}),
                  .Height = from.Height(),
                  .ElementBytes = format.Bytes()},
                 from.Width());
  }
}

void BuildSurfaceCopySequence(ChunkList& batch, const CopySide& destination,
                              const CopySide& source) {
  const RlmLayout& to = *destination.Layout;
  const RlmLayout& from = *source.Layout;
  const uint32_t width = DivideRoundingUp(Low32(to.Width()), destination.Format.BlockWidth());
  const uint32_t elementBytes = destination.Format.Bytes();
  // A one-dimensional layout need not have a pitch.
  const auto pitchOf = [&](const RlmLayout& layout) {
    return AlignUp(layout.Pitch() ? layout.Pitch() : width * elementBytes,
                   RowAlignmentOf(layout.TileKind()));
  };

  const uint64_t rows = to.Size() / pitchOf(to);
  const uint64_t step = RowsPerBlit(rows);
  batch.EnsureRoom(DivideRoundingUp(rows, step) * sizeof(FastCopyGroup));
  for (uint64_t row = 0; row < rows; row += step) {
    const BlitRectangle band{{destination.Address + row * pitchOf(to), pitchOf(to)},
                             {source.Address + row * pitchOf(from), pitchOf(from)},
                             width,
                             Low32(std::min(step, rows - row)),
                             elementBytes};
    hw::FastCopyBlt& blit = EmitFastCopy(batch, band, to.TileKind(), from.TileKind());
    blit.Set(blit.DestinationTiling, FastCopyTilingOf(to));
    blit.Set(blit.SourceTiling, FastCopyTilingOf(from));
    blit.Set(blit.DestinationStandardTiling, HasSmallStandardTiles(to));
    blit.Set(blit.SourceStandardTiling, HasSmallStandardTiles(from));
  }
}

void BuildBufferCopySequence(ChunkList& batch, GpuAddress destination, GpuAddress source,
                             uint64_t byteCount) {
  const auto origin = [](GpuAddress address) {
    return BlitOrigin{.Address = AlignDown(address, BaseAlignment),
                      .X = Low32(address % BaseAlignment)};
  };
  LinearBlitWriter writer(batch, Low32(destination | source), 1, RlmFormat::Generic8);
  writer.Reserve(byteCount);
  writer.Write({origin(destination), origin(source)}, byteCount);
}

// As a column that is one byte wide and has a pitch of one byte.
void EmitByteCopyBlit(ChunkList& batch, const SurfaceRecord& destination,
                      const SurfaceRecord& source) {
  const uint64_t size = destination.Size;
  const uint64_t step = RowsPerBlit(size);
  for (uint64_t done = 0; done < size; done += step) {
    SetFastCopy(batch.Emit<hw::FastCopyBlt>(), {.Destination = {destination.GpuVa + done, 1},
                                                .Source = {source.GpuVa + done, 1},
                                                .Width = 1,
                                                .Height = Low32(std::min(step, size - done))});
  }
  batch.Emit<hw::FlushDw>();
}

}  // namespace TORVA
