/*
 * Holds what compute and graphics pipeline states share: a unique id, the key hash, the needs
 * gathered from their kernels, and the release of variants and replacement.
 */
#include "pipeline/pipeline_state.h"

#include <algorithm>

#include "base/stage_hash.h"
#include "device/device.h"

namespace TORVA {
namespace {

// Counting starts at the last reserved packet set key, so the first id is 2 and no id is taken for
// CompleteSetKey or ModeChangeSetKey.
std::atomic<uint64_t> g_lastPipelineId = StatePacketStream::ModeChangeSetKey;

PipelineSelectKind SelectKindOf(PipelineStateKind kind) {
  return kind == PipelineStateKind::Graphics ? PipelineSelectKind::Render
                                             : PipelineSelectKind::Gpgpu;
}

}  // namespace

void AsyncMeta::ClearPending() {
  const std::lock_guard lock(Mutex);
  Owner = nullptr;
}

uint64_t KeyHashCombine(uint64_t key, uint32_t value) {
  StageHash hash;
  // A key of 0 starts from the hash's initial state; another key replaces two of its words, which
  // chains the calls and makes their order matter.
  if (key != 0) {
    hash.B = High32(key);
    hash.C = Low32(key);
  }
  hash.AddWord(value);
  return hash.Value();
}

PipelineState::PipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device, PipelineStateKind kind,
                             CompileMode mode)
    : DdiObject(handle),
      Kind(kind),
      Mode(mode),
      Id(++g_lastPipelineId),
      Select(SelectKindOf(kind), device.Info()),
      Packets(device),
      m_device(device) {}

PipelineState::~PipelineState() = default;

void PipelineState::AddKernelNeeds(const KernelInfo& kernel) {
  // The largest need is kept, not the sum. The unary plus turns the fields into plain values, as
  // the list needs one type.
  ScratchSize = std::max({ScratchSize, +kernel.ScratchSize, +kernel.SpillSize});
  NeedsEndOfWorkFlush |= kernel.NeedsEndOfWorkFlush != 0;
}

void PipelineState::ComputeKeyHash(bool isVariant) {
  Key = KeyHashCombine(KeyHashCombine(KeySeed, ToUnderlying(Mode)), isVariant);
}

void PipelineState::ReleaseDependents() noexcept {
  // The owner is cleared under each holder's lock before the dependents are destroyed, so a reader
  // under that lock finds null from then on.
  Variants.Holder->ClearPending();
  Rebuild.Holder->ClearPending();
  Variants.ByKey.clear();
  Rebuild.Replacement.reset();
}

}  // namespace TORVA
