/*
 * Takes metacommands through creation, recording and destruction on the test device. The creation
 * tests sweep injected failures over CreateAndDestroy, or repeat it with a shader cache installed.
 * The recording tests hold a MetaCommandRun and check its Result first, because nothing can be
 * recorded with an object that was not created.
 */
#include <gmock/gmock.h>

#include "platform/ddi/metacommand_ids.h"
#include "sim/front_end/front_end.h"
#include "sim/runtime/shader_cache.h"
#include "tests/ml/descriptions.h"
#include "tests/ml/metacommand_run.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

// A GEMM whose A is managed, so that creation builds both of its kernels.
GemmDesc ManagedGemm() {
  GemmDesc desc = GemmOf(8, 4, 8);
  desc.ADesc.Flags = 2;
  return desc;
}

TEST(MetaCommandLifecycle, CreationSurvivesEveryFailure) {
  SweepFailures(
      {}, [](TestDevice& device) { CreateAndDestroy(device, MetaCommandId::Gemm, ManagedGemm()); },
      {.Errors = {E_OUTOFMEMORY, E_FAIL}});
}

TEST(MetaCommandLifecycle, StorageCreationSurvivesEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  const uint64_t desc[4] = {1, 1, 16, 0};
                  CreateAndDestroy(device, MetaCommandId::DStorageStreams, desc);
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL}});
}

TEST(MetaCommandLifecycle, AnEqualCreationCompilesNothing) {
  TestDevice device;
  sim::ShaderCache cache;
  cache.Install(device);
  const GemmDesc desc = ManagedGemm();
  CreateAndDestroy(device, MetaCommandId::Gemm, desc);
  // Read after the first creation, whose own builds fill the cache and must not be counted.
  const uint64_t builds = sim::FrontEnd::BuildCount();
  CreateAndDestroy(device, MetaCommandId::Gemm, desc);
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds);
}

TEST(MetaCommandLifecycle, AWarmExecutionAllocatesNothing) {
  MetaCommandRun run(MetaCommandId::Gemm, GemmOf(8, 4, 8));
  ASSERT_EQ(run.Result, S_OK);
  // Ten blocks of arguments fit one.
  EXPECT_EQ(run.AllocationsOfWarmExecutions(10), 0u);
}

TEST(MetaCommandLifecycle, TwoListsRecordOneObjectAtOnce) {
  MetaCommandRun run(MetaCommandId::Gemm, GemmOf(8, 4, 8));
  ASSERT_EQ(run.Result, S_OK);
  // Both threads record the same object, so an execution must not keep its progress in it. Each
  // execution gives one dispatch, hence 50 for the second list.
  EXPECT_EQ(run.DispatchesOfASecondListAtOnce(50), 50u);
}

}  // namespace
}  // namespace TORVA::test
