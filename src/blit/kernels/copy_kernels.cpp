/*
 * Copies buffers and textures on compute lists by reading one unordered-access view and writing
 * another. A table built at compile time gives each row a view format, a dimension and a program,
 * and many rows share a program. A copy picks its row, mostly by dimension and element size, and
 * hands it to a KernelCopy. Each pass then writes a pair of views, points them at other memory
 * where needed, and dispatches, so patches belong between WriteViews and Dispatch. Buffers and
 * levels too large for one view are split into several passes, and Finish ends the copy.
 */
#include "blit/kernels/copy_kernels.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "base/bytes.h"
#include "blit/kernels/kernel_copy.h"
#include "descriptor/surface_encoding.h"
#include "descriptor/view_encoding.h"

namespace TORVA {
namespace {

using enum ViewDimension;

constexpr uint32_t MaxPassRows = 16384;  // The surface's height field holds no more.

// Table slot 0 is the source's view, slot 1 the destination's. Every copy here binds variant 0;
// variant 1 has room for a third view.
const InternalSignature CopySignatures[] = {{2, 10}, {3, 10}};

// How a row's kernel reads its constants. A region copy takes nine: destination x, y and z, the
// source's front, left and top, a spare, and the copy's height and width.
enum class CopyConstants : uint32_t { None, Region };

// A run of consecutive rows from First on; a format and its program share a position.
struct RowBlock {
  uint32_t First;
  ViewDimension Dimension;
  std::array<Format, 7> Formats;  // Unknown ends a short block.
  std::array<uint32_t, 7> Programs;
};

constexpr Format R8 = Format::R8Uint, R16 = Format::R16Uint, R32 = Format::R32Uint,
                 R32G32 = Format::R32G32Uint, R32G32B32A32 = Format::R32G32B32A32Uint,
                 R8G8 = Format::R8G8Uint, None = Format::Unknown;

// The order within a block matters: ByElementBits adds 0 to 5 for its six sizes, so the R32 in
// fifth place serves 96-bit elements as dwords. The block at 39 has one more row in front of that
// sequence, which is why region copies start at 40. The blocks have to fill rows 0 to 76 without a
// gap, since a skipped row would keep program 0, and programs count from 1.
constexpr RowBlock Blocks[] = {
    {0, Texture1D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {1, 1, 1, 2, 1, 3}},
    {6, Texture2D, {R8}, {4}},
    {7, Texture2D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {4, 4, 4, 5, 4, 6}},
    {13, Texture2D, {R8, R16, R32, R32G32, R32G32B32A32}, {7, 7, 7, 8, 9}},
    {18, Texture2D, {R8, R8, R16, R16}, {4, 4, 4, 4}},
    {22, Texture3D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {10, 10, 10, 11, 10, 12}},
    {28, Texture3D, {R8, R16, R32, R32G32, R32G32B32A32}, {13, 13, 13, 14, 15}},
    {33, Texture1D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {16, 16, 16, 17, 16, 18}},
    {39, Texture2D, {R8, R8, R16, R32, R32G32, R32, R32G32B32A32}, {19, 19, 19, 19, 20, 19, 21}},
    {46, Texture2D, {R8, R16, R32, R32G32, R32G32B32A32}, {22, 22, 22, 23, 24}},
    {51, Texture2D, {R8, R8, R16, R8G8}, {19, 19, 19, 19}},
    {55, Texture3D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {25, 25, 25, 26, 25, 27}},
    {61, Texture3D, {R8, R16, R32, R32G32, R32G32B32A32}, {28, 28, 28, 29, 30}},
    {66, Texture3D, {R8, R16, R32, R32G32, R32G32B32A32}, {31, 31, 31, 32, 33}},
    {71, Texture2D, {R8, R16, R32, R32G32, R32, R32G32B32A32}, {34, 34, 34, 35, 34, 36}},
};

constexpr auto Rows = [] {
  std::array<CopyKernelRow, CopyKernelRowCount> rows{};
  for (const RowBlock& block : Blocks) {
    for (uint32_t i = 0; i < block.Formats.size() && block.Formats[i] != None; ++i) {
      // Rows 71 to 76 carry the group width itself. The others hold 1, for which CopyProgram puts
      // in the same width.
      const uint32_t groupWidth = block.First == 71 ? CopyElementsPerGroup : 1;
      rows[block.First + i] = {block.Formats[i], block.Dimension, block.Programs[i], groupWidth};
    }
  }
  return rows;
}();

// The programs of the texture region copies, 16 to 33, read the region's constants.
constexpr bool ReadsRegion(uint32_t program) { return program >= 16 && program <= 33; }

// Takes the dimension and the width from the first row with this program, so rows that share one
// must agree in both: program 4 is found at row 6 and also serves 7 to 9, 11 and 18 to 21. Each
// number needs a row, or the search ends past the table and the constant does not compile.
constexpr Program CopyProgram(uint32_t program) {
  const auto row = std::ranges::find(Rows, program, &CopyKernelRow::Program);
  const CopyConstants constants =
      ReadsRegion(program) ? CopyConstants::Region : CopyConstants::None;
  const uint32_t groupWidth = row->GroupWidth == 1 ? CopyElementsPerGroup : row->GroupWidth;
  return Program(
      ProgramRecord{.Operation = ProgramOperation::CopyUnorderedAccess,
                    .Identity = program,
                    .Parameters = {ToUnderlying(constants), row->Dimension == Texture1D}},
      {.UnorderedAccess = true, .GroupSize = {groupWidth, 1, 1}});
}

// Programs count from 1, so program 36 sits at index 35.
constexpr auto CopyPrograms = []<size_t... Index>(std::index_sequence<Index...>) {
  return std::array{CopyProgram(Index + 1)...};
}
(std::make_index_sequence<36>());

// Fits only a run of rows with a place for 96 bits. The blocks at 13, 28, 46, 61 and 66 lack it
// and have their 128-bit format at offset 4.
constexpr std::optional<uint32_t> ByElementBits(uint32_t first, uint32_t bits) {
  switch (bits) {
    case 8: return first;
    case 16: return first + 1;
    case 32: return first + 2;
    case 64: return first + 3;
    case 96: return first + 4;
    case 128: return first + 5;
    default: return std::nullopt;
  }
}

uint32_t ElementBits(Format format) { return hw::DescribeFormat(format).BitsPerElement; }
bool Is96Bit(Format format) { return ElementBits(format) == 96; }

// Per mip of the destination: the whole level, and its slices.
void DispatchMip(KernelCopy& copy, const Resource& destination, uint32_t mip, uint32_t width = 0) {
  const RlmLayout& layout = *destination.Main.LayoutResource;
  const uint32_t arraySize = destination.Desc.ArraySize();
  uint32_t height = layout.MipHeight(mip);
  uint32_t depth = destination.Desc.Is3D() ? std::max(layout.MipDepth(mip), 1u) : arraySize;
  // A width of 0 stands for the whole level. A 96-bit texel is copied as three dwords, so 100
  // texels dispatch 300 elements; a width that the caller passes must already count dwords.
  if (width == 0) width = layout.MipWidth(mip) * (Is96Bit(destination.Desc.Format) ? 3 : 1);
  if (destination.Desc.Dimension == ResourceDimension::Texture1D) {
    // Rows 6 and 39 have 2D views, so the slices of a 1D array run along the depth: five slices
    // give height 1 and depth 5. Other rows give height 5 and depth 1. The answer depends on the
    // row, so Use has to come before this call.
    const bool slicesInDepth = copy.Row() == 6 || copy.Row() == 39;
    height = slicesInDepth ? 1 : arraySize;
    depth = slicesInDepth ? arraySize : 1;
  }
  copy.Dispatch(width, height, depth);
}

// The views are written for the resource and then turned to its stencil surface, level by level.
// The caller must have selected a stencil row.
void CopyStencilMips(KernelCopy& copy, const Resource& destination, const Resource& source) {
  for (uint32_t mip = 0; mip < destination.Desc.MipLevels; ++mip) {
    const auto [from, to] = copy.WriteViews({&source, mip}, {&destination, mip});
    PatchViewToSurface(from.State(), source.Stencil);
    PatchViewToSurface(to.State(), destination.Stencil);
    DispatchMip(copy, destination, mip);
  }
}

// A level wider than a view can be is copied in spans of whole texels.
void CopyMips(KernelCopy& copy, const Resource& destination, const Resource& source) {
  constexpr uint32_t MaxSpan = MaxPassWidth - 1;  // Whole texels of three dwords.
  for (uint32_t mip = 0; mip < destination.Desc.MipLevels; ++mip) {
    const LevelElements level(destination, mip);
    // Spans need a view that can start at the level, since only then does PatchTextureView move
    // the address by the span's start. Otherwise one pass with width 0 takes the whole level.
    const bool inSpans = level.Width > MaxPassWidth && level.StartAtTheLevel(destination);
    // A level of 2 * MaxSpan + 10 elements takes three passes, from 0, MaxSpan and 2 * MaxSpan,
    // the last of them 10 wide.
    for (uint32_t first = 0; first < level.Width; first += MaxSpan) {
      const uint32_t width = inSpans ? std::min(MaxSpan, level.Width - first) : 0;
      const auto [from, to] = copy.WriteViews({&source, mip}, {&destination, mip});
      PatchTextureView(from.State(), source, mip, 0, first, width);
      PatchTextureView(to.State(), destination, mip, 0, first, width);
      DispatchMip(copy, destination, mip, width);
      if (!inSpans) break;
    }
  }
}

}  // namespace

// Adds to the address that the view already holds, so it needs a freshly written view and must run
// only once on it. The start and the width count elements of the view, and a width of 0 means the
// whole level.
void PatchTextureView(hw::SurfaceState& view, const Resource& resource, uint32_t mip,
                      uint32_t slice, uint32_t first, uint32_t width) {
  const LevelElements level(resource, mip);
  if (level.StartAtTheLevel(resource)) {
    const RlmLayout& layout = *resource.Main.LayoutResource;
    const uint64_t offset =
        layout.QueryOffset({.Wanted = RlmOffsetRequest::Kind::Lock, .MipLevel = mip}).Lock.Offset;
    // A 96-bit texel is seen as dwords: a start of 300 moves the address by 1200 bytes, which is
    // 100 texels.
    const uint32_t elementBytes =
        level.Format.BitsPerElement == 96 ? 4 : level.Format.BytesPerElement();
    view.Set(view.Address, view.Get(view.Address) + offset + uint64_t{first} * elementBytes);
    // The address already points at the level, so a MinLod left at the mip would step down a
    // second time.
    view.Set(view.MinLod, 0);
    view.Set(view.WidthMinus1, (width ? width : level.Width) - 1);
    view.Set(view.HeightMinus1, level.Height - 1);
  }
  // Here the view keeps its address and MinLod, so the size fields describe level 0, not the level
  // itself.
  if (level.Format.IsBlockCompressed() && !level.StartAtTheLevel(resource)) {
    const LevelElements base(resource, 0);
    view.Set(view.WidthMinus1, base.Width - 1);
    view.Set(view.HeightMinus1, base.Height - 1);
  }
  // The slice counts only for 3D resources and is ignored for others.
  if (resource.Desc.Is3D()) view.Set(view.MinArrayElement, slice);
}

// Replaces the address, where PatchTextureView adds to it, so an earlier shift of the same view
// would be lost. Geometry and pitch are encoded again because the surface has a layout of its own.
void PatchViewToSurface(hw::SurfaceState& view, const SurfaceRecord& surface) {
  const RlmLayout& layout = Required(surface.LayoutResource);
  EncodeGeometry(view, layout);
  EncodePitch(view, layout);
  view.Set(view.Address, surface.GpuVa);
}

// An index of 77 or more throws instead of reading past the table.
const CopyKernelRow& CopyKernelRowAt(uint32_t index) { return Rows.at(index); }

// Pipelines are kept by row, even where rows share a program: rows 0 and 1 both run program 1 but
// have a slot each. The variant indexes the signatures directly and must be 0 or 1.
InternalPipeline EnsureCopyKernel(Device& device, uint32_t row, uint32_t variant) {
  return EnsureInternalPipeline(device, device.InternalMemory->InternalCopyKernelTable, row,
                                CopyPrograms[Rows.at(row).Program - 1], variant,
                                CopySignatures[variant].Desc());
}

// Dimensions other than 1D and 3D use the 2D rows from 7 on, so a 64-bit element there gives row
// 10, R32G32.
std::optional<uint32_t> ResourceCopyRow(ViewDimension dimension, uint32_t elementBits) {
  switch (dimension) {
    case Texture1D: return ByElementBits(0, elementBits);
    case Texture3D: return ByElementBits(22, elementBits);
    default: return ByElementBits(7, elementBits);
  }
}

std::optional<uint32_t> RegionCopyRow(ViewDimension dimension, uint32_t elementBits) {
  const uint32_t first = dimension == Texture1D ? 33 : dimension == Texture3D ? 55 : 40;
  // In 2D this is row 42 rather than 44; both view R32 through program 19.
  if (elementBits == 96) return first + 2;  // As dwords.
  return ByElementBits(first, elementBits);
}

void CopyBufferOnComputeList(CommandList& list, const Resource& destination,
                             uint64_t destinationOffset, const Resource& source,
                             uint64_t sourceOffset, uint64_t byteCount) {
  const GpuAddress to = destination.Address() + destinationOffset;
  const GpuAddress from = source.Address() + sourceOffset;
  const auto aligned = [&](uint64_t alignment) {
    return to % alignment == 0 && from % alignment == 0 && byteCount % alignment == 0;
  };
  // The element has to divide both addresses and the count, so no bytes are left over. With both
  // addresses on 16 bytes and 40 bytes to copy, 16 fails and 4 gives ten elements through row 73.
  const uint32_t element = aligned(16) ? 16 : aligned(4) ? 4 : 1;
  const uint32_t row = element == 16 ? 76 : element == 4 ? 73 : 71;
  const uint64_t count = byteCount / element;
  // Returning before the KernelCopy exists keeps an empty copy from recording anything.
  if (count == 0) return;

  KernelCopy copy(list);
  copy.Use(row);
  // Whole rows of the widest pass, at most as many as a surface holds, then what is left.
  uint64_t done = 0;
  while (done < count) {
    const uint64_t left = count - done;
    const uint32_t width = static_cast<uint32_t>(std::min<uint64_t>(left, MaxPassWidth));
    // With two and a half times MaxPassWidth left, one pass takes two full rows and the next the
    // half row. Width and height are at least 1, so the loop always advances.
    const uint32_t height =
        left < MaxPassWidth
            ? 1
            : static_cast<uint32_t>(std::min<uint64_t>(left / MaxPassWidth, MaxPassRows));
    const uint64_t startByte = done * element;
    const auto [fromView, toView] = copy.WriteViews({&source}, {&destination});
    for (const auto& [view, base] : {std::pair{&fromView, from}, std::pair{&toView, to}}) {
      hw::SurfaceState& state = view->State();
      state.Set(state.Address, base + startByte);
      state.Set(state.WidthMinus1, width - 1);
      state.Set(state.HeightMinus1, height - 1);
      // The pitch is exactly one row of bytes, so the rows of the 2D view follow each other
      // without a gap and cover one unbroken range.
      state.Set(state.PitchMinus1, width * element - 1);
    }
    copy.Dispatch(width, height, 1);
    done += uint64_t{width} * height;
  }
  copy.Finish();
}

void CopyResourceOnComputeList(CommandList& list, const Resource& destination,
                               const Resource& source) {
  const ViewDimension dimension = DimensionOf(destination);
  const bool oneDimensional = dimension == Texture1D;
  // A stencil on either side leads here, before the other cases. The main surface goes through an
  // R32 row and the stencil through an R8 one. Rows 6 and 18 run the same program, but DispatchMip
  // puts the slices of a 1D array in the depth only for row 6.
  if (destination.HasStencil || source.HasStencil) {
    KernelCopy copy(list);
    copy.Use(oneDimensional ? 2 : 9);
    CopyMips(copy, destination, source);
    copy.Use(oneDimensional ? 6 : 18);
    CopyStencilMips(copy, destination, source);
    return copy.Finish();
  }
  if (IsPlanar(destination) || IsPlanar(source)) {
    const Format format = destination.Desc.Format;
    // Checked before the KernelCopy starts, so that another planar format fails with nothing
    // recorded.
    Require(format == Format::Nv12 || format == Format::P010 || format == Format::P016);
    KernelCopy copy(list);
    copy.Use(format == Format::Nv12 ? 19 : 20);
    copy.WriteViews({&source}, {&destination});
    DispatchMip(copy, destination, 0);
    const uint32_t rlmFormat = hw::DescribeFormat(source.Desc.Format).RlmFormat;
    if (list.GetAdapter().Layout().HasChromaPlane(rlmFormat)) {
      copy.Use(21);
      const auto [from, to] = copy.WriteViews({&source}, {&destination});
      // A resource without extra planes keeps its view as WriteViews made it; each side is decided
      // on its own.
      if (source.ExtraPlaneCount != 0) PatchViewToSurface(from.State(), source.Planes[0]);
      if (destination.ExtraPlaneCount != 0) PatchViewToSurface(to.State(), destination.Planes[0]);
      const RlmLayout& layout = *destination.Main.LayoutResource;
      // Chroma has half the rows, rounded down: a height of 1080 gives 540.
      copy.Dispatch(layout.MipWidth(0), layout.MipHeight(0) >> 1, destination.Desc.ArraySize());
    }
    return copy.Finish();
  }
  if (destination.Desc.IsBuffer() && source.Desc.IsBuffer()) {
    // A format of less than 8 bits counts as one byte, so the byte count does not fall to zero
    // through the division.
    const uint64_t elementBytes = std::max(ElementBits(destination.Desc.Format) / 8, 1u);
    return CopyBufferOnComputeList(list, destination, 0, source, 0,
                                   elementBytes * destination.Desc.Height * destination.Desc.Width);
  }
  // Only the destination's format picks the row, so the source must have elements of the same
  // size.
  const uint32_t row = RequireRow(ResourceCopyRow(dimension, ElementBits(destination.Desc.Format)));
  KernelCopy copy(list);
  copy.Use(row);
  CopyMips(copy, destination, source);
  copy.Finish();
}

}  // namespace TORVA
