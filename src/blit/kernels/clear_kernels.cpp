/*
 * Clears unordered-access views with compute kernels. A table built at compile time lists the
 * kinds of view that have a kernel, and an entry's index also names its program and its slot in
 * the device's pipeline table, so the three must keep one order. A clear finds the index from the
 * view's type, array flag and format, binds the view and the values, and dispatches groups for the
 * rectangles, while the kernel trims what lies outside the left and right edges. The flush is
 * requested after the dispatches and before the pass finishes. Filling an auxiliary surface takes
 * the same path through a buffer view.
 */
#include "blit/kernels/clear_kernels.h"

#include <algorithm>
#include <array>
#include <utility>

#include "blit/clear_draw.h"
#include "blit/kernels/internal_kernels.h"
#include "commandlist/state_commands.h"

namespace TORVA {
namespace {

using hw::Pipe;
using hw::SurfaceType;

// Parameter 1 holds the four values, then the left and right edge of the clear, outside which
// the kernel writes nothing.
constexpr uint32_t ValueCount = 4;
// The edges follow the values, so each new part rewrites constants 4 and 5 and leaves 0 to 3 as
// they were.
constexpr uint32_t EdgesConstant = ValueCount;
const InternalSignature ClearSignature(1, ValueCount + 2);

// FindKernel compares whole entries, so a new field has to be filled alike in the table and in the
// entry it looks for.
struct ClearKernelKind {
  SurfaceType Type;
  bool FloatValues;
  bool Array;
  uint32_t Channels;  // The channel class.

  constexpr bool operator==(const ClearKernelKind&) const = default;
};

// Row by row: a block of four kernels for channel classes 1 to 4, and one kernel for class 0.
constexpr std::array<ClearKernelKind, ClearKernelCount> Kinds = [] {
  struct Block {
    SurfaceType Type;
    bool FloatValues, Array;
  };
  // The order fixes the kernel indices. The two buffer blocks take 0 to 7, the raw buffer's row
  // takes 8, and each later block the next four. A float clear of a 2D array with four channels
  // belongs to the block that starts at 33, and so gets kernel 36.
  constexpr Block Blocks[] = {
      {SurfaceType::Buffer, true, false},    {SurfaceType::Buffer, false, false},
      {SurfaceType::Texture1D, true, false}, {SurfaceType::Texture1D, false, false},
      {SurfaceType::Texture1D, true, true},  {SurfaceType::Texture1D, false, true},
      {SurfaceType::Texture2D, true, false}, {SurfaceType::Texture2D, false, false},
      {SurfaceType::Texture2D, true, true},  {SurfaceType::Texture2D, false, true},
      {SurfaceType::Texture3D, true, false}, {SurfaceType::Texture3D, false, false},
  };
  std::array<ClearKernelKind, ClearKernelCount> kinds{};
  uint32_t index = 0;
  for (const Block& block : Blocks) {
    for (uint32_t channels = 1; channels <= 4; ++channels)
      kinds[index++] = {block.Type, block.FloatValues, block.Array, channels};
    // The index is 8 only after the second buffer block, so this row is added once and brings the
    // 12 blocks of four to 49. It has no float twin.
    if (index == 8) kinds[index++] = {SurfaceType::Buffer, false, false, 0};
  }
  return kinds;
}();

constexpr Program ClearProgram(uint32_t index) {
  const ClearKernelKind& kind = Kinds[index];
  return Program(ProgramRecord{.Operation = ProgramOperation::ClearUnorderedAccess,
                               .Identity = index,
                               .Parameters = {ToUnderlying(kind.Type), kind.FloatValues, kind.Array,
                                              kind.Channels}},
                 {.UnorderedAccess = true, .GroupSize = {ElementsPerGroup, 1, 1}});
}

// One program per table entry, in the same order, so that an index from FindKernel fits both
// arrays.
constexpr auto ClearPrograms = []<size_t... Index>(std::index_sequence<Index...>) {
  return std::array{ClearProgram(Index)...};
}
(std::make_index_sequence<ClearKernelCount>());

// Builds the entry that the view asks for and searches the table for its equal. A buffer of class
// 0 finds kernel 8 with integer values; with float values it has no equal and falls to kernel 0.
uint32_t FindKernel(const hw::SurfaceState& view, bool floatValues) {
  const SurfaceType type = view.Get(view.Type);
  uint32_t channels = ChannelClass(view.Get(view.Format));
  // A texture's format of no known class still has its texels written by the widest kernel.
  const bool isTexture = type == SurfaceType::Texture1D || type == SurfaceType::Texture2D ||
                         type == SurfaceType::Texture3D;
  if (channels == 0 && isTexture) channels = 4;
  // The table has no 3D arrays, so the flag of a 3D view is dropped; kept, it would match no
  // entry.
  const ClearKernelKind wanted{type, floatValues,
                               type != SurfaceType::Texture3D && view.Get(view.Array), channels};
  const auto found = std::ranges::find(Kinds, wanted);
  return found == Kinds.end() ? 0 : static_cast<uint32_t>(found - Kinds.begin());
}

// Immediate barriers: the caches that the kernel's writes pass, then its completion.
void WriteFlushAfterComputeClear(CommandList& list, ChunkList& batch) {
  const AdapterWorkarounds& workarounds = list.Workarounds();
  Pipe invalidation =
      Pipe::ReadOnlyCacheInvalidate | Pipe::StateCacheInvalidate | Pipe::TextureCacheInvalidate;
  if (workarounds.HdcFlush) invalidation |= Pipe::HdcPipelineFlush;
  WritePipeControl(batch, invalidation);
  // This stall has a pipe control of its own, between the invalidation and the completing flush.
  if (workarounds.StallBeforeFlush) WritePipeControl(batch, Pipe::CsStall);
  // A list that is compute by default takes only DcFlush with the stall; the others also flush the
  // depth, render target and tile caches.
  const Pipe completion = list.IsComputeByDefault()
                              ? Pipe::DcFlush | Pipe::CsStall
                              : Pipe::HdcPipelineFlush | Pipe::DepthCacheFlush | Pipe::DcFlush |
                                    Pipe::RenderTargetCacheFlush | Pipe::CsStall |
                                    Pipe::TileCacheFlush;
  WriteCompletedPipeControl(list, batch, completion);
}

constexpr FlushRequest FlushAfterComputeClear{FlushPreset::UavBarrier, WriteFlushAfterComputeClear};

void RecordInternalComputeClear(InternalComputePass& pass, const hw::SurfaceState& view,
                                const ColorWords& values, Rects rects, ClearValues kind) {
  CommandList& list = pass.List();
  const uint32_t index = kind == ClearValues::Float ? FindFloatKernel(view) : FindUintKernel(view);
  auto& table = list.GetDevice().InternalMemory->InternalClearKernels;
  // Slot and program must come from the same index, or a slot would keep the pipeline of another
  // kind of view.
  const InternalPipeline pipeline = EnsureInternalPipeline(
      list.GetDevice(), table, index, ClearPrograms[index], 0, ClearSignature.Desc());

  pass.ReserveDescriptors(1);
  const BlitDescriptorPool::Place descriptor = pass.WriteDescriptor(view);
  // Binding precedes the root arguments, because D3D12 drops those when the root signature
  // changes.
  pass.Bind(pipeline);
  CallListDdi(list, ListDdi::SetComputeRootDescriptorTable, InternalSignature::ViewTable,
              descriptor.Gpu);
  CallListDdi(list, ListDdi::SetComputeRoot32BitConstants, InternalSignature::Constants, ValueCount,
              values.data(), 0u);
  // An empty list with an array stops here, while one without an array goes on to the whole view.
  // ClearOnComputeList requests its flush and finishes the pass either way.
  if (rects.empty() && rects.data()) return;

  const ClearDispatchBox box = DispatchBoxOf(view);
  const ViewExtent extent{static_cast<int32_t>(box.Width), static_cast<int32_t>(box.Height)};
  // The unsigned conversions rely on parts that lie within the extent: a negative edge would turn
  // into a huge one.
  extent.ForEachPart(rects, [&](const Rect& part) {
    const uint32_t left = part.Left, right = part.Right;
    const std::array<uint32_t, 2> edges{left, right};
    CallListDdi(list, ListDdi::SetComputeRoot32BitConstants, InternalSignature::Constants, 2u,
                edges.data(), EdgesConstant);
    // Left rounds down and right rounds up to whole groups. A part from 5 to 35 runs groups 0 to
    // 2, which are elements 0 to 47, and the edges keep the kernel from writing 0 to 4 and 35 to
    // 47. Rows need no trimming, as a group is one element high.
    pass.Dispatch(
        {(right + ElementsPerGroup - 1) / ElementsPerGroup, uint32_t(part.Bottom), box.Depth},
        {left / ElementsPerGroup, uint32_t(part.Top), 0});
  });
}

}  // namespace

uint32_t ChannelClass(hw::SurfaceFormat format) {
  const uint32_t code = ToUnderlying(format);
  const auto within = [&](uint32_t first, uint32_t last) { return code >= first && code <= last; };
  if (code <= 2 || within(128, 132) || code == 194 || code == 196 || code == 199 ||
      within(201, 203)) {
    return 4;
  }
  if (within(133, 135) || within(204, 208) || within(262, 265)) return 2;
  if (code == 211) return 3;
  if (within(214, 216) || within(266, 270) || within(320, 324)) return 1;
  return 0;
}

uint32_t FindUintKernel(const hw::SurfaceState& view) { return FindKernel(view, false); }
uint32_t FindFloatKernel(const hw::SurfaceState& view) { return FindKernel(view, true); }

// The fields hold one less than each size, and the result is shifted down to the view's MinLod: a
// width of 100 gives 12 at level 3, and 1 rather than 0 at level 7. The depth of a 3D view shrinks
// too, but a count of array slices does not. A type outside the switch gets an empty box.
ClearDispatchBox DispatchBoxOf(const hw::SurfaceState& view) {
  const uint32_t lod = view.Get(view.MinLod);
  const auto level = [&](uint32_t size) { return std::max(size >> lod, 1u); };
  const uint32_t width = level(view.Get(view.WidthMinus1) + 1);
  const uint32_t height = level(view.Get(view.HeightMinus1) + 1);
  const uint32_t slices = view.Get(view.Array) ? view.Get(view.DepthMinus1) + 1 : 1;
  switch (view.Get(view.Type)) {
    case SurfaceType::Texture1D: return {width, 1, slices};
    case SurfaceType::Texture2D: return {width, height, slices};
    case SurfaceType::Texture3D: return {width, height, level(view.Get(view.DepthMinus1) + 1)};
    case SurfaceType::Buffer: return {std::max(BufferElementCount(view), 1u), 1, 1};
    default: return {};
  }
}

void ClearOnComputeList(CommandList& list, const hw::SurfaceState& view, const ColorWords& values,
                        Rects rects, ClearValues kind) {
  InternalComputePass pass(list);
  RecordInternalComputeClear(pass, view, values, rects, kind);
  list.RequestFlush(FlushAfterComputeClear);
  pass.Finish();
}

void FillAuxSurfaceOnComputeList(CommandList& list, const Resource& resource,
                                 const hw::SurfaceState& view) {
  constexpr ColorWords AllBits{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  list.SelectPipeline(list.DefaultKind());
  list.Emit<hw::PipelineSelect>(hw::Pipeline::Render);
  FlushBeforeInternalKernel(list);
  // The select below goes straight into the batch, so the list's own record of the pipeline is
  // updated by hand.
  list.Pipeline.SelectedComputePipeline = list.Current().PipelineChanged = true;
  EmitPipelineSelect(list.Batch(), list.Info(), PipelineSelectKind::Gpgpu);
  // The values are passed as integers because a word of all ones is a NaN when read as a float.
  ClearOnComputeList(list, AuxSurfaceAsBuffer(resource, view), AllBits, {}, ClearValues::Uint);
}

}  // namespace TORVA
