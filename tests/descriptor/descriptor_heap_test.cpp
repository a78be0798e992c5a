/*
 * Checks how descriptor heaps are laid out, limited and created, how descriptors are copied
 * between them, and when a fence counts as per instance. Most tests build simulated heaps on a
 * test device, then compare handles and memory with literal words. Device.Check is used where a
 * call must succeed, and Device.Call where the error is collected through TakeErrors afterwards.
 * Several bodies also run under SweepFailures, so what they create has to be released on failing
 * paths as well. Heaps must be destroyed before their device, which is why the device is declared
 * first.
 */
#include "descriptor/descriptor_heap.h"

#include <gmock/gmock.h>

#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "descriptor/fence.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/descriptors.h"
#include "tests/descriptor/descriptor_words.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using HeapType = DescriptorHeapType;
using CpuHandle = D3D12DDI_CPU_DESCRIPTOR_HANDLE;
using testing::ElementsAre;

constexpr HeapType AllHeapTypes[] = {HeapType::CbvSrvUav, HeapType::Sampler, HeapType::RenderTarget,
                                     HeapType::DepthStencil};

// The heap is a temporary, so a successful try also destroys it before returning S_OK.
HRESULT TryHeap(TestDevice& device, uint32_t type, uint32_t count, uint32_t flags = 1) {
  return Guard([&] {
    sim::DescriptorHeap(device, {HeapType{type}, count, DescriptorHeapFlags{flags}});
  });
}

TEST(DescriptorHeaps, ShaderVisibleOnesBeginWithNullDescriptorsInGpuMemory) {
  TestDevice device;
  sim::LayoutScript layouts;
  const sim::DescriptorHeap views(device, HeapType::CbvSrvUav, 1);
  const sim::DescriptorHeap samplers(device, HeapType::Sampler, 2);

  ASSERT_EQ(layouts.Created.size(), 2u);
  // Five null descriptors of 64 bytes come first, 320 bytes in all, and then the one requested:
  // 320 + 64 = 384.
  EXPECT_EQ(layouts.Created[0].Width, 384u);
  EXPECT_EQ(layouts.Created[0].Usage, RlmUsage{35});
  EXPECT_EQ(layouts.Created[0].Flags,
            (RlmFlags{UsageFlags{0x40000000}, InfoFlags{0x88000000280004}}));
  // One 16-byte entry precedes the two samplers: 16 + 2 * 16 = 48.
  EXPECT_EQ(layouts.Created[1].Width, 48u);
  EXPECT_EQ(layouts.Created[1].Usage, RlmUsage{36});

  const GpuAddress address = views.Driver().Store().GpuVa;
  const std::byte* memory = device.MemoryAt(address, 384).data();
  // The handle carries the heap's address shifted up by 20 bits and the byte offset of the slot
  // below it. Resolve has to undo this and find the same byte as the CPU handle.
  EXPECT_EQ(views.Gpu(0).Value, address << 20 | 320);
  EXPECT_EQ(views.Cpu(0).Address, memory + 320);
  EXPECT_EQ(views.Driver().Resolve(views.Gpu(0)), memory + 320);
  // The null descriptors differ in word 4 alone, which holds the index times 8: 0, 8, 16, 24 and
  // 32.
  for (uint32_t samplesLog2 = 0; samplesLog2 < 5; ++samplesLog2) {
    Words expected = NullSurfaceWords;
    expected[4] = samplesLog2 << 3;
    EXPECT_EQ(WordsAt(memory + 64 * samplesLog2, 16), expected);
  }
  // Sampler 1 lies at 16 + 1 * 16 = 32.
  EXPECT_EQ(samplers.Gpu(1).Value, samplers.Driver().Store().GpuVa << 20 | 32);
  EXPECT_THAT(WordsAt(samplers.Cpu(0).Address - 16, 4), ElementsAre(0, 1, 0, 0));
  EXPECT_EQ(views.Driver().Id(), 1u);
  EXPECT_EQ(samplers.Driver().Id(), 2u);
}

TEST(DescriptorHeaps, AllOthersAreWholePagesOfHostMemory) {
  TestDevice device;
  // Creating these heaps must leave the count of simulated calls as it was, since their memory
  // comes from the host.
  const size_t calls = sim::Calls::Total();
  const sim::DescriptorHeap targets(device, {HeapType::RenderTarget, 50, DescriptorHeapFlags{3}});
  const sim::DescriptorHeap hidden(device, {HeapType::CbvSrvUav, 1, DescriptorHeapFlags::None});
  EXPECT_EQ(sim::Calls::Total(), calls);

  // 50 descriptors of 82 bytes take 4100 bytes, just over one page, so two pages are used.
  EXPECT_EQ(targets.Driver().Store().Size, 8192u);
  // Render target handles are plain host addresses, with neither the shift nor the leading null
  // descriptors.
  EXPECT_EQ(targets.Gpu(0).Value, reinterpret_cast<uintptr_t>(targets.Cpu(0).Address));
  EXPECT_EQ(targets.Gpu(0).Value % 4096, 0u);
  // Without flags the driver offers no CPU start, yet the GPU handle still has the shifted form
  // with 320 bytes in front.
  EXPECT_FALSE(hidden.Driver().CpuStart());
  EXPECT_EQ(hidden.Gpu(0).Value,
            reinterpret_cast<uintptr_t>(hidden.Driver().Store().CpuVa) << 20 | 320);
}

TEST(DescriptorHeaps, SizesAndLimits) {
  TestDevice device(
      {.Info = InfoWith([](AdapterInfo& info) { info.DescriptorCountExponent = 32 + 4; })});
  Words sizes;
  for (uint32_t type = 0; type <= 4; ++type) {
    sizes.push_back(device.Call(DeviceDdi::GetDescriptorSizeInBytes, HeapType{type}));
  }
  // The sizes also serve as the table for the arithmetic in the other tests. Type 4 does not
  // exist, so it answers 0 and reports the first of the three errors below.
  EXPECT_THAT(sizes, ElementsAre(64, 16, 82, 136, 0));
  EXPECT_EQ(device.Call(DeviceDdi::GetGPUDescriptorHandleForHeapStart, {}).Value, 0u);
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateDescriptorHeapSize, nullptr), 0u);
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG, E_INVALIDARG));

  // An exponent of 32 + 4 allows 2^4 = 16 view descriptors, so 16 pass and 17 do not. Samplers are
  // not bound by this limit.
  EXPECT_EQ(TryHeap(device, 0, 16), S_OK);
  EXPECT_EQ(TryHeap(device, 0, 17), E_OUTOFMEMORY);
  EXPECT_EQ(TryHeap(device, 1, 17), S_OK);
  EXPECT_EQ(TryHeap(device, 2, 0), E_INVALIDARG);
  EXPECT_EQ(TryHeap(device, 4, 1), E_INVALIDARG);
  // 2^28 samplers of 16 bytes would need 2^32 bytes.
  EXPECT_EQ(TryHeap(device, 1, 1 << 28, 3), E_OUTOFMEMORY);
}

TEST(DescriptorHeaps, ApplicationWorkarounds) {
  TestDevice device({.Config = {.SelectFeatures = [](AilFeatureSet& set) {
                       set.AilD3D9on12.Enable();
                       set.AilOverrideDescriptorSize.Enable();
                       set.AilSurfaceStateHeapNullTypeInit.Enable();
                     }}});
  Words counts;
  for (const HeapType type : AllHeapTypes) {
    counts.push_back(sim::DescriptorHeap(device, type, 1'000'000).Driver().Count());
  }
  // With these features on, a count of exactly 1,000,000 is taken as bytes and divided by the
  // descriptor size, rounding up: 1,000,000 / 82 gives 12196. One less, as below, is kept as a
  // count.
  EXPECT_THAT(counts, ElementsAre(15625, 62500, 12196, 7353));
  EXPECT_EQ(sim::DescriptorHeap(device, HeapType::Sampler, 999'999).Driver().Count(), 999'999u);

  const sim::DescriptorHeap heap(device, {HeapType::CbvSrvUav, 1, DescriptorHeapFlags::CpuVisible});
  // Although one descriptor was requested, the rest of the page is initialised too: (4096 - 320) /
  // 64 = 59 slots. Byte 3 is the top byte of the first word, 0xE0 here against 0xE3 in the usual
  // null descriptor.
  for (uint32_t slot = 0; slot < 59; ++slot) EXPECT_EQ(heap.Cpu(slot).Address[3], std::byte{0xE0});
}

TEST(DescriptorHeaps, CreationSurvivesEveryFailure) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo()}) {
    SweepFailures({.Info = info}, [](TestDevice& device) {
      for (const HeapType type : AllHeapTypes) sim::DescriptorHeap(device, type, 8);
    });
  }
}

// Heaps share their pooled backing stores, which threads take and give back at once.
TEST(DescriptorHeapThreads, HeapsOfEveryTypeSideBySide) {
  TestDevice device;
  // Declared after the device, so the threads are joined before it is destroyed.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 8; ++round) {
        // Counts grow from 8 to 1024, so the threads ask for stores of differing sizes.
        for (const HeapType type : AllHeapTypes) sim::DescriptorHeap(device, type, 8 << round);
      }
    });
  }
}

TEST(DescriptorHeaps, SamplersWithBorderColoursAndTheirCopiesSurviveEveryFailure) {
  SweepFailures({}, [](TestDevice& device) {
    const sim::DescriptorHeap samplers(device, HeapType::Sampler, 4),
        copies(device, HeapType::Sampler, 4);
    SamplerDesc sampler = sim::DefaultSampler;
    sampler.Rules.AddressU = AddressMode::Border;
    for (uint32_t i = 0; i < 4; ++i) {
      // Two distinct colours over four samplers, so each colour is used twice.
      sampler.BorderColor = {float(i % 2), 0.5f, 0.0f, 1.0f};
      samplers.Write(i, sampler);
    }
    device.Check(DeviceDdi::CopyDescriptorsSimple, 4, copies.Cpu(0), samplers.Cpu(0),
                 HeapType::Sampler);
    // Back again, in ranges that do not line up.
    const sim::DescriptorHeap gathered(device, HeapType::Sampler, 4);
    const CpuHandle to[] = {gathered.Cpu(0), gathered.Cpu(2)},
                    from[] = {copies.Cpu(0), copies.Cpu(1)};
    // The first target range takes its second sampler from the second source range, so a copy has
    // to be split at the boundary of either side.
    const uint32_t toSizes[] = {2, 2}, fromSizes[] = {1, 3};
    device.Check(DeviceDdi::CopyDescriptors, 2, to, toSizes, 2, from, fromSizes, HeapType::Sampler);
    const size_t bytes = 4 * DescriptorSize(HeapType::Sampler);
    EXPECT_EQ(std::memcmp(gathered.Cpu(0).Address, samplers.Cpu(0).Address, bytes), 0);
  });
}

// Ranges of random sizes, some of them empty, with gaps between them.
struct RandomRanges {
  RandomRanges(std::mt19937& random, std::byte* memory, size_t descriptorSize, bool sized) {
    // At most five ranges of up to four descriptors plus a gap: 5 * 5 * 136 = 3400 bytes at the
    // largest size, within the 4096 of the buffers. Raising these bounds means enlarging the
    // buffers.
    for (uint32_t range = random() % 6; range > 0; --range) {
      const uint32_t size = sized ? random() % 5 : 1;
      Starts.push_back({memory});
      if (sized) Sizes.push_back(size);
      // Lists the descriptors flat, in range order, so that the n-th source pairs with the n-th
      // target.
      for (uint32_t i = 0; i < size; ++i) Descriptors.push_back(memory + i * descriptorSize);
      memory += (size + 1) * descriptorSize;
    }
  }

  std::vector<CpuHandle> Starts;
  std::vector<uint32_t> Sizes;
  std::vector<std::byte*> Descriptors;
};

TEST(DescriptorCopies, MatchCopyingOneByOne) {
  TestDevice device;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(1);
  std::vector<std::byte> source(4096);
  for (std::byte& byte : source) byte = std::byte(random());

  for (uint32_t round = 0; round < 400; ++round) {
    const HeapType type = AllHeapTypes[round % 4];
    const size_t size = DescriptorSize(type);
    std::vector<std::byte> actual(4096), expected(4096);
    // Bits 0 and 1 of the round choose the type, bit 2 sized sources and bit 3 sized targets, so
    // 16 rounds in a row cover all the combinations.
    const RandomRanges from(random, source.data(), size, round & 4);
    const RandomRanges to(random, actual.data(), size, round & 8);
    // Copying stops when the shorter side runs out.
    for (size_t i = 0; i < std::min(from.Descriptors.size(), to.Descriptors.size()); ++i) {
      std::copy_n(from.Descriptors[i], size, &expected[to.Descriptors[i] - actual.data()]);
    }
    device.Check(DeviceDdi::CopyDescriptors, to.Starts.size(), to.Starts.data(), to.Sizes.data(),
                 from.Starts.size(), from.Starts.data(), from.Sizes.data(), type);
    // Comparing whole buffers also catches writes into the gaps.
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

TEST(DescriptorCopies, OverlapsAndNullStarts) {
  TestDevice device;
  Words memory(16);
  std::iota(memory.begin(), memory.end(), 0);
  const auto sampler = [&](size_t index) {
    return CpuHandle{reinterpret_cast<std::byte*>(&memory[4 * index])};
  };
  const auto firstDwords = [&] { return Words{memory[0], memory[4], memory[8], memory[12]}; };

  // Source and target overlap by two samplers. The first words 0, 4, 8, 12 must become 0, 0, 4, 8,
  // where a naive forward copy would smear 0 over all four.
  device.Check(DeviceDdi::CopyDescriptorsSimple, 3, sampler(1), sampler(0), HeapType::Sampler);
  EXPECT_THAT(firstDwords(), ElementsAre(0, 0, 4, 8));

  const uint32_t empty[] = {0, 0};
  // Null starts are accepted as long as the ranges hold nothing to copy.
  device.Check(DeviceDdi::CopyDescriptors, 2, nullptr, empty, 1, nullptr, nullptr,
               HeapType::Sampler);

  const CpuHandle to[] = {sampler(0), sampler(1)}, from[] = {sampler(3), {}};
  // The first pair is copied before the null start of the second is met, so sampler 0 takes the 8
  // of sampler 3 and keeps it despite the error. The three calls after it write nothing.
  device.Call(DeviceDdi::CopyDescriptors, 2, to, nullptr, 2, from, nullptr, HeapType::Sampler);
  device.Call(DeviceDdi::CopyDescriptors, 1, to, nullptr, 1, nullptr, nullptr, HeapType::Sampler);
  device.Call(DeviceDdi::CopyDescriptorsSimple, 1, sampler(1), {}, HeapType::Sampler);
  device.Call(DeviceDdi::CopyDescriptorsSimple, 1, sampler(1), sampler(2), HeapType{4});
  EXPECT_EQ(device.TakeErrors(), std::vector(4, E_INVALIDARG));
  EXPECT_THAT(firstDwords(), ElementsAre(8, 0, 4, 8));
}

TEST(Fences, ArePerInstanceWhenAnyRecordIs) {
  const auto isPerInstance = [](TestDevice& device, const CreateFenceArgs& args) {
    const sim::Object<Fence> fence(
        device, device.Check(DeviceDdi::CalcPrivateFenceSize, &args), DeviceDdi::DestroyFence,
        [&](D3D12DDI_HFENCE handle) { device.Check(DeviceDdi::CreateFence, handle, &args); });
    EXPECT_EQ(fence.Driver().Records().size(), args.Count);
    return fence.Driver().IsPerInstance();
  };
  // Flags of 2 do not make a fence per instance but 3 does, so the answer turns on whether the
  // third record is included. Without records, as in the last check, a count of 3 is still valid.
  const FenceRecord records[] = {{}, {.Flags = FenceFlags{2}}, {.Flags = FenceFlags{3}}};
  SweepFailures({}, [&](TestDevice& device) {
    EXPECT_TRUE(isPerInstance(device, {3, records}));
    EXPECT_FALSE(isPerInstance(device, {2, records}));
    EXPECT_FALSE(isPerInstance(device, {3, nullptr}));
  });
}

}  // namespace
}  // namespace TORVA::test
