// A recording that has root signatures set and can make pipelines, and a queue to run it on.
//
//   Drawing drawing;
//   drawing.List.SetPipeline(drawing.Graphics());
//   drawing.List.Draw();
//   const sim::TracedDraw draw = drawing.Run().Draws.at(0);

#pragma once

#include <deque>
#include <functional>

#include "sim/gpu/work_trace.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "tests/support/recording.h"

namespace TORVA::test {

class Drawing : public Recording {
 public:
  // The parameters of `Root`. As dwords of its block: four constants, an address, and two tables.
  enum Parameter : uint32_t { Constants, Buffer, Textures, Samplers };

  explicit Drawing(const DeviceSetup& setup = {}, const sim::ListOptions& options = {});

  // Each makes a pipeline for `Root` that lasts as long as the fixture.
  const sim::GraphicsPipeline& Graphics(const sim::GraphicsPipelineDesc& desc = {});
  const sim::ComputePipeline& Compute(const Program& program = Program());

  // The commands that `record` adds to one of the list's streams.
  sim::Trace Written(const std::function<void()>& record,
                     PipelineKind kind = PipelineKind::Graphics);

  // Closes the list and has the simulated GPU run all of it.
  sim::WorkTrace Run();

  sim::CommandQueue Queue;
  const sim::RootSignature Root;  // Set for draws and for dispatches.

 private:
  std::deque<sim::GraphicsPipeline> m_graphics;
  std::deque<sim::ComputePipeline> m_compute;
};

}  // namespace TORVA::test
