#include "blit/clear_color.h"

#include <algorithm>
#include <bit>

#include "hw/mi_commands.h"

namespace TORVA {
namespace {

void WriteClearColorFlush(CommandList& list, ChunkList& batch) {
  using enum hw::Pipe;
  WriteStallBeforeFlush(list, batch);
  WriteCompletedPipeControl(list, batch,
                            HdcPipelineFlush | RenderTargetCacheFlush | CsStall | TileCacheFlush);
  WritePipeControl(batch, TextureCacheInvalidate | CsStall);
}

constexpr FlushRequest FlushAfterClearColorWrite{FlushPreset::AfterClearColorWrite,
                                                 WriteClearColorFlush, FlushTiming::Deferred};

uint32_t EncodeDepth(float depth, hw::DepthFormat format) {
  switch (format) {
    case hw::DepthFormat::D32Float: return std::bit_cast<uint32_t>(depth);
    case hw::DepthFormat::D24UnormX8: return DepthToUnorm(depth, 24);
    case hw::DepthFormat::D16Unorm: return DepthToUnorm(depth, 16);
  }
  return 0;
}

}  // namespace

void EmitStoreColor(ChunkList& batch, GpuAddress address, const ColorWords& color) {
  auto& store = batch.Emit<hw::WithEntries<hw::StoreDataImm, std::tuple_size_v<ColorWords>>>();
  store.Set(store.Address, address);
  std::ranges::copy(color, store.Entries);
}

void WriteRenderTargetClearColor(CommandList& list, PipelineKind kind, GpuAddress area,
                                 uint32_t marker, uint32_t descriptor, const ColorWords& color,
                                 const Resource& resource) {
  // Another resource may just have used the same memory.
  if (resource.IsPlaced()) list.EnsurePipelineState();

  ChunkList& batch = list.Batch(kind);
  batch.Emit<hw::StoreDword>(area + ClearColorArea::Marker, marker);
  batch.Emit<hw::StoreDword>(area + ClearColorArea::Descriptor, descriptor);
  EmitStoreColor(batch, area + ClearColorArea::Value, color);
  list.RequestFlush(FlushAfterClearColorWrite, batch, kind);
}

void WriteUnorderedAccessClearColor(CommandList& list, const hw::SurfaceState& view,
                                    const ColorWords& color, const Resource& resource) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  if (!area) return;
  WriteRenderTargetClearColor(list, list.CurrentKind(), area, ClearColorArea::OtherwiseCleared,
                              view.Get(view.Descriptor), color, resource);
}

void WriteDepthClearValue(CommandList& list, const Resource& resource, GpuAddress area,
                          hw::DepthFormat format, float depth, bool predicated) {
  if (!list.GetAdapter().IsCompressionEnabled()) return;
  if (resource.IsPlaced()) list.EnsurePipelineState();

  ChunkList& batch = list.Batch(PipelineKind::Blit);
  const bool is24Bit = format == hw::DepthFormat::D24UnormX8;
  if (predicated) {
    // A jump to the next chunk must not be skipped with the stores.
    batch.EnsureRoom(2 * sizeof(hw::SetPredicate) + (is24Bit ? 3 : 2) * sizeof(hw::StoreDword));
    batch.Emit<hw::SetPredicate>(hw::SkipCommands::WhenResultClear);
  }

  const uint32_t asFloat = std::bit_cast<uint32_t>(depth);
  const uint32_t encoded = EncodeDepth(depth, format);
  if (is24Bit) batch.Emit<hw::StoreDword>(area + ClearColorArea::Depth24AsFloat, asFloat);
  batch.Emit<hw::StoreDword>(area + ClearColorArea::Value, is24Bit ? encoded : asFloat);
  batch.Emit<hw::StoreDword>(area + ClearColorArea::EncodedValue, encoded);
  if (predicated) batch.Emit<hw::SetPredicate>();
}

void ResetClearState(ChunkList& batch, const Resource& resource) {
  constexpr uint32_t ResetBytes = 24;
  if (!resource.Has(AuxMask::ClearColor)) return;
  for (uint32_t offset = 0; offset < ResetBytes; offset += sizeof(uint64_t)) {
    batch.Emit<hw::StoreQword>(resource.ClearColor.GpuVa + offset, 0u);
  }
}

}  // namespace TORVA
