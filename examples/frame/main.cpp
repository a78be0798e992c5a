// Drives the driver's shared object through the stand-in runtime, as an application would.

#include <array>
#include <cstdio>

#include "sim/gpu/work_trace.h"
#include "sim/runtime/adapter.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/clears.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/device.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"

using namespace TORVA;

namespace {

constexpr uint32_t Width = 256;
constexpr uint32_t Height = 256;
constexpr Format ColorFormat = Format::R8G8B8A8Unorm;
constexpr Format DepthFormat = Format::D32Float;
constexpr std::array<uint32_t, 4> Checkerboard{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF};
constexpr std::array<float, 4> Background{0.2f, 0.4f, 0.6f, 1};
constexpr std::array<float, 8> QuadCorners{-1, -1, -1, 1, 1, -1, 1, 1};
constexpr std::array<uint16_t, 6> QuadIndices{0, 1, 2, 2, 1, 3};

struct FrameResources {
  explicit FrameResources(sim::Device& device)
      : Target(sim::Resource::Committed(device, sim::RenderTargetArgs(ColorFormat, Width, Height))),
        Depth(sim::Resource::Committed(device, sim::DepthBufferArgs(DepthFormat, Width, Height))),
        Texture(sim::Resource::Committed(device, sim::TextureArgs(ColorFormat, 2, 2))),
        Upload(sim::UploadBuffer(device, BytesOf(Checkerboard))),
        Vertices(sim::UploadBuffer(device, BytesOf(QuadCorners))),
        Indices(sim::UploadBuffer(device, BytesOf(QuadIndices))),
        Readback(sim::ReadbackBuffer(device, Width * Height * sizeof(uint32_t))) {}

  sim::Resource Target;
  sim::Resource Depth;
  sim::Resource Texture;
  sim::Resource Upload;
  sim::Resource Vertices;
  sim::Resource Indices;
  sim::Resource Readback;
};

struct FrameViews {
  FrameViews(sim::Device& device, const FrameResources& resources)
      : Targets(device, DescriptorHeapType::RenderTarget, 1),
        Depths(device, DescriptorHeapType::DepthStencil, 1),
        Textures(device, DescriptorHeapType::CbvSrvUav, 1) {
    Targets.Write(0, sim::RtvDesc(resources.Target));
    Depths.Write(0, sim::DsvDesc(resources.Depth));
    Textures.Write(0, sim::SrvDesc(resources.Texture));
  }

  sim::DescriptorHeap Targets;
  sim::DescriptorHeap Depths;
  sim::DescriptorHeap Textures;
};

struct FramePipelines {
  enum Parameter : uint32_t { ObjectId, Texture };
  static constexpr DescriptorRange OneTexture{DescriptorRangeType::ShaderResource, 1};

  explicit FramePipelines(sim::Device& device)
      : Root(device, {sim::RootConstantsAt(0, 1), sim::RootTable(OneTexture)}),
        Opaque(device, Root, WithPixelShader(Program(2))),
        Cutout(device, Root, WithPixelShader(Program(3, {.KillsPixels = true}))),
        Filter(device, Root, Program(4, {.GroupSize = {8, 8}})) {}

  static sim::GraphicsPipelineDesc WithPixelShader(const Program& pixel) {
    return {.Pixel = pixel,
            .Elements = {{InputElementDesc{.Format = Format::R32G32Float}}},
            .RenderTargets = {ColorFormat},
            .DepthFormat = DepthFormat};
  }

  sim::RootSignature Root;
  sim::GraphicsPipeline Opaque;
  sim::GraphicsPipeline Cutout;
  sim::ComputePipeline Filter;
};

void ClearTargets(sim::CommandList& list, const FrameViews& views) {
  sim::ClearTarget(list, views.Targets.Cpu(0), Background);
  sim::ClearDepthStencil(list, views.Depths.Cpu(0), ClearFlags::Depth, 1.0f);
}

void DrawQuads(sim::CommandList& list, const FrameResources& resources, const FrameViews& views,
               const FramePipelines& pipelines) {
  list.SetTargets({views.Targets.Cpu(0)}, views.Depths.Cpu(0));
  list.SetViewports({{0, 0, Width, Height, 0, 1}});
  list.SetScissors({{0, 0, Width, Height}});
  list.SetTopology(PrimitiveTopology::TriangleList);
  list.SetVertexBuffers({{resources.Vertices.Address(), sizeof QuadCorners, 2 * sizeof(float)}});
  list.SetIndexBuffer({resources.Indices.Address(), sizeof QuadIndices, Format::R16Uint});
  list.SetGraphicsRoot(pipelines.Root);
  list.Check(ListDdi::SetGraphicsRootDescriptorTable, pipelines.Texture, views.Textures.Gpu(0));

  for (const uint32_t object : {1, 2, 3}) {
    list.SetPipeline(object < 3 ? pipelines.Opaque : pipelines.Cutout);
    list.SetGraphicsConstant(pipelines.ObjectId, object);
    list.DrawIndexed(QuadIndices.size());
  }
}

void DispatchFilter(sim::CommandList& list, const FrameViews& views,
                    const FramePipelines& pipelines) {
  list.SetPipeline(pipelines.Filter);
  list.SetComputeRoot(pipelines.Root);
  list.Check(ListDdi::SetComputeRootDescriptorTable, pipelines.Texture, views.Textures.Gpu(0));
  list.SetComputeConstant(pipelines.ObjectId, 4);
  list.Dispatch(Width / 8, Height / 8);
}

void PrintAdapter(const sim::Adapter& adapter) {
  std::printf("Interface versions:");
  for (const DdiVersion version : adapter.SupportedVersions()) {
    std::printf(" %u.%u/%u", version.Major(), version.Minor(), version.Build());
  }

  const auto memory = adapter.GetCaps<MemoryArchitectureCaps>(CapsType::MemoryArchitecture);
  const auto shader = adapter.GetCaps<ShaderCaps>(CapsType::Shader);
  const auto options = adapter.GetCaps<OptionsCaps>(CapsType::Options);
  std::printf("\nMemory: %s, %u address bits for each resource\n",
              memory.UnifiedMemory ? "unified" : "local",
              adapter.GetCaps<uint32_t>(CapsType::GpuAddressBits));
  std::printf("Shaders: %u lanes in waves of up to %u\n", shader.TotalLanes, shader.MaxWaveLanes);
  std::printf("Tiers: resource binding %u, resource heaps %u, tiled resources %u\n",
              options.ResourceBindingTier, options.ResourceHeapTier, options.TiledResourcesTier);
}

void PrintWork(const sim::WorkTrace& work) {
  std::printf("The GPU ran %zu commands, among them:\n", work.Commands.size());
  for (const sim::TracedDraw& draw : work.Draws) {
    if (draw.State.Get<hw::VfTopology>().Get(hw::VfTopology::Type) == hw::Topology::RectList) {
      std::printf("  a rectangle of the driver's own\n");
      continue;
    }
    std::printf("  a draw of %u vertices with root constant %u\n",
                draw.Primitive.Get(hw::Primitive::VertexCount),
                draw.Constants(hw::Stage::Pixel)[0]);
  }
  for (const sim::TracedDispatch& dispatch : work.Dispatches) {
    std::printf("  a dispatch of %u x %u groups with root constant %u\n",
                dispatch.Walker.Get(hw::GpgpuWalker::GroupsX),
                dispatch.Walker.Get(hw::GpgpuWalker::GroupsY), dispatch.Constants[0]);
  }
}

}  // namespace

int main() try {
  const sim::Adapter adapter;
  PrintAdapter(adapter);

  sim::Device device(adapter);
  std::printf("Device: interface %u.%u, with %zu allocations of its own\n",
              device.Version().Major(), device.Version().Minor(), device.Memory.Handles().size());

  const FrameResources resources(device);
  std::printf("Render target: %u x %u at GPU address 0x%llX\n", Width, Height,
              static_cast<unsigned long long>(resources.Target.Address()));

  const FrameViews views(device, resources);
  const FramePipelines pipelines(device);

  sim::CommandQueue queue(device);
  sim::CommandList list(device, {.Markers = MarkerTracking::Timestamps});
  list.SetHeaps({views.Textures});
  using enum ResourceStates;
  sim::Transition(list, resources.Target, Common, RenderTarget);
  ClearTargets(list, views);
  DrawQuads(list, resources, views, pipelines);
  list.SetMarker(1);
  sim::Transition(list, resources.Texture, PixelShaderResource, NonPixelShaderResource);
  DispatchFilter(list, views, pipelines);
  sim::Transition(list, resources.Target, RenderTarget, Common);
  const sim::Presentation shown = sim::Present(list, queue, resources.Target);
  list.Close();
  PrintWork(sim::WorkTrace(queue.Execute(list)));
  std::printf("Presented allocation 0x%X\n", shown.Source);
} catch (const Exception& failure) {
  std::fprintf(stderr, "The driver failed with 0x%08X\n", static_cast<unsigned>(failure.Result()));
  return 1;
}
