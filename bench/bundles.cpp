// Replaying a bundle of draws. The floor is the same draws, made directly on the list.

#include "bench/floor.h"
#include "sim/runtime/command_list.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"

namespace TORVA::bench {
namespace {

void BundleReplay(benchmark::State& state) {
  constexpr uint32_t DrawCount = 10'000;
  sim::Adapter adapter;
  sim::Device device(adapter);
  const sim::RootSignature root(device, {sim::RootConstantsAt(0, 4)});
  const sim::GraphicsPipeline pipeline(device, root);
  sim::CommandList list(device), bundle(device, {.Type = CommandListType::Bundle});

  // The table entry and the handle are fetched once, ahead of the loop, so a draw costs little
  // more than its call through the pointer. The start index follows i, so no two draws are alike.
  const auto draw = [](const sim::CommandList& target) {
    const auto entry = target.Funcs()[ListDdi::DrawIndexedInstanced];
    const D3D12DDI_HCOMMANDLIST handle = target;
    for (uint32_t i = 0; i < DrawCount; ++i) entry(handle, 3, 1, i, 0, 0);
  };
  // Resets and bindings come before the clock starts, so both sides time only their draws, from
  // the same state.
  const auto timeOnWarmList = [&](const auto& record) {
    list.Reset();
    list.Pool().Reset();
    list.SetGraphicsRoot(root);
    list.SetPipeline(pipeline);
    return Seconds(record);
  };

  // Recorded and closed once, since D3D12 executes only closed bundles.
  draw(bundle);
  bundle.Close();
  CompareWithFloor(
      state, DrawCount, [&] { return timeOnWarmList([&] { list.ExecuteBundle(bundle); }); },
      [&] { return timeOnWarmList([&] { draw(list); }); });
}
BENCHMARK(BundleReplay);

}  // namespace
}  // namespace TORVA::bench
