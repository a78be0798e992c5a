// Recording draws and dispatches. A step is one draw or dispatch with the calls that lead up to it,
// and its floor is a single bare call that writes all the bytes that the step does.

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "bench/floor.h"
#include "bench/recording.h"
#include "commandlist/command_list.h"
#include "device/device.h"
#include "device/task_queue.h"
#include "pipeline/pipeline_state.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"

namespace TORVA::bench {
namespace {

constexpr uint32_t StepsInList = 10'000;
constexpr size_t RootBlockBytes = 32;

BlendDesc AlphaBlending() {
  BlendDesc desc = sim::DefaultBlendDesc();
  desc.RenderTarget[0].BlendEnable = true;
  desc.RenderTarget[0].SrcBlend = Blend::SrcAlpha;
  desc.RenderTarget[0].DestBlend = Blend::InvSrcAlpha;
  return desc;
}

// Pipelines that are compiled quickly and rebuilt in the background, once the runtime gets to it.
enum class Compile : bool { Final, Quick };

bool AllowBackgroundWork(sim::Device& device, Compile compile) {
  if (compile == Compile::Quick) {
    device.Call(DeviceDdi::SetDeviceOption64, ToUnderlying(BackgroundProcessingMode::Allowed), 0);
  }
  return compile == Compile::Quick;
}

// The value of root constant 0 for which the pixel shaders of a profiled scene are specialised.
constexpr uint32_t SpecializedValue = 7;

// Makes the device profile its pixel shaders' root constants over two intervals.
bool ProfilePixelShaders(sim::Device& device, bool profiled) {
  ProfilingSettings& settings = device.Handle().Object()->Profiling;
  if (profiled) {
    settings.StageLimits[ToUnderlying(ShaderStage::Pixel)] = 0;
    settings.RootConstantCandidates = true;
    settings.IntervalsToProfile = 2;
    settings.ShortIntervalSelection = {1, 1};
  }
  return profiled;
}

ProgramUses UsesOf(bool quick, bool profiled) {
  ProgramUses uses{.NonRootVariant = quick};
  if (profiled) {
    uses.CandidateCount = 1;
    uses.Candidates[0] = {
        .Kind = CandidateKind::RootConstant, .Value = SpecializedValue, .Weight = 1};
  }
  return uses;
}

// What the lists of all threads share. The two graphics pipelines differ in shaders and blending.
struct Scene {
  explicit Scene(Compile compile = Compile::Final, bool profiled = false)
      : Quick(AllowBackgroundWork(Device, compile)),
        Profiled(ProfilePixelShaders(Device, profiled)) {}
  // The rebuilds that were asked for are still pending.
  ~Scene() { Device.CancelBackgroundWork(); }

  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  const bool Quick;
  const bool Profiled;
  sim::RootSignature Root{
      Device,
      {sim::RootConstantsAt(0, 4), sim::RootViewAt(1, RootParameterType::ConstantBufferView)}};
  const ProgramUses Uses = UsesOf(Quick, Profiled);
  sim::GraphicsPipeline Opaque{Device, Root, {.Pixel = Program(2, Uses)}};
  sim::GraphicsPipeline Blended{
      Device,
      Root,
      {.Vertex = Program(3, Uses), .Pixel = Program(4, Uses), .Blend = AlphaBlending()}};
  sim::ComputePipeline Compute{Device, Root};
  sim::Resource Buffer = sim::Buffer(Device, 64 * KiB);
};

// Calls the table's entries directly, as the runtime does.
class Recorder {
 public:
  explicit Recorder(Scene& scene)
      : m_scene(scene),
        m_list(scene.Device),
        m_hList(m_list),
        m_ddi(m_list.Funcs()),
        m_pipelines{scene.Opaque, scene.Blended} {}

  void Draw(uint32_t step) const { m_ddi[ListDdi::DrawInstanced](m_hList, 3, 1, step, 0); }

  void DrawWithRootConstant(uint32_t step) const {
    m_ddi[ListDdi::SetGraphicsRoot32BitConstant](m_hList, 0, step, 1);
    Draw(step);
  }

  // The constant keeps the value that the bound variant was made for.
  void DrawWithVariant(uint32_t step) const {
    m_ddi[ListDdi::SetGraphicsRoot32BitConstant](m_hList, 0, SpecializedValue, 0);
    Draw(step);
  }

  void DrawWithPipelineSwitch(uint32_t step) const {
    m_ddi[ListDdi::SetPipelineState](m_hList, m_pipelines[step % 2]);
    Draw(step);
  }

  void DrawAfterTransition(uint32_t step) const {
    const ResourceBarrierRecord barrier{sim::TransitionOf(
        m_scene.Buffer, ResourceStates::UnorderedAccess, ResourceStates::ShaderResource)};
    m_ddi[ListDdi::ResourceBarrier](m_hList, 1, &barrier);
    Draw(step);
  }

  // A new constant for each draw, and the other pipeline for every eighth.
  void DrawMixed(uint32_t step) const {
    if (step % 8 == 0) m_ddi[ListDdi::SetPipelineState](m_hList, m_pipelines[step / 8 % 2]);
    DrawWithRootConstant(step);
  }

  void Dispatch(uint32_t step) const {
    m_ddi[ListDdi::SetComputeRoot32BitConstant](m_hList, 0, step, 1);
    m_ddi[ListDdi::Dispatch](m_hList, 4, 4, 1);
  }

  // Starts a recording on the memory of the last one.
  void Begin(D3D12DDI_HPIPELINESTATE pipeline) {
    m_list.Reset();
    m_list.Pool().Reset();
    m_list.SetGraphicsRoot(m_scene.Root);
    m_list.SetComputeRoot(m_scene.Root);
    m_list.SetPipeline(pipeline);
  }

  template <auto Step>
  double Record(uint32_t steps = StepsInList) {
    return RecordSteps(m_list, steps, [this](uint32_t step) { (this->*Step)(step); });
  }

  template <auto Step>
  size_t CommandBytes(D3D12DDI_HPIPELINESTATE pipeline) {
    return CommandBytesOfOneStep(m_scene.Device, m_list, [&](uint32_t steps) {
      Begin(pipeline);
      Record<Step>(steps);
    });
  }

 private:
  Scene& m_scene;
  sim::CommandList m_list;
  const D3D12DDI_HCOMMANDLIST m_hList;
  const CommandListFuncs& m_ddi;
  const std::array<D3D12DDI_HPIPELINESTATE, 2> m_pipelines;
};

// `stateBytes` is what a step writes beside its commands.
template <auto Step>
void CompareSteps(benchmark::State& state, Scene& scene, D3D12DDI_HPIPELINESTATE pipeline,
                  size_t stateBytes) {
  Recorder recorder(scene);
  const size_t bytes = recorder.CommandBytes<Step>(pipeline) + stateBytes;
  CompareWithFloor(
      state, StepsInList,
      [&] {
        recorder.Begin(pipeline);
        return recorder.Record<Step>();
      },
      [&] { return WriteFloor(bytes, StepsInList); });
  state.counters["bytes"] = bytes;
}

void Draw(benchmark::State& state) {
  Scene scene;
  CompareSteps<&Recorder::Draw>(state, scene, scene.Opaque, 0);
}
BENCHMARK(Draw);

void DrawWithRootConstant(benchmark::State& state) {
  Scene scene;
  CompareSteps<&Recorder::DrawWithRootConstant>(state, scene, scene.Opaque, RootBlockBytes);
}
BENCHMARK(DrawWithRootConstant);

// Draws of a pipeline whose variant for the constant's value is built, once profiling is over.
void DrawWithVariant(benchmark::State& state) {
  Scene scene(Compile::Final, true);
  TORVA::Device& device = *scene.Device.Handle().Object();
  {
    sim::CommandList list(scene.Device);
    list.SetGraphicsRoot(scene.Root);
    list.SetPipeline(scene.Opaque);
    list.SetGraphicsConstant(0, SpecializedValue);
    for (uint32_t interval = 0; interval < device.Profiling.IntervalsToProfile; ++interval) {
      list.Driver().Draw.ProfilingInterval = interval;
      list.Draw();
    }
    // The first draw of the next interval ends the profile and asks for the variant.
    device.TaskQueue.Mode = BackgroundProcessingMode::Allowed;
    list.Driver().Draw.ProfilingInterval = device.Profiling.IntervalsToProfile;
    list.Draw();
    scene.Device.RunBackgroundWork();
    list.Close();
  }
  if (scene.Opaque.Driver().Variants.ByKey.size() != 1) {
    return state.SkipWithError("the pipeline has no variant for the constant's value");
  }
  CompareSteps<&Recorder::DrawWithVariant>(state, scene, scene.Opaque, RootBlockBytes);
}
BENCHMARK(DrawWithVariant);

// Argument 1 switches between quick pipelines whose rebuild is pending.
void DrawWithPipelineSwitch(benchmark::State& state) {
  Scene scene(Compile(state.range(0) != 0));
  if (scene.Quick && scene.Opaque.Driver().Mode != CompileMode::Quick) {
    return state.SkipWithError("the pipelines were compiled in their final form");
  }
  CompareSteps<&Recorder::DrawWithPipelineSwitch>(state, scene, scene.Opaque,
                                                  sizeof(hw::BlendState));
}
BENCHMARK(DrawWithPipelineSwitch)->Arg(0)->Arg(1);

void TransitionBarrier(benchmark::State& state) {
  Scene scene;
  CompareSteps<&Recorder::DrawAfterTransition>(state, scene, scene.Opaque, 0);
}
BENCHMARK(TransitionBarrier);

void Dispatch(benchmark::State& state) {
  constexpr size_t ThreadConstantBytes = 32;
  Scene scene;
  CompareSteps<&Recorder::Dispatch>(state, scene, scene.Compute,
                                    RootBlockBytes + ThreadConstantBytes);
}
BENCHMARK(Dispatch);

// Each thread records a few lists, beginning them together. Answers the threads' mean time for a
// list in the best of those rounds.
double RecordTogether(Scene& scene, std::deque<Recorder>& recorders, size_t threadCount) {
  constexpr size_t Rounds = 20;
  std::array<std::atomic<double>, Rounds> seconds{};
  std::atomic<size_t> arrivals = 0;
  const auto record = [&](Recorder& recorder) {
    for (size_t round = 0; round < Rounds; ++round) {
      recorder.Begin(scene.Opaque);
      // Waking from a sleep would take longer than the recording.
      for (++arrivals; arrivals < (round + 1) * threadCount;) std::this_thread::yield();
      seconds[round] += recorder.Record<&Recorder::DrawMixed>();
    }
  };

  std::vector<std::thread> threads;
  for (size_t i = 0; i < threadCount; ++i) threads.emplace_back(record, std::ref(recorders[i]));
  for (std::thread& thread : threads) thread.join();
  return *std::min_element(seconds.begin(), seconds.end()) / threadCount;
}

// The floor is the same work on one thread.
void RecordOnFourThreads(benchmark::State& state) {
  constexpr size_t ThreadCount = 4;
  Scene scene;
  std::deque<Recorder> recorders;
  for (size_t i = 0; i < ThreadCount; ++i) recorders.emplace_back(scene);
  CompareWithFloor(
      state, StepsInList, [&] { return RecordTogether(scene, recorders, ThreadCount); },
      [&] { return RecordTogether(scene, recorders, 1); });
}
BENCHMARK(RecordOnFourThreads)->UseRealTime();

}  // namespace
}  // namespace TORVA::bench
