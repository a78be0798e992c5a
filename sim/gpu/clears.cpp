/*
 * Performs clears by writing constant values straight into surfaces in simulated memory. Drawn
 * clears walk the rectangles of a PixelWork, a HiZ clear takes its area from the command, and a
 * control surface clear works from a dispatch's constants. Depth and stencil writes of drawn and
 * HiZ clears meet in FillDepth and FillStencil, where the bound buffer's write enable has the last
 * word.
 */
#include "sim/gpu/clears.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace TORVA::sim {
namespace {

void FillDepth(const Engine& engine, const StateInForce& state, const PixelArea& area, float depth,
               uint32_t sampleMask) {
  const auto buffer = state.Get<hw::DepthBuffer>();
  if (!buffer.Get(buffer.WriteEnable)) return;
  // The fill takes raw 32-bit values, so the float's bits are passed on unconverted: 1.0 becomes
  // 0x3F800000.
  Surface::Depth(engine, buffer, state.SampleCount())
      .Fill(area, {std::bit_cast<uint32_t>(depth)}, sampleMask);
}

void FillStencil(const Engine& engine, const StateInForce& state, const PixelArea& area,
                 uint32_t value, uint32_t sampleMask) {
  const auto buffer = state.Get<hw::StencilBuffer>();
  if (!buffer.Get(buffer.WriteEnable)) return;
  Surface::Stencil(engine, buffer, state.SampleCount()).Fill(area, {value}, sampleMask);
}

uint32_t SampleMaskInForce(const StateInForce& state) {
  return state.Get<hw::SampleMask>().Get(hw::SampleMask::Mask);
}

// True when each covered pixel ends up with exactly the reference value: the test always passes,
// the operation replaces and the mask covers all bits. Any other setting makes the caller leave
// stencil unwritten.
bool ReplacesStencil(const hw::WmDepthStencil& tests) {
  return tests.Get(tests.StencilTest) && tests.Get(tests.StencilWrite) &&
         tests.Get(tests.FrontFunction) == hw::CompareFunction::Always &&
         tests.Get(tests.FrontPassOp) == hw::StencilOp::Replace &&
         tests.Get(tests.FrontWriteMask) == tests.FrontWriteMask.Max;
}

}  // namespace

void RunWriteColor(const PixelWork& work) {
  const Surface target = work.Target();
  if (target.SampleCount() != work.State.SampleCount())
    throw GpuFault("the target has another sample count than the pipeline", target.AddressOf({}));
  // The value at the top left corner is used for the whole rectangle, so nothing is interpolated
  // across it.
  for (const DrawnRectangle& rectangle : work.Rectangles)
    target.Fill(rectangle.Area, rectangle.TopLeft, SampleMaskInForce(work.State));
}

void RunFastClear(const PixelWork& work, uint32_t entry) {
  const hw::SurfaceState state = work.State.Surface(hw::Stage::Pixel, entry);
  if (!state.Get(state.ClearAddressEnable)) return;
  const Surface target = Surface::Target(work.Gpu, state);
  for (const DrawnRectangle& rectangle : work.Rectangles) {
    // An empty rectangle would cover no pixel, so it must not set off the fill of the whole
    // surface.
    if (rectangle.Area.Right > rectangle.Area.Left && rectangle.Area.Bottom > rectangle.Area.Top)
      target.Fill(target.Area(), work.Gpu.Read<Texel>(state.Get(state.ClearAddress)));
  }
}

void RunControlSurfaceClear(const Engine& engine, const ProgramRecord& program,
                            const TracedDispatch& dispatch) {
  const std::vector<uint32_t>& arguments = dispatch.Constants;
  // The first two constants are the low and high halves of the address, and the third is a size in
  // 32-bit words. A dispatch with fewer constants makes at() throw.
  const GpuAddress address = uint64_t{arguments.at(1)} << 32 | arguments.at(0);
  const uint64_t wanted = uint64_t{arguments.at(2)} * sizeof(uint32_t);

  const hw::GpgpuWalker& walker = dispatch.Walker;
  const uint64_t groups = uint64_t{walker.Get(walker.GroupsX)} * walker.Get(walker.GroupsY);
  // Writes no more than the dispatched groups cover, at Parameters[0] bytes each. If 100 words, or
  // 400 bytes, are wanted but 5 groups of 64 bytes run, 320 bytes are set, so a dispatch that is
  // too small shows in memory.
  engine.WriteBytes(address,
                    std::vector(std::min(wanted, groups * program.Parameters[0]), std::byte{0xFF}));
}

void WriteDepthAndStencil(const PixelWork& work) {
  const auto tests = work.State.Get<hw::WmDepthStencil>();
  // Depth and stencil are decided separately, so a draw may write either one, both or neither.
  const bool writesDepth =
      tests.Get(tests.DepthWrite) && tests.Get(tests.DepthFunction) == hw::CompareFunction::Always;
  const uint32_t samples = SampleMaskInForce(work.State);
  for (const DrawnRectangle& rectangle : work.Rectangles) {
    if (writesDepth) FillDepth(work.Gpu, work.State, rectangle.Area, rectangle.Depth, samples);
    if (ReplacesStencil(tests))
      FillStencil(work.Gpu, work.State, rectangle.Area, tests.Get(tests.FrontReference), samples);
  }
}

void RunHizClear(const Engine& engine, const StateInForce& state, const hw::WmHzOp& op) {
  const PixelArea area{op.Get(op.Left), op.Get(op.Top), op.Get(op.Right), op.Get(op.Bottom)};
  if (op.Get(op.DepthClear)) {
    // The depth value comes from the state set earlier, while the stencil value and the sample
    // mask come from the operation itself, not from the sample mask in force.
    const float depth = state.Get<hw::ClearParams>().Get(hw::ClearParams::DepthValue);
    FillDepth(engine, state, area, depth, op.Get(op.SampleMask));
  }
  if (op.Get(op.StencilClear))
    FillStencil(engine, state, area, op.Get(op.StencilValue), op.Get(op.SampleMask));
}

}  // namespace TORVA::sim
