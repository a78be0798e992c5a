// Executing a warm GEMM metacommand. A step is one ExecuteMetaCommand, and its floor a bare call
// that writes the commands and the argument block that the step does.

#include <vector>

#include "bench/floor.h"
#include "bench/recording.h"
#include "ml/metacommand/operators.h"
#include "platform/ddi/metacommand_ids.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/resource.h"

namespace TORVA::bench {
namespace {

constexpr uint32_t StepsInList = 10'000;
constexpr uint64_t Size = 16;  // Of the square matrices.

MetaCommandTensorDesc Matrix() {
  return {.DataType = 0,
          .Flags = 0,
          .DimensionCount = 4,
          .Size = {1, 1, Size, Size},
          .Stride = {Size * Size, Size * Size, Size, 1},
          .StrideAlignment = {1, 1, 1, 1, 1},
          .BaseAlignmentInBytes = 4,
          .PhysicalSizeInElements = Size * Size};
}

struct Scene {
  Scene() {
    for (uint32_t i = 0; i < Buffers.size(); ++i) {
      Heap.Write(i, sim::BufferUavDesc(Buffers[i], Format::R32Typeless, {0, uint32_t{Size * Size}},
                                       BufferViewFlags::Raw));
      Handles[i] = Heap.Gpu(i).Value;
    }
    const GemmDesc desc{.ADesc = Matrix(),
                        .BDesc = Matrix(),
                        .CDesc = {Matrix(), 1},
                        .OutputDesc = Matrix(),
                        .Attributes = {.Alpha = 1, .Activation = {.IsNull = 1}}};
    ThrowIfFailed(Device.Call(DeviceDdi::CreateMetaCommand, MetaCommandId::Gemm, 1, &desc,
                              sizeof desc, MetaCommand(), nullptr));
  }
  ~Scene() { Device.Call(DeviceDdi::DestroyMetaCommand, MetaCommand()); }

  D3D12DDI_HMETACOMMAND MetaCommand() { return {&Area}; }
  uint32_t ArgumentBytes() {
    return static_cast<const MetaCommandGemm*>(MetaCommand().Object())
        ->Main.Kernel.Upload.ConstantDataSize;
  }

  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  sim::DescriptorHeap Heap{Device, DescriptorHeapType::CbvSrvUav, 4};
  std::vector<sim::Resource> Buffers = [&] {
    std::vector<sim::Resource> buffers;
    for (int i = 0; i < 4; ++i) {
      buffers.push_back(sim::Buffer(Device, Size * Size * 4, ResourceFlags::UnorderedAccess));
    }
    return buffers;
  }();
  // A, B, C, the output, and no persistent or temporary resource.
  std::array<uint64_t, 6> Handles{};
  DdiHandleArea Area{};
};

class Recorder {
 public:
  explicit Recorder(Scene& scene)
      : m_scene(scene), m_list(scene.Device), m_hList(m_list), m_ddi(m_list.Funcs()) {}

  void Execute(uint32_t) const {
    m_ddi[ListDdi::ExecuteMetaCommand](m_hList, m_scene.MetaCommand(), m_scene.Handles.data(),
                                       sizeof m_scene.Handles);
  }

  void Begin() {
    m_list.Reset();
    m_list.Pool().Reset();
    m_list.SetHeaps({m_scene.Heap});
  }

  double Record(uint32_t steps = StepsInList) {
    return RecordSteps(m_list, steps, [this](uint32_t step) { Execute(step); });
  }

  size_t CommandBytes() {
    return CommandBytesOfOneStep(m_scene.Device, m_list, [&](uint32_t steps) {
      Begin();
      Record(steps);
    });
  }

 private:
  Scene& m_scene;
  sim::CommandList m_list;
  const D3D12DDI_HCOMMANDLIST m_hList;
  const CommandListFuncs& m_ddi;
};

void ExecuteMetaCommand(benchmark::State& state) {
  Scene scene;
  Recorder recorder(scene);
  CompareRecording(state, recorder, StepsInList, recorder.CommandBytes() + scene.ArgumentBytes());
}
BENCHMARK(ExecuteMetaCommand);

}  // namespace
}  // namespace TORVA::bench
