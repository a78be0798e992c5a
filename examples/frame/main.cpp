// Drives the driver's shared object through the stand-in runtime, as an application would.

#include <cstdio>

#include "sim/runtime/adapter.h"
#include "sim/runtime/device.h"

using namespace TORVA;

namespace {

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

}  // namespace

int main() try {
  const sim::Adapter adapter;
  PrintAdapter(adapter);

  sim::Device device(adapter);
  std::printf("Device: interface %u.%u, with %zu allocations of its own\n",
              device.Version().Major(), device.Version().Minor(), device.Memory.Handles().size());
} catch (const Exception& failure) {
  std::fprintf(stderr, "The driver failed with 0x%08X\n", static_cast<unsigned>(failure.Result()));
  return 1;
}
