// GetDebugAllocationInfo, for every kind of object that the driver answers for.

#include "resource/debug_allocations.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "sim/runtime/command_list.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/command_signature.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"
#include "tests/support/device.h"
#include "tests/support/noting_sibling.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

struct Answer {
  uint32_t RangeCount;
  uint32_t AllocationCount;
  std::vector<DebugAddressRange> Ranges;
  std::vector<DebugAllocation> Allocations;
};

// Asks once for the counts, and then for that many records.
Answer Ask(TestDevice& device, const void* handleArea, DebugObjectKind kind) {
  const auto* area = static_cast<const DdiHandleArea*>(handleArea);
  Answer answer{};
  device.Call(DeviceDdi::GetDebugAllocationInfo, area, kind, &answer.RangeCount, nullptr,
              &answer.AllocationCount, nullptr);
  answer.Ranges.resize(answer.RangeCount);
  answer.Allocations.resize(answer.AllocationCount);
  device.Call(DeviceDdi::GetDebugAllocationInfo, area, kind, &answer.RangeCount,
              answer.Ranges.data(), &answer.AllocationCount, answer.Allocations.data());
  return answer;
}

// Every allocation named is one that the runtime made, and every range lies in one of them.
void ExpectHeldByTheRuntime(const TestDevice& device, const Answer& answer) {
  const auto handles = device.Memory.Handles();
  const std::set<KernelHandle> held(handles.begin(), handles.end());
  for (const DebugAllocation& allocation : answer.Allocations) {
    EXPECT_TRUE(held.contains(allocation.Allocation)) << allocation.Allocation;
    EXPECT_LE(allocation.Offset + allocation.Size,
              device.Memory.Find(allocation.Allocation).Memory.size());
  }
  for (const DebugAddressRange& range : answer.Ranges) {
    EXPECT_LT(range.Start, range.End);
    EXPECT_NO_THROW(EXPECT_TRUE(held.contains(device.Memory.FindAt(range.Start).Handle)))
        << std::hex << range.Start;
  }
}

TEST(DebugAllocationInfo, ListsWhatTheRuntimeHoldsForEachKind) {
  TestDevice device;
  // The runtime's allocations that the last creation added.
  std::set<KernelHandle> seen;
  const auto made = [&] {
    std::set<KernelHandle> added;
    for (const KernelHandle handle : device.Memory.Handles()) {
      if (seen.insert(handle).second) added.insert(handle);
    }
    return added;
  };
  const sim::RootSignature root(device, {sim::RootConstantsAt(0, 4)});
  made();
  const auto heap = sim::Resource::Heap(device, 256 * KiB);
  const auto madeForHeap = made();
  const auto committed = sim::Buffer(device, 64 * KiB);
  const auto madeForCommitted = made();
  const auto placed = sim::Resource::Placed(heap, 64 * KiB, sim::BufferArgs(4096));
  const auto queries = sim::CreateQueryHeap(device, QueryHeapType::Occlusion, 8);
  const auto madeForQueries = made();
  const sim::DescriptorHeap descriptors(
      device, CreateDescriptorHeapArgs{DescriptorHeapType::CbvSrvUav, 16,
                                       DescriptorHeapFlags::ShaderVisible, 0});
  const auto madeForDescriptors = made();
  const sim::ComputePipeline pipeline(device, root, Program(3, {.DataSize = 16}));
  const sim::CommandSignature signature(device, {sim::IndirectArgument(IndirectArgumentType::Draw)},
                                        16);
  sim::CommandList list(device);
  list.Close();

  using enum HandleType;
  const std::pair<const void*, DebugObjectKind> objects[] = {
      {heap.HeapHandle().Area, Heap},
      {committed.Handle().Area, Resource},
      {placed.Handle().Area, Resource},
      {queries.Handle().Area, QueryHeap},
      {descriptors.Handle().Area, DescriptorHeap},
      {pipeline.Handle().Area, PipelineState},
      {signature.Handle().Area, CommandSignature},
      {list.Pool().Allocator.Handle().Area ? list.Pool().Allocator.Handle().Area
                                           : list.Pool().Pool.Handle().Area,
       list.Pool().Allocator.Handle().Area ? CommandAllocator : CommandPool},
  };
  for (const auto& [area, kind] : objects) {
    const Answer answer = Ask(device, area, kind);
    EXPECT_GE(answer.RangeCount, 1u) << ToUnderlying(kind);
    SCOPED_TRACE(ToUnderlying(kind));
    ExpectHeldByTheRuntime(device, answer);
  }

  // An object that has allocations of its own lists each of them, and no other.
  const std::pair<std::pair<const void*, DebugObjectKind>, std::set<KernelHandle>> owners[] = {
      {objects[0], madeForHeap},
      {objects[1], madeForCommitted},
      {objects[3], madeForQueries},
      {objects[4], madeForDescriptors}};
  for (const auto& [object, own] : owners) {
    const Answer answer = Ask(device, object.first, object.second);
    std::set<KernelHandle> listed;
    for (const DebugAllocation& allocation : answer.Allocations) {
      listed.insert(allocation.Allocation);
    }
    EXPECT_FALSE(own.empty()) << ToUnderlying(object.second);
    EXPECT_EQ(listed, own) << ToUnderlying(object.second);
    EXPECT_EQ(answer.RangeCount, answer.AllocationCount) << ToUnderlying(object.second);
  }

  // A placed resource names its heap's allocation, at its place there.
  const Answer inHeap = Ask(device, placed.Handle().Area, Resource);
  const Answer ofHeap = Ask(device, heap.HeapHandle().Area, Heap);
  ASSERT_EQ(inHeap.AllocationCount, 1u);
  EXPECT_EQ(inHeap.Allocations[0].Allocation, ofHeap.Allocations.at(0).Allocation);
  EXPECT_EQ(inHeap.Allocations[0].Offset, 64 * KiB);
  EXPECT_EQ(inHeap.Ranges[0].Start, ofHeap.Ranges[0].Start + 64 * KiB);
  EXPECT_EQ(inHeap.Ranges[0].End - inHeap.Ranges[0].Start, inHeap.Allocations[0].Size);
}

// The queue's own memory is that of its set-up and of its internal batches: it holds none of the
// lists that it runs.
TEST(DebugAllocationInfo, ListsTheMemoryThatAQueueMadeForItself) {
  const AdapterInfo adapters[] = {
      // With a scratch chunk and a slice hash table, each of the queue's pools has a buffer.
      InfoWith([](AdapterInfo& info) {
        info.ProductFamily = 1210;
        info.Topology.HashConfiguration = 5;
        info.Features.MidThreadPreemption = true;
      }),
      HostBackedInfo()};
  for (const AdapterInfo& info : adapters) {
    SCOPED_TRACE(info.Features.HostBackedMode);
    TestDevice device({.Info = info});
    const sim::RootSignature root(device, {});
    const sim::ComputePipeline pipeline(device, root, Program(3));
    sim::CommandList list(device);
    list.SetComputeRoot(root);
    list.SetPipeline(pipeline);
    list.Dispatch();
    list.Close();
    const auto before = device.Memory.Handles();

    sim::CommandQueue queue(device);
    queue.Execute(list);
    std::set<KernelHandle> own;
    std::ranges::set_difference(device.Memory.Handles(), before, std::inserter(own, own.end()));
    ASSERT_GE(own.size(), info.Features.HostBackedMode ? 1u : 3u);

    const Answer answer = Ask(device, queue.Handle().Area, HandleType::CommandQueue);
    EXPECT_EQ(answer.RangeCount, own.size());
    EXPECT_EQ(answer.AllocationCount, own.size());
    std::set<KernelHandle> listed;
    for (size_t i = 0; i < answer.Allocations.size(); ++i) {
      const DebugAllocation& allocation = answer.Allocations[i];
      listed.insert(allocation.Allocation);
      const sim::Allocation held = device.Memory.Find(allocation.Allocation);
      EXPECT_EQ(allocation.Offset, 0u);
      EXPECT_LE(allocation.Size, held.Memory.size());
      // The records come in pairs, one range for each allocation.
      const DebugAddressRange& range = answer.Ranges.at(i);
      EXPECT_EQ(range.End - range.Start, allocation.Size);
      EXPECT_NO_THROW(EXPECT_EQ(device.Memory.FindAt(range.Start).Handle, allocation.Allocation))
          << std::hex << range.Start;
    }
    EXPECT_EQ(listed, own);

    // Room for fewer records than there are is filled, and no more.
    uint32_t ranges = 1, allocations = 0;
    DebugAddressRange range{7, 7, 7, 7};
    device.Call(DeviceDdi::GetDebugAllocationInfo, queue.Handle().Area, HandleType::CommandQueue,
                &ranges, &range, &allocations, nullptr);
    EXPECT_EQ(std::pair(ranges, allocations), std::pair(1u, 0u));
    EXPECT_EQ(range.Start, answer.Ranges[0].Start);
  }
}

TEST(DebugAllocationInfo, CountsOrFillsAsTheRuntimeAsksAndTellsTheSibling) {
  TestDevice device;
  device.Adapter.Driver().SiblingDeviceFuncs.Publish(
      NotingSibling<DeviceDdi::GetDebugAllocationInfo>());
  const auto heap = sim::Resource::Heap(device, 64 * KiB);
  const DdiHandleArea* area = heap.HeapHandle().Area;
  const auto call = [&](DebugObjectKind kind, uint32_t ranges, bool rangeArray,
                        uint32_t allocations, bool allocationArray, const DdiHandleArea* object) {
    DebugAddressRange range{7, 7, 7, 7};
    DebugAllocation allocation{7, 7, 7, 7};
    device.Call(DeviceDdi::GetDebugAllocationInfo, object, kind, &ranges,
                rangeArray ? &range : nullptr, &allocations,
                allocationArray ? &allocation : nullptr);
    return std::tuple(ranges, allocations, range.Start != 7, allocation.Size != 7);
  };
  using enum HandleType;
  EXPECT_EQ(call(Heap, 0, false, 0, false, area), std::tuple(1u, 1u, false, false));
  EXPECT_EQ(call(Heap, 1, true, 0, false, area), std::tuple(1u, 0u, true, false));
  EXPECT_EQ(call(Heap, 0, true, 1, true, area), std::tuple(0u, 1u, false, true));
  EXPECT_EQ(call(CommandList, 3, true, 3, true, area), std::tuple(0u, 0u, false, false));
  EXPECT_EQ(call(DebugObjectKind(30), 3, true, 3, true, area), std::tuple(3u, 3u, false, false));
  EXPECT_THAT(TakeSiblingCalls(), ElementsAre(91, 91, 91, 91, 91));

  EXPECT_EQ(call(Heap, 0, false, 0, false, nullptr), std::tuple(0u, 0u, false, false));
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG));
  EXPECT_THAT(TakeSiblingCalls(), testing::IsEmpty());

  // An allocation that nobody has a handle for is not listed.
  uint32_t ranges = 0, allocations = 0;
  DebugAllocationList list(ranges, nullptr, allocations, nullptr);
  list.Add(AllocationInfo{.GpuVa = 4096, .Size = 4096}, 4096);
  list.Add(AllocationInfo{.LibraryAllocation = 5, .GpuVa = 4096, .Size = 4096}, 4096);
  list.Finish();
  EXPECT_EQ(std::pair(ranges, allocations), std::pair(1u, 0u));
}

}  // namespace
}  // namespace TORVA::test
