// What graphics and compute pipeline states have in common. The runtime's handle owns a pipeline
// state; replacements and variants have no handle and belong to their parent.
//
// Any number of command lists read it at once. Nothing changes after construction except `Packets`,
// `Rebuild` and `Variants`, which carry their own locks.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "device/pipeline_select.h"
#include "pipeline/description.h"
#include "pipeline/packet_stream.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/profile/profile_record.h"
#include "platform/ddi/object.h"

namespace TORVA {

class ComputePipelineState;
class GraphicsPipelineState;

enum class PipelineStateKind : uint32_t { Graphics = 0, Compute = 1 };

// How a background task reaches its pipeline state, which it may outlive. The mutex guards the
// owner and comes before the pipeline state's own locks.
struct AsyncMeta {
  // Waits for a task that is running, and leaves later ones without an owner.
  void ClearPending();

  std::mutex Mutex;
  PipelineState* Owner = nullptr;  // Set by the first request.
};

enum class RebuildStatus : uint32_t { None = 0, Rebuilding = 2, Ready = 3, Cancelled = 4 };

// The replacement of a quickly compiled pipeline state. The two locks are taken one at a time.
struct RebuildState {
  const std::shared_ptr<AsyncMeta> Holder = std::make_shared<AsyncMeta>();
  std::shared_mutex StatusLock;
  RebuildStatus Status = RebuildStatus::None;
  std::shared_mutex ReplacementLock;
  std::unique_ptr<PipelineState> Replacement;
  std::array<std::atomic<bool>, 2> Requested{};  // For each of the device's task queues.
  std::atomic<bool> Bound = false;
  std::atomic<bool> SerializesReplacement = false;  // A library has sized it.
};

// The pipeline states that are specialised for values of constants, by the hash of those values,
// and the profiles that choose the values. The mutex guards the map; a variant that is still being
// built is null there. The profiles are set when the pipeline state is created.
struct VariantState {
  bool Specializes() const { return ProfiledStages != 0; }
  StageProfile& Profile(ShaderStage stage) { return Profiles[ToUnderlying(stage)]; }

  const std::shared_ptr<AsyncMeta> Holder = std::make_shared<AsyncMeta>();
  std::mutex Mutex;
  std::unordered_map<uint64_t, std::unique_ptr<PipelineState>> ByKey;

  uint32_t ProfiledStages = 0;                          // Of `StageBit`s.
  std::array<StageProfile, ShaderStageLimit> Profiles;  // By stage.
};

// Folds a value into a key. Unlike a stage key, it starts its first word afresh for each value.
uint64_t KeyHashCombine(uint64_t key, uint32_t value);

class PipelineState : public DdiObject<PipelineState> {
 public:
  virtual ~PipelineState();

  bool IsGraphics() const { return Kind == PipelineStateKind::Graphics; }
  bool IsCompute() const { return Kind == PipelineStateKind::Compute; }

  // For a pipeline state of that kind. Each is defined beside its class.
  inline GraphicsPipelineState& AsGraphics();
  inline ComputePipelineState& AsCompute();

  Device& GetDevice() const { return m_device; }

  // A variant's draws choose again, each time, which variant of its base to bind.
  void MakeVariantOf(PipelineState& base) {
    Parent = &base;
    PlainDraws = false;
  }

  const PipelineStateKind Kind;
  CompileMode Mode;  // Construction makes it final where a quick compile would gain nothing.
  // Unique in the process, and never the key of one of the two fixed packet sets.
  const uint64_t Id;
  uint32_t ScratchSize = 0;  // The most that a thread of any stage needs.
  bool NeedsEndOfWorkFlush = false;
  bool NeedsRegisterOverride = false;
  PipelineState* IndirectVariant = nullptr;  // Bound instead for a command signature that patches.
  PipelineState* Parent = nullptr;           // Of a replacement or a variant.
  // A graphics pipeline state, not a variant, whose draws have no work beside their primitive and
  // constants: no views, heap bases, driver root argument, end-of-work flush or profiled stages.
  // Most have none, and their draws take one test for all of it. A rebuilt replacement keeps its
  // own, since a quick pipeline state has no variants.
  bool PlainDraws = false;
  const PipelineSelectCommands Select;

  StatePacketStream Packets;
  PipelineBuffers Buffers;

  static constexpr uint64_t KeySeed = 0;
  uint64_t Key = 0;
  RebuildState Rebuild;
  VariantState Variants;

 protected:
  PipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device, PipelineStateKind kind,
                CompileMode mode);

  // Takes note of what a stage's kernel asks of the lists that run it.
  void AddKernelNeeds(const KernelInfo& kernel);
  void ComputeKeyHash(bool isVariant);

  // A derived destructor calls it first: tasks, variants and the replacement use its members.
  void ReleaseDependents() noexcept;

 private:
  Device& m_device;
};

}  // namespace TORVA
