// What the example prints: the device, and the work that the simulated GPU found in a submission.

#pragma once

#include <any>
#include <cstdio>
#include <string>

#include "sim/gpu/rectangle_unit.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/adapter.h"
#include "sim/runtime/device.h"

namespace TORVA::example {

inline void PrintDevice(const sim::Adapter& adapter, const sim::Device& device) {
  const auto memory = adapter.GetCaps<MemoryArchitectureCaps>(CapsType::MemoryArchitecture);
  const auto shader = adapter.GetCaps<ShaderCaps>(CapsType::Shader);
  std::printf("Device: interface %u.%u, %u shader lanes, %s memory\n", device.Version().Major(),
              device.Version().Minor(), shader.TotalLanes,
              memory.UnifiedMemory ? "unified" : "local");
}

// Only the driver draws rectangles, and its pixel program tells what for.
inline const char* PurposeOfRectangle(const sim::StateInForce& state) {
  // This test must come first: a clear of depth runs no pixel program, so there would be no
  // KernelStart to follow to a program record.
  if (!state.Get<hw::PsExtra>().Get(hw::PsExtra::Valid)) return "clear of depth";
  const ProgramRecord program = sim::ProgramAt(state, state.Get<hw::Ps>().Get(hw::Ps::KernelStart));
  return program.Operation == ProgramOperation::CopyTexels ? "copy" : "clear of colour";
}

// The topology tells the driver's own work from the application's, whose quads are triangle lists.
// The frame's three draws print 6 vertices each, with constants 1 to 3.
inline void Print(const sim::TracedDraw& draw) {
  if (draw.State.Get<hw::VfTopology>().Get(hw::VfTopology::Type) == hw::Topology::RectList) {
    std::printf("a %s, drawn by the driver\n", PurposeOfRectangle(draw.State));
  } else {
    std::printf("a draw of %u vertices with root constant %u\n",
                draw.Primitive.Get(hw::Primitive::VertexCount),
                draw.Constants(hw::Stage::Pixel)[0]);
  }
}

// The frame's only dispatch prints 32 x 32 groups and constant 4.
inline void Print(const sim::TracedDispatch& dispatch) {
  std::printf("a dispatch of %u x %u groups with root constant %u\n",
              dispatch.Walker.Get(hw::GpgpuWalker::GroupsX),
              dispatch.Walker.Get(hw::GpgpuWalker::GroupsY), dispatch.Constants[0]);
}

// Counts every command but lists only those whose Detail holds a draw or a dispatch. Given a
// pointer, any_cast answers null for another type instead of throwing, so other commands are
// skipped.
inline void PrintWork(const sim::Trace& trace) {
  std::printf("The GPU ran %zu commands. %zu were PIPE_CONTROL flushes, and these started work:\n",
              trace.size(), trace.Count<hw::PipeControl>());
  for (size_t i = 0; i < trace.size(); ++i) {
    const auto* draw = std::any_cast<sim::TracedDraw>(&trace[i].Detail);
    const auto* dispatch = std::any_cast<sim::TracedDispatch>(&trace[i].Detail);
    if (!draw && !dispatch) continue;
    // The position counts from 1 over the whole trace, so the printed numbers have gaps. The
    // std::string gives %s a terminated name and lives until printf returns.
    std::printf("%5zu  %-14s", i + 1, std::string(trace[i].Name).c_str());
    // Past the check above one pointer is set, and its type picks the overload.
    draw ? Print(*draw) : Print(*dispatch);
  }
}

}  // namespace TORVA::example
