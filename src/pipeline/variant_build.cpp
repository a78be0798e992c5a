#include "pipeline/variant_build.h"

#include <memory>
#include <mutex>

#include "device/device.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

// What a task gets: a reference that keeps the holder alive while the task waits, and the values.
template <class Key>
struct VariantTask {
  std::shared_ptr<AsyncMeta> Holder;
  Key Values;
  uint64_t Hash;
};

std::unique_ptr<PipelineState> ConstructVariant(PipelineState& base, const GraphicsKey& key) {
  return std::make_unique<GraphicsPipelineState>(D3D12DDI_HPIPELINESTATE{}, base.GetDevice(),
                                                 base.AsGraphics().Description, &key);
}

std::unique_ptr<PipelineState> ConstructVariant(PipelineState& base, const ComputeKey& key) {
  return std::make_unique<ComputePipelineState>(D3D12DDI_HPIPELINESTATE{}, base.GetDevice(),
                                                base.AsCompute().Description, &key);
}

template <class Key>
void BuildVariant(PipelineState& base, uint64_t hash, const Key& key) {
  std::unique_ptr<PipelineState> variant = ConstructVariant(base, key);
  variant->MakeVariantOf(base);
  const std::lock_guard lock(base.Variants.Mutex);
  // Only the base's teardown removes entries, and it waits for this task first.
  const auto entry = base.Variants.ByKey.find(hash);
  if (entry != base.Variants.ByKey.end()) entry->second.swap(variant);
}

// A failed build leaves the entry empty, so that the base serves its values from then on.
template <class Key>
void RunVariantTask(void* context) {
  // Declared before the lock, so that the holder's last reference goes only after the unlock.
  const std::unique_ptr<VariantTask<Key>> task(static_cast<VariantTask<Key>*>(context));
  const std::lock_guard lock(task->Holder->Mutex);
  if (PipelineState* const base = task->Holder->Owner) {
    Guard([&] { BuildVariant(*base, task->Hash, task->Values); });
  }
}

template <class Key>
void DiscardVariantTask(void* context) {
  delete static_cast<VariantTask<Key>*>(context);
}

template <class Key>
void Request(PipelineState& base, uint64_t hash, const Key& key) {
  VariantState& variants = base.Variants;
  // The holder's mutex is not taken here: a running task takes it before the variant mutex.
  if (!variants.Holder->Owner) variants.Holder->Owner = &base;
  auto task = std::make_unique<VariantTask<Key>>(variants.Holder, key, hash);
  variants.ByKey.try_emplace(hash);

  TaskQueue& queue = base.GetDevice().TaskQueue;
  VariantTask<Key>* const context = task.release();
  if (queue.Push(TaskPriority::Urgent, RunVariantTask<Key>, DiscardVariantTask<Key>, context) == 0)
    DiscardVariantTask<Key>(context);
}

}  // namespace

void RequestVariant(PipelineState& base, uint64_t hash, const GraphicsKey& key) {
  Request(base, hash, key);
}

void RequestVariant(PipelineState& base, uint64_t hash, const ComputeKey& key) {
  Request(base, hash, key);
}

}  // namespace TORVA
