// The operations of a layout object.

#include <algorithm>

#include "base/bytes.h"
#include "hw/surface_state.h"
#include "sim/layout/library.h"

namespace TORVA::sim::layout {
namespace {

using Op = RlmLayoutSlots;
using Self = const RlmLayout*;

// Enter and StrikeLayout must use the same name, or a live layout would not be found again.
constexpr std::string_view LayoutEntry = "layout";
constexpr uint32_t AlignmentCodeFor4 = 1;
constexpr uint32_t NoMipTail = 15;
constexpr uint32_t TileYWidth = 128;

const RlmCreateRecord& RecordOf(Self self) { return LayoutOf(self).Record; }
const Shape& ShapeOf(Self self) { return LayoutOf(self).Geometry; }
const Element& ElementIn(Self self) { return ElementOf(RecordOf(self).Format); }
bool IsBuffer(Self self) { return RecordOf(self).Type == RlmResourceType::Buffer; }

// What SetSize changes is MainSize alone, so the total moves with it while the trailing part keeps
// its size.
uint64_t TotalSize(Self self) { return ShapeOf(self).MainSize + ShapeOf(self).TrailingSize; }

// The part that the auxiliary pitches speak of.
const AuxiliaryPart& PitchedPart(Self self) {
  const Shape& shape = ShapeOf(self);
  // The first of these with a size wins. If neither has one, the compression-control part answers,
  // even when it is empty itself.
  for (const auto kind : {RlmSurfaceKind::HierarchicalDepth, RlmSurfaceKind::MultisampleControl}) {
    if (shape.Part(kind).Size != 0) return shape.Part(kind);
  }
  return shape.Part(RlmSurfaceKind::CompressionControl);
}

// The tail begins at level 0 or level 1, never later. With MaxMipLevel 4 there are five levels: if
// no tiles come before the tail, all 5 are packed, otherwise level 0 stands alone and 4 are
// packed.
uint32_t PackedMipCount(Self self) {
  return RecordOf(self).MaxMipLevel + (ShapeOf(self).Tiles.BeforeTail == 0 ? 1 : 0);
}

// A request outside the layout is reported as a violation but still answered, with offset 0 and
// the usual pitches. A buffer is answered with offset 0 and no check at all.
void AnswerOffset(Self self, RlmOffsetRequest* request) {
  const RlmCreateRecord& record = RecordOf(self);
  const Shape& shape = ShapeOf(self);
  const bool volume = record.Type == RlmResourceType::Texture3D;
  // A volume is addressed by depth slice and its bound shrinks with the mip level: a depth of 8
  // leaves 2 slices at level 2. Everything else is addressed by array index, whose bound is the
  // same at each level.
  const uint32_t slice = volume ? request->DepthSlice : request->ArrayIndex;

  uint64_t offset = 0;
  if (!IsBuffer(self) &&
      Expect(request->MipLevel <= record.MaxMipLevel && request->ArrayIndex < record.ArraySize &&
                 (!volume || slice < MipExtent(record.Depth, request->MipLevel)),
             "offset asked for a subresource outside the layout")) {
    offset = SubresourceOffset(record, shape, request->MipLevel, slice, request->Plane);
  }

  // The distance between array slices takes in all their samples. With 4 samples, a QPitch of 64
  // rows and a pitch of 512 bytes it is 4 * 64 * 512 = 131072 bytes.
  const uint64_t slicePitch = shape.Rows.Offset(0, 1);
  switch (request->Wanted) {
    case RlmOffsetRequest::Kind::Render:
      request->Render = {Low32(offset), High32(offset), 0, 0, 0};
      return;
    case RlmOffsetRequest::Kind::Lock:
      request->Lock = {offset, shape.Rows.Pitch, Low32(slicePitch)};
      return;
    case RlmOffsetRequest::Kind::StandardSwizzle:
      request->StandardSwizzle = {offset, shape.Rows.Pitch, slicePitch};
      return;
  }
  // Reached only for a kind without a case above. The request's answer is then left as it came.
  Expect(false, "unknown kind of offset request");
}

// One run for each array slice.
bool AnswerNextRun(Self self, RlmTiledRun* run) {
  Expect(run->Kind == RlmTiledRun::StandardSwizzle, "unknown kind of tiled run");
  // Tiles are counted per array slice, so a slice without tiles has size 0 here and the whole
  // layout becomes a single run.
  const uint64_t sliceSize = uint64_t{ShapeOf(self).Tiles.PerArraySlice} * TileSize;
  run->SurfaceOffset = run->ResourceOffset = run->Cursor * sliceSize;
  // The cursor lives in the caller's record, which has to come back unchanged for the next run. It
  // advances only after the offset above has been taken from it.
  const bool more = sliceSize != 0 && ++run->Cursor < RecordOf(self).ArraySize;
  // The last run takes all that is left, the trailing part included. With 3 slices of 131072 bytes
  // in a total of 400000, the runs begin at 0, 131072 and 262144, and the last is 137856 bytes
  // long.
  run->Size = more ? sliceSize : TotalSize(self) - run->SurfaceOffset;
  return more;
}

// Every kind but Linear and X answers as TileY, the 64K standard tiles too if their kind is
// neither of those.
uint32_t AnswerTileMode(Self self) {
  switch (ShapeOf(self).Tiling) {
    case RlmTileKind::Linear: return ToUnderlying(hw::TileMode::Linear);
    case RlmTileKind::X: return ToUnderlying(hw::TileMode::TileX);
    default: return ToUnderlying(hw::TileMode::TileY);
  }
}

// With 64K standard tiles the width was already counted in tiles. Otherwise the pitch is divided
// by a tile's width in bytes, so 1024 bytes are 2 tiles in X and 8 in any other tiling, linear
// included.
uint32_t AnswerPitchInTiles(Self self) {
  const Shape& shape = ShapeOf(self);
  if (shape.StandardTiling == RlmStandardTiling::Tiles64K) return shape.Tiles.FirstMip.Width;
  return shape.Rows.Pitch / (shape.Tiling == RlmTileKind::X ? 512 : TileYWidth);
}

void AddDescriptionQueries(Op::Table& table) {
  // The pointer leads into the layout itself, so flags set later through SetFlags show through it.
  // It must not outlive the layout.
  table.Set(Op::Flags, [](Self self) { return &RecordOf(self).Flags; });
  table.Set(Op::Type, [](Self self) { return RecordOf(self).Type; });
  table.Set(Op::Format, [](Self self) { return RecordOf(self).Format; });
  // One plane of a planar format is seen as plain elements of its size: Nv12 answers Generic8 and
  // P010 answers Generic16. A format without chroma planes answers itself.
  table.Set(Op::PlaneFormat, [](Self self) {
    if (ElementIn(self).ChromaPlanes == 0) return RecordOf(self).Format;
    return ElementIn(self).Bytes == 1 ? RlmFormat::Generic8 : RlmFormat::Generic16;
  });
  table.Set(Op::HardwareFormat, [](Self self) { return ElementIn(self).HardwareFormat; });
  table.Set(Op::BitsPerPixel, [](Self self) { return ElementIn(self).Bytes * 8; });
  table.Set(Op::Width, [](Self self) { return RecordOf(self).Width; });
  table.Set(Op::Height, [](Self self) { return RecordOf(self).Height; });
  table.Set(Op::Depth, [](Self self) { return RecordOf(self).Depth; });
  table.Set(Op::ArraySize, [](Self self) { return std::max(RecordOf(self).ArraySize, 1u); });
  table.Set(Op::MaxMipLevel, [](Self self) { return RecordOf(self).MaxMipLevel; });
  table.Set(Op::SampleCount, [](Self self) { return RecordOf(self).SampleCount; });
  table.Set(Op::SamplePattern, [](Self self) { return RecordOf(self).SamplePattern; });
  // This slot serves for reading and writing. An attempt to write is reported and changes nothing,
  // and the caller gets the tag from creation.
  table.Set(Op::ProtectionTag, [](Self self, bool write, uint32_t) {
    Expect(!write, "a layout's protection tag was changed");
    return RecordOf(self).ProtectionTag;
  });
  table.Set(Op::DisplaySource, [](Self) { return 0u; });
  table.Set(Op::SystemMemory, [](Self self, bool) { return RecordOf(self).HostMemory; });
}

void AddGeometryQueries(Op::Table& table) {
  table.Set(Op::Size, [](Self self, RlmSizeKind kind) {
    return kind == RlmSizeKind::Total ? TotalSize(self) : ShapeOf(self).MainSize;
  });
  table.Set(Op::StandardSwizzleSize, TotalSize);
  table.Set(Op::Alignment, [](Self self) { return ShapeOf(self).Alignment; });
  table.Set(Op::Pitch, [](Self self) { return ShapeOf(self).Rows.Pitch; });
  table.Set(Op::PitchInTiles, AnswerPitchInTiles);
  table.Set(Op::QPitch, [](Self self) { return ShapeOf(self).Rows.QPitch; });
  // The plane is ignored, since every plane answers with the surface's one QPitch.
  table.Set(Op::PlaneQPitch, [](Self self, uint32_t) { return ShapeOf(self).Rows.QPitch; });
  for (const auto slot : {Op::MipWidth, Op::DepthMipWidth}) {
    table.Set(slot,
              [](Self self, uint32_t mip) { return MipExtent(Low32(RecordOf(self).Width), mip); });
  }
  for (const auto slot : {Op::MipHeight, Op::DepthMipHeight}) {
    table.Set(slot, [](Self self, uint32_t mip) { return MipExtent(RecordOf(self).Height, mip); });
  }
  table.Set(Op::MipDepth,
            [](Self self, uint32_t mip) { return MipExtent(RecordOf(self).Depth, mip); });
  table.Set(Op::IsInterleaved, [](Self self) { return LayoutOf(self).Interleaved; });
  // The alignment is 4 elements, turned into texels: 4 for an uncompressed format, 16 for one with
  // blocks 4 texels wide.
  table.Set(Op::HorizontalAlignmentInTexels,
            [](Self self) { return 4 * ElementIn(self).BlockWidth; });
  // This has to use the constant by which SurfaceGeometry::MipRow pads its levels. Otherwise a
  // caller that works out mip offsets from the alignment would differ from QueryOffset.
  table.Set(Op::VerticalAlignmentInTexels,
            [](Self self) { return MipRowAlignment * ElementIn(self).BlockHeight; });
  table.Set(Op::QueryOffset, AnswerOffset);

  table.Set(Op::AuxOffset,
            [](Self self, RlmSurfaceKind kind) { return ShapeOf(self).Part(kind).Offset; });
  table.Set(Op::AuxSize,
            [](Self self, RlmSurfaceKind kind) { return ShapeOf(self).Part(kind).Size; });
  // The three auxiliary pitch queries go through PitchedPart so that they speak of the same part.
  // Offset and size are asked for by kind instead.
  table.Set(Op::AuxPitch, [](Self self) { return PitchedPart(self).Pitch; });
  table.Set(Op::AuxPitchInTiles, [](Self self) { return PitchedPart(self).Pitch / TileYWidth; });
  table.Set(Op::AuxQPitch, [](Self self) { return PitchedPart(self).QPitch; });
}

void AddTilingQueries(Op::Table& table) {
  table.Set(Op::TileKind, [](Self self) { return ShapeOf(self).Tiling; });
  table.Set(Op::StandardTiling, [](Self self) { return ShapeOf(self).StandardTiling; });
  // The code of a tile's shape is its depth, since the context is asked for nothing else.
  table.Set(Op::TileShape,
            [](Self self) { return IsBuffer(self) ? 1 : TileExtentOf(RecordOf(self)).Depth; });
  // Counts the tiles of the first mip only, so 4 by 3 tiles answer 12. The tail's tiles are found
  // in GetMipPacking.
  table.Set(Op::TilesPerSlice, [](Self self) {
    return ShapeOf(self).Tiles.FirstMip.Width * ShapeOf(self).Tiles.FirstMip.Height;
  });
  table.Set(Op::GetMipPacking, [](Self self, uint32_t* packedMips, uint32_t* tiles) {
    const TileCounts& counts = ShapeOf(self).Tiles;
    *packedMips = PackedMipCount(self);
    *tiles = *packedMips == 0 ? 0 : counts.PerArraySlice - counts.BeforeTail;
  });
  table.Set(Op::NextTiledRun, AnswerNextRun);

  table.Set(Op::TileMode, AnswerTileMode);
  table.Set(Op::HorizontalAlignment, [](Self) { return AlignmentCodeFor4; });
  table.Set(Op::VerticalAlignment, [](Self) { return AlignmentCodeFor4; });
  // The tail is numbered by its first level. With MaxMipLevel 4 and 4 packed levels it starts at 4
  // + 1 - 4 = 1, and with all 5 packed at 0. Only 64K standard tiles have one here, though
  // GetMipPacking counts packed levels without asking for the tiling.
  table.Set(Op::MipTailStart, [](Self self) {
    const bool hasTail =
        ShapeOf(self).StandardTiling == RlmStandardTiling::Tiles64K && PackedMipCount(self) != 0;
    return hasTail ? RecordOf(self).MaxMipLevel + 1 - PackedMipCount(self) : NoMipTail;
  });
  table.Set(Op::TileAddressMapping, [](Self) { return 0u; });
  table.Set(Op::SurfaceExtension, [](Self) { return 0u; });
  table.Set(Op::TiledResourceMode,
            [](Self self) { return ToUnderlying(ShapeOf(self).StandardTiling); });
  for (const auto slot : {Op::TiledResourceModeOf, Op::StencilTiledResourceMode}) {
    table.Set(slot, [](Self self, RlmSurfaceKind kind) {
      return kind == RlmSurfaceKind::Main ? ToUnderlying(ShapeOf(self).StandardTiling) : 0;
    });
  }
}

void AddResidenceOperations(Op::Table& table) {
  table.Set(Op::UsesAlternativeRange, [](Self self) { return LayoutOf(self).AlternativeRange; });
  table.Set(Op::DriverProtection,
            [](Self self, uint32_t) -> uint64_t { return ToUnderlying(RecordOf(self).Usage); });
  table.Set(Op::Address, [](Self self) { return LayoutOf(self).Memory.Address; });
  table.Set(Op::ReservedAddress, [](Self self) { return LayoutOf(self).Memory.ReservedAddress; });
  // The segments are written even when the answer is false, so the caller has to go by the answer.
  table.Set(Op::Segments, [](Self, uint32_t, RlmSegments* segments) {
    *segments = CpuAccessSegments;
    return Settings().HasCpuAccessSegments;
  });
  table.Set(Op::SubAllocationCount,
            [](Self self) { return LayoutOf(self).Memory.SubAllocationCount; });
  table.Set(Op::SubAllocations, [](Self self) { return LayoutOf(self).Memory.SubAllocations; });

  // Hands out the address of the field, so a write through it changes the layout directly. The
  // pointer ends with the layout.
  table.Set(Op::BoundAllocation,
            [](RlmLayout* self) { return &LayoutOf(self).Memory.BoundAllocation; });
  // Rounded up to whole pages, since AllocateMapped divides a layout's size by the page size to
  // count the pages it maps.
  table.Set(Op::SetSize, [](RlmLayout* self, uint64_t size) {
    LayoutOf(self).Geometry.MainSize = AlignUp(size, GpuPageSize);
  });
  table.Set(Op::SetAlignment, [](RlmLayout* self, uint32_t alignment) {
    LayoutOf(self).Geometry.Alignment = alignment;
  });
  table.Set(Op::SetFlags,
            [](RlmLayout* self, const RlmFlags* flags) { LayoutOf(self).Record.Flags = *flags; });
  table.Set(Op::SetAddress,
            [](RlmLayout* self, GpuAddress address) { LayoutOf(self).Memory.Address = address; });
  // A record of another size is reported and dropped, and the earlier placement stays.
  table.Set(Op::SetPlacement, [](RlmLayout* self, const RlmPlacement* placement, uint32_t size) {
    if (Expect(size == sizeof *placement, "placement of the wrong size")) {
      LayoutOf(self).Memory.Placement = *placement;
    }
  });
  table.Set(Op::SetSubAllocationCount, [](RlmLayout* self, uint32_t count) {
    LayoutOf(self).Memory.SubAllocationCount = count;
  });
  // Only the pointer is kept. The array stays the caller's: the layout neither copies nor frees
  // it, so it has to last as long as it may be asked for.
  table.Set(Op::SetSubAllocations, [](RlmLayout* self, RlmSubAllocation** array) {
    LayoutOf(self).Memory.SubAllocations = array;
  });
}

// There is one table for all layouts, and its address doubles as their mark: CopyLayout knows a
// layout by it.
const Op::Table LayoutOperations = [] {
  Op::Table table;
  AddDescriptionQueries(table);
  AddGeometryQueries(table);
  AddTilingQueries(table);
  AddResidenceOperations(table);
  return table;
}();

// The finished value is copied to the heap, and the caller owns the result. Deleting it without
// StrikeLayout would leave its entry in the ledger.
Layout* Enter(const Layout& layout) {
  auto* entered = new Layout(layout);
  Ledger::Enter(LayoutEntry, entered);
  return entered;
}

}  // namespace

Layout* NewLayout(const RlmCreateRecord& record) {
  const std::optional<Shape> shape = ComputeShape(record);
  if (!shape) return nullptr;
  // Read once, so that one creation sees one set of settings and takes the script's lock at most
  // once here.
  const LayoutSettings settings = Settings();
  Layout layout{{{&LayoutOperations}, record, *shape, settings.UsesAlternativeRange}};
  // The shape was computed from the record as it was asked for. Only the flag is lost, and the
  // sizes and auxiliary parts stay as they were.
  if (settings.DropsCompression) layout.Record.Flags.Info &= ~InfoFlags::RenderCompressed;
  layout.Interleaved = settings.InterleavesDepthSamples && record.SampleCount > 1 &&
                       record.Flags.Has(UsageFlags::Depth | UsageFlags::SeparateStencil);
  return Enter(layout);
}

Layout* CopyLayout(const void* privateData) {
  // The bytes may lie at any alignment, so they are copied out before they are read. The
  // operations pointer is tested first, and the full layout is loaded only once the data has
  // proved to be one of this library's.
  if (!privateData || LoadUnaligned<RlmLayout>(privateData).Operations != &LayoutOperations) {
    return nullptr;
  }
  auto layout = LoadUnaligned<Layout>(privateData);
  // Address and allocation belong to the layout that was copied. If the copy kept them, releasing
  // it together with its allocation would free memory that the first layout still uses.
  layout.Memory = {};
  return Enter(layout);
}

bool StrikeLayout(RlmLayout* layout) { return Ledger::Strike(LayoutEntry, layout); }

}  // namespace TORVA::sim::layout
