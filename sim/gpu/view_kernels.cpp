#include "sim/gpu/view_kernels.h"

#include <algorithm>

#include "sim/gpu/surface.h"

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

}  // namespace TORVA::sim
