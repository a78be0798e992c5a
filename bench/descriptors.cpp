// Creating and copying descriptors.

#include "sim/runtime/descriptors.h"

#include "bench/floor.h"

namespace TORVA::bench {
namespace {

constexpr uint32_t DescriptorCount = 10'000;
// Serves both as the step from one handle to the next and as the floor's bytes per descriptor, so
// it must match the heap's descriptor size.
constexpr size_t ViewSize = 64;

// Members are built in order: the device needs the adapter, and the heap needs the device.
struct DescriptorBench {
  sim::Adapter Adapter;
  sim::Device Device{Adapter};
  sim::DescriptorHeap Heap{Device, DescriptorHeapType::CbvSrvUav, DescriptorCount};

  template <class Ddi, class View>
  void CreateViews(benchmark::State& state, Ddi ddi, const View& view) {
    const auto create = Device.Entry(ddi);
    // Device handle and start address are captured by value, so the timed loop looks neither up.
    // Slot i lies at start + i * 64, the last at byte 639,936.
    const auto fillHeap = [&, hDevice = Device.Handle(), start = Heap.Cpu(0).Address] {
      for (size_t i = 0; i < DescriptorCount; ++i) create(hDevice, &view, {start + i * ViewSize});
    };
    CompareWithFloor(
        state, DescriptorCount, [&] { return Seconds(fillHeap); },
        [] { return WriteFloor(ViewSize, DescriptorCount); });
  }
};

void CreateConstantBufferView(benchmark::State& state) {
  DescriptorBench().CreateViews(state, DeviceDdi::CreateConstantBufferView,
                                ConstantBufferViewDesc{0x10000, 256});
}
BENCHMARK(CreateConstantBufferView);

void CreateTextureView(benchmark::State& state) {
  DescriptorBench bench;
  const auto texture = sim::Resource::Committed(
      bench.Device, sim::TextureArgs(Format::R8G8B8A8Unorm, 256, 256, {}, 9));
  bench.CreateViews(state, DeviceDdi::CreateShaderResourceView, sim::SrvDesc(texture));
}
BENCHMARK(CreateTextureView);

void CopyDescriptors(benchmark::State& state) {
  // 10,000 / 64 rounds down to 156 calls, which copy 9,984 descriptors and leave the last 16
  // alone. Time is reported per call, not per descriptor.
  static constexpr uint32_t PerCall = 64, Calls = DescriptorCount / PerCall;
  constexpr auto Type = DescriptorHeapType::CbvSrvUav;
  DescriptorBench bench;
  const sim::DescriptorHeap staging(bench.Device,
                                    {Type, DescriptorCount, DescriptorHeapFlags::CpuVisible});
  // Fills every source slot before the clock starts, so that the copies read written descriptors.
  for (uint32_t i = 0; i < DescriptorCount; ++i) staging.Write(i, ConstantBufferViewDesc{});

  const auto copy = bench.Device.Entry(DeviceDdi::CopyDescriptors);
  const auto copyHeap = [&] {
    for (uint32_t call = 0; call < Calls; ++call) {
      const auto to = bench.Heap.Cpu(call * PerCall), from = staging.Cpu(call * PerCall);
      copy(bench.Device.Handle(), 1, &to, &PerCall, 1, &from, &PerCall, Type);
    }
  };
  CompareWithFloor(
      state, Calls, [&] { return Seconds(copyHeap); },
      [] { return CopyFloor(PerCall * ViewSize, Calls); });
}
BENCHMARK(CopyDescriptors);

}  // namespace
}  // namespace TORVA::bench
