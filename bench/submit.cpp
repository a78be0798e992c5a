// Submission copies no command, so a long list must cost the driver no more than a short one.

#include "bench/floor.h"
#include "sim/runtime/command_queue.h"

namespace TORVA::bench {
namespace {

// Entering and leaving a protected session writes five commands.
void RecordCommands(sim::CommandList& list, size_t count) {
  DdiHandleArea session{};
  for (size_t written = 0; written < count; written += 5) {
    list.Check(ListDdi::SetProtectedResourceSession, {&session});
    list.Check(ListDdi::SetProtectedResourceSession, {});
  }
  list.SetMarker(0);
  list.Close();
}

void Submit(benchmark::State& state) {
  constexpr size_t Calls = 10'000;
  const sim::Adapter adapter;
  sim::Device device(adapter);
  const sim::CommandQueue queue(device);
  sim::CommandList longList(device), shortList(device);
  RecordCommands(longList, 100'000);
  RecordCommands(shortList, 10);

  // Only the driver is measured.
  device.KernelCallbacks.Set(KernelCallback::SubmitCommand,
                             [](RuntimeHandle, auto*) { return S_OK; });
  const auto submit =
      [&, execute = device.QueueFuncs[QueueDdi::ExecuteCommandLists]](D3D12DDI_HCOMMANDLIST list) {
        return Seconds([&, hQueue = queue.Handle()] {
          for (size_t i = 0; i < Calls; ++i) execute(hQueue, 1, &list);
        });
      };
  CompareWithFloor(
      state, Calls, [&] { return submit(longList); }, [&] { return submit(shortList); });
}
BENCHMARK(Submit);

}  // namespace
}  // namespace TORVA::bench
