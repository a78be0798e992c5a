// A device with a root signature, on which tests make pipeline states and look into them.

#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "sim/gpu/walker.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/device.h"

namespace TORVA::test {

struct PipelineBench {
  explicit PipelineBench(const DeviceSetup& setup = {}, sim::ShaderCache* cache = nullptr)
      : Device(setup), Root(Device, {sim::RootConstantsAt(0, 4)}) {
    if (cache) cache->Install(Device);
  }

  sim::GraphicsPipeline Graphics(const sim::GraphicsPipelineDesc& desc = {}) {
    return {Device, Root, desc};
  }
  sim::ComputePipeline Compute(const Program& program = Program()) {
    return {Device, Root, program};
  }

  // Lets pipelines take a quick compile.
  void AllowBackgroundWork() { Device.Driver().TaskQueue.Mode = BackgroundProcessingMode::Allowed; }

  // What the GPU finds at a kernel start pointer, and at an absolute address.
  std::vector<std::byte> KernelAt(uint64_t start, size_t size) const {
    return MemoryAt(Device.Driver().GeneralPool.Base() + start, size);
  }
  std::vector<std::byte> MemoryAt(GpuAddress address, size_t size) const {
    const auto bytes = Device.MemoryAt(address & hw::GpuAddressMask, size);
    return {bytes.begin(), bytes.end()};
  }

  TestDevice Device;
  sim::RootSignature Root;
};

inline GraphicsPipelineState& GraphicsOf(const sim::Pipeline& pipeline) {
  return pipeline.Driver().AsGraphics();
}
inline ComputePipelineState& ComputeOf(const sim::Pipeline& pipeline) {
  return pipeline.Driver().AsCompute();
}

inline std::vector<std::byte> CopyOf(Bytes bytes) { return {bytes.begin(), bytes.end()}; }

inline sim::Trace DecodeSet(const PacketSet& set) {
  sim::Trace trace;
  for (const PacketSet::Piece& piece : set.Pieces) trace.Append(sim::Decode(piece.Commands));
  return trace;
}

inline sim::Trace CompleteSet(const sim::Pipeline& pipeline) {
  return DecodeSet(*pipeline.Driver().Packets.Find(StatePacketStream::CompleteSetKey));
}

// The compiles and the uses of the shader cache that `work` causes, in order.
template <class Work>
std::vector<std::string> CompileLog(Work work) {
  sim::Calls::StartLog();
  work();
  std::vector<std::string> log = sim::Calls::TakeLog();
  std::erase_if(log, [](const std::string& name) {
    return !name.starts_with("Compile") && !name.ends_with("CacheValue") &&
           name != "CreateComputeShader";
  });
  return log;
}

// Every stage but the mesh pipeline's, with stream output.
inline sim::GraphicsPipelineDesc AllStages() {
  return {.Vertex = Program(1, {.ScratchSize = 1024, .DataSize = 12, .InputComponentMasks = {15}}),
          .Hull = Program(3, {.HeapBase = true}),
          .Domain = Program(4, {.DualPatchKernel = true}),
          .Geometry = Program(5),
          .Output = sim::StreamOutput{.Entries = {{0, 0, 1, 0xF}}, .Strides = {16}},
          .Pixel = Program(2, {.DataSize = 20, .PixelWidths = 7}),
          .Elements = {{{.Format = Format::R32G32B32A32Float}}}};
}

inline sim::GraphicsPipelineDesc MeshStages() {
  return {.Vertex = {}, .Amplification = Program(6), .Mesh = Program(7)};
}

}  // namespace TORVA::test
