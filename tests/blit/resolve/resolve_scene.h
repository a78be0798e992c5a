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

class ResolveScene : public Recording {
 public:
  explicit ResolveScene(const DeviceSetup& setup = {}) : Recording(setup) {}

  const sim::Resource& Create(const ResourceArgs& args, const sim::ResourceExtras& extras = {}) {
    return m_resources.emplace_back(
        sim::Resource::Committed(Device, args, sim::DefaultHeap, extras));
  }

  // The bytes of one texel of the first mip level of a slice of the main surface.
  static std::span<std::byte> TexelOf(const sim::Resource& resource, int64_t x, int64_t y,
                                      uint32_t sample = 0, uint32_t slice = 0) {
    const Resource& driver = resource.Driver();
    const RlmLayout& layout = *driver.Main.LayoutResource;
    const sim::SurfaceGeometry rows{.Height = layout.Height(),
                                    .Pitch = layout.Pitch(),
                                    .QPitch = layout.QPitch(),
                                    .SampleCount = std::max(layout.SampleCount(), 1u)};
    const uint32_t bytes = hw::DescribeFormat(resource.Args().Format).BytesPerElement();
    const GpuAddress address =
        driver.Address() + rows.Offset(0, slice, sample) + y * layout.Pitch() + x * bytes;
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
