// Executing warm metacommands: a GEMM, and a convolution whose static weights the first execution
// placed. A step is one ExecuteMetaCommand, and its floor a bare call that writes the commands and
// the argument block that the step does.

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

// Tightly packed rows, with strides counted in elements: row 2, column 3 is element 2 * 16 + 3 =
// 35 of 256.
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

GemmDesc Gemm() {
  return {.ADesc = Matrix(),
          .BDesc = Matrix(),
          .CDesc = {Matrix(), 1},
          .OutputDesc = Matrix(),
          .Attributes = {.Alpha = 1, .Activation = {.IsNull = 1}}};
}

// 16 channels of 8 x 8 into 16 of 6 x 6 with a static 3 x 3 filter and no padding: one dispatch.
ConvolutionDesc Convolution() {
  // Derives packed strides from the extents, innermost last: {1, 16, 8, 8} gives {1024, 64, 8, 1}.
  const auto packed = [](TensorExtents size) {
    MetaCommandTensorDesc tensor = Matrix();
    tensor.Size = size;
    tensor.Stride = {size[1] * size[2] * size[3], size[2] * size[3], size[3], 1};
    return tensor;
  };
  // Sizes depend on each other: with stride and dilation 1, the output extent is 8 - 3 + 1 = 6,
  // and the filter's first two extents are the output and input channels.
  ConvolutionDesc desc{.InputDesc = packed({1, 16, 8, 8}),
                       .FilterDesc = packed({16, 16, 3, 3}),
                       .BiasDesc = {Matrix(), 1},
                       .OutputDesc = packed({1, 16, 6, 6}),
                       .Attributes = {.Mode = 1,
                                      .Stride = {1, 1, 1},
                                      .Dilation = {1, 1, 1},
                                      .DimensionCount = 2,
                                      .GroupCount = 1,
                                      .Activation = {.IsNull = 1}}};
  // Set on the filter alone, this marks its weights as static, which is what lets the first
  // execution place them for later ones.
  desc.FilterDesc.Flags = 1;
  return desc;
}

// The operator's buffers are all of the largest size that a binding needs, which no test reads.
template <class Operator>
struct Scene {
  // Fills one descriptor per buffer and keeps its GPU handle for Execute, then creates the
  // metacommand inside Area. If creation fails, the throw leaves the destructor unrun, so nothing
  // that was never created gets destroyed.
  template <class Record>
  Scene(const Guid& id, const Record& desc) {
    for (uint32_t i = 0; i < Buffers.size(); ++i) {
      // A raw view counts 4-byte elements, so 65,536 bytes make 16,384 of them.
      Heap.Write(i, sim::BufferUavDesc(Buffers[i], Format::R32Typeless, {0, BufferBytes / 4},
                                       BufferViewFlags::Raw));
      Handles[i] = Heap.Gpu(i).Value;
    }
    ThrowIfFailed(Device.Call(DeviceDdi::CreateMetaCommand, id, 1, &desc, sizeof desc,
                              MetaCommand(), nullptr));
  }
  // Runs before any member is destroyed, so the device and Area are still alive for the call.
  ~Scene() { Device.Call(DeviceDdi::DestroyMetaCommand, MetaCommand()); }

  // The handle points into this scene, so the scene must stay where it is while the metacommand
  // exists.
  D3D12DDI_HMETACOMMAND MetaCommand() { return {&Area}; }
  // The cast is unchecked: Operator must be the class that the driver creates for the id given to
  // the constructor.
  uint32_t ArgumentBytes() {
    return static_cast<const Operator*>(MetaCommand().Object())
        ->Main.Kernel.Upload.ConstantDataSize;
  }

  static constexpr uint32_t BufferBytes = 65536;
  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  sim::DescriptorHeap Heap{Device, DescriptorHeapType::CbvSrvUav, 6};
  // Declared after Device, which the lambda uses. The count of six recurs in Heap and Handles, and
  // the three must change together.
  std::vector<sim::Resource> Buffers = [&] {
    std::vector<sim::Resource> buffers;
    for (int i = 0; i < 6; ++i) {
      buffers.push_back(sim::Buffer(Device, BufferBytes, ResourceFlags::UnorderedAccess));
    }
    return buffers;
  }();
  std::array<uint64_t, 6> Handles{};
  DdiHandleArea Area{};
};

template <class Operator>
class Recorder {
 public:
  explicit Recorder(Scene<Operator>& scene)
      : m_scene(scene), m_list(scene.Device), m_hList(m_list), m_ddi(m_list.Funcs()) {}

  // Passes all six handles as one block of 6 * 8 = 48 bytes. The step number is unused, so every
  // step records the same call.
  void Execute(uint32_t) const {
    m_ddi[ListDdi::ExecuteMetaCommand](m_hList, m_scene.MetaCommand(), m_scene.Handles.data(),
                                       sizeof m_scene.Handles);
  }

  // The heap is set again after each reset, because the handles that Execute passes point into it.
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
  // The order matters: the handle and the function table are both taken from m_list, so it has to
  // be initialised before them.
  Scene<Operator>& m_scene;
  sim::CommandList m_list;
  const D3D12DDI_HCOMMANDLIST m_hList;
  const CommandListFuncs& m_ddi;
};

template <class Operator>
void CompareExecutions(benchmark::State& state, Scene<Operator>& scene) {
  Recorder recorder(scene);
  // The first execution places the static weights; the steps are warm ones.
  recorder.Begin();
  // CommandBytes is called only after this, so the floor is measured on warm steps too and leaves
  // out the work of placing weights.
  recorder.Record(1);
  CompareRecording(state, recorder, StepsInList, recorder.CommandBytes() + scene.ArgumentBytes());
}

void ExecuteMetaCommand(benchmark::State& state) {
  // The template argument and the id must name the same operator, since ArgumentBytes reads the
  // created object as that type.
  Scene<MetaCommandGemm> scene(MetaCommandId::Gemm, Gemm());
  CompareExecutions(state, scene);
}
BENCHMARK(ExecuteMetaCommand);

void ExecuteConvolution(benchmark::State& state) {
  Scene<MetaCommandConvolution> scene(MetaCommandId::Convolution, Convolution());
  CompareExecutions(state, scene);
}
BENCHMARK(ExecuteConvolution);

}  // namespace
}  // namespace TORVA::bench
