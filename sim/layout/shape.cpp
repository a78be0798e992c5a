#include "sim/layout/shape.h"

#include <algorithm>
#include <bit>

#include "platform/callbacks.h"

namespace TORVA::sim::layout {
namespace {

constexpr uint32_t MaxTextureExtent = 16384;
constexpr uint32_t MaxSlices = 2048;
constexpr uint32_t MaxMipLevel = 14;
constexpr uint32_t MaxSamples = 16;
constexpr uint64_t MaxBufferSize = uint64_t{1} << 40;
constexpr uint32_t PitchAlignment = 128;
constexpr uint32_t TileXPitchAlignment = 512;
constexpr uint32_t BytesPerCompressionByte = 256;

uint32_t SamplesOf(const RlmCreateRecord& record) { return std::max(record.SampleCount, 1u); }

bool IsAddressableTexture(const RlmCreateRecord& record) {
  const auto within = [](uint64_t value, uint32_t limit) { return value >= 1 && value <= limit; };
  const bool volume = record.Type == RlmResourceType::Texture3D;
  return within(record.Width, MaxTextureExtent) && within(record.Height, MaxTextureExtent) &&
         within(record.Depth, volume ? MaxSlices : 1) &&
         within(record.ArraySize, volume ? 1 : MaxSlices) && record.MaxMipLevel <= MaxMipLevel &&
         SamplesOf(record) <= MaxSamples && std::has_single_bit(SamplesOf(record));
}

SurfaceGeometry ChromaRows(const RlmCreateRecord& record) {
  return {.Height = DivideRoundingUp(record.Height, ElementOf(record.Format).ChromaRowDivisor)};
}

std::optional<Shape> BufferShape(const RlmCreateRecord& record) {
  if (record.Width == 0 || record.Width > MaxBufferSize) return std::nullopt;
  const RlmFlags& flags = record.Flags;
  if (flags.Has(InfoFlags::HostMemory) &&
      (!record.HostMemory || record.HostMemorySize < record.Width)) {
    return std::nullopt;
  }

  const bool tiled = flags.Has(UsageFlags::Reserved);
  const bool placeable = tiled || flags.Has(UsageFlags::NoTilingRestrictions);
  Shape shape;
  shape.Rows.Pitch = static_cast<uint32_t>(std::min<uint64_t>(record.Width, UINT32_MAX));
  shape.Alignment = std::max(record.BaseAlignment, placeable ? TileSize : GpuPageSize);
  shape.MainSize = AlignUp(record.Width, tiled ? TileSize : GpuPageSize);
  const uint32_t tiles = Low32(DivideRoundingUp(shape.MainSize, TileSize));
  shape.Tiles = {{tiles}, tiles, tiles};
  return shape;
}

void ChooseTiling(const RlmCreateRecord& record, Shape& shape) {
  const RlmFlags& flags = record.Flags;
  if (record.Type == RlmResourceType::Texture1D || flags.Has(InfoFlags::Linear)) return;
  shape.Tiling = flags.Has(InfoFlags::TiledX) ? RlmTileKind::X : RlmTileKind::Y;
  if (flags.Has(InfoFlags::Tiled64K | InfoFlags::StandardSwizzle) ||
      flags.Has(UsageFlags::Reserved)) {
    shape.StandardTiling = RlmStandardTiling::Tiles64K;
  } else if (flags.Has(InfoFlags::Tiled4K)) {
    shape.StandardTiling = RlmStandardTiling::Tiles4K;
  }
}

void LayOutMainSurface(const RlmCreateRecord& record, Shape& shape) {
  const Element& element = ElementOf(record.Format);
  const bool wholeTiles = shape.StandardTiling == RlmStandardTiling::Tiles64K;
  const Extent tile = wholeTiles ? TileExtentOf(record) : Extent{};
  const Extent elements{DivideRoundingUp(Low32(record.Width), element.BlockWidth),
                        DivideRoundingUp(record.Height, element.BlockHeight), record.Depth};
  const uint32_t mips = record.MaxMipLevel + 1;

  SurfaceGeometry& rows = shape.Rows;
  rows = {record.Height, element.BlockHeight, 0, 0, SamplesOf(record)};
  rows.Pitch = AlignUp(AlignUp(elements.Width, tile.Width) * element.Bytes,
                       shape.Tiling == RlmTileKind::X ? TileXPitchAlignment : PitchAlignment);
  rows.QPitch = AlignUp(rows.MipRow(mips) + element.ChromaPlanes * ChromaRows(record).MipRow(mips),
                        tile.Height);

  const uint64_t arraySlice = rows.Offset(0, AlignUp(record.Depth, tile.Depth));
  shape.MainSize = AlignUp(arraySlice * record.ArraySize, wholeTiles ? TileSize : GpuPageSize);
  if (!wholeTiles) return;

  TileCounts& tiles = shape.Tiles;
  tiles.FirstMip = {DivideRoundingUp(elements.Width, tile.Width),
                    DivideRoundingUp(elements.Height, tile.Height),
                    DivideRoundingUp(elements.Depth, tile.Depth)};
  tiles.PerArraySlice = Low32(DivideRoundingUp(arraySlice, TileSize));
  if (elements.Width >= tile.Width && elements.Height >= tile.Height &&
      elements.Depth >= tile.Depth) {
    tiles.BeforeTail = tiles.FirstMip.Width * tiles.FirstMip.Height * tiles.FirstMip.Depth;
  }
}

AuxiliaryPart MeasurePart(RlmSurfaceKind kind, const RlmCreateRecord& record, const Shape& main) {
  const auto plane = [&](uint32_t rowBytes, uint32_t rows) {
    AuxiliaryPart part{.Pitch = AlignUp(rowBytes, PitchAlignment),
                       .QPitch = AlignUp(rows, MipRowAlignment)};
    part.Size = AlignUp(uint64_t{part.Pitch} * part.QPitch * record.ArraySize, GpuPageSize);
    return part;
  };
  const uint32_t width = Low32(record.Width);
  switch (kind) {
    case RlmSurfaceKind::HierarchicalDepth:  // Sixteen bytes for 8 x 4 texels.
      return plane(DivideRoundingUp(width, 8) * 16, main.Rows.QPitch / 4);
    case RlmSurfaceKind::MultisampleControl:  // Half a byte for a sample.
      return plane(width * DivideRoundingUp(SamplesOf(record), 2), main.Rows.QPitch);
    case RlmSurfaceKind::CompressionControl:
      return {.Size = AlignUp(main.MainSize / BytesPerCompressionByte, GpuPageSize),
              .Pitch = PitchAlignment,
              .QPitch = MipRowAlignment};
    default: return {.Size = GpuPageSize};
  }
}

// A unified layout has its auxiliary parts behind the main surface. Any other layout with an
// auxiliary flag is that part alone, and its record describes the surface that it serves.
void LayOutAuxiliaryParts(const RlmCreateRecord& record, Shape& shape) {
  constexpr std::pair<UsageFlags, RlmSurfaceKind> Parts[] = {
      {UsageFlags::HierarchicalDepth, RlmSurfaceKind::HierarchicalDepth},
      {UsageFlags::MultisampleControl, RlmSurfaceKind::MultisampleControl},
      {UsageFlags::CompressionControl, RlmSurfaceKind::CompressionControl},
      {UsageFlags::ClearColor, RlmSurfaceKind::ClearColor},
  };
  for (const auto& [flag, kind] : Parts) {
    if (!record.Flags.Has(flag)) continue;
    AuxiliaryPart& part = shape.Part(kind) = MeasurePart(kind, record, shape);
    if (!record.Flags.Has(UsageFlags::UnifiedAuxiliary)) {
      shape.Rows = {.Height = part.QPitch, .Pitch = part.Pitch, .QPitch = part.QPitch};
      shape.MainSize = part.Size;
      return;
    }
    part.Offset = shape.MainSize + shape.TrailingSize;
    shape.TrailingSize += part.Size;
  }
}

std::optional<Shape> TextureShape(const RlmCreateRecord& record) {
  if (!IsAddressableTexture(record)) return std::nullopt;
  Shape shape;
  shape.Alignment = std::max(record.BaseAlignment, TileSize);
  ChooseTiling(record, shape);
  LayOutMainSurface(record, shape);
  LayOutAuxiliaryParts(record, shape);
  shape.TrailingSize = AlignUp(shape.MainSize + shape.TrailingSize, TileSize) - shape.MainSize;
  return shape;
}

const RlmCreateExtension* FindExtension(const RlmLightRecord& light,
                                        RlmCreateExtension::Kind kind) {
  const RlmCreateExtension* link = light.Extensions;
  while (link && link->Type != kind) link = link->Next;
  return link;
}

RlmFlags FlagsOfLightRecord(const RlmLightRecord& light) {
  using enum RlmCreateExtension::Kind;
  const bool linear = HasAny(light.Flags, RlmLightFlags::Linear);
  const bool stencil = light.Usage == RlmUsage::Stencil;
  const bool depth = HasAny(light.Flags, RlmLightFlags::DepthOrStencil) && !stencil;

  RlmFlags flags{UsageFlags::Resource, FlagsIf(linear, InfoFlags::Linear)};
  flags.Usage |= FlagsIf(light.Type == RlmResourceType::Buffer, UsageFlags::NoTilingRestrictions) |
                 FlagsIf(HasAny(light.Flags, RlmLightFlags::Presentable), UsageFlags::Presentable) |
                 FlagsIf(depth, UsageFlags::Depth) | FlagsIf(stencil, UsageFlags::SeparateStencil);
  flags.Info |= FlagsIf(FindExtension(light, UnorderedAccess), InfoFlags::UnorderedAccess);
  if (HasAny(light.Flags, RlmLightFlags::NoAuxiliary) || light.Type == RlmResourceType::Buffer) {
    return flags;
  }

  flags.Usage |= UsageFlags::UnifiedAuxiliary | UsageFlags::CompressionControl;
  if (!stencil) {
    flags.Usage |=
        UsageFlags::ClearColor | FlagsIf(light.SampleCount > 1, UsageFlags::MultisampleControl) |
        FlagsIf(depth && !FindExtension(light, NoHierarchicalDepth), UsageFlags::HierarchicalDepth);
  }
  if (!FindExtension(light, NoColorCompression)) {
    flags.Info |= FindExtension(light, MediaCompression) ? InfoFlags::MediaCompressed
                                                         : InfoFlags::RenderCompressed;
  }
  return flags;
}

}  // namespace

std::optional<Shape> ComputeShape(const RlmCreateRecord& record) {
  if (ElementOf(record.Format).Bytes == 0) return std::nullopt;
  switch (record.Type) {
    case RlmResourceType::Buffer: return BufferShape(record);
    case RlmResourceType::Texture1D:
    case RlmResourceType::Texture2D:
    case RlmResourceType::Texture3D:
    case RlmResourceType::Primary: return TextureShape(record);
    default: return std::nullopt;
  }
}

RlmCreateRecord ExpandLightRecord(const RlmLightRecord& light) {
  const bool volume = light.Type == RlmResourceType::Texture3D;
  const auto* protection = FindExtension(light, RlmCreateExtension::Kind::Protection);
  return {.Type = light.Type,
          .Format = light.Format,
          .Flags = FlagsOfLightRecord(light),
          .SamplePattern = RlmSamplePattern::Standard,
          .SampleCount = light.SampleCount,
          .Usage = light.Usage,
          .ProtectionTag = protection ? protection->ProtectionTag : 0,
          .Width = light.Width,
          .Height = light.Height,
          .Depth = volume ? light.DepthOrArraySize : 1u,
          .MaxMipLevel = std::max<uint32_t>(light.MipLevels, 1) - 1,
          .ArraySize = volume ? 1u : light.DepthOrArraySize};
}

uint64_t SubresourceOffset(const RlmCreateRecord& record, const Shape& shape, uint32_t mip,
                           uint32_t slice, uint32_t plane) {
  const uint32_t chromaPlane =
      std::min(std::max(plane, 1u) - 1, ElementOf(record.Format).ChromaPlanes);
  if (chromaPlane == 0) return shape.Rows.Offset(mip, slice);
  const uint32_t mips = record.MaxMipLevel + 1;
  const SurfaceGeometry chroma = ChromaRows(record);
  const uint64_t row = (chromaPlane - 1) * chroma.MipRow(mips) + chroma.MipRow(mip);
  return shape.Rows.Offset(mips, slice) + row * shape.Rows.Pitch;
}

Extent TileExtentOf(const RlmCreateRecord& record) {
  constexpr Extent Flat[] = {{256, 256}, {256, 128}, {128, 128}, {128, 64}, {64, 64}};
  constexpr Extent Volume[] = {
      {64, 32, 32}, {32, 32, 32}, {32, 32, 16}, {32, 16, 16}, {16, 16, 16}};
  constexpr Extent SampleGrid[] = {{1, 1}, {2, 1}, {2, 2}, {4, 2}, {4, 4}};

  const int size = std::countr_zero(std::bit_ceil(ElementOf(record.Format).Bytes));
  if (record.Type == RlmResourceType::Texture3D) return Volume[size];
  const Extent& samples = SampleGrid[std::countr_zero(SamplesOf(record))];
  return {Flat[size].Width / samples.Width, Flat[size].Height / samples.Height};
}

}  // namespace TORVA::sim::layout
