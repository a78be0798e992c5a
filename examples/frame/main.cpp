// Drives the driver's shared object through the stand-in runtime, as an application would.

#include <array>
#include <cstdio>

#include "sim/runtime/adapter.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/device.h"
#include "sim/runtime/resource.h"

using namespace TORVA;

namespace {

constexpr uint32_t Width = 256;
constexpr uint32_t Height = 256;
constexpr Format ColorFormat = Format::R8G8B8A8Unorm;
constexpr Format DepthFormat = Format::D32Float;
constexpr std::array<uint32_t, 4> Checkerboard{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF};

struct FrameResources {
  explicit FrameResources(sim::Device& device)
      : Target(sim::Resource::Committed(device, sim::RenderTargetArgs(ColorFormat, Width, Height))),
        Depth(sim::Resource::Committed(device, sim::DepthBufferArgs(DepthFormat, Width, Height))),
        Texture(sim::Resource::Committed(device, sim::TextureArgs(ColorFormat, 2, 2))),
        Upload(sim::UploadBuffer(device, BytesOf(Checkerboard))),
        Readback(sim::ReadbackBuffer(device, Width * Height * sizeof(uint32_t))) {}

  sim::Resource Target;
  sim::Resource Depth;
  sim::Resource Texture;
  sim::Resource Upload;
  sim::Resource Readback;
};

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

void PrintCommands(const sim::Trace& trace) {
  std::printf("The GPU ran %zu commands:\n", trace.size());
  for (const std::string_view name : trace.Names()) {
    std::printf("  %.*s\n", static_cast<int>(name.size()), name.data());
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

  sim::CommandQueue queue(device);
  sim::CommandList list(device, {.Markers = MarkerTracking::Timestamps});
  list.SetMarker(1);
  list.Close();
  PrintCommands(queue.Execute(list));
} catch (const Exception& failure) {
  std::fprintf(stderr, "The driver failed with 0x%08X\n", static_cast<unsigned>(failure.Result()));
  return 1;
}
