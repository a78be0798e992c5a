/*
 * Checks root signatures from description to encoded memory: the hash of the description, the
 * driver's own copy of it, the offsets laid out for its parameters, and the static samplers
 * written to a pool on the device. A simulated compiler supplies the layout and tags the values it
 * encodes, and the tests remove or expect those tags. The oldest and the newest interface are
 * compared because the oldest has no flags on ranges and root descriptors. Signatures are scoped
 * so that some checks run after they are destroyed.
 */
#include "descriptor/root_signature.h"

#include <gmock/gmock.h>

#include <set>
#include <thread>

#include "base/hash.h"
#include "sim/compiler/compiler.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/root_signature.h"
#include "tests/descriptor/descriptor_words.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// The fifth field holds the flags, here 8, which the oldest interface drops. The sixth is the
// offset in the table.
constexpr DescriptorRange TextureRanges[] = {{DescriptorRangeType::ShaderResource, 4, 1, 2, 8, 0},
                                             {DescriptorRangeType::ConstantBuffer, 1, 0, 0, 8, 4}};
constexpr DescriptorRange SamplerRange{DescriptorRangeType::Sampler, 2, 0, 0, 0, 0};

// Constants, a root descriptor, and tables with two, one and no ranges. The offsets and hashes
// below depend on this order.
const std::vector<RootParameter> EveryKindOfParameter = {
    sim::RootConstantsAt(5, 3, ShaderVisibility::Vertex),
    {.ParameterType = RootParameterType::ConstantBufferView, .Descriptor = {6, 7, 2}},
    {.DescriptorTable = {2, TextureRanges}, .Visibility = ShaderVisibility::Pixel},
    sim::RootTable(SamplerRange),
    {.DescriptorTable = {0, nullptr}},
};

StaticSampler BorderSampler(uint32_t color) {
  return {.Rules = {.AddressU = AddressMode::Border,
                    .AddressV = AddressMode::Wrap,
                    .AddressW = AddressMode::Wrap},
          .BorderColor = StaticBorderColor{color},
          .MinLOD = 1.0f,
          .MaxLOD = 2.0f,
          .ShaderRegister = 9};
}

uint64_t HashOfWords(const Words& words) { return CityHash64(std::as_bytes(std::span(words))); }

// The stand-in compiler tags the offset that it encodes.
Words SamplerSlot(TestDevice& device, uint32_t pointer) {
  // Removing the tag leaves a byte offset from the base of the pool.
  const GpuAddress base = device.Driver().RootSignatureMemory.Pool.Base();
  return WordsAt(device.MemoryAt(base + pointer - sim::Compiler::StaticSamplerTag, 32).data(), 8);
}

TEST(RootSignatures, EachVersionHashesWhatItWasGiven) {
  TestDevice device, old({.Version = DdiVersion::Of(Interface12_2)});
  const auto hash = [](TestDevice& on, auto... description) {
    return sim::RootSignature(on, description...).Driver().DescriptionHash();
  };
  // Each row is one parameter: type, visibility, then its contents. The table row reads type 0,
  // visibility 5 and 2 ranges, followed by six words per range. The ranges go in by value, not by
  // address.
  EXPECT_EQ(hash(device, EveryKindOfParameter),
            HashOfWords({1, 1, 5, 0, 3,                                //
                         2, 0, 6, 7, 2,                                //
                         0, 5, 2, 0, 4, 1, 2, 8, 0, 2, 1, 0, 0, 8, 4,  //
                         0, 0, 1, 3, 2, 0, 0, 0, 0,                    //
                         0, 0}));
  // Without flags the root descriptor loses its last word, 2, and a range has five words instead
  // of six.
  EXPECT_EQ(hash(old, EveryKindOfParameter), HashOfWords({1, 1, 5, 0, 3,                          //
                                                          2, 0, 6, 7,                             //
                                                          0, 5, 2, 0, 4, 1, 2, 0, 2, 1, 0, 0, 4,  //
                                                          0, 0, 1, 3, 2, 0, 0, 0,                 //
                                                          0, 0}));
  const std::vector<RootParameter> none;
  for (TestDevice* on : {&device, &old}) {
    // With neither parameters nor samplers the hash is 0. A sampler alone gives the same hash on
    // both interfaces, with its LODs as float bits, and the 0x41 flags do not enter into it.
    EXPECT_EQ(hash(*on, none), 0u);
    EXPECT_EQ(hash(*on, none, std::vector{BorderSampler(2)}, 0x41u),
              HashOfWords({0, 4, 1, 1, 0, 0, 0, 2, 0x3F800000, 0x40000000, 9, 0, 0}));
  }
}

TEST(RootSignatures, KeepTheirOwnDescriptionAndTheCompilersLayout) {
  for (const DdiVersion version : {DdiVersion::Of(Interface12_2), NewestDdiVersion}) {
    TestDevice device({.Version = version});
    const sim::RootSignature created(device, EveryKindOfParameter, {BorderSampler(0)}, 0x41);
    const RootSignature& signature = created.Driver();
    // Three constants take 12 bytes, and the 8-byte descriptor address is aligned up to 16. The
    // tables take 4 bytes apiece from 24 on, and the sixth entry, 36, is the end of the arguments.
    EXPECT_THAT(signature.ParameterOffsets(), ElementsAre(0, 16, 24, 28, 32, 36));
    EXPECT_EQ(signature.RootArgumentSize(), 36u);
    EXPECT_EQ(uint64_t{signature.Layout().Flags}, 0x41u);

    const bool keepsFlags = version == NewestDdiVersion;
    const auto parameters = signature.Parameters();
    const DescriptorRange* ranges = parameters[2].DescriptorTable.DescriptorRanges;
    // The ranges are copied, so the caller's arrays need not outlive creation.
    EXPECT_NE(ranges, TextureRanges);
    EXPECT_EQ(WordsAt(BytesOf(ranges[1]).data(), 6), (Words{2, 1, 0, 0, keepsFlags ? 8u : 0u, 4}));
    EXPECT_EQ(parameters[1].Descriptor.Flags, keepsFlags ? 2u : 0u);
    // The copied ranges of all tables lie in one array, in parameter order: two for parameter 2,
    // then one for parameter 3. The empty table points just past them on the newest interface and
    // is null on the oldest.
    EXPECT_EQ(parameters[3].DescriptorTable.DescriptorRanges, ranges + 2);
    EXPECT_EQ(parameters[4].DescriptorTable.DescriptorRanges, keepsFlags ? ranges + 3 : nullptr);

    // Just the offset in the low bits of the handle is encoded, and the heap address above it is
    // dropped. A sampler table adds its tag, while a table without ranges is encoded like one of
    // views.
    EXPECT_EQ(signature.EncodeTable(2, {0xABC'0000'0140}), 0x140u);
    EXPECT_EQ(signature.EncodeTable(3, {0x10}), 0x10 | sim::Compiler::SamplerTableTag);
    EXPECT_EQ(signature.EncodeTable(4, {0x40}), 0x40u);
  }
}

TEST(RootSignatures, StaticSamplersNeedNoLayout) {
  TestDevice device;
  {
    // The block ends the signature's life before the calls are counted below.
    const sim::RootSignature created(device, {},
                                     {BorderSampler(1), BorderSampler(2), BorderSampler(3)});
    EXPECT_EQ(created.Driver().RootArgumentSize(), 0u);
    const auto pointers = created.Driver().StaticSamplerPointers();
    // The samplers of one signature take adjacent slots of 32 bytes.
    ASSERT_THAT(pointers, ElementsAre(pointers[0], pointers[0] + 32, pointers[0] + 64));

    constexpr uint32_t One = 0x3F800000;
    const Words colors[] = {{0, 0, 0, One}, {One, One, One, One}, {0, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
      const Words slot = SamplerSlot(device, pointers[i]);
      EXPECT_THAT(slot, ElementsAre(0x100000, 0x10020003, testing::_, 0x7E100, 0, 0, 0, 0));
      // Word 2 holds the colour's offset in the pool plus 1, so the 1 is taken off before reading
      // it.
      const GpuAddress color = device.Driver().RootSignatureMemory.Pool.Base() + slot[2] - 1;
      EXPECT_EQ(WordsAt(device.MemoryAt(color, 16).data(), 4), colors[i]);
    }
  }
  EXPECT_EQ(sim::Calls::Count("CreateRootLayout"), 0u);
  // Destruction makes the release call even though no layout was created.
  EXPECT_EQ(sim::Calls::Count("ReleaseRootLayout"), 1u);
}

TEST(RootSignatures, ThreadsNeverShareASamplerSlot) {
  constexpr uint32_t ThreadCount = 4, Rounds = 100;
  TestDevice device;
  std::vector<std::vector<uint32_t>> pointers(ThreadCount);
  {
    // Leaving this block joins the threads, so the vectors and slots are read after all writing
    // has ended.
    std::vector<std::jthread> threads;
    for (uint32_t thread = 0; thread < ThreadCount; ++thread) {
      threads.emplace_back([&, thread] {
        StaticSampler sampler = BorderSampler(thread);
        // The minimum LOD ends up in the top four bits of the slot's second word, which marks the
        // slot with the thread that wrote it.
        sampler.MinLOD = static_cast<float>(thread);
        for (uint32_t round = 0; round < Rounds; ++round) {
          const sim::RootSignature created(device, EveryKindOfParameter, {sampler, sampler});
          for (const uint32_t pointer : created.Driver().StaticSamplerPointers()) {
            // A thread appends to its own vector alone, so no lock is needed.
            pointers[thread].push_back(pointer);
          }
        }
      });
    }
  }
  std::set<uint32_t> distinct;
  for (uint32_t thread = 0; thread < ThreadCount; ++thread) {
    for (const uint32_t pointer : pointers[thread]) {
      distinct.insert(pointer);
      // By now the signatures are gone, yet their slots must still carry the writer's mark.
      ASSERT_EQ(SamplerSlot(device, pointer)[1] >> 28, thread);
    }
  }
  // 4 * 100 * 2 = 800 distinct slots: equal samplers in one signature do not share a slot, and
  // those of destroyed signatures are not handed out again during the run.
  EXPECT_EQ(distinct.size(), ThreadCount * Rounds * 2);
}

TEST(RootSignatures, CreationSurvivesEveryFailure) {
  sim::Compiler::WatchEncodePointer = true;
  // The switch is static, so it has to be turned off on leaving the test, or later ones would run
  // with it on.
  const ScopeExit unwatch([] { sim::Compiler::WatchEncodePointer = false; });
  for (const DdiVersion version : {DdiVersion::Of(Interface12_2), NewestDdiVersion}) {
    SweepFailures({.Version = version},
                  [](TestDevice& device) {
                    sim::RootSignature(device, EveryKindOfParameter, {BorderSampler(1)});
                  },
                  {.Errors = {E_OUTOFMEMORY, E_FAIL}});
  }
}

}  // namespace
}  // namespace TORVA::test
