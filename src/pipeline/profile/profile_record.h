// What a pipeline state learns about the values that its shaders' constants take, so that it can
// be specialised for the values that hardly change.
//
// The compiler names, for each stage, the constants that a known value would make cheaper, with
// the values that it expects. A profile record keeps statistics of the values that draws and
// dispatches really read, over intervals between presents. When enough intervals are done, each
// constant has up to five selected values, or is given up, and the result goes to the stage's
// specialisation descriptor, which from then on says which values make a variant.
//
// A record is built before its pipeline state is published. Then every list that records with the
// pipeline state samples into it under its mutex; the atomic members are also read without it. A
// descriptor is written once, and read by any thread without a lock.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/compiler_input.h"
#include "platform/compiler_records.h"
#include "platform/shader_stage.h"

namespace TORVA {

class Device;
class RootSignature;
class Shader;
struct ProfilingSettings;

// Where a constant's value comes from, without the constant's own offset.
struct ConstantSource {
  CandidateKind Kind;
  uint32_t RootOffset;      // For a root constant, the constant's own offset, and so 0 here.
  uint32_t ConstantOffset;  // 0 here, but for a root constant its second identifier.
  uint32_t TableOffset;

  friend bool operator==(const ConstantSource&, const ConstantSource&) = default;

  // The key record that says that the constant at `offset` holds `value`.
  KeyRecord KeyFor(uint32_t offset, uint32_t value) const;
};

enum class ConstantState : uint8_t { Profiling = 0, Selected = 1, GivenUp = 2 };

inline constexpr uint32_t MaxSelectedValues = 5;

// A value that the compiler expects, with how much it would gain.
struct ExpectedValue {
  uint32_t Value;
  uint32_t Weight;
};

struct ValueTally {
  uint32_t Value;
  uint32_t LastInterval;  // In which it was seen.
  uint8_t Intervals;      // In which it was seen.
  uint8_t Run;            // Of intervals in a row.
};

struct ConstantStatistics {
  uint32_t Offset;  // Of the constant, in the memory that its source names.
  ConstantState State = ConstantState::Profiling;
  bool Touched = false;  // Since the end of the last interval.

  // The compiler would gain from any value. The expected values then do not limit those counted.
  bool AnyValue = false;
  uint32_t AnyValueWeight = 0;
  // By weight, highest first. Only the first `LiveExpected` count.
  std::vector<ExpectedValue> Expected;
  uint8_t LiveExpected = 0;

  bool Seen = false;  // In this interval.
  uint32_t LastValue = 0;
  uint32_t Changes = 0;  // In this interval.
  uint32_t IntervalSamples = 0;
  float ChangeRatio = 0;  // Of the last interval.

  std::array<ValueTally, MaxSelectedValues> Histogram{};
  uint16_t HistogramCount = 0;
  uint8_t SelectionPasses = 0;
  uint8_t Evaluations = 0;

  std::array<uint32_t, MaxSelectedValues> Selected{};
  uint32_t SelectedCount = 0;

  std::span<const ExpectedValue> LiveValues() const { return {Expected.data(), LiveExpected}; }
};

// The constants of one source. Those that are given up follow the live ones.
struct ProfileEntry {
  ConstantSource Source;
  uint8_t Identifier;  // Its place in the order of creation.
  std::vector<ConstantStatistics> Constants;
  uint32_t LiveConstants = 0;

  // What the last sample read, for the live constants.
  std::vector<uint32_t> LastValues;
  uint32_t LastValueCount = 0;  // 0 until the first sample, which thus always counts.

  bool Dirty = false;   // Sampled since the end of the last interval.
  bool Forced = false;  // Its memory could not be read.
  bool HasGivenUpConstant = false;
  uint32_t Evaluations = 0;

  std::span<ConstantStatistics> Live() { return {Constants.data(), LiveConstants}; }
};

// The values for which variants of one stage are made: the descriptor's view of an entry.
struct ValueSlot {
  uint32_t Offset;
  uint32_t Count;
  std::array<uint32_t, MaxSelectedValues> Values;
};

struct DescriptorEntry {
  ConstantSource Source;
  std::vector<ValueSlot> Slots;
};

class SpecializationDescriptor {
 public:
  SpecializationDescriptor(const ShaderHash& hash, ShaderStage stage) : Hash(hash), Stage(stage) {}

  // Empty until the profile is published. The entries are read only once the count says that
  // they are complete.
  std::span<const DescriptorEntry> Entries() const {
    const uint32_t count = m_count.load(std::memory_order_acquire);
    if (count == 0) return {};
    return {m_entries.data(), count};
  }

  // Only the first call with entries counts.
  void Publish(std::vector<DescriptorEntry> entries);

  const ShaderHash Hash;
  const ShaderStage Stage;
  const bool Disabled = false;

 private:
  std::vector<DescriptorEntry> m_entries;
  std::atomic<uint32_t> m_count = 0;
};

class ProfileRecord {
 public:
  static constexpr uint8_t StopSampling = 2;

  ProfileRecord(const ShaderHash& hash, ShaderStage stage, uint32_t interval)
      : Hash(hash), Stage(stage), Interval(interval) {}

  std::span<ProfileEntry> LiveEntries() { return {Entries.data(), LiveEntryCount}; }
  bool Stopped() const { return StopFlags.load(std::memory_order_relaxed) != 0; }
  bool IsActive() const { return Active.load(std::memory_order_relaxed); }

  // Keeps, of each constant, the expected values of at least `weight`, and gives up those that
  // keep none.
  void ApplyWeightThreshold(ProfileEntry& entry, uint32_t weight);

  // Moves the given-up constants of an entry behind the live ones.
  static void ResetEntry(ProfileEntry& entry);
  // Moves the entries without live constants behind the others, and ends profiling when none is
  // left.
  void ResetRecord();

  // Hands the selected values to the descriptor, once profiling has ended.
  void Publish(SpecializationDescriptor& descriptor) const;

  // profile_sampling.cpp: what a draw or dispatch feeds in.
  // Reads the entry's constants at `memory`, `limit` bytes of which may be read.
  void SampleEntry(ProfileEntry& entry, const std::byte* memory, uint64_t limit);
  void EndInterval(const ProfilingSettings& settings);

  std::mutex Mutex;
  const ShaderHash Hash;
  const ShaderStage Stage;

  // Only compaction reorders them; their number is fixed once the record is built.
  std::vector<ProfileEntry> Entries;
  uint32_t LiveEntryCount = 0;

  uint32_t IntervalsEvaluated = 0;
  uint32_t Interval;  // The list's, when it was last sampled.
  uint32_t AppliedLimit = 0;
  uint32_t IntervalSamples = 0;
  // Chooses which of the settings' two selections applies. Nothing measures it, so it stays 0.
  uint32_t IntervalSize = 0;

  bool IntervalHasSamples = false;
  bool EntryEmptied = false;
  bool SampleTaken = false;   // In this call.
  bool EntryChanged = false;  // In this call.
  std::atomic<uint8_t> StopFlags = 0;
  std::atomic<bool> Active = true;
};

// The profile of one stage of a pipeline state.
struct StageProfile {
  std::unique_ptr<ProfileRecord> Record;
  std::unique_ptr<SpecializationDescriptor> Descriptor;
};

// Builds the stage's profile record when the device profiles the stage and the compiler has named
// candidates, and then sets the stage's bit in `profiledStages`.
void BuildProfileRecord(Device& device, ShaderStage stage,
                        std::span<const SpecializationCandidate> candidates, const Shader* shader,
                        const RootSignature* root, StageProfile& profile, uint32_t& profiledStages);

}  // namespace TORVA
