/*
 * Tests how a quickly compiled pipeline is replaced by a final one in the background. Binding a
 * quick pipeline, or calling RequestRecompile, queues a task with the runtime; RunBackgroundWork
 * then plays the runtime's part and runs what is queued. Once the task has stored the replacement
 * and set the status to Ready, the next bind takes the replacement instead. The other tests cover
 * refusal, priorities, failures and a pipeline that is destroyed before its task has finished.
 */
#include "pipeline/rebuild.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

// A drawing whose device lets pipelines be compiled quickly and rebuilt later.
struct QuickDrawing : Drawing {
  // The mode must be set before a pipeline is created, since that is when the quick compilation is
  // chosen.
  QuickDrawing() { Device.Driver().TaskQueue.Mode = BackgroundProcessingMode::Allowed; }

  // Binds through the runtime and returns what the driver's list really holds, which is the
  // replacement once there is one.
  const PipelineState* Bind(const sim::Pipeline& pipeline) {
    List.SetPipeline(pipeline);
    return Driver().Pipeline.Bound;
  }
};

TEST(Rebuild, BindsTheRebuiltPipelineAfterTheRuntimesCallback) {
  QuickDrawing drawing;
  // The same uses as in the creation tests, where a program with them is compiled quickly as soon
  // as background work is allowed.
  const ProgramUses differs{.NonRootVariant = true};
  const sim::Pipeline* pipelines[] = {&drawing.Graphics({.Pixel = Program(2, differs)}),
                                      &drawing.Compute(Program(3, differs))};
  for (const sim::Pipeline* pipeline : pipelines) {
    PipelineState& quick = pipeline->Driver();
    ASSERT_EQ(quick.Mode, CompileMode::Quick);
    EXPECT_EQ(drawing.Bind(*pipeline), &quick);
    EXPECT_EQ(drawing.Bind(*pipeline), &quick);
    EXPECT_EQ(RebuildStatusOf(quick), RebuildStatus::None);

    // One request, however often it was bound.
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    EXPECT_EQ(RebuildStatusOf(quick), RebuildStatus::Ready);
    const PipelineState* replacement = quick.Rebuild.Replacement.get();
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->Parent, &quick);
    EXPECT_EQ(replacement->Mode, CompileMode::Final);
    EXPECT_EQ(drawing.Bind(*pipeline), replacement);
    EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
  }
  // Both rebuilt pipelines are still bound here, one for graphics and one for compute, so the run
  // uses the replacements.
  drawing.List.Draw();
  drawing.List.Dispatch();
  drawing.Run();
}

TEST(Rebuild, IsCancelledWhereBackgroundWorkIsNotAllowed) {
  Drawing drawing;
  const sim::ComputePipeline& pipeline = drawing.Compute(Program(4));
  PipelineState& state = pipeline.Driver();
  // Set by hand: this device does not allow background work, so it would not compile the pipeline
  // quickly itself.
  state.Mode = CompileMode::Quick;
  drawing.List.SetPipeline(pipeline);
  EXPECT_EQ(RebuildStatusOf(state), RebuildStatus::Cancelled);
  EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
  EXPECT_EQ(drawing.Driver().Pipeline.Bound, &state);

  // A runtime that refuses the work cancels it as well.
  QuickDrawing refused;
  // Only the queueing fails, so the pipeline is still created and the refusal shows at the bind.
  sim::Calls::Fail("QueueBackgroundWork");
  const sim::ComputePipeline& other = refused.Compute(Program(5));
  refused.List.SetPipeline(other);
  EXPECT_EQ(RebuildStatusOf(other.Driver()), RebuildStatus::Cancelled);
}

TEST(Rebuild, ServesUrgentRequestsFirstAndOncePerPriority) {
  QuickDrawing drawing;
  PipelineState& first = drawing.Compute(Program(6)).Driver();
  PipelineState& second = drawing.Compute(Program(7)).Driver();
  RequestRecompile(first, TaskPriority::Normal);
  RequestRecompile(first, TaskPriority::Normal);
  RequestRecompile(second, TaskPriority::Urgent);
  RequestRecompile(second, TaskPriority::Urgent);
  // Four requests leave two tasks, one for each pipeline. Running just one of them picks the
  // second pipeline, although it was requested later.
  EXPECT_EQ(drawing.Device.RunBackgroundWork(1), 1u);
  EXPECT_EQ(RebuildStatusOf(second), RebuildStatus::Ready);
  EXPECT_EQ(RebuildStatusOf(first), RebuildStatus::None);
  // The other priority's request finds the rebuild done, and queues nothing.
  RequestRecompile(second, TaskPriority::Normal);
  // The one task that runs here is the first pipeline's, still waiting from before.
  EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
  EXPECT_EQ(RebuildStatusOf(first), RebuildStatus::Ready);
}

TEST(Rebuild, AFailedRebuildKeepsTheQuickPipelineForGood) {
  QuickDrawing drawing;
  const sim::ComputePipeline& pipeline = drawing.Compute(Program(8));
  PipelineState& quick = pipeline.Driver();
  drawing.List.SetPipeline(pipeline);
  sim::Calls::Fail("CreateComputeShader");
  EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
  // The status stays at Rebuilding after the failure. That is what keeps a later request, even an
  // urgent one, from queueing another attempt.
  EXPECT_EQ(RebuildStatusOf(quick), RebuildStatus::Rebuilding);
  RequestRecompile(quick, TaskPriority::Urgent);
  EXPECT_EQ(drawing.Device.RunBackgroundWork(), 0u);
  EXPECT_EQ(drawing.Bind(pipeline), &quick);
}

TEST(Rebuild, APipelineMayGoBeforeOrWhileItsTaskRuns) {
  for (const bool concurrently : {false, true}) {
    QuickDrawing drawing;
    // Held by pointer so that the pipeline can go while the device and its queued task stay.
    auto pipeline =
        std::make_unique<sim::ComputePipeline>(drawing.Device, drawing.Root, Program(9));
    const std::weak_ptr<AsyncMeta> holder = pipeline->Driver().Rebuild.Holder;
    RequestRecompile(pipeline->Driver(), TaskPriority::Normal);
    if (concurrently) {
      std::thread runtime([&] { drawing.Device.RunBackgroundWork(); });
      // The destruction races with the task on purpose: either may come first, and both orders
      // must work. The join makes sure that the task has let go of the holder before it is
      // checked.
      pipeline.reset();
      runtime.join();
    } else {
      pipeline.reset();
      // The queued task shares the holder, which therefore outlives the pipeline until the task
      // has run and found no owner.
      EXPECT_FALSE(holder.expired());
      EXPECT_EQ(drawing.Device.RunBackgroundWork(), 1u);
    }
    EXPECT_TRUE(holder.expired());
  }
}

// A rebuild has nobody to tell of a failure: it leaves the quick pipeline in place, and nothing
// else behind. The scenario reports it.
TEST(Rebuild, SurvivesEveryFailure) {
  SweepFailures(
      {},
      [](TestDevice& device) {
        device.Driver().TaskQueue.Mode = BackgroundProcessingMode::Allowed;
        const sim::RootSignature root(device, {});
        const sim::ComputePipeline pipeline(device, root, Program(3, {.NonRootVariant = true}));
        sim::CommandList list(device);
        list.SetComputeRoot(root);
        list.SetPipeline(pipeline);
        device.RunBackgroundWork();
        // A failed rebuild returns no error, so the scenario raises one itself; otherwise the
        // sweep would take the run for a success.
        Require(RebuildStatusOf(pipeline.Driver()) == RebuildStatus::Ready, E_OUTOFMEMORY);
        // The second bind takes the replacement, so this path is part of the sweep too.
        list.SetPipeline(pipeline);
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL},
       .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
