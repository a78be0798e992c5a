#include "sim/gpu/view_kernels.h"

#include <algorithm>

#include "sim/gpu/surface.h"
#include "sim/gpu/texel.h"

namespace TORVA::sim {
namespace {

// The root arguments of a view kernel: the table's offset from the bindless base, then the
// constants.
struct ViewKernelArguments {
  explicit ViewKernelArguments(const TracedDispatch& dispatch) : m_dispatch(dispatch) {}

  hw::SurfaceState View(uint32_t index) const {
    const GpuAddress table = m_dispatch.State.Bases.BindlessSurfaces + Word(0);
    return m_dispatch.State.Read<hw::SurfaceState>(table + index * sizeof(hw::SurfaceState));
  }
  uint32_t Constant(uint32_t index) const { return Word(1 + index); }

 private:
  uint32_t Word(size_t index) const {
    if (index >= m_dispatch.Constants.size())
      throw GpuFault("a kernel reads past its root arguments", m_dispatch.Walker.Dwords[0]);
    return m_dispatch.Constants[index];
  }

  const TracedDispatch& m_dispatch;
};

struct GroupBox {
  explicit GroupBox(const hw::GpgpuWalker& walker)
      : Start{walker.Get(walker.StartX), walker.Get(walker.StartY), walker.Get(walker.StartZ)},
        End{walker.Get(walker.GroupsX), walker.Get(walker.GroupsY), walker.Get(walker.GroupsZ)} {}

  std::array<uint32_t, 3> Start;
  std::array<uint32_t, 3> End;
};

// A raw buffer as one of dwords.
hw::SurfaceState WithTexels(hw::SurfaceState view) {
  if (view.Get(view.Format) != hw::SurfaceFormat::Raw) return view;
  view.Set(view.Format, hw::SurfaceFormat::R32Uint);
  view.SetBufferEntries(view.BufferEntries() / sizeof(uint32_t));
  view.Set(view.PitchMinus1, sizeof(uint32_t) - 1);
  return view;
}

}  // namespace

// Parameters: the surface type, float values, array, channel class. Constants: four values, then
// the left and right edge. A group writes 16 elements of one row of one slice.
void RunUnorderedAccessClear(const Engine& engine, const ProgramRecord& program,
                             const TracedDispatch& dispatch) {
  constexpr int64_t GroupWidth = 16;
  const ViewKernelArguments arguments(dispatch);
  hw::SurfaceState view = WithTexels(arguments.View(0));
  if (!program.Parameters[1])
    view.Set(view.Format, hw::RemapBlitSurfaceFormat(view.Get(view.Format)));
  const Surface target = Surface::Source(engine, view);
  const Texel values{arguments.Constant(0), arguments.Constant(1), arguments.Constant(2),
                     arguments.Constant(3)};

  const GroupBox groups(dispatch.Walker);
  const int64_t left = std::max<int64_t>(groups.Start[0] * GroupWidth, arguments.Constant(4));
  const int64_t right = std::min<int64_t>(groups.End[0] * GroupWidth, arguments.Constant(5));
  for (uint32_t slice = groups.Start[2]; slice < groups.End[2]; ++slice) {
    for (int64_t y = groups.Start[1]; y < groups.End[1]; ++y)
      target.Fill({left, y, right, y + 1}, values, ~0u, slice);
  }
}

// Parameters: how the constants are read (0 not at all, 1 as a region), and whether rows are the
// slices of one-dimensional views. A region's constants: destination x, y and z, the source's
// front, left and top, a spare, then the height and width outside which nothing is copied. A
// group copies 16 elements of one row of one slice.
void RunUnorderedAccessCopy(const Engine& engine, const ProgramRecord& program,
                            const TracedDispatch& dispatch) {
  constexpr int64_t GroupWidth = 16;
  const ViewKernelArguments arguments(dispatch);
  const Surface source = Surface::Source(engine, WithTexels(arguments.View(0)));
  const Surface target = Surface::Source(engine, WithTexels(arguments.View(1)));
  const bool region = program.Parameters[0] == 1;
  const bool rowsAreSlices = program.Parameters[1] != 0;
  const auto constant = [&](uint32_t index) { return region ? arguments.Constant(index) : 0u; };
  const int64_t width = region ? arguments.Constant(8) : INT64_MAX;
  const int64_t height = region ? arguments.Constant(7) : INT64_MAX;
  const auto place = [&](int64_t x, int64_t y, uint32_t z) {
    return rowsAreSlices ? TexelPlace{x, 0, static_cast<uint32_t>(y + z)} : TexelPlace{x, y, z};
  };

  const GroupBox groups(dispatch.Walker);
  for (uint32_t k = groups.Start[2]; k < groups.End[2]; ++k) {
    for (int64_t j = groups.Start[1]; j < std::min<int64_t>(groups.End[1], height); ++j) {
      const int64_t last = std::min<int64_t>(groups.End[0] * GroupWidth, width);
      for (int64_t i = groups.Start[0] * GroupWidth; i < last; ++i) {
        const Texel texel = source.Read(place(constant(4) + i, constant(5) + j, constant(3) + k));
        target.Write(place(constant(0) + i, constant(1) + j, constant(2) + k), texel);
      }
    }
  }
}

// Constants: the tile's width, height and depth in elements, the tile's first element in the
// buffer's view, and the direction (1: from the buffer). A group moves the element of the tiled
// view at its group ID; the tile's elements lie in the buffer a row at a time, a slice at a time.
void RunTileCopy(const Engine& engine, const TracedDispatch& dispatch) {
  const ViewKernelArguments arguments(dispatch);
  const Surface buffer = Surface::Source(engine, WithTexels(arguments.View(0)));
  const Surface tiled = Surface::Source(engine, WithTexels(arguments.View(1)));
  const uint32_t width = arguments.Constant(0), height = arguments.Constant(1),
                 depth = arguments.Constant(2);
  if (width == 0 || height == 0 || depth == 0)
    throw GpuFault("a tile copy of an empty tile", dispatch.Walker.Dwords[0]);
  const uint64_t first = arguments.Constant(3);
  const bool toTiled = arguments.Constant(4) == 1;

  const GroupBox groups(dispatch.Walker);
  for (uint32_t z = groups.Start[2]; z < groups.End[2]; ++z) {
    for (uint32_t y = groups.Start[1]; y < groups.End[1]; ++y) {
      for (uint32_t x = groups.Start[0]; x < groups.End[0]; ++x) {
        const uint64_t element =
            first + x % width + uint64_t{y % height} * width + uint64_t{z % depth} * width * height;
        const TexelPlace inBuffer{static_cast<int64_t>(element), 0, 0};
        const TexelPlace inTiled{x, y, z};
        if (toTiled) {
          tiled.Write(inTiled, buffer.Read(inBuffer));
        } else {
          buffer.Write(inBuffer, tiled.Read(inTiled));
        }
      }
    }
  }
}

// Parameters: the table slots of the source and the destination, a group's width and height in
// threads, and whether the colour is put back into the sRGB curve on the way, where the
// destination's format does not do so itself. A thread copies one texel of the first slice of
// each view.
void RunViewCopy(const Engine& engine, const ProgramRecord& program,
                 const TracedDispatch& dispatch) {
  const ViewKernelArguments arguments(dispatch);
  const Surface source = Surface::Source(engine, arguments.View(program.Parameters[0]));
  const Surface target = Surface::Source(engine, arguments.View(program.Parameters[1]));
  const int64_t groupWidth = program.Parameters[2], groupHeight = program.Parameters[3];
  const bool intoSrgb = program.Parameters[4] && target.Format().Kind != Numeric::Srgb;
  if (groupWidth == 0 || groupHeight == 0)
    throw GpuFault("a view copy without threads", dispatch.Walker.Dwords[0]);

  const GroupBox groups(dispatch.Walker);
  const PixelArea area =
      target.Clipped({groups.Start[0] * groupWidth, groups.Start[1] * groupHeight,
                      groups.End[0] * groupWidth, groups.End[1] * groupHeight});
  for (int64_t y = area.Top; y < area.Bottom; ++y) {
    for (int64_t x = area.Left; x < area.Right; ++x) {
      const Texel texel = source.Read({x, y, 0});
      target.Write({x, y, 0}, intoSrgb ? SrgbEncoded(texel) : texel);
    }
  }
}

}  // namespace TORVA::sim
