// What the barrier tests share: a list that is watched call by call, and resources with auxiliary
// surfaces.

#pragma once

#include <gmock/gmock.h>

#include <utility>
#include <vector>

#include "commandlist/barrier/surface_barrier.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/resource.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {

using State = ResourceStates;
using Access = BarrierAccess;
using Sync = BarrierSync;
using sim::TransitionOf;

// The first two dwords of each command.
using Flushes = std::vector<std::pair<uint32_t, uint32_t>>;
inline constexpr uint32_t Pc = 0x7A000004, PcHdc = 0x7A000204, PcReadOnly = 0x7A000404;

inline DeviceSetup SetupOf(DdiVersion version, AdapterInfo info = sim::DefaultAdapterInfo()) {
  return {.Version = version, .Info = info};
}

inline DeviceSetup Compressing() { return {.Info = CompressionInfo()}; }

inline ResourceArgs ColorArgs(uint16_t mips = 1, uint16_t slices = 1) {
  return sim::TextureArgs(Format::R8G8B8A8Unorm, 256, 128, ResourceFlags::RenderTarget, mips,
                          slices);
}

inline ResourceArgs DepthArgs(Format format, uint16_t mips = 1, uint16_t slices = 1) {
  return sim::TextureArgs(format, 256, 128, ResourceFlags::DepthStencil, mips, slices);
}

inline BarrierRecord TextureBarrier(D3D10DDI_HRESOURCE texture, Access before, Access after,
                                    uint32_t index = AllSubresources) {
  return {.Type = BarrierType::Texture,
          .SyncAfter = Sync::All,
          .AccessBefore = before,
          .AccessAfter = after,
          .hTexture = texture,
          .IndexOrFirstMip = index};
}

class BarrierRecording : public Recording {
 public:
  using Recording::Recording;

  sim::Resource Create(const ResourceArgs& args) { return sim::Resource::Committed(Device, args); }
  AilFeatureSet& Features() const { return Device.Adapter.Driver().AilFeatures; }
  GpuAddress Scratch() const { return Device.Driver().ConstantPage.ScratchAddress(); }

  // Resources keep their auxiliary surfaces, but barriers must now resolve them.
  void StopManagingAuxData() const { Features().AilDisableEndToEndCompression.Enable(); }

  // What `record` and the next draw would write to the current stream.
  template <class Record>
  Flushes FlushesOf(Record record) {
    Flushes flushes;
    const auto write = [&] {
      record();
      Driver().EnsurePipelineState();
    };
    for (const sim::TracedCommand& command : WrittenBy(Driver().Batch(), write)) {
      const bool isLoad = command.Is<hw::LoadRegisterImm>();
      flushes.emplace_back(command.Dwords[isLoad ? 1 : 0], command.Dwords[isLoad ? 2 : 1]);
      if (isLoad) continue;
      const auto flush = command.As<hw::PipeControl>();
      const bool writes = flush.Get(flush.PostSyncOperation) != hw::PostSync::None;
      EXPECT_EQ(flush.Get(flush.Address), writes ? Scratch() : 0);
    }
    return flushes;
  }

  Flushes FlushesFor(const std::vector<sim::StateBarrier>& barriers) {
    return FlushesOf([&] { sim::ResourceBarrier(List, barriers); });
  }

  uint32_t& AreaWord(const sim::Resource& resource, uint32_t offset) {
    const auto bytes = Device.MemoryAt(resource.Driver().ClearColor.GpuVa + offset, 4);
    return *reinterpret_cast<uint32_t*>(bytes.data());
  }
};

}  // namespace TORVA::test
