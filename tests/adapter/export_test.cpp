// The shared object as a host sees it that shares no declaration with the driver.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace TORVA::test {
namespace {

TEST(Export, IsTheOnlySymbol) {
  FILE* const nm = popen("nm -Dj --defined-only '" TORVA_LIBRARY_DIR "/libtorva.so'", "r");
  ASSERT_NE(nm, nullptr);
  std::string symbols(4096, '\0');
  symbols.resize(fread(symbols.data(), 1, symbols.size(), nm));
  EXPECT_EQ(pclose(nm), 0);
  EXPECT_EQ(symbols, "OpenAdapter_Vela2\n");
}

TEST(Export, ServesAHostThatKnowsOnlyTheByteLayouts) {
  void* const driver = dlopen(TORVA_LIBRARY_DIR "/libtorva.so", RTLD_NOW);
  ASSERT_NE(driver, nullptr) << dlerror();
  const auto open = reinterpret_cast<uint32_t (*)(void*)>(dlsym(driver, "OpenAdapter_Vela2"));

  std::vector<uint8_t> block(8 + 5048);
  StoreUnaligned<uint32_t>(&block[4], 9);
  StoreUnaligned<uint16_t>(&block[8 + 736], 0x20);
  StoreUnaligned<uint32_t>(&block[8 + 1144], 10);
  std::array<void*, 9> funcs{};
  std::array<void*, 4> args{&funcs, nullptr, nullptr, funcs.data()};

  EXPECT_EQ(open(nullptr), 0x80070057);
  EXPECT_EQ(open(&args), 0x80070057);
  args[1] = block.data();
  for (const uint32_t version : {20199, 20201}) {
    StoreUnaligned(&block[0], version);
    EXPECT_EQ(open(&args), 0x80070057);
  }
  StoreUnaligned<uint32_t>(&block[0], 20200);
  ASSERT_EQ(open(&args), 0u);

  EXPECT_EQ(LoadUnaligned<uint32_t>(&block[4]), 1u);
  EXPECT_EQ(std::ranges::find(funcs, nullptr) - funcs.begin(), 8);
  void* const hAdapter = args[1];
  EXPECT_THAT((LoadUnaligned<std::array<uint64_t, 3>>(hAdapter)),
              testing::ElementsAre(testing::Ne(0u), 0u, 0u));

  uint32_t count = 0;
  std::array<uint64_t, 4> versions{};
  const auto getVersions = reinterpret_cast<uint32_t (*)(void*, uint32_t*, void*)>(funcs[3]);
  EXPECT_EQ(getVersions(hAdapter, &count, &versions), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_THAT(versions,
              testing::ElementsAre(0xC0002'00080000, 0xC000A'00050000, 0xC0014'00080000, 0));

  std::array<uint32_t, 9> shaderCaps{};
  const std::array<uint64_t, 4> question{1004, 0, uintptr_t(&shaderCaps), sizeof shaderCaps};
  EXPECT_EQ(reinterpret_cast<uint32_t (*)(void*, const void*)>(funcs[4])(hAdapter, &question), 0u);
  EXPECT_EQ(shaderCaps[8], 160u);

  EXPECT_EQ(reinterpret_cast<uint32_t (*)(void*, uint32_t*)>(funcs[5])(hAdapter, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reinterpret_cast<uint32_t (*)(void*)>(funcs[2])(hAdapter), 0u);
}

}  // namespace
}  // namespace TORVA::test
