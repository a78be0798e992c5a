// Viewports and their scissor rectangles. The hardware reads both from arrays in dynamic state.

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw/coarse_shading.h"
#include "draw/state_binding.h"
#include "hw/dynamic_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

// Builds an array with a record for each entry, and answers its address. An application's shader
// may select any slot, so the others get the default record.
template <class Record, class Entry, class Encode>
GpuAddress WriteViewportArray(CommandList& list, uint32_t count, const Entry* entries,
                              Encode encode) {
  const uint32_t slots = list.IsInternalStateCurrent() ? count : MaxViewports;
  const StreamPosition array =
      list.Streams.DynamicState.ReserveAligned(slots * sizeof(Record), Record::Alignment);
  auto* const records = reinterpret_cast<Record*>(array.Cpu);

  const uint32_t given = entries ? count : 0;
  for (uint32_t slot = 0; slot < given; ++slot) encode(*new (records + slot) Record, entries[slot]);
  static constexpr Record Default;
  std::uninitialized_fill(records + given, records + slots, Default);
  return array.GpuVa;
}

// Geometry within the guard band is left to the rasterizer instead of being clipped.
void EncodeTransform(hw::SfClipViewport& record, Viewport viewport) {
  constexpr float GuardBandExtent = 32768.0f;
  const auto [left, top, width, height, minDepth, maxDepth] = viewport;
  const float centerX = left + 0.5f * width;
  const float centerY = top + 0.5f * height;

  record.Set(record.ScaleX, 0.5f * width);
  record.Set(record.ScaleY, -0.5f * height);
  record.Set(record.ScaleZ, maxDepth - minDepth);
  record.Set(record.TranslateX, centerX);
  record.Set(record.TranslateY, centerY);
  record.Set(record.TranslateZ, minDepth);
  if (width != 0 && height != 0) {
    const float roomX = GuardBandExtent - centerX, scaleX = 0.5f * width;
    const float roomY = GuardBandExtent - centerY, scaleY = -0.5f * std::abs(height);
    record.Set(record.GuardBandMinX, -roomX / scaleX);
    record.Set(record.GuardBandMaxX, roomX / scaleX);
    record.Set(record.GuardBandMinY, roomY / scaleY);
    record.Set(record.GuardBandMaxY, -roomY / scaleY);
  }
  record.Set(record.MinX, left);
  record.Set(record.MaxX, left + width - 1.0f);
  record.Set(record.MinY, height < 0 ? top + height : top);
  record.Set(record.MaxY, (height < 0 ? top : top + height) - 1.0f);
}

void EncodeDepthRange(hw::CcViewport& record, Viewport viewport) {
  record.Set(record.MinDepth, viewport.MinDepth);
  record.Set(record.MaxDepth, viewport.MaxDepth);
}

void StoreViewports(RestoreState& saved, uint32_t count, const Viewport* viewports) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!viewports) {
      saved.Viewports[i] = {};
    } else if (saved.Viewports[i] != viewports[i]) {
      saved.Viewports[i] = viewports[i];
    }
  }
  saved.ViewportCount = count;
}

void EmitViewportStatePointers(CommandList& list, uint32_t count, const Viewport* viewports) {
  const GpuAddress transforms =
      WriteViewportArray<hw::SfClipViewport>(list, count, viewports, EncodeTransform);
  const GpuAddress depthRanges =
      WriteViewportArray<hw::CcViewport>(list, count, viewports, EncodeDepthRange);

  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  batch.EnsureRoom(sizeof(hw::SfClipViewportPointers) + sizeof(hw::CcViewportPointers));
  batch.Emit<hw::SfClipViewportPointers>(transforms);
  batch.Emit<hw::CcViewportPointers>(depthRanges);
}

// The exclusive right and bottom edge up to which scissor rectangles let pixels pass.
struct ScissorLimit {
  template <class Surface, class LodField>
  static ScissorLimit Of(const Surface& surface, LodField lod) {
    const auto atLod = [&](uint32_t sizeMinus1) {
      return std::max(static_cast<int32_t>(sizeMinus1 + 1) >> surface.Get(lod), 1);
    };
    return {atLod(surface.Get(surface.WidthMinus1)), atLod(surface.Get(surface.HeightMinus1))};
  }

  int32_t Right = INT32_MAX;
  int32_t Bottom = INT32_MAX;
};

// The size of the depth buffer, or else of the first render target. Null views have none.
ScissorLimit TargetLimit(CommandList& list) {
  PipelineState* const pipeline = list.Current().Graphics;
  if (pipeline && pipeline->AsGraphics().DisablesScissorClamp) return {};

  const TargetState& targets = list.Targets;
  if (targets.DepthStencil.Target)
    return ScissorLimit::Of(targets.DepthStencil.Depth, hw::DepthBuffer::Lod);
  for (const RenderTargetViewDescriptor& view : targets.RenderTargets) {
    if (view.Target) return ScissorLimit::Of(view.State, hw::SurfaceState::MipCountOrLod);
  }
  return {};
}

void EncodeScissor(hw::ScissorRect& record, Rect rect, ScissorLimit limit) {
  constexpr int32_t Last = hw::ScissorRect::LastPixel;
  const int32_t minX = std::max(rect.Left, 0),
                right = std::min({rect.Right, limit.Right, Last + 1});
  const int32_t minY = std::max(rect.Top, 0),
                bottom = std::min({rect.Bottom, limit.Bottom, Last + 1});
  if (minX >= right || minY >= bottom) {
    // The maxima are inclusive, so only a rectangle that is inside out lets nothing pass.
    record.Set(record.MinX, Last);
    record.Set(record.MinY, Last);
    return;
  }
  record.Set(record.MinX, minX);
  record.Set(record.MinY, minY);
  record.Set(record.MaxX, right - 1);
  record.Set(record.MaxY, bottom - 1);
}

void EmitScissorState(CommandList& list, uint32_t count, const Rect* rects) {
  const ScissorLimit limit = TargetLimit(list);
  const GpuAddress array = WriteViewportArray<hw::ScissorRect>(
      list, count, rects,
      [limit](hw::ScissorRect& record, Rect rect) { EncodeScissor(record, rect, limit); });
  list.Batch(PipelineKind::Graphics).Emit<hw::ScissorPointers>(array);
}

}  // namespace

void RsSetViewports(CommandList& list, uint32_t count, const Viewport* viewports) {
  Require(count <= MaxViewports);
  if (!list.Restore.Restoring) StoreViewports(list.Restore, count, viewports);
  EmitViewportStatePointers(list, count, viewports);
  if (const auto request =
          PendingExtension::Find(ExtensionFunction::Viewports, ExtensionFunction::Viewports2)) {
    if (EmitCoarsePixelShadingState(list, *request)) PendingExtension::Clear();
  }
  list.Restore.Mask &= ~RestoreMask::Viewports;
}

void RsSetScissorRects(CommandList& list, uint32_t count, const Rect* rects) {
  Require(count <= MaxViewports);
  RestoreState& saved = list.Restore;
  if (!saved.Restoring) {
    saved.ScissorCount = rects ? count : 0;
    std::copy_n(rects, saved.ScissorCount, saved.Scissors.begin());
    if (count != 0) {
      saved.Mask |= RestoreMask::Scissors;
      return;
    }
  }
  EmitScissorState(list, count, rects);
  saved.Mask &= ~RestoreMask::Scissors;
}

}  // namespace TORVA
