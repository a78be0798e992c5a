// Recording ExecuteIndirect. A step is one call; its floor is a single bare call that writes all
// the bytes that the step does: the commands that run, the template slots that the patch program
// fills, and the patch program's constant data.

#include "bench/floor.h"
#include "bench/recording.h"
#include "draw/indirect/command_signature.h"
#include "sim/runtime/command_signature.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"

namespace TORVA::bench {
namespace {

constexpr uint32_t StepsInList = 10'000;

struct IndirectScene {
  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  sim::RootSignature Root{Device, {sim::RootConstantsAt(0, 4)}};
  sim::GraphicsPipeline Pipeline{Device, Root};
  sim::Resource Arguments = sim::UploadBuffer(Device, 64 * KiB);
};

class IndirectRecorder {
 public:
  IndirectRecorder(IndirectScene& scene, const std::vector<IndirectArgumentDesc>& arguments,
                   uint32_t stride, uint32_t maxCount, bool counted)
      : m_scene(scene),
        m_signature(scene.Device, arguments, stride, scene.Root),
        m_list(scene.Device),
        m_hList(m_list),
        m_ddi(m_list.Funcs()),
        m_maxCount(maxCount),
        m_count(counted ? BufferPlacement{scene.Arguments, 60 * KiB} : BufferPlacement{}) {
    scene.Arguments.Contents<uint32_t>()[60 * KiB / 4] = maxCount;
  }

  void Step(uint32_t) const {
    m_ddi[ListDdi::ExecuteIndirect](m_hList, m_signature, m_maxCount, {m_scene.Arguments, 0},
                                    m_count);
  }

  void Begin() {
    m_list.Reset();
    m_list.Pool().Reset();
    m_list.SetGraphicsRoot(m_scene.Root);
    m_list.SetPipeline(m_scene.Pipeline);
  }

  double Record(uint32_t steps = StepsInList) {
    return RecordSteps(m_list, steps, [this](uint32_t step) { Step(step); });
  }

  size_t BytesOfOneStep() {
    size_t bytes = CommandBytesOfOneStep(m_scene.Device, m_list, [&](uint32_t steps) {
      Begin();
      Record(steps);
    });
    const CommandSignature& signature = m_signature.Driver();
    const CommandSignature::PatchProgram& program = signature.Program(0);
    if (!signature.Simple && program.Present)
      bytes += program.ConstantDataSize() + size_t{signature.RootArgumentStride} * m_maxCount;
    return bytes;
  }

 private:
  IndirectScene& m_scene;
  sim::CommandSignature m_signature;
  sim::CommandList m_list;
  const D3D12DDI_HCOMMANDLIST m_hList;
  const CommandListFuncs& m_ddi;
  const uint32_t m_maxCount;
  const BufferPlacement m_count;
};

void CompareIndirect(benchmark::State& state, IndirectRecorder& recorder) {
  CompareRecording(state, recorder, StepsInList, recorder.BytesOfOneStep());
}

// A draw signature with root constants, 16 commands: the template path.
void ExecuteIndirect(benchmark::State& state) {
  IndirectScene scene;
  IndirectRecorder recorder(
      scene, {sim::RootConstantsArgument(0, 2), sim::IndirectArgument(IndirectArgumentType::Draw)},
      24, 16, false);
  CompareIndirect(state, recorder);
}
BENCHMARK(ExecuteIndirect);

// Four indexed draws with a count buffer: the register loop.
void ExecuteIndirectLoop(benchmark::State& state) {
  IndirectScene scene;
  IndirectRecorder recorder(scene, {sim::IndirectArgument(IndirectArgumentType::DrawIndexed)}, 20,
                            4, true);
  CompareIndirect(state, recorder);
}
BENCHMARK(ExecuteIndirectLoop);

}  // namespace
}  // namespace TORVA::bench
