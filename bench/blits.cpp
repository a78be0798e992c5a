// Recording the driver's own clears, copies and resolves. A step is one clear or copy, and its
// floor is a single bare call that writes all the bytes that the step does: its commands, and the
// surface states, binding table, dynamic state and vertices of its rectangle draw.

#include <array>

#include "bench/floor.h"
#include "bench/recording.h"
#include "sim/runtime/clears.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/copies.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/resource.h"

namespace TORVA::bench {
namespace {

constexpr uint32_t BlitsInList = 1'000;
constexpr size_t DrawStateBytes = 256 + 64;  // The dynamic state and one binding table.
constexpr size_t SurfaceStateBytes = 64;
constexpr size_t RectangleBytes = 96;
// What a kernel writes beside its commands: its constant data and its interface descriptor.
constexpr size_t KernelStateBytes = 64 + 32;

AdapterInfo WithComputeEngine() {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Features.ComputeEngine = true;
  return info;
}

struct BlitScene {
  explicit BlitScene(const AdapterInfo& info) : Adapter(info) {}

  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  sim::Resource Target = sim::Resource::Committed(
      Device, sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 256), sim::DefaultHeap);
  sim::Resource Buffer = sim::Buffer(Device, 64 * KiB, ResourceFlags::UnorderedAccess);
  sim::Resource Samples = sim::Resource::Committed(
      Device, sim::Multisampled(sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 256), 4),
      sim::DefaultHeap);
  sim::DescriptorHeap Targets{Device, DescriptorHeapType::RenderTarget, 1};
  sim::DescriptorHeap Views{Device, DescriptorHeapType::CbvSrvUav, 1};
  D3D12DDI_CPU_DESCRIPTOR_HANDLE TargetView = Targets.Write(0, sim::RtvDesc(Target));
  D3D12DDI_CPU_DESCRIPTOR_HANDLE BufferView =
      Views.Write(0, sim::BufferUavDesc(Buffer, Format::R32Uint, {0, 1024}));
};

class BlitRecorder {
 public:
  BlitRecorder(BlitScene& scene, QueueFlags queue)
      : m_scene(scene), m_list(scene.Device, {.Queue = queue}) {}

  // Part of the target, so that it is drawn and not cleared fast.
  void ClearTarget(uint32_t step) {
    sim::ClearTarget(m_list, m_scene.TargetView, {0, 0, 0, float(step & 1)}, {{0, 0, 128, 128}});
  }

  void ClearBuffer(uint32_t step) {
    sim::ClearUint(m_list, m_scene.BufferView, m_scene.Buffer, {step, 0, 0, 0});
  }

  // Into the other half, 16-byte aligned, so that each copy is one wide rectangle.
  void CopyBuffer(uint32_t) {
    constexpr uint64_t Half = 32 * KiB;
    sim::CopyBuffer(m_list, {m_scene.Buffer, Half}, {m_scene.Buffer, 0}, 4 * KiB);
  }

  // The whole of a multisampled target, averaged into a single-sampled one.
  void Resolve(uint32_t) {
    sim::ResolveSubresource(m_list, m_scene.Target, 0, m_scene.Samples, 0, Format::R8G8B8A8Unorm);
  }

  void Begin() {
    m_list.Reset();
    m_list.Pool().Reset();
  }

  template <auto Step>
  double Record(uint32_t steps = BlitsInList) {
    return RecordSteps(m_list, steps, [this](uint32_t step) { (this->*Step)(step); });
  }

  template <auto Step>
  size_t CommandBytes() {
    return CommandBytesOfOneStep(m_scene.Device, m_list, [this](uint32_t steps) {
      Begin();
      Record<Step>(steps);
    });
  }

 private:
  BlitScene& m_scene;
  sim::CommandList m_list;
};

template <auto Step>
void CompareBlits(benchmark::State& state, size_t stateBytes,
                  QueueFlags queue = QueueFlags::Graphics) {
  const bool onCompute = queue == QueueFlags::Compute;
  BlitScene scene(onCompute ? WithComputeEngine() : sim::DefaultAdapterInfo());
  BlitRecorder recorder(scene, queue);
  const size_t bytes = recorder.CommandBytes<Step>() + stateBytes;
  CompareWithFloor(
      state, BlitsInList,
      [&] {
        recorder.Begin();
        return recorder.Record<Step>();
      },
      [&] { return WriteFloor(bytes, BlitsInList); });
  state.counters["bytes"] = bytes;
}

void ClearRenderTarget(benchmark::State& state) {
  CompareBlits<&BlitRecorder::ClearTarget>(state,
                                           DrawStateBytes + SurfaceStateBytes + RectangleBytes);
}
BENCHMARK(ClearRenderTarget);

void ClearUnorderedAccessBuffer(benchmark::State& state) {
  CompareBlits<&BlitRecorder::ClearBuffer>(state,
                                           DrawStateBytes + SurfaceStateBytes + RectangleBytes);
}
BENCHMARK(ClearUnorderedAccessBuffer);

void CopyBufferRegion(benchmark::State& state) {
  CompareBlits<&BlitRecorder::CopyBuffer>(state,
                                          DrawStateBytes + 2 * SurfaceStateBytes + RectangleBytes);
}
BENCHMARK(CopyBufferRegion);

void ResolveSubresource(benchmark::State& state) {
  CompareBlits<&BlitRecorder::Resolve>(state,
                                       DrawStateBytes + 2 * SurfaceStateBytes + RectangleBytes);
}
BENCHMARK(ResolveSubresource);

// On a compute list each is a kernel's dispatch, with its views in the list's own heap.
void ClearUnorderedAccessBufferOnComputeList(benchmark::State& state) {
  CompareBlits<&BlitRecorder::ClearBuffer>(state, SurfaceStateBytes + KernelStateBytes,
                                           QueueFlags::Compute);
}
BENCHMARK(ClearUnorderedAccessBufferOnComputeList);

void CopyBufferRegionOnComputeList(benchmark::State& state) {
  CompareBlits<&BlitRecorder::CopyBuffer>(state, 2 * SurfaceStateBytes + KernelStateBytes,
                                          QueueFlags::Compute);
}
BENCHMARK(CopyBufferRegionOnComputeList);

}  // namespace
}  // namespace TORVA::bench
