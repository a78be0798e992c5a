#include "adapter/front_end_library.h"

#include <gmock/gmock.h>

#include <thread>

#include "sim/common/calls.h"
#include "tests/support/adapter.h"

namespace TORVA::test {
namespace {

// One thread keeps failing to start the front end, which writes its state back to unloaded, while
// another keeps finding no front end at all and so compiles nothing. The second must decide that
// from what its own load saw under the lock, or the thread sanitizer reports the pair.
TEST(FrontEndLibrary, AFailedStartOnOneThreadLeavesACompileOnAnotherUnraced) {
  const TestAdapter adapter;
  OpenClFrontEnd& frontEnd = adapter.Driver().CompilerRecordA;
  constexpr int Rounds = 100;
  sim::Calls::Fail("InitializeFrontEnd", E_FAIL, 0, Rounds);

  const auto compile = [&](const char* fileName) {
    ComputeOutput program;
    RootLayout layout;
    KernelExtras extras{};
    const HRESULT result = Guard([&] {
      CompileWithFrontEnd(frontEnd, fileName, "__kernel void k() {}", "", false, program, layout,
                          extras);
    });
    EXPECT_EQ(program.Record.ConstantDataSize, 0u);
    return result;
  };
  std::thread starter([&] {
    for (int i = 0; i < Rounds; ++i) EXPECT_EQ(compile(FrontEndLibraryName), E_FAIL);
  });
  for (int i = 0; i < Rounds; ++i) EXPECT_EQ(compile("libtorva-absent-front-end.so"), S_OK);
  starter.join();

  // Every start failed, so the next load starts the front end for real.
  EXPECT_TRUE(LoadOpenClFrontEnd(frontEnd, FrontEndLibraryName).Usable);
}

}  // namespace
}  // namespace TORVA::test
