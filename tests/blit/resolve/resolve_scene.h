// Multisampled textures whose every sample is known, and a list that resolves them.

#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "resource/resource.h"
#include "sim/gpu/rectangle_unit.h"
#include "sim/gpu/work_trace.h"
#include "sim/layout/geometry.h"
#include "sim/runtime/copies.h"
#include "sim/runtime/resource.h"
#include "tests/support/recording.h"

namespace TORVA::test {

struct TexelIndex {
  uint32_t Sample = 0;
  uint32_t Slice = 0;
  uint32_t Mip = 0;
};

class ResolveScene : public Recording {
 public:
  explicit ResolveScene(const DeviceSetup& setup = {}, QueueFlags queue = QueueFlags::Graphics)
      : Recording(setup, {.Queue = queue}) {}

  const sim::Resource& Create(const ResourceArgs& args, const sim::ResourceExtras& extras = {}) {
    return m_resources.emplace_back(
        sim::Resource::Committed(Device, args, sim::DefaultHeap, extras));
  }

  // The bytes of one texel of the main surface.
  // The second plane of a depth-stencil resource is its stencil.
  static std::span<std::byte> TexelOf(const sim::Resource& resource, int64_t x, int64_t y,
                                      TexelIndex place = {}, uint32_t plane = 0) {
    const Resource& driver = resource.Driver();
    const SurfaceRecord& surface = plane == 0 ? driver.Main : driver.Stencil;
    const RlmLayout& layout = *surface.LayoutResource;
    const sim::SurfaceGeometry rows{.Height = layout.Height(),
                                    .Pitch = layout.Pitch(),
                                    .QPitch = layout.QPitch(),
                                    .SampleCount = std::max(layout.SampleCount(), 1u)};
    const uint32_t bytes =
        plane == 0 ? hw::DescribeFormat(resource.Args().Format).BytesPerElement() : 1;
    const GpuAddress address = surface.GpuVa + rows.Offset(place.Mip, place.Slice, place.Sample) +
                               y * layout.Pitch() + x * bytes;
    return resource.Owner().MemoryAt(address, bytes);
  }

  // The program that a draw ran, by its entry in the table of internal shaders.
  static uint32_t ProgramOf(const sim::TracedDraw& draw) {
    const auto ps = draw.State.Get<hw::Ps>();
    return sim::ProgramAt(draw.State, ps.Get(ps.KernelStart)).Identity;
  }

 private:
  std::deque<sim::Resource> m_resources;
};

}  // namespace TORVA::test
