// The kernel registry's fill by generation and filters, and the entries that it holds.

#include "ml/mlss/registry.h"

#include <gmock/gmock.h>

#include <string_view>

#include "base/bytes.h"
#include "base/stage_hash.h"
#include "ml/kernels/kernels.h"
#include "ml/mlss/library.h"

namespace MLSS::test {
namespace {

using ::testing::ElementsAreArray;

// The ids come in the registry's own order, and the tests compare them in that order.
std::vector<uint32_t> IdsOf(const KernelRegistry& registry) {
  std::vector<uint32_t> ids;
  for (const auto& [id, entry] : registry) ids.push_back(id);
  return ids;
}

// Fills a local registry and leaves the process's one alone, so the cases cannot influence each
// other. Without an adapter the generation is not used.
KernelRegistry Filled(int32_t generation, uint32_t convolution = AllKernels,
                      uint32_t gemm = AllKernels, bool withAdapter = true) {
  TORVA::AdapterInfo info{};
  info.CoreFamily = generation;
  LibraryOptions options;
  options.convolutionKernelFilter = convolution;
  options.gemmKernelFilter = gemm;
  KernelRegistry registry;
  InitKernelRegistry(registry, withAdapter ? &info : nullptr, options);
  return registry;
}

TEST(KernelRegistry, HoldsTheKernelsOfTheGenerationThatTheFiltersLetThrough) {
  const std::vector<uint32_t> twelve = {1,  7,  8,  10, 11, 12, 13, 14, 15,
                                        16, 17, 18, 20, 21, 22, 23, 24};
  // Adds 2, 3, 4, 5, 9, 25, 26 and 27 to the ids of generation 12.
  const std::vector<uint32_t> all = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27};
  struct Case {
    int32_t Generation;
    uint32_t Convolution, Gemm;
    bool WithAdapter;
    std::vector<uint32_t> Ids;
  };
  // The convolution filter acts on ids 1 to 5 and the GEMM filter on 7 to 18, while ids from 20 on
  // pass both. Filter 4 thus keeps 4 and drops 1, 2, 3 and 5. A filter that matches nothing in its
  // group, such as 6 or 0, empties the group.
  const Case cases[] = {
      {11, AllKernels, AllKernels, true, {}},
      {12, AllKernels, AllKernels, true, twelve},
      {14, AllKernels, AllKernels, true, twelve},
      {15, AllKernels, AllKernels, true, all},
      {0, AllKernels, AllKernels, false, all},  // Without an adapter, every generation.
      // One id of each group, the other group whole.
      {15, 4, AllKernels, true, {4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 20, 21, 22, 23, 24, 25, 26, 27}},
      {15, 6, 19, true, {20, 21, 22, 23, 24, 25, 26, 27}},  // Ids without a kernel take none.
      {15, 28, 0, true, {20, 21, 22, 23, 24, 25, 26, 27}},
      {12, 2, 17, true, {17, 20, 21, 22, 23, 24}},  // Id 2 needs generation 15.
  };
  for (const Case& c : cases) {
    EXPECT_THAT(IdsOf(Filled(c.Generation, c.Convolution, c.Gemm, c.WithAdapter)),
                ElementsAreArray(c.Ids))
        << "generation " << c.Generation << ", filters " << c.Convolution << ", " << c.Gemm;
  }
}

TEST(KernelRegistry, EntriesCarryTheirNamesMasksAndASourceThatDefinesTheirEntry) {
  const KernelRegistry registry = Filled(15);
  const KernelRegistryEntry& gemm = registry.at(12);
  EXPECT_EQ(gemm.id, 12u);
  EXPECT_EQ(gemm.displayName, "GemmGenericNN_4x4x8_hhx");
  EXPECT_EQ(gemm.minGeneration, 12u);
  EXPECT_THAT(gemm.masks, ElementsAreArray({0x00100000u, 0x01010101u, 0x02020202u, 0x000002f4u}));
  EXPECT_THAT(registry.at(26).masks, ::testing::Each(0xffffffffu));
  for (const auto& [id, entry] : registry) {
    ASSERT_NE(entry.source, nullptr) << id;
    // The stored block ends with the text's NUL, and the hash is the text's own.
    EXPECT_EQ(entry.source[entry.sourceSize - 1], '\0') << id;
    // The view ends at the first NUL, so equal sizes show that the text has none before its end.
    EXPECT_EQ(std::string_view(entry.source).size(), entry.sourceSize - 1) << id;
    EXPECT_NE(entry.sourceHash, 0u) << id;
    // The program is built from this source and the kernel is looked up by its entry name, so the
    // name has to occur in the text.
    EXPECT_NE(std::string_view(entry.source).find(entry.entryName), std::string_view::npos)
        << id << " " << entry.entryName;
  }
  // Two kernels with different sources must not share a hash.
  EXPECT_NE(registry.at(2).sourceHash, registry.at(3).sourceHash);
}

TEST(KernelRegistry, AnAbsentIdGetsAnEmptyEntryThatStaysAtItsAddress) {
  // Filled first, as the factory would: an entry made by the lookup would keep it from filling.
  TORVA::AdapterInfo info{};
  info.CoreFamily = 15;
  LibraryOptions options;
  options.adapterInfo = &info;
  CreateSelectors(options);
  // This empties the selector lists but leaves the registry filled, so the lookup below meets a
  // full registry.
  CleanupGlobals(nullptr);
  // Taken by reference, because the address is part of what is tested. No kernel has id 6, so the
  // lookup has to add an entry.
  KernelRegistryEntry& entry = RegistryEntry(6);
  EXPECT_EQ(entry.source, nullptr);
  EXPECT_EQ(entry.sourceSize, 0u);
  EXPECT_EQ(entry.sourceHash, 0u);
  EXPECT_TRUE(entry.entryName.empty());
  // The second lookup finds the entry that the first one added and does not make another.
  EXPECT_EQ(&RegistryEntry(6), &entry);
}

TEST(KernelRegistry, ParameterHashIsTheWordHashOfTheMetacommands) {
  const uint32_t words[] = {1, 2, 3, 4};
  EXPECT_EQ(ParameterHash(words), TORVA::HashWords(TORVA::BytesAt(words, sizeof words)));
  // The length counts too: a prefix of the same words has another hash.
  EXPECT_NE(ParameterHash(words), ParameterHash(std::span(words).first(3)));
}

}  // namespace
}  // namespace MLSS::test
