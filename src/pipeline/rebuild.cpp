/*
 * Moves a pipeline state from its quick form to a final compile in the background.
 * RequestRecompile lets one caller through for each priority and queues RunRebuild with a heap
 * copy of the holder's shared pointer. RunRebuild claims the rebuild by moving the status from
 * None to Rebuilding, stores the replacement and marks it Ready, after which ReadyReplacement
 * hands it out. CancelRebuild ends a rebuild by marking it Cancelled.
 */
#include "pipeline/rebuild.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "device/device.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

// What a task gets: a reference that keeps the holder alive while the task waits.
using TaskContext = std::shared_ptr<AsyncMeta>;

void SetStatus(RebuildState& rebuild, RebuildStatus status) {
  const std::unique_lock lock(rebuild.StatusLock);
  rebuild.Status = status;
}

std::unique_ptr<PipelineState> BuildReplacement(PipelineState& pipeline) {
  Device& device = pipeline.GetDevice();
  if (pipeline.IsGraphics()) {
    GraphicsPipelineDescription description = pipeline.AsGraphics().Description;
    description.Mode = CompileMode::Final;
    return std::make_unique<GraphicsPipelineState>(D3D12DDI_HPIPELINESTATE{}, device, description);
  }

  // The final compile works in a shader of its own, which the pipeline state keeps.
  ComputePipelineState& compute = pipeline.AsCompute();
  ComputePipelineDescription description = compute.Description;
  description.Mode = CompileMode::Final;
  std::unique_ptr<ComputeShader> shader;
  if (description.Shader) {
    shader = std::make_unique<ComputeShader>(D3D12DDI_HSHADER{}, device,
                                             description.Shader->RebuildDescription());
    description.Shader = shader.get();
  }
  auto replacement =
      std::make_unique<ComputePipelineState>(D3D12DDI_HPIPELINESTATE{}, device, description);
  // The move leaves the shader at the same address, so the pointer given in the description stays
  // valid.
  replacement->RebuildShader = std::move(shader);
  return replacement;
}

void RunRebuild(void* context) {
  // Frees the heap-allocated reference on every return. It is declared before the lock, so that
  // the mutex is unlocked before the reference goes, which may be the last one to the object
  // holding that mutex.
  const std::unique_ptr<TaskContext> holder(static_cast<TaskContext*>(context));
  AsyncMeta& meta = **holder;
  const std::lock_guard lock(meta.Mutex);
  PipelineState* const pipeline = meta.Owner;
  if (!pipeline) return;
  RebuildState& rebuild = pipeline->Rebuild;
  {
    const std::unique_lock status(rebuild.StatusLock);
    // Each priority may have queued a task. The one that runs second finds the status moved on and
    // leaves.
    if (rebuild.Status != RebuildStatus::None) return;
    rebuild.Status = RebuildStatus::Rebuilding;
  }

  std::unique_ptr<PipelineState> replacement = BuildReplacement(*pipeline);
  replacement->Parent = pipeline;
  {
    const std::unique_lock replacing(rebuild.ReplacementLock);
    replacement.swap(rebuild.Replacement);
  }
  // Ready comes last, because ReadyReplacement dereferences the replacement without a null check
  // once it sees this status.
  SetStatus(rebuild, RebuildStatus::Ready);
}

void CancelRebuild(void* context) {
  const std::unique_ptr<TaskContext> holder(static_cast<TaskContext*>(context));
  AsyncMeta& meta = **holder;
  const std::lock_guard lock(meta.Mutex);
  if (!meta.Owner) return;
  SetStatus(meta.Owner->Rebuild, RebuildStatus::Cancelled);
  meta.Owner = nullptr;
}

}  // namespace

RebuildStatus RebuildStatusOf(PipelineState& pipeline) {
  const std::shared_lock lock(pipeline.Rebuild.StatusLock);
  return pipeline.Rebuild.Status;
}

void RequestRecompile(PipelineState& pipeline, TaskPriority priority) noexcept {
  RebuildState& rebuild = pipeline.Rebuild;
  const size_t path = priority == TaskPriority::Urgent ? 1 : 0;
  // Every later bind of a pipeline state whose rebuild is pending ends here.
  if (rebuild.Requested[path].load(std::memory_order_relaxed)) return;
  if (RebuildStatusOf(pipeline) != RebuildStatus::None) return;
  // Several threads may pass the checks above together; the exchange lets one of them go on.
  if (rebuild.Requested[path].exchange(true)) return;

  TaskContext* context = nullptr;
  if (Failed(Guard([&] { context = new TaskContext(rebuild.Holder); }))) return;
  {
    const std::lock_guard lock(rebuild.Holder->Mutex);
    if (!rebuild.Holder->Owner) rebuild.Holder->Owner = &pipeline;
  }
  TaskQueue& queue = pipeline.GetDevice().TaskQueue;
  // On zero the cancel runs here and frees the context. It takes the holder's mutex itself, so the
  // lock above must have been released by now.
  if (queue.Push(priority, RunRebuild, CancelRebuild, context) == 0) CancelRebuild(context);
}

PipelineState& ReadyReplacement(PipelineState& pipeline) {
  RebuildState& rebuild = pipeline.Rebuild;
  if (RebuildStatusOf(pipeline) != RebuildStatus::Ready) return pipeline;
  const std::shared_lock lock(rebuild.ReplacementLock);
  return *rebuild.Replacement;
}

}  // namespace TORVA
