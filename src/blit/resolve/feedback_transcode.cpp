// The transcodes between a sampler-feedback map and a texture of R8_UINT: one rectangle, whose
// pixel shader runs once for each mip region. The map's data lies in its compression-control
// surface, which the shader addresses as raw bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <optional>

#include "base/bytes.h"
#include "blit/resolve/feedback_constants.h"
#include "blit/resolve/resolve_draws.h"
#include "blit/resolve/resolve_surface.h"
#include "commandlist/rectangle_draw.h"
#include "descriptor/surface_encoding.h"
#include "hw/common_commands.h"

namespace TORVA {
namespace {

using hw::Pipe;

constexpr uint32_t ConstantSlot = 4;
// The three states that a transcode binds share a place of four.
constexpr uint32_t TranscodeSurfaceRoom = 4;
constexpr uint32_t ConstantAlignment = 32;

// How the caches hold each surface of a transcode.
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
  state.SetBufferEntries(FeedbackConstantWords * sizeof(uint32_t));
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

// What a transcode draws: which shader, over how many regions, between which map and texture.
struct TranscodePlan {
  const Resource& MapResource;
  FeedbackMap Map;
  const Resource& Texture;
  LayoutPlace TexturePlace;
  TranscodeArea Area;
  float Lod;
  uint32_t Tier;
  bool Encode;
};

// Only a map of a known kind, region and element size has a shader.
std::optional<TranscodePlan> PlanTranscode(const ResolveRequest& request, bool encode) {
  const Resource& map = encode ? request.Destination : request.Source;
  const Resource& texture = encode ? request.Source : request.Destination;
  const Format kind = map.Feedback.RequestedFormat;
  const std::optional<ElementClass> elementClass = ClassOf(map.Desc.Format);
  const MipRegion region = map.Feedback.Region;
  if (!IsSamplerFeedback(kind) || !elementClass || region.Width == 0 || region.Height == 0 ||
      IsUnusable(request.SourceRect)) {
    return std::nullopt;
  }

  const RlmLayout& mapLayout = *map.Main.LayoutResource;
  const RlmLayout& textureLayout = *texture.Main.LayoutResource;
  const FeedbackKind feedback =
      kind == SamplerFeedbackMinMip ? FeedbackKind::MinMip : FeedbackKind::RegionUsed;
  const bool regionUsed = feedback == FeedbackKind::RegionUsed;
  const LayoutPlace mapPlace = LayoutPlace::Of(
      mapLayout, encode ? request.DestinationSubresource : request.SourceSubresource);
  const LayoutPlace texturePlace =
      texture.Desc.IsBuffer()
          ? LayoutPlace{}
          : LayoutPlace::Of(textureLayout,
                            encode ? request.SourceSubresource : request.DestinationSubresource);
  const FeedbackMap described{
      mapLayout, feedback, *elementClass, region, regionUsed ? mapPlace.Mip : 0, mapPlace.Slice};
  // A min-mip map is read past its last level, where one value stands for all of them.
  const uint32_t lod = encode       ? texturePlace.Mip
                       : regionUsed ? described.Mip
                                    : mapLayout.MipCount();
  return TranscodePlan{
      map,
      described,
      texture,
      texturePlace,
      MeasureArea(described, textureLayout, texturePlace.Mip, request.SourceRect, encode),
      static_cast<float>(lod),
      ChooseTier(*elementClass, region),
      encode};
}

struct TranscodeSurfaces {
  hw::SurfaceState Destination;
  hw::SurfaceState Source;
};

// The texture in the format asked for, the map as its raw bytes. Empty when the map's slice lies
// beyond its bytes.
std::optional<TranscodeSurfaces> BindTranscodeSurfaces(const CommandList& list,
                                                       const TranscodePlan& plan, Format format) {
  LayoutContext& layouts = list.GetDevice().Layout();
  const Resource& texture = plan.Texture;
  hw::SurfaceState textureState =
      FillResolveSurface(layouts, MainResolveSurface(texture, AuxiliaryMode(texture)),
                         hw::DescribeFormat(format).RlmFormat, plan.TexturePlace.Slice);
  textureState.Set(textureState.Mocs, list.GetAdapter().CacheControl(
                                          plan.Encode ? ReadTexturePolicy : WrittenTexturePolicy));
  const Resource& map = plan.MapResource;
  hw::SurfaceState mapState =
      FillResolveSurface(layouts, MainResolveSurface(map, hw::AuxMode::None),
                         hw::DescribeFormat(map.Desc.Format).RlmFormat, plan.Map.Slice);

  const bool toBuffer = texture.Main.LayoutResource->Type() == RlmResourceType::Buffer;
  if (plan.Encode) {
    mapState.Set(mapState.MipCountOrLod, 0);
    if (toBuffer) textureState.Set(textureState.PitchMinus1, 0);
  } else {
    textureState.Set(textureState.MipCountOrLod, plan.TexturePlace.Mip);
    if (toBuffer) WriteAsBytes(textureState, plan.Area);
  }
  const std::optional<hw::SurfaceState> mapBytes = BindFeedbackBytes(list, plan.Map, mapState);
  if (!mapBytes) return std::nullopt;
  return plan.Encode ? TranscodeSurfaces{*mapBytes, textureState}
                     : TranscodeSurfaces{textureState, *mapBytes};
}

void DrawTranscode(CommandList& list, const TranscodePlan& plan, const TranscodeSurfaces& surfaces,
                   uint32_t x, uint32_t y) {
  const FeedbackKind kind = plan.Map.Kind;
  const uint32_t entry = plan.Encode ? ShaderIndex::EncodeFeedback(kind, plan.Tier)
                                     : ShaderIndex::DecodeFeedback(kind, plan.Tier);
  RectangleDraw draw(list, hw::Templates.ResolveRegion,
                     {.Shader = &InternalShaderTable[entry],
                      .OrderIndependent = true,
                      .Width = plan.Area.Width,
                      .Height = plan.Area.Height,
                      .ScratchWrite = true,
                      .ExtraSurfaceSlot = ConstantSlot,
                      .SurfaceRoom = TranscodeSurfaceRoom});
  draw.Record(
      std::views::single(0),
      [&](int, auto& piece) {
        piece.Surfaces[0] = surfaces.Destination;
        piece.Surfaces[1] = surfaces.Source;
        piece.Vertices[0] = TranscodeVertices(plan.Map, plan.Area, x, y, plan.Lod, plan.Encode);
        const StreamPosition constants =
            list.Streams.RootArguments.ReserveAligned(sizeof(FeedbackConstants), ConstantAlignment);
        new (constants.Cpu) FeedbackConstants(BuildFeedbackConstants(plan.Map, plan.Tier));
        piece.Surfaces[2] = BindConstants(list, constants.GpuVa);
      },
      [&](auto& group) { group.Setup.Ps.Set(hw::Ps::SingleProgramFlow, 0); });
}

// An encode programs the application's base addresses again once it has bound descriptor heaps:
// the command that last set them, or one that changes none when the list holds no such command.
// Its surface states stay where the list keeps them now, which the encode's own reservations may
// have moved.
void ReprogramBaseAddresses(CommandList& list) {
  const HeapState& heaps = list.Heaps;
  if (!heaps.Resources() && !heaps.Bound[ToUnderlying(DescriptorHeapType::Sampler)]) return;
  const std::byte* const saved = list.Mode.BaseAddress.Cpu;
  auto& command = list.Emit<hw::StateBaseAddress>(saved ? LoadUnaligned<hw::StateBaseAddress>(saved)
                                                        : hw::StateBaseAddress());
  if (command.Get(command.SurfaceState.Modify)) {
    command.Set(command.SurfaceState.Address, list.Streams.SurfaceStates.Current().Record.GpuVa);
  }
}

void EmitTranscode(CommandList& list, const ResolveRequest& request, bool encode) {
  Require(hw::IsFormatInRange(request.Format) || IsSamplerFeedback(request.Format));
  list.SelectPipeline(PipelineKind::Blit);
  if (const std::optional<TranscodePlan> plan = PlanTranscode(request, encode)) {
    if (const auto surfaces = BindTranscodeSurfaces(list, *plan, request.Format)) {
      DrawTranscode(list, *plan, *surfaces, request.X, request.Y);
    }
  }
  if (encode) {
    ReprogramBaseAddresses(list);
  } else {
    list.RequestFlush(FlushAfterFeedbackDecode);
  }
  list.Restore.Mask |= RestoreMask::AllButDepthStencil;
}

}  // namespace

void EmitFeedbackDecode(CommandList& list, const ResolveRequest& request) {
  EmitTranscode(list, request, false);
}

void EmitFeedbackEncode(CommandList& list, const ResolveRequest& request) {
  EmitTranscode(list, request, true);
}

}  // namespace TORVA
