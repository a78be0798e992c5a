// Drives the driver's shared object through one frame (frame.h), as an application would, and says
// what the simulated GPU made of it.

#include <any>
#include <cstdio>
#include <map>
#include <string>

#include "examples/frame/frame.h"
#include "sim/gpu/rectangle_unit.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/adapter.h"
#include "sim/runtime/device.h"

using namespace TORVA;

namespace {

void PrintDevice(const sim::Adapter& adapter, const sim::Device& device) {
  const auto memory = adapter.GetCaps<MemoryArchitectureCaps>(CapsType::MemoryArchitecture);
  const auto shader = adapter.GetCaps<ShaderCaps>(CapsType::Shader);
  std::printf("Device: interface %u.%u, %u shader lanes, %s memory\n", device.Version().Major(),
              device.Version().Minor(), shader.TotalLanes,
              memory.UnifiedMemory ? "unified" : "local");
}

// Only the driver draws rectangles, and its pixel program tells what for.
const char* PurposeOfRectangle(const sim::StateInForce& state) {
  if (!state.Get<hw::PsExtra>().Get(hw::PsExtra::Valid)) return "clear of depth";
  const ProgramRecord program = sim::ProgramAt(state, state.Get<hw::Ps>().Get(hw::Ps::KernelStart));
  return program.Operation == ProgramOperation::CopyTexels ? "copy" : "clear of colour";
}

void Print(const sim::TracedDraw& draw) {
  if (draw.State.Get<hw::VfTopology>().Get(hw::VfTopology::Type) == hw::Topology::RectList) {
    std::printf("  a %s, drawn by the driver\n", PurposeOfRectangle(draw.State));
  } else {
    std::printf("  a draw of %u vertices with root constant %u\n",
                draw.Primitive.Get(hw::Primitive::VertexCount),
                draw.Constants(hw::Stage::Pixel)[0]);
  }
}

void Print(const sim::TracedDispatch& dispatch) {
  std::printf("  a dispatch of %u x %u groups with root constant %u\n",
              dispatch.Walker.Get(hw::GpgpuWalker::GroupsX),
              dispatch.Walker.Get(hw::GpgpuWalker::GroupsY), dispatch.Constants[0]);
}

void PrintCommands(const sim::Trace& trace) {
  std::map<std::string, unsigned> counts;
  for (const sim::TracedCommand& command : trace) ++counts[std::string(command.Name)];

  std::printf("The GPU ran %zu commands:", trace.size());
  for (unsigned column = 0; const auto& [name, count] : counts) {
    if (column++ % 2 == 0) std::printf("\n");
    std::printf("%5u %-42s", count, name.c_str());
  }
  std::printf("\n");
}

void PrintWork(const sim::Trace& trace) {
  std::printf("In order, they made:\n");
  for (const sim::TracedCommand& command : trace) {
    if (const auto* draw = std::any_cast<sim::TracedDraw>(&command.Detail)) Print(*draw);
    if (const auto* dispatch = std::any_cast<sim::TracedDispatch>(&command.Detail))
      Print(*dispatch);
  }
}

}  // namespace

int main() try {
  const sim::Adapter adapter;
  sim::Device device(adapter);
  PrintDevice(adapter, device);

  example::Frame frame(device);
  const sim::Trace trace = frame.Render();
  PrintCommands(trace);
  PrintWork(trace);

  const uint32_t wrong = frame.CountWrongPixels();
  std::printf("Read back and presented %u x %u pixels, %u of them wrong\n", example::Width,
              example::Height, wrong);
  return wrong == 0 ? 0 : 1;
} catch (const Exception& failure) {
  std::fprintf(stderr, "The driver failed with 0x%08X\n", static_cast<unsigned>(failure.Result()));
  return 1;
}
