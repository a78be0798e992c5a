/*
 * Turns a copy request into a list of pieces, each a destination state, a source state and the
 * vertices of one rectangle. PlanCopyKernelDraw picks the shader first, then one builder of the
 * planner by the mode and by whether both sides are plain buffers. Between buffers, bytes are
 * folded into rows. The other copies go slice by slice through AddSlice, which encodes both sides,
 * places the box in them and cuts up what is too wide. Shader and builder are chosen apart from
 * each other but must agree, because the vertices do not carry the same data in every case.
 */
#include "blit/copy/copy_plan.h"

#include <algorithm>
#include <cmath>

#include "commandlist/format_remap.h"
#include "commandlist/internal_shaders.h"

namespace TORVA {
namespace {

constexpr uint32_t WideElementBytes = 16;
constexpr uint32_t CacheLineBytes = 64;
constexpr uint32_t RowGroup = 4;  // Rows are drawn fastest this many at a time.
// The most elements that one group of rows can hold: 4 * 16384 = 65536.
constexpr uint32_t FullRowGroup = RowGroup * MaxStripWidth;

// Cuts a run of elements into the few rectangles that hold it.
template <class Visit>
void ForEachBufferRectangle(uint64_t count, uint32_t elementBytes, uint32_t mostInOneGroup,
                            Visit visit) {
  // Counted in bytes, whereas `count` is in elements. Each cut advances the one and lowers the
  // other, and a count of 0 visits nothing.
  uint64_t offset = 0;
  const auto cut = [&](uint64_t width, uint64_t rows) {
    const BufferRectangle rectangle{Low32(width), Low32(rows), elementBytes};
    visit(rectangle, offset);
    offset += rectangle.Bytes();
    count -= width * rows;
  };
  // `mostInOneGroup` must be at least FullRowGroup - 1. With less, the aligned row count could be
  // 0 and the loop would never end. The height is capped as well, so very long runs take several
  // passes.
  while (count > mostInOneGroup) {
    cut(MaxStripWidth,
        std::min<uint64_t>(AlignDown(count / MaxStripWidth, RowGroup), MaxStripWidth));
  }
  // For 70003 elements the loop takes 16384 x 4 and leaves 4467, this line takes 1116 x 4, and the
  // last 3 become a single row.
  if (count >= RowGroup) cut(count / RowGroup, RowGroup);
  if (count != 0) cut(count, 1);
}

// One side of a slice's rectangle. Its columns count elements of the copy format.
struct PlacedRectangle {
  // Columns are scaled to the copy format and rows are not, since a wider element joins neighbours
  // within a row. The surface's offset is added before scaling because it counts unscaled elements
  // too.
  PlacedRectangle(const CopySurface& surface, uint32_t x, uint32_t y, const Box& box, double scale)
      : Surface(surface),
        Left(Column(uint64_t{surface.OffsetX} + x, scale)),
        Right(Column(uint64_t{surface.OffsetX} + x + box.Width(), scale)),
        Top(surface.OffsetY + y),
        Bottom(Top + box.Height()) {}

  // Rounds up so that a partly used element at the right edge is still drawn: at scale 0.25,
  // elements 8 to 14 become columns 2 to 4, as 14 * 0.25 is 3.5. A left edge has to fall on a
  // whole element, or its first part would be skipped.
  static uint64_t Column(uint64_t element, double scale) {
    return static_cast<uint64_t>(std::ceil(static_cast<double>(element) * scale));
  }

  // Tests the right edge and not the distance between the edges, because a narrow rectangle far to
  // the right is out of reach as well.
  bool IsTooWide() const {
    return Right > MaxStripWidth || (!Surface.IsBuffer() && Surface.Width > MaxStripWidth);
  }

  // The columns from `first` on, as a surface of their own.
  PlacedRectangle Strip(uint64_t first, uint32_t width, uint32_t elementBytes) const {
    // The address takes over the horizontal position, so the columns restart at 0, while Top and
    // Bottom stay. `elementBytes` must be the size in the copy format, the unit in which Left and
    // `first` count.
    PlacedRectangle strip = *this;
    hw::SurfaceState& state = strip.Surface.State;
    state.Set(state.Address, state.Get(state.Address) + (Left + first) * elementBytes);
    strip.Surface.SetWidth(width);
    strip.Left = 0;
    strip.Right = width;
    return strip;
  }

  operator PixelRect() const { return {Left, Top, Right, Bottom}; }

  CopySurface Surface;
  uint64_t Left, Right;
  // Bottom is initialised from Top and so has to be declared after it.
  uint32_t Top, Bottom;
};

// Holds one encoder for each side, built once and used for all pieces, and appends to a plan that
// the caller owns. The encoders are built from m_to and m_from, which must therefore be declared
// before them. The description is kept by reference and has to outlive the planner.
class CopyPlanner {
 public:
  CopyPlanner(const Adapter& adapter, const CopyKernelDesc& desc, CopyKernelPlan& plan)
      : m_layouts(adapter.Layout()),
        m_desc(desc),
        m_to(desc.Destination),
        m_from(desc.Source),
        m_destination(
            adapter, m_to,
            desc.UncachedDestination ? CopyRole::UncachedDestination : CopyRole::Destination,
            desc.RawSamples),
        m_source(adapter, m_from, CopyRole::Source, desc.RawSamples),
        m_plan(plan) {}

  // In wide elements only if the whole copy is aligned.
  void BuildBufferCopyKernelState(uint64_t byteCount) {
    m_plan.OrderIndependent = true;
    // The OR of the three is a multiple of 16 only if each of them is. With aligned bases, 4096
    // bytes become 256 wide elements, drawn as 64 x 4, but 4100 bytes are drawn singly as 1025 x
    // 4.
    const bool wide = (m_to.Base() | m_from.Base() | byteCount) % WideElementBytes == 0;
    const uint32_t elementBytes = wide ? WideElementBytes : 1;
    ForEachBufferRectangle(
        byteCount / elementBytes, elementBytes, FullRowGroup,
        [&](const BufferRectangle& rectangle, uint64_t offset) {
          // Both states already start at the offset, so one rectangle serves for the target and
          // for the source coordinates.
          const PixelRect all(0, 0, rectangle.Width, rectangle.Rows);
          m_plan.Pieces.push_back({m_destination.Encode(rectangle, offset),
                                   m_source.Encode(rectangle, offset), SourcedRectangle(all, all)});
        });
  }

  // The destination's whole cache lines in wide elements, and its two ragged ends in bytes.
  void EmitBufferCopyPieces() {
    const uint64_t elementBytes = m_from.Format.Bytes();
    const uint64_t bytes = m_desc.SourceBox.Width() * elementBytes;
    const uint64_t from = m_desc.SourceBox.Left * elementBytes;
    const uint64_t to = m_desc.Position.X * elementBytes;
    // From 128 bytes on, a whole cache line is sure to remain: the ends take at most 63 bytes
    // each, and what lies between them is a multiple of 64.
    if (bytes < 2 * CacheLineBytes) return AddSkewedPiece({Low32(bytes)}, to, from);

    // Negating an unsigned value gives the distance up to the next multiple. For 300 bytes from
    // offset 50 to offset 100, the head is 28, the tail is 400 % 64 = 16, and the middle is 256
    // bytes or 16 wide elements.
    const uint32_t head = -to % CacheLineBytes;
    const uint32_t tail = (to + bytes) % CacheLineBytes;
    if (head != 0) AddSkewedPiece({head}, to, from);
    if (tail != 0) AddSkewedPiece({tail}, to + bytes - tail, from + bytes - tail);

    // In that example the middle begins at source byte 78, so the skew is 2 and the source state
    // starts at 80. One skew serves the whole middle, since `offset` grows by whole wide elements.
    const uint32_t skew = -(from + head) % WideElementBytes;
    ForEachBufferRectangle((bytes - head - tail) / WideElementBytes, WideElementBytes,
                           FullRowGroup - 1, [&](const BufferRectangle& middle, uint64_t offset) {
                             AddSkewedPiece(middle, to + head + offset, from + head + skew + offset,
                                            skew);
                           });
  }

  void BuildCopyKernelState() {
    // Levels that only one side has are left out.
    const uint32_t mipCount = std::min(m_to.Layout->MipCount(), m_from.Layout->MipCount());
    for (uint32_t arraySlice = m_desc.FirstSlice; arraySlice < m_desc.EndSlice; ++arraySlice) {
      for (uint32_t mip = 0; mip < mipCount; ++mip) AddLevel(mip, arraySlice);
    }
  }

  void BuildRegionCopyKernelState() {
    const Box box = m_from.Format.ToElements(m_desc.SourceBox);
    const Point3D position = m_to.Format.ToElements(m_desc.Position);
    SurfaceSlice to{m_to.Mip(), m_to.ArraySlice(), position.Z, m_to.Plane()};
    SurfaceSlice from{m_from.Mip(), m_from.ArraySlice(), box.Front, m_from.Plane()};
    // The depth slices share their columns, so one format serves them all.
    const CopyFormat format =
        ChooseRegionFormat({to.Mip, from.Mip, position.X, box.Left, box.Width()});
    // Both sides step through depth together, each from its own start. A box without depth adds no
    // piece.
    for (; from.DepthSlice < box.Back; ++from.DepthSlice, ++to.DepthSlice) {
      AddSlice(to, from, position, box, format);
    }
  }

 private:
  // The source's state points at an aligned address, `skew` bytes past the first byte to copy.
  void AddSkewedPiece(const BufferRectangle& rectangle, uint64_t to, uint64_t from,
                      uint32_t skew = 0) {
    // The skew reaches the shader through the vertices, which here carry a colour in place of
    // source coordinates.
    m_plan.Pieces.push_back(
        {m_destination.Encode(rectangle, to), m_source.Encode(rectangle, from),
         ColorRectangle({0, 0, rectangle.Width, rectangle.Rows}, {skew, skew, skew, skew})});
  }

  void AddLevel(uint32_t mip, uint32_t arraySlice) {
    const Box level = m_from.Format.ToElements(m_from.LevelBox(mip));
    // Chosen once from the level's own width, although each plane below is drawn with a box of its
    // own.
    const CopyFormat format = ChooseLevelFormat({mip, mip, 0, 0, level.Width()});
    for (uint32_t z = 0; z < level.Depth(); ++z) {
      for (uint32_t plane = m_from.Format.FirstPlane(); plane <= m_from.Format.Desc->PlaneCount;
           ++plane) {
        const SurfaceSlice slice{mip, arraySlice, z, plane};
        AddSlice(slice, slice, {}, m_from.Format.ToElements(m_from.LevelBox(mip, plane)), format);
      }
    }
  }

  bool HasAuxModes() const {
    return m_to.Aux.Mode != hw::AuxMode::None || m_from.Aux.Mode != hw::AuxMode::None;
  }

  // Compressed data can be read and written only in a format of its own compression class.
  const CopySide* LosslessSide() const {
    // The source is asked first, so its class decides where both sides are lossless.
    if (m_from.Aux.Mode == hw::AuxMode::Lossless) return &m_from;
    return m_to.Aux.Mode == hw::AuxMode::Lossless ? &m_to : nullptr;
  }

  CopyFormat ChooseLevelFormat(const CopyColumns& columns) const {
    hw::SurfaceFormat format{m_from.Layout->HardwareFormat()};
    // Only this path can change the number of columns. With auxiliary surfaces, Scale and Ratio
    // keep their default of 1.
    if (!HasAuxModes()) return ChooseCopyFormat(m_layouts, m_to, m_from, columns, format);
    if (const CopySide* side = LosslessSide()) {
      format = RemapCompressedCopyFormat(m_layouts, side->Layout->Format(), format);
      format = RemapToIntegerFormat(RemapForPlane(*side, format));
    }
    return {format};
  }

  CopyFormat ChooseRegionFormat(const CopyColumns& columns) const {
    CopyFormat choice{hw::SurfaceFormat{m_layouts.HardwareFormat(m_from.Format.Code())}};
    if (!HasAuxModes()) {
      choice = ChooseCopyFormat(m_layouts, m_to, m_from, columns, choice.Format);
    } else if (const CopySide* side = LosslessSide()) {
      choice.Format = RemapToIntegerFormat(
          RemapCompressedCopyFormat(m_layouts, side->Layout->Format(), choice.Format));
    }
    // Both sides are remapped, the destination first, whether or not there are auxiliary surfaces.
    choice.Format = RemapForPlane(m_from, RemapForPlane(m_to, choice.Format));
    return choice;
  }

  hw::SurfaceFormat RemapForPlane(const CopySide& side, hw::SurfaceFormat format) const {
    return RemapPlanarCopyFormat(m_layouts, side.Layout->Format(), format, side.Plane());
  }

  void AddSlice(const SurfaceSlice& toSlice, const SurfaceSlice& fromSlice, const Point3D& position,
                const Box& box, const CopyFormat& format) {
    const PlacedRectangle to(m_destination.Encode(toSlice, format), position.X, position.Y, box,
                             format.Scale);
    const PlacedRectangle from(EncodeSource(fromSlice, format), box.Left, box.Top, box,
                               format.Scale);
    // The source state of such a volume spans its depth, so the vertices have to name the slice.
    const float depth = m_from.IsStandardTiledVolume() ? fromSlice.DepthSlice : 0;
    const auto add = [&](const PlacedRectangle& destination, const PlacedRectangle& source) {
      m_plan.Pieces.push_back({destination.Surface.State, source.Surface.State,
                               SourcedRectangle(destination, source, depth)});
    };
    // If one side is too wide, both are cut, so that each strip pairs the same columns.
    if (!to.IsTooWide() && !from.IsTooWide()) return add(to, from);

    // The size of one element of the copy format: 4 bytes at scale 0.25 give 16.
    const auto elementBytes = static_cast<uint32_t>(m_from.Format.Bytes() / double{format.Scale});
    const uint64_t width = from.Right - from.Left;
    // 40000 columns become strips of 16384, 16384 and 7232.
    for (uint64_t first = 0; first < width; first += MaxStripWidth) {
      const uint32_t stripWidth = Low32(std::min<uint64_t>(width - first, MaxStripWidth));
      add(to.Strip(first, stripWidth, elementBytes), from.Strip(first, stripWidth, elementBytes));
    }
  }

  // A footprint that is described as flat has its slices reached by address.
  CopySurface EncodeSource(const SurfaceSlice& slice, const CopyFormat& format) const {
    CopySurface surface = m_source.Encode(slice, format);
    if (m_from.Footprint && m_from.Footprint->Depth == 1) {
      hw::SurfaceState& state = surface.State;
      state.Set(state.Address, state.Get(state.Address) +
                                   uint64_t{slice.DepthSlice} * m_from.Footprint->DepthPitch);
    }
    return surface;
  }

  LayoutContext& m_layouts;
  const CopyKernelDesc& m_desc;
  const CopySide& m_to;
  const CopySide& m_from;
  const CopySurfaceEncoder m_destination;
  const CopySurfaceEncoder m_source;
  CopyKernelPlan& m_plan;
};

bool IsBetweenPlainBuffers(const CopyKernelDesc& desc) {
  return desc.Destination.IsPlainBuffer() && desc.Source.IsPlainBuffer();
}

}  // namespace

CopyKernelPlan PlanCopyKernelDraw(const Adapter& adapter, const CopyKernelDesc& desc,
                                  std::pmr::memory_resource* memory) {
  // The pieces are allocated from `memory`, which has to outlive the returned plan.
  CopyKernelPlan plan{std::pmr::vector<CopyPiece>(memory), ChooseCopyKernelShader(desc)};
  CopyPlanner planner(adapter, desc, plan);
  const bool buffers = IsBetweenPlainBuffers(desc);
  switch (desc.Mode) {
    case CopyMode::Buffer: planner.BuildBufferCopyKernelState(desc.ByteCount); break;
    case CopyMode::Resource:
      // For a buffer, the width of the layout serves as its byte count.
      buffers ? planner.BuildBufferCopyKernelState(desc.Source.Layout->Width())
              : planner.BuildCopyKernelState();
      break;
    case CopyMode::Region:
      buffers ? planner.EmitBufferCopyPieces() : planner.BuildRegionCopyKernelState();
      break;
  }
  return plan;
}

uint32_t ChooseCopyKernelShader(const CopyKernelDesc& desc) {
  if (desc.Source.IsStandardTiledVolume()) return ShaderIndex::CopyFromVolume;
  // Has to match the case in which PlanCopyKernelDraw calls EmitBufferCopyPieces, the one builder
  // whose vertices carry a skew. Buffers copied in the other modes have no skew and need no shader
  // for it.
  if (desc.Mode == CopyMode::Region && IsBetweenPlainBuffers(desc)) return ShaderIndex::CopyBuffer;
  // Raw samples are drawn as texels of a single-sampled surface, so they do not need a run for
  // each sample.
  const bool eachSample = desc.Destination.Layout->SampleCount() > 1 && !desc.RawSamples;
  return eachSample ? ShaderIndex::CopyEachSample : ShaderIndex::Copy;
}

}  // namespace TORVA
