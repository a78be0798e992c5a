// A recording with views to clear, and a way to check every byte of a surface afterwards.

#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "resource/resource.h"
#include "sim/gpu/work_trace.h"
#include "sim/layout/geometry.h"
#include "sim/runtime/clears.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/recording.h"

namespace TORVA::test {

// The change is applied after the compression defaults, so it can override them. It is a plain
// function pointer, which takes lambdas without captures only.
inline DeviceSetup Compressing(void (*change)(AdapterInfo&) = [](AdapterInfo&) {}) {
  DeviceSetup setup{.Info = CompressionInfo()};
  change(setup.Info);
  return setup;
}

class Clearing : public Recording {
 public:
  using Handle = D3D12DDI_CPU_DESCRIPTOR_HANDLE;
  using Recording::Recording;

  // With a depth given, the resource is created with that depth and stencil 0 as its clear value.
  // Without one, no clear value is passed at all.
  sim::Resource Create(const ResourceArgs& args, std::optional<float> clearDepth = {}) {
    sim::ResourceExtras extras;
    if (clearDepth) extras.Clear.emplace().DepthStencil = {*clearDepth, 0};
    return sim::Resource::Committed(Device, args, sim::DefaultHeap, extras);
  }

  // Each replaces the last view of its kind.
  Handle View(const UnorderedAccessViewDesc& view) { return m_views.Write(0, view); }
  // The heap has a single slot, so a handle from an earlier call leads to the newest view.
  Handle View(const RenderTargetViewDesc& view) { return m_targets.Write(0, view); }
  Handle View(const DepthStencilViewDesc& view) { return m_depths.Write(0, view); }

  sim::WorkTrace Run() { return sim::WorkTrace(Execute()); }

  // The dwords of a resource's clear-colour area.
  std::span<uint32_t> Area(const sim::Resource& resource) {
    // The span lies directly over device memory: a test can read what a clear stored there, or
    // write values for later commands to find.
    constexpr size_t Dwords = 34;
    std::byte* bytes = Device.MemoryAt(resource.Driver().ClearColor.GpuVa, 4 * Dwords).data();
    return {reinterpret_cast<uint32_t*>(bytes), Dwords};
  }

 private:
  sim::DescriptorHeap m_views{Device, DescriptorHeapType::CbvSrvUav, 1};
  sim::DescriptorHeap m_targets{Device, DescriptorHeapType::RenderTarget, 1};
  sim::DescriptorHeap m_depths{Device, DescriptorHeapType::DepthStencil, 1};
};

// Fills a surface with guard bytes, and keeps a picture of what it should hold.
class Canvas {
 public:
  // Memory and picture start with the same bytes, so a stray write shows up unless it happens to
  // store 0xA5. Make the canvas before the commands run, as it overwrites what the surface held.
  Canvas(sim::Device& device, GpuAddress address, uint64_t size)
      : m_memory(device.MemoryAt(address, size)), m_expected(size, std::byte{0xA5}) {
    std::memcpy(m_memory.data(), m_expected.data(), size);
  }
  Canvas(sim::Device& device, const SurfaceRecord& surface)
      : Canvas(device, surface.GpuVa, surface.LayoutResource->MainSurfaceSize()) {
    // Expect finds its rows through this geometry. A canvas made from a bare address and size does
    // not set it, and is meant for ExpectRun.
    const RlmLayout& layout = *surface.LayoutResource;
    m_rows = {layout.Height(), 1, layout.Pitch(), layout.QPitch(), layout.SampleCount()};
  }
  explicit Canvas(const sim::Resource& resource)
      : Canvas(resource.Owner(), resource.Driver().Main) {}

  template <class Texel>
  void ExpectRun(uint64_t offset, uint64_t count, const Texel& texel) {
    // The offset is in bytes and the count in texels: offset 64 and two 4-byte texels set bytes 64
    // to 71. The argument's type decides the step, so it must be exactly as large as a texel of
    // the surface. Nothing checks the range against the size of the picture.
    for (uint64_t i = 0; i < count; ++i)
      std::memcpy(m_expected.data() + offset + i * sizeof texel, &texel, sizeof texel);
  }

  // In every sample.
  template <class Texel>
  void Expect(const Rect& rect, const Texel& texel, uint32_t mip = 0, uint32_t firstSlice = 0,
              uint32_t sliceCount = 1) {
    // Samples are stored as further layers, so 2 slices of 4 samples take 8 rounds. A later call
    // overwrites an earlier one where they overlap, so expectations go in the order of the clears.
    for (uint32_t layer = 0; layer < sliceCount * m_rows.SampleCount; ++layer) {
      for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
        ExpectRun(
            m_rows.Offset(mip, firstSlice, layer) + y * m_rows.Pitch + rect.Left * sizeof texel,
            rect.Right - rect.Left, texel);
      }
    }
  }

  testing::AssertionResult IsAsExpected() const {
    if (std::memcmp(m_memory.data(), m_expected.data(), m_memory.size()) == 0)
      return testing::AssertionSuccess();
    // Only reached on a difference, to name the first wrong byte by its offset in the canvas.
    const auto [found, expected] = std::ranges::mismatch(m_memory, m_expected);
    return testing::AssertionFailure() << "byte " << found - m_memory.begin() << " is "
                                       << int(*found) << " instead of " << int(*expected);
  }

 private:
  // Borrowed from the device, which must outlive the canvas.
  std::span<std::byte> m_memory;
  std::vector<std::byte> m_expected;
  sim::SurfaceGeometry m_rows;
};

// A sampler-feedback map, whose data lies in its compression-control surface.
inline sim::Resource CreateFeedbackMap(Clearing& clearing) {
  return sim::Resource::Committed(
      clearing.Device,
      sim::TextureArgs(SamplerFeedbackMinMip, 1024, 1024, ResourceFlags::ShaderWritable),
      sim::DefaultHeap, {.FeedbackRegion = {4, 4, 1}});
}

// A canvas over that data, with 64 bytes of guard on either side.
inline Canvas FeedbackCanvas(Clearing& clearing, const sim::Resource& map, uint64_t size) {
  // The data therefore begins at offset 64 of the canvas, which ExpectRun callers must add.
  return Canvas(clearing.Device, map.Driver().Aux.CompressionControl.GpuVa - 64, size + 128);
}

inline uint64_t FeedbackBytes(const sim::Resource& map) {
  return map.Driver().Main.LayoutResource->AuxSize(RlmSurfaceKind::CompressionControl);
}

inline hw::SurfaceState TargetOf(const sim::TracedDraw& draw) {
  // The pixel shader state itself names the slot of its target, so the index is read rather than
  // assumed to be 0.
  const auto ps = draw.State.Get<hw::Ps>();
  return draw.State.Surface(hw::Stage::Pixel, ps.Get(ps.ResolveTargetIndex));
}

inline bool IsFastClear(const sim::TracedDraw& draw) {
  return draw.State.Get<hw::Ps>().Get(hw::Ps::FastClear);
}

// Dword 1 of each PIPE_CONTROL, with the two flags of its header as bits 41 and 42.
inline std::vector<uint64_t> FlushWords(const sim::Trace& trace) {
  std::vector<uint64_t> words;
  for (const auto& command : trace.Only<hw::PipeControl>())
    words.push_back(uint64_t{command.Dwords[0] & 0x600} << 32 | command.Dwords[1]);
  return words;
}

}  // namespace TORVA::test
