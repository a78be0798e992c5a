/*
 * Sets up one root signature for both draws and dispatches, and makes every pipeline against it,
 * so that a test can switch pipelines without setting the root again. Commands go into the
 * inherited list, and a run closes that list before handing it to the queue.
 */
#include "tests/support/drawing.h"

namespace TORVA::test {
namespace {

constexpr DescriptorRange DrawingTextures{DescriptorRangeType::ShaderResource, 4};
constexpr DescriptorRange DrawingSamplers{DescriptorRangeType::Sampler, 1};

}  // namespace

Drawing::Drawing(const DeviceSetup& setup, const sim::ListOptions& options)
    : Recording(setup, options),
      Queue(Device, options.Queue),
      Root(Device,
           {sim::RootConstantsAt(0, 4), sim::RootViewAt(1, RootParameterType::ConstantBufferView),
            sim::RootTable(DrawingTextures, ShaderVisibility::Pixel),
            sim::RootTable(DrawingSamplers)}) {
  List.SetGraphicsRoot(Root);
  List.SetComputeRoot(Root);
}

const sim::GraphicsPipeline& Drawing::Graphics(const sim::GraphicsPipelineDesc& desc) {
  // A deque keeps references to its elements valid when it grows at the end, so pipelines handed
  // out earlier stay usable.
  return m_graphics.emplace_back(Device, Root, desc);
}

const sim::ComputePipeline& Drawing::Compute(const Program& program) {
  return m_compute.emplace_back(Device, Root, program);
}

sim::Trace Drawing::Written(const std::function<void()>& record, PipelineKind kind) {
  return WrittenBy(Driver().Batch(kind), record);
}

sim::WorkTrace Drawing::Run() {
  List.Close();
  return sim::WorkTrace(Queue.Execute(List).Work());
}

}  // namespace TORVA::test
