#include "blit/clear_color.h"

#include <algorithm>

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

void ResetClearState(ChunkList& batch, const Resource& resource) {
  constexpr uint32_t ResetBytes = 24;
  if (!resource.Has(AuxMask::ClearColor)) return;
  for (uint32_t offset = 0; offset < ResetBytes; offset += sizeof(uint64_t)) {
    batch.Emit<hw::StoreQword>(resource.ClearColor.GpuVa + offset, 0u);
  }
}

}  // namespace TORVA
