// Making heaps resident, which the runtime asks for every frame. The batches lie on the stack, so a
// long list costs no allocation, only one runtime call for every sixteen heaps.

#include <vector>

#include "bench/floor.h"
#include "sim/runtime/resource.h"

namespace TORVA::bench {
namespace {

void MakeResident(benchmark::State& state) {
  constexpr size_t Calls = 10'000;
  constexpr uint32_t HeapsPerCall = 64;
  const sim::Adapter adapter;
  sim::Device device(adapter);
  std::vector<sim::Resource> buffers;
  std::vector<Pageable> heaps;
  for (uint32_t i = 0; i < HeapsPerCall; ++i) {
    heaps.push_back(buffers.emplace_back(sim::Buffer(device, 4096)).AsPageable());
  }

  // Only the driver is measured.
  device.CoreCallbacks.Set(CoreCallback::MakeResident,
                           [](RuntimeHandle, uint64_t, D3DDDI_MAKERESIDENT*) { return S_OK; });
  const uint64_t pagingQueue = 1;
  uint64_t fence = 0;
  MakeResidentArgs args{.pPagingQueue = &pagingQueue,
                        .Count = HeapsPerCall,
                        .pObjects = heaps.data(),
                        .pPagingFenceValue = &fence};
  const auto makeResident = [&, call = device.Entry(DeviceDdi::MakeResident),
                             hDevice = device.Handle()] {
    for (size_t i = 0; i < Calls; ++i) call(hDevice, &args);
  };
  CompareWithFloor(
      state, Calls, [&] { return Seconds(makeResident); },
      [] { return WriteFloor(HeapsPerCall * sizeof(KernelHandle), Calls); });
}
BENCHMARK(MakeResident);

}  // namespace
}  // namespace TORVA::bench
