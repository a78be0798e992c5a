/*
 * Carries out draws of rectangle lists and depth clears on the simulated GPU, using the state that
 * PipelineUnit holds when the command arrives. A draw's vertices become rectangles, three to each,
 * and these are bundled with the state into a PixelWork. Depth and stencil are written first, then
 * the color work runs as a fast clear or as the pixel program found at the kernel's offset. Other
 * commands and other topologies pass through untouched.
 */
#include "sim/gpu/rectangle_unit.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "hw/templates.h"
#include "sim/gpu/clears.h"
#include "sim/gpu/copies.h"
#include "sim/gpu/feedback.h"
#include "sim/gpu/resolves.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {
namespace {

// Vertices are read into this as raw bytes, so the order of its fields is the layout in memory.
struct FetchedVertex {
  float X;
  float Y;
  float Z;
  float W;
  Texel Attribute;
};

FetchedVertex FetchVertex(const Engine& engine, const hw::VertexBuffer& buffer, uint32_t index) {
  const GpuAddress start = buffer.Get(buffer.Address);
  const uint32_t pitch = buffer.Get(buffer.Pitch);
  // The first test also keeps the read below inside `vertex`. A pitch of 16 fetches the position
  // alone and leaves the attribute zero; the vertex at index 2 then needs a buffer of 48 bytes.
  if (pitch > sizeof(FetchedVertex) || uint64_t{index + 1} * pitch > buffer.Get(buffer.SizeInBytes))
    throw GpuFault("a rectangle's vertex lies outside its buffer", start);

  FetchedVertex vertex{};
  engine.ReadBytes(start + uint64_t{index} * pitch,
                   std::as_writable_bytes(std::span(&vertex, 1)).first(pitch));
  return vertex;
}

std::vector<DrawnRectangle> FetchRectangles(const Engine& engine, const StateInForce& state,
                                            const hw::Primitive& primitive) {
  const hw::VertexBuffer buffer = state.VertexBuffer(0);
  // The division drops vertices at the end that do not fill a rectangle.
  const uint32_t count = primitive.Get(primitive.VertexCount) / hw::RectangleVertexCount;
  uint32_t next = primitive.Get(primitive.StartVertex);

  std::vector<DrawnRectangle> rectangles(count);
  for (DrawnRectangle& rectangle : rectangles) {
    const FetchedVertex bottomRight = FetchVertex(engine, buffer, next++);
    const FetchedVertex bottomLeft = FetchVertex(engine, buffer, next++);
    const FetchedVertex topLeft = FetchVertex(engine, buffer, next++);
    // The corners must agree exactly, since the area is taken from just two of them, the top left
    // and the bottom right.
    if (bottomLeft.X != topLeft.X || bottomLeft.Y != bottomRight.Y)
      throw GpuFault("three vertices that are no rectangle", buffer.Get(buffer.Address));
    rectangle = {{std::llround(topLeft.X), std::llround(topLeft.Y), std::llround(bottomRight.X),
                  std::llround(bottomRight.Y)},
                 topLeft.Z,
                 topLeft.Attribute,
                 bottomLeft.Attribute,
                 bottomRight.Attribute};
  }
  return rectangles;
}

void RunPixelProgram(const PixelWork& work) {
  switch (work.Program.Operation) {
    case ProgramOperation::WriteColor: return RunWriteColor(work);
    case ProgramOperation::CopyTexels: return RunCopyTexels(work);
    case ProgramOperation::ResolveSamples: return RunResolveSamples(work);
    case ProgramOperation::EncodeFeedback: return RunEncodeFeedback(work);
    case ProgramOperation::DecodeFeedback: return RunDecodeFeedback(work);
    default: throw GpuFault("a pixel program that the GPU cannot run", work.Program.Identity);
  }
}

void DrawRectangles(const Engine& engine, const StateInForce& state,
                    const hw::Primitive& primitive) {
  PixelWork work{engine, state, {}, FetchRectangles(engine, state, primitive)};
  // This comes before the test for a pixel shader, so a draw without one still writes depth and
  // stencil.
  WriteDepthAndStencil(work);
  if (!state.Get<hw::PsExtra>().Get(hw::PsExtra::Valid)) return;

  // Nothing is stored compressed, so a resolve has nothing to do.
  const auto ps = state.Get<hw::Ps>();
  if (ps.Get(ps.Resolve) != hw::ResolveType::None) return;
  if (ps.Get(ps.FastClear)) return RunFastClear(work, ps.Get(ps.ResolveTargetIndex));
  // The program is looked up only here because ProgramAt faults when it finds none, and the paths
  // above need none.
  work.Program = ProgramAt(state, ps.Get(ps.KernelStart));
  RunPixelProgram(work);
}

bool DrawsRectangles(const StateInForce& state) {
  return state.Find<hw::VfTopology>() &&
         state.Get<hw::VfTopology>().Get(hw::VfTopology::Type) == hw::Topology::RectList;
}

}  // namespace

// The attribute is a plane through three corners: down the left edge, then along the bottom edge.
// In an area from 0 to 4, pixel 1 has its centre at 1.5, so `across` is 0.375; an attribute that
// runs from 0 at the left to 4 at the right gives 1.5 there.
std::array<float, 4> DrawnRectangle::AttributeAt(int64_t x, int64_t y) const {
  const double across = (x + 0.5 - Area.Left) / (Area.Right - Area.Left);
  const double down = (y + 0.5 - Area.Top) / (Area.Bottom - Area.Top);
  std::array<float, 4> value;
  for (size_t i = 0; i < value.size(); ++i) {
    const double top = std::bit_cast<float>(TopLeft[i]);
    const double bottom = std::bit_cast<float>(BottomLeft[i]);
    const double right = std::bit_cast<float>(BottomRight[i]);
    value[i] = static_cast<float>(top + (bottom - top) * down + (right - bottom) * across);
  }
  return value;
}

ProgramRecord ProgramAt(const StateInForce& state, uint64_t kernelStart) {
  const GpuAddress address = state.Bases.Instructions + kernelStart;
  const auto program = state.Read<ProgramRecord>(address);
  if (program.Magic != ProgramRecord::Signature) throw GpuFault("no kernel is there", address);
  return program;
}

void RectangleUnit::Execute(Engine& engine, TracedCommand& command) {
  if (!command.Is<hw::Primitive>() && !command.Is<hw::WmHzOp>()) return;
  const StateInForce& state = engine.Find<PipelineUnit>().State();
  // A depth clear does not depend on the topology, so it is handled before that is tested.
  if (command.Is<hw::WmHzOp>()) return RunHizClear(engine, state, command.As<hw::WmHzOp>());
  if (DrawsRectangles(state)) DrawRectangles(engine, state, command.As<hw::Primitive>());
}

}  // namespace TORVA::sim
