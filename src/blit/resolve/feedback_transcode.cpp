// The transcodes between a sampler-feedback map and a texture of R8_UINT: one rectangle, whose
// pixel shader runs once for each mip region. The map's data lies in its compression-control
// surface, which the shader addresses as raw bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "blit/resolve/resolve_draws.h"
#include "blit/resolve/resolve_surface.h"
#include "commandlist/rectangle_draw.h"
#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

using hw::Pipe;

constexpr uint32_t ConstantSlot = 4;
// The three states that a transcode binds share a place of four.
constexpr uint32_t TranscodeSurfaceRoom = 4;
constexpr uint32_t ConstantWords = 144;
constexpr uint32_t ConstantAlignment = 32;

// What the draws of the adapter's own surfaces are cached as.
constexpr CachePolicy ConstantPolicy = CachePolicy::ConstantBuffer;
constexpr CachePolicy ReadTexturePolicy = CachePolicy::ShaderResource;
constexpr CachePolicy FeedbackBufferPolicy = CachePolicy::UnorderedAccess;
constexpr CachePolicy WrittenTexturePolicy = CachePolicy::RenderTarget;

void WriteDecodeFlush(CommandList&, ChunkList& batch) {
  WritePipeControl(batch, Pipe::DepthCacheFlush | Pipe::PixelScoreboardStall |
                              Pipe::RenderTargetCacheFlush | Pipe::DepthStall |
                              Pipe::TileCacheFlush);
}

constexpr FlushRequest FlushAfterFeedbackDecode{.Tracked = FlushPreset::AfterFeedbackDecode,
                                                .Immediate = WriteDecodeFlush,
                                                .ThenTracked = FlushPreset::AfterHizClear};

// The element size of the map's surface, as (bits - 16) / 16.
enum class ElementClass : uint32_t { Bits16 = 0, Bits32 = 1, Bits64 = 3, Bits128 = 7 };

std::optional<ElementClass> ClassOf(Format surfaceFormat) {
  switch (hw::DescribeFormat(surfaceFormat).BitsPerElement) {
    case 16: return ElementClass::Bits16;
    case 32: return ElementClass::Bits32;
    case 64: return ElementClass::Bits64;
    case 128: return ElementClass::Bits128;
    default: return std::nullopt;
  }
}

// The shaders work on blocks of regions, as large as the class allows and the region takes.
struct BlockShape {
  uint32_t WidthLog2;
  uint32_t HeightLog2;
};

BlockShape BlockOf(ElementClass c, uint32_t tier) {
  constexpr BlockShape Blocks[4][ShaderIndex::FeedbackTierCount] = {
      {{4, 2}, {4, 3}, {4, 4}, {5, 4}, {5, 5}, {6, 5}},
      {{3, 2}, {3, 3}, {3, 4}, {4, 4}, {4, 5}, {5, 5}},
      {{2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}},
      {{1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}},
  };
  const uint32_t row = c == ElementClass::Bits16   ? 0
                       : c == ElementClass::Bits32 ? 1
                       : c == ElementClass::Bits64 ? 2
                                                   : 3;
  return Blocks[row][tier];
}

uint32_t ChooseTier(ElementClass c, const MipRegion& region) {
  for (uint32_t tier = ShaderIndex::FeedbackTierCount - 1; tier >= 1; --tier) {
    const BlockShape block = BlockOf(c, tier);
    if (region.Width >= 1u << block.WidthLog2 && region.Height >= 1u << block.HeightLog2) {
      return tier;
    }
  }
  return 0;
}

// Moves bit k of `value` to bit `stride` k + `first`, for the bits below `count`.
constexpr uint32_t SpreadBits(uint32_t value, uint32_t first, uint32_t count) {
  uint32_t spread = 0;
  for (uint32_t k = 0; k < count; ++k) spread |= (value >> k & 1) << (2 * k + first);
  return spread;
}

constexpr uint32_t Log2OfAlignment(uint32_t alignment) {
  return static_cast<uint32_t>(std::countr_zero(std::max(alignment, 1u)));
}

struct FeedbackMap {
  const RlmLayout& Layout;
  FeedbackKind Kind;
  ElementClass Class;
  MipRegion Region;
  uint32_t Mip;  // Of a region-used map; a min-mip map has one value for all levels.
  uint32_t Slice;
};

using FeedbackConstants = std::array<uint32_t, ConstantWords>;

FeedbackConstants BuildConstants(const FeedbackMap& map, uint32_t tier) {
  const RlmLayout& layout = map.Layout;
  const uint32_t width = Low32(layout.Width()), height = layout.Height();
  const uint32_t alignX = layout.HorizontalAlignmentInTexels();
  const uint32_t alignY = layout.VerticalAlignmentInTexels();
  const BlockShape block = BlockOf(map.Class, tier);
  const bool narrow = map.Class == ElementClass::Bits16 || map.Class == ElementClass::Bits32;

  FeedbackConstants words{};
  words[0] = map.Region.Width;
  words[1] = map.Region.Height;
  words[2] = block.WidthLog2;
  words[3] = block.HeightLog2;
  words[4] = 31;
  words[5] = narrow ? 31 : 15;
  words[6] = Log2OfAlignment(alignX);
  words[7] = Log2OfAlignment(alignY);
  words[8] = map.Kind == FeedbackKind::RegionUsed ? map.Mip : 0;
  words[9] = DivideRoundingUp(width, std::max(alignX, 1u));
  if (layout.MipCount() >= 3) words[9] = std::max(words[9], 2u);
  words[10] = narrow ? 6 : 7;
  words[11] = map.Class == ElementClass::Bits16 ? 3 : map.Class == ElementClass::Bits128 ? 1 : 2;
  words[12] = width;
  words[13] = height;
  words[14] = std::bit_cast<uint32_t>(1.0f / static_cast<float>(width));
  words[15] = std::bit_cast<uint32_t>(1.0f / static_cast<float>(height));

  constexpr uint32_t Entries = 32;
  uint32_t x = 0, y = 0;
  for (uint32_t i = 0; i < Entries; ++i) {
    words[16 + 4 * i] = SpreadBits(i, 7, 5);
    words[17 + 4 * i] = narrow ? SpreadBits(i, 6, 5) : SpreadBits(i, 8, 4);
    if (i >= layout.MipCount()) continue;
    words[18 + 4 * i] = x;
    words[19 + 4 * i] = y;
    // Level 1 lies below level 0, level 2 right of level 1, and the rest below level 2.
    if (i == 1) {
      x += AlignUp(std::max(width >> i, 1u), std::max(alignX, 1u));
    } else {
      y += AlignUp(std::max(height >> i, 1u), std::max(alignY, 1u));
    }
  }
  return words;
}

// The extent in regions, and where it begins in the coordinates that the shader reads.
struct TranscodeArea {
  uint32_t Width = 1;
  uint32_t Height = 1;
  uint32_t OriginX = 0;
  uint32_t OriginY = 0;
};

uint32_t RegionsAcross(uint32_t texels, uint32_t region) {
  return ((texels + region - 1) & -region) / region;
}

TranscodeArea MeasureArea(const FeedbackMap& map, const RlmLayout& texture, uint32_t textureMip,
                          const Rect* rect, bool encode) {
  TranscodeArea area;
  const uint32_t regionWidth = map.Region.Width, regionHeight = map.Region.Height;
  if (rect) {
    area = {static_cast<uint32_t>(rect->Right - rect->Left),
            static_cast<uint32_t>(rect->Bottom - rect->Top), static_cast<uint32_t>(rect->Left),
            static_cast<uint32_t>(rect->Top)};
    if (!encode) {
      area.OriginX *= regionWidth;
      area.OriginY *= regionHeight;
    }
  } else {
    area.Width = RegionsAcross(Low32(map.Layout.Width()) >> map.Mip, regionWidth);
    area.Height = RegionsAcross(map.Layout.Height() >> map.Mip, regionHeight);
    if (encode) {
      area.Width = std::min(area.Width, Low32(texture.Width()) >> textureMip);
      area.Height = std::min(area.Height, texture.Height() >> textureMip);
    }
  }
  area.Width = std::max(area.Width, 1u);
  area.Height = std::max(area.Height, 1u);
  return area;
}

Rectangle<AttributeVertex> TranscodeVertices(const FeedbackMap& map, const TranscodeArea& area,
                                             uint32_t x, uint32_t y, float lod, bool encode) {
  const auto f = [](uint64_t value) { return static_cast<float>(value); };
  const float rw = f(map.Region.Width), rh = f(map.Region.Height);
  const auto vertex = [&](float px, float py, float u, float v) {
    const std::array attribute{u, v, 0.0f, lod};
    return AttributeVertex{{px, py, rw, rh}, std::bit_cast<AttributeVertex::Words>(attribute)};
  };
  const uint64_t w = area.Width, h = area.Height, x0 = area.OriginX, y0 = area.OriginY;
  if (encode) {
    return {vertex(f(w), f(h), f(x0 + w), f(y0 + h)), vertex(0, f(h), f(x0), f(y0 + h)),
            vertex(0, 0, f(x0), f(y0))};
  }
  // The shader samples the centre of each region.
  const float c = f(map.Region.Width >> 1) - 0.125f, d = f(map.Region.Height >> 1) - 0.125f;
  const float right = f(x0 + w * map.Region.Width) - c, bottom = f(y0 + h * map.Region.Height) - d;
  return {vertex(f(x + w), f(y + h), right, bottom), vertex(f(x), f(y + h), f(x0) - c, bottom),
          vertex(f(x), f(y), f(x0) - c, f(y0) - d)};
}

// The map as raw bytes, from the start of its slice to the end of its auxiliary surface. Empty
// when the slice lies beyond that end.
std::optional<hw::SurfaceState> BindFeedbackBytes(const CommandList& list, const FeedbackMap& map,
                                                  hw::SurfaceState state) {
  const uint64_t offset = map.Slice * FeedbackSliceBytes(map.Layout);
  const uint64_t size = map.Layout.AuxSize(RlmSurfaceKind::CompressionControl);
  if (offset >= size) return std::nullopt;

  const GpuAddress start = state.Get(state.AuxAddress) + offset;
  state.SetType(hw::SurfaceType::Buffer);
  state.Set(state.Format, hw::SurfaceFormat::Raw);
  state.Set(state.Tiling, hw::TileMode::Linear);
  state.Set(state.Address, start);
  state.SetBufferEntries(size - offset);
  state.Set(state.PitchMinus1, 0);
  state.Set(state.AuxAddress, 0);
  state.Set(state.AuxiliaryMode, hw::AuxMode::None);
  state.Set(state.AuxPitchInTilesMinus1, 0);
  state.Set(state.TiledResourceMode, 0);
  state.Set(state.MinArrayElement, map.Slice);
  state.Set(state.Mocs, list.GetAdapter().CacheControl(FeedbackBufferPolicy));
  return state;
}

hw::SurfaceState BindConstants(const CommandList& list, GpuAddress address) {
  hw::SurfaceState state(hw::SurfaceType::Buffer, hw::SurfaceFormat::Raw);
  state.SetBufferEntries(ConstantWords * sizeof(uint32_t));
  state.Set(state.Mocs, list.GetAdapter().CacheControl(ConstantPolicy));
  state.Set(state.Address, address);
  return state;
}

// A buffer is written as a linear surface of one byte for each region.
void WriteAsBytes(hw::SurfaceState& state, const TranscodeArea& area) {
  state.SetType(hw::SurfaceType::Texture2D);
  state.Set(state.Tiling, hw::TileMode::Linear);
  state.Set(state.QPitchDiv4, (area.Height + 3) / 4);
  state.Set(state.WidthMinus1, area.Width - 1);
  state.Set(state.HeightMinus1, area.Height - 1);
  state.Set(state.PitchMinus1, area.Width - 1);
  state.Set(state.TiledResourceMode, 0);
}

// The surface states of both transcodes lie where the list's own always do, so no base address
// needs to be set again after them.
void FinishTranscode(CommandList& list, bool encode) {
  if (!encode) list.RequestFlush(FlushAfterFeedbackDecode);
  list.Restore.Mask |= RestoreMask::AllButDepthStencil;
}

void EmitTranscode(CommandList& list, const ResolveRequest& request, bool encode) {
  const Resource& mapResource = encode ? request.Destination : request.Source;
  const Resource& texture = encode ? request.Source : request.Destination;
  const uint32_t mapSubresource =
      encode ? request.DestinationSubresource : request.SourceSubresource;
  const uint32_t textureSubresource =
      encode ? request.SourceSubresource : request.DestinationSubresource;
  Require(hw::IsFormatInRange(request.Format) || IsSamplerFeedback(request.Format));
  const Rect* rect = request.SourceRect;
  list.SelectPipeline(PipelineKind::Blit);

  // Only a map of a known kind, region and element size has a shader.
  const Format kindOfMap = mapResource.Feedback.RequestedFormat;
  const std::optional<ElementClass> elementClass = ClassOf(mapResource.Desc.Format);
  const MipRegion region = mapResource.Feedback.Region;
  if (!IsSamplerFeedback(kindOfMap) || !elementClass || region.Width == 0 || region.Height == 0 ||
      IsUnusable(rect)) {
    return FinishTranscode(list, encode);
  }

  const RlmLayout& mapLayout = *mapResource.Main.LayoutResource;
  const RlmLayout& textureLayout = *texture.Main.LayoutResource;
  const FeedbackKind kind =
      kindOfMap == SamplerFeedbackMinMip ? FeedbackKind::MinMip : FeedbackKind::RegionUsed;
  const LayoutPlace mapPlace = LayoutPlace::Of(mapLayout, mapSubresource);
  const LayoutPlace texturePlace =
      texture.Desc.IsBuffer() ? LayoutPlace{} : LayoutPlace::Of(textureLayout, textureSubresource);
  const FeedbackMap map{mapLayout,
                        kind,
                        *elementClass,
                        region,
                        kind == FeedbackKind::RegionUsed ? mapPlace.Mip : 0,
                        mapPlace.Slice};
  const float lod = static_cast<float>(encode                             ? texturePlace.Mip
                                       : kind == FeedbackKind::RegionUsed ? map.Mip
                                                                          : mapLayout.MipCount());
  const TranscodeArea area = MeasureArea(map, textureLayout, texturePlace.Mip, rect, encode);
  const uint32_t tier = ChooseTier(map.Class, region);

  // The two surfaces: the texture in the format asked for, the map as its raw bytes.
  LayoutContext& layouts = list.GetDevice().Layout();
  ResolveSurface textureSurface = MainResolveSurface(texture, AuxiliaryMode(texture));
  hw::SurfaceState textureState = FillResolveSurface(
      layouts, textureSurface, hw::DescribeFormat(request.Format).RlmFormat, texturePlace.Slice);
  textureState.Set(textureState.Mocs, list.GetAdapter().CacheControl(
                                          encode ? ReadTexturePolicy : WrittenTexturePolicy));
  hw::SurfaceState mapState =
      FillResolveSurface(layouts, MainResolveSurface(mapResource, hw::AuxMode::None),
                         hw::DescribeFormat(mapResource.Desc.Format).RlmFormat, map.Slice);
  if (encode) {
    mapState.Set(mapState.MipCountOrLod, 0);
    if (textureLayout.Type() == RlmResourceType::Buffer)
      textureState.Set(textureState.PitchMinus1, 0);
  } else {
    textureState.Set(textureState.MipCountOrLod, texturePlace.Mip);
  }
  const std::optional<hw::SurfaceState> mapBytes = BindFeedbackBytes(list, map, mapState);
  if (!mapBytes) return FinishTranscode(list, encode);
  if (!encode && textureLayout.Type() == RlmResourceType::Buffer) WriteAsBytes(textureState, area);
  const hw::SurfaceState& destination = encode ? *mapBytes : textureState;
  const hw::SurfaceState& source = encode ? textureState : *mapBytes;

  const uint32_t entry =
      encode ? ShaderIndex::EncodeFeedback(kind, tier) : ShaderIndex::DecodeFeedback(kind, tier);
  RectangleDraw draw(list, hw::Templates.ResolveRegion,
                     {.Shader = &InternalShaderTable[entry],
                      .OrderIndependent = true,
                      .Width = area.Width,
                      .Height = area.Height,
                      .ScratchWrite = true,
                      .ExtraSurfaceSlot = ConstantSlot,
                      .SurfaceRoom = TranscodeSurfaceRoom});
  draw.Record(
      std::views::single(0),
      [&](int, auto& piece) {
        piece.Surfaces[0] = destination;
        piece.Surfaces[1] = source;
        piece.Vertices[0] = TranscodeVertices(map, area, request.X, request.Y, lod, encode);
        const StreamPosition constants =
            list.Streams.RootArguments.ReserveAligned(sizeof(FeedbackConstants), ConstantAlignment);
        *reinterpret_cast<FeedbackConstants*>(constants.Cpu) = BuildConstants(map, tier);
        piece.Surfaces[2] = BindConstants(list, constants.GpuVa);
      },
      [&](auto& group) { group.Setup.Ps.Set(hw::Ps::SingleProgramFlow, 0); });
  FinishTranscode(list, encode);
}

}  // namespace

void EmitFeedbackDecode(CommandList& list, const ResolveRequest& request) {
  EmitTranscode(list, request, false);
}

void EmitFeedbackEncode(CommandList& list, const ResolveRequest& request) {
  EmitTranscode(list, request, true);
}

}  // namespace TORVA
