// The unit that performs the driver's own draws, which are the only ones made of rectangles. It
// takes the program, the surfaces and the vertices from where the state in force says they are.
//
// A family of pixel programs is a function in a file of its own, and a case in RunPixelProgram.

#pragma once

#include <cstdint>
#include <vector>

#include "platform/program.h"
#include "sim/gpu/engine.h"
#include "sim/gpu/state_in_force.h"
#include "sim/gpu/surface.h"

namespace TORVA::sim {

struct DrawnRectangle {
  // The attribute as four floats, interpolated to the centre of a pixel.
  std::array<float, 4> AttributeAt(int64_t x, int64_t y) const;

  PixelArea Area;
  float Depth = 0;
  Texel TopLeft{};  // The attribute at three corners. Zero for vertices without one.
  Texel BottomLeft{};
  Texel BottomRight{};
};

// What a pixel program sees of one 3DPRIMITIVE. Its constants are `State.Constants(Pixel, n)`.
struct PixelWork {
  Surface Target(uint32_t entry = 0) const {
    return Surface::Target(Gpu, State.Surface(hw::Stage::Pixel, entry));
  }
  Surface Source(uint32_t entry = 1) const {
    return Surface::Source(Gpu, State.Surface(hw::Stage::Pixel, entry));
  }

  const Engine& Gpu;
  const StateInForce& State;
  ProgramRecord Program;
  std::vector<DrawnRectangle> Rectangles;
};

class RectangleUnit : public Unit {
 public:
  void Execute(Engine& engine, TracedCommand& command) override;
};

// The program at an offset from the instruction base. Faults when there is none.
ProgramRecord ProgramAt(const StateInForce& state, uint64_t kernelStart);

}  // namespace TORVA::sim
