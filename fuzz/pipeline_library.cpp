// Serialized pipeline libraries, which the application keeps across runs and hands back as they
// are. Each input is laid over a library of a classic graphics pipeline, a compute pipeline and a
// graphics pipeline with views and an element layout of its own: each byte after the first is
// xored into the library's byte at its place, and with the first byte's high bit set the library
// also ends where the input does. So a seed of a byte and zeros is the library as it was written.
//
// A library that creation accepts gives its pipelines and the shaders of its stored stages or
// refuses them, is serialized again within the size that it asks for, and leaves nothing behind.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ddi/adapter/adapter_ddis.h"
#include "fuzz/ledger_audit.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"

namespace TORVA {
namespace {

using Blob = std::vector<std::byte>;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

const sim::GraphicsPipelineDesc Classic{
    .Vertex = Program(1, {.ScratchSize = 1024, .DataSize = 12, .InputComponentMasks = {15}}),
    .Hull = Program(3, {.HeapBase = true}),
    .Domain = Program(4, {.DualPatchKernel = true}),
    .Geometry = Program(5),
    .Pixel = Program(2, {.DataSize = 20, .PixelWidths = 7}),
    .Elements = {{{.Format = Format::R32G32B32A32Float}}}};
const Program Kernel(9, {.ScratchSize = 2048, .DataSize = 24, .HeapBase = true, .GroupSize = {64}});
const sim::GraphicsPipelineDesc Viewed{
    .Vertex = Program(1, {.InputComponentMasks = {15, 0, 3}}),
    .Pixel = Program(2, {.DataSize = 8}),
    .Elements = {{{.Format = Format::R32G32B32A32Float},
                  {.InputSlot = 1,
                   .Format = Format::R8G8B8A8Unorm,
                   .InputSlotClass = InputClassification::PerInstance,
                   .InstanceDataStepRate = 2,
                   .InputRegister = 1},
                  {.InputSlot = 2, .Format = Format::R32G32Float, .InputRegister = 2}}},
    .RenderTargets = {Format::R8G8B8A8Unorm, Format::R16G16B16A16Float},
    .StripCut = StripCutValue::Index32,
    .Views = {{0, 0}, {1, 1}, {0, 2}}};
constexpr ShaderStage StoredStages[] = {ShaderStage::Vertex, ShaderStage::Hull,
                                        ShaderStage::Domain, ShaderStage::Geometry,
                                        ShaderStage::Pixel,  ShaderStage::Compute};

class Library {
 public:
  Library(sim::Device& device, const Blob& blob) : m_device(device) {
    const PipelineLibraryArgs args{blob.size(), blob.data()};
    m_result = device.Call(DeviceDdi::CreatePipelineLibrary, &args, Handle());
  }
  ~Library() {
    if (m_area.Object) m_device.Call(DeviceDdi::DestroyPipelineLibrary, Handle());
  }

  D3D12DDI_HPIPELINELIBRARY Handle() { return {&m_area}; }
  HRESULT Result() const { return m_result; }

  // Writes into a buffer of the size asked for, which must hold all that is written.
  Blob Serialize() {
    const uint64_t size = m_device.Call(DeviceDdi::CalcSerializedLibrarySize, Handle());
    if (size == 0) return {};
    Blob blob(size + 64, std::byte{0xCD});
    m_device.Call(DeviceDdi::SerializeLibrary, Handle(), blob.data());
    if (!std::all_of(blob.begin() + size, blob.end(),
                     [](std::byte b) { return b == std::byte{0xCD}; })) {
      Finding("SerializeLibrary wrote past the size that it asked for");
    }
    blob.resize(size);
    return blob;
  }

 private:
  sim::Device& m_device;
  DdiHandleArea m_area{};
  HRESULT m_result;
};

void CreateFromLibrary(Bytes input) {
  const sim::Adapter adapter(sim::DefaultAdapterInfo(), [](OpenAdapterArgs* args) {
    return DdiAdapter::OpenAdapter(args, {});
  });
  sim::Device device(adapter);
  const sim::RootSignature root(device, {sim::RootConstantsAt(0, 4)});
  const sim::GraphicsPipelineParts graphics(device, root, Classic);
  const sim::GraphicsPipelineParts viewed(device, root, Viewed);
  const sim::Shader compute(device, root, ShaderStage::Compute, Kernel);

  Blob blob;
  {
    Library written(device, {});
    const sim::Pipeline first(device, graphics.Args);
    const sim::ComputePipeline second(device, root, Kernel);
    const sim::Pipeline third(device, viewed.Args);
    device.Call(DeviceDdi::AddPipelineStateToLibrary, written.Handle(), first.Handle(), 0u);
    device.Call(DeviceDdi::AddPipelineStateToLibrary, written.Handle(), second.Handle(), 1u);
    device.Call(DeviceDdi::AddPipelineStateToLibrary, written.Handle(), third.Handle(), 2u);
    blob = written.Serialize();
  }
  const Bytes overlay = input.subspan(1);
  if ((input[0] & std::byte{0x80}) != std::byte{}) blob.resize(overlay.size());
  for (size_t i = 0; i < std::min(overlay.size(), blob.size()); ++i) blob[i] ^= overlay[i];

  // The library names pipelines of indices that it lacks, and the runtime keeps those until the
  // library is gone.
  std::vector<sim::Pipeline> pipelines;
  std::vector<sim::Shader> shaders;
  Library library(device, blob);
  if (Failed(library.Result())) return;
  for (const uint32_t index : {0u, 1u, 2u, 3u}) {
    for (const ShaderStage stage : StoredStages) {
      const sim::ShaderOptions options{.Library = {library.Handle(), index}};
      Guard([&] { shaders.emplace_back(device, root, stage, Program(index + 1), options); });
    }
    for (const sim::GraphicsPipelineParts* parts : {&graphics, &viewed}) {
      CreatePipelineStateArgs args = parts->Args;
      args.Library = {library.Handle(), index};
      Guard([&] { pipelines.emplace_back(device, args); });
    }
    const CreatePipelineStateArgs args{.Common = {.ComputeShader = compute, .RootSignature = root},
                                       .Library = {library.Handle(), index}};
    Guard([&] { pipelines.emplace_back(device, args); });
  }
  library.Serialize();
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace TORVA;
  if (size == 0) return 0;
  CreateFromLibrary(BytesAt(data, size));
  AuditLedger();
  return 0;
}
