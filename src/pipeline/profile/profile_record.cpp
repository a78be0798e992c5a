/*
 * Turns the compiler's candidate constants into a stage's profile record, and later the record's
 * selected values into the entries of its descriptor. Candidates that read from one source share
 * an entry, which keeps statistics by constant offset together with the values expected there.
 * Weight thresholds then give up the constants that promise too little. Two compaction steps move
 * what is given up to the back, so that a count alone marks the live part. The step for an entry's
 * constants comes before the one for the record's entries, which looks at the live counts that the
 * first leaves.
 */
#include "pipeline/profile/profile_record.h"

#include <algorithm>

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/profile/shader_report.h"
#include "pipeline/shader/shader.h"

namespace TORVA {
namespace {

// Used as a threshold, this keeps only an expected value whose weight is the largest 32-bit
// number.
constexpr uint32_t StaticDataWeight = 0xFFFFFFFF;
constexpr uint32_t StaticDataFlag = 0x8;  // Of a descriptor range and of a root descriptor.

bool IsRootConstant(CandidateKind kind) { return kind == CandidateKind::RootConstant; }

// Clears the offset that the constant's statistics carry instead, the same field that
// ConstantOffsetOf returns. A table constant at offset 32 gives a source with ConstantOffset 0 and
// statistics with Offset 32.
ConstantSource SourceOf(const SpecializationCandidate& candidate) {
  ConstantSource source{candidate.Kind, candidate.RootOffset, candidate.ConstantOffset,
                        candidate.TableOffset};
  (IsRootConstant(source.Kind) ? source.RootOffset : source.ConstantOffset) = 0;
  return source;
}

uint32_t ConstantOffsetOf(const SpecializationCandidate& candidate) {
  return IsRootConstant(candidate.Kind) ? candidate.RootOffset : candidate.ConstantOffset;
}

// Root constants all go into one entry, because SourceOf has cleared the root offset that would
// tell them apart. A table constant has to match in both root offset and table offset.
bool SharesEntry(const ConstantSource& entry, const SpecializationCandidate& candidate) {
  if (entry.Kind != candidate.Kind) return false;
  switch (candidate.Kind) {
    case CandidateKind::TableConstant:
      return entry.RootOffset == candidate.RootOffset && entry.TableOffset == candidate.TableOffset;
    case CandidateKind::RootBufferConstant: return entry.RootOffset == candidate.RootOffset;
    case CandidateKind::RootConstant: return true;
  }
  return false;
}

// Merges candidates that name the same offset. A repeated value keeps its highest weight: value 1
// with weight 20 and then 50 stays one expected value of weight 50. A candidate for any value
// returns before its own value could join the expected ones.
void AddCandidate(ProfileEntry& entry, const SpecializationCandidate& candidate) {
  const uint32_t offset = ConstantOffsetOf(candidate);
  auto constant = std::ranges::find(entry.Constants, offset, &ConstantStatistics::Offset);
  if (constant == entry.Constants.end()) {
    constant = entry.Constants.insert(entry.Constants.end(), ConstantStatistics{.Offset = offset});
  }
  if (candidate.AnyValue) {
    constant->AnyValue = true;
    constant->AnyValueWeight = std::max(constant->AnyValueWeight, +candidate.Weight);
    return;
  }
  const auto known = std::ranges::find(constant->Expected, +candidate.Value, &ExpectedValue::Value);
  if (known == constant->Expected.end()) {
    constant->Expected.push_back({candidate.Value, candidate.Weight});
  } else {
    known->Weight = std::max(known->Weight, +candidate.Weight);
  }
}

// Runs once the candidates are all in, because the order and sizes depend on the whole list. With
// the highest weight first, a threshold can drop values by lowering LiveExpected alone. LastValues
// gets its full size here, since sampling indexes it without growing it.
void FinishEntry(ProfileEntry& entry) {
  for (ConstantStatistics& constant : entry.Constants) {
    std::ranges::stable_sort(constant.Expected, std::ranges::greater(), &ExpectedValue::Weight);
    // The count is a byte: further values never count.
    constant.LiveExpected = static_cast<uint8_t>(std::min<size_t>(constant.Expected.size(), 255));
  }
  entry.LiveConstants = Low32(entry.Constants.size());
  entry.LastValues.resize(entry.Constants.size());
}

void AddEntries(ProfileRecord& record, const ProfilingSettings& settings,
                std::span<const SpecializationCandidate> candidates) {
  for (const SpecializationCandidate& candidate : candidates) {
    const CandidateKind kind = candidate.Kind;
    // Root buffer constants have no switch here and are taken whatever the settings say.
    if (kind == CandidateKind::RootConstant && !settings.RootConstantCandidates) continue;
    if (kind == CandidateKind::TableConstant && !settings.TableCandidates) continue;
    auto entry = std::ranges::find_if(
        record.Entries, [&](const ProfileEntry& e) { return SharesEntry(e.Source, candidate); });
    if (entry == record.Entries.end()) {
      const auto identifier = static_cast<uint8_t>(record.Entries.size());
      entry = record.Entries.insert(record.Entries.end(),
                                    ProfileEntry{SourceOf(candidate), identifier});
    }
    AddCandidate(*entry, candidate);
  }
  std::ranges::for_each(record.Entries, FinishEntry);
  record.LiveEntryCount = Low32(record.Entries.size());
}

// Data that the root signature declares static never changes while a list may read it.
bool IsStaticSource(const RootSignature* root, const ConstantSource& source) {
  if (!root || IsRootConstant(source.Kind)) return false;
  const std::span<const uint64_t> offsets = root->ParameterOffsets();
  const std::span<const RootParameter> parameters = root->Parameters();
  // An offset that is not found gives the number of offsets as index, which the bound check below
  // is there to catch.
  const size_t index = std::ranges::find(offsets, uint64_t{source.RootOffset}) - offsets.begin();
  if (index >= parameters.size()) return false;

  const RootParameter& parameter = parameters[index];
  if (source.Kind == CandidateKind::TableConstant) {
    if (parameter.ParameterType != RootParameterType::DescriptorTable) return false;
    const auto ranges = parameter.DescriptorTable.Ranges();
    // A range takes four units of the table offset, so 8 names the range with index 2.
    const uint32_t range = source.TableOffset / 4;
    return range < ranges.size() && (ranges[range].Flags & StaticDataFlag) != 0;
  }
  return parameter.ParameterType >= RootParameterType::ConstantBufferView &&
         parameter.ParameterType <= RootParameterType::UnorderedAccessView &&
         (parameter.Descriptor.Flags & StaticDataFlag) != 0;
}

}  // namespace

// The reverse of SourceOf. For the root constant at root offset 12, whose source holds 0,
// KeyFor(12, 7) gives a record with RootOffset 12 and value 7.
KeyRecord ConstantSource::KeyFor(uint32_t offset, uint32_t value) const {
  KeyRecord record{Kind, RootOffset, ConstantOffset, TableOffset, value};
  (IsRootConstant(Kind) ? record.RootOffset : record.ConstantOffset) = offset;
  return record;
}

void SpecializationDescriptor::Publish(std::vector<DescriptorEntry> entries) {
  // Once published, the entries must stay as they are: readers may hold spans of them without a
  // lock.
  if (entries.empty() || m_count.load(std::memory_order_relaxed) != 0) return;
  m_entries = std::move(entries);
  // The release pairs with the acquire in Entries(), so a thread that sees the count also sees the
  // entries moved in before it.
  m_count.store(Low32(m_entries.size()), std::memory_order_release);
}

// The expected values are sorted by weight, so those that pass stand in front and their number is
// the new LiveExpected. With weights 90, 40 and 10, a threshold of 40 leaves 2, and a later
// threshold of 20 looks at those 2 only.
void ProfileRecord::ApplyWeightThreshold(ProfileEntry& entry, uint32_t weight) {
  for (ConstantStatistics& constant : entry.Constants) {
    // A threshold only ever drops values: those that an earlier one dropped stay dropped.
    const auto kept = std::ranges::count_if(
        constant.LiveValues(), [&](const ExpectedValue& value) { return value.Weight >= weight; });
    constant.LiveExpected = static_cast<uint8_t>(kept);
    // An any-value candidate of weight 0 is exempt from thresholds and keeps its constant live.
    if (constant.AnyValueWeight != 0) constant.AnyValue &= constant.AnyValueWeight >= weight;
    if (constant.LiveExpected == 0 && !constant.AnyValue) constant.State = ConstantState::GivenUp;
    if (constant.State == ConstantState::GivenUp) entry.HasGivenUpConstant = true;
  }
}

// Does nothing unless HasGivenUpConstant is set, so code that gives up a constant must also set
// the flag. It moves constants and must not run inside a loop over them. LastValues is not
// reordered with them; the lower live count makes the next SampleEntry take its values as new.
void ProfileRecord::ResetEntry(ProfileEntry& entry) {
  if (!entry.HasGivenUpConstant) return;
  entry.HasGivenUpConstant = false;
  const auto givenUp = std::ranges::stable_partition(entry.Constants, [](const auto& constant) {
    return constant.State != ConstantState::GivenUp;
  });
  entry.LiveConstants = Low32(givenUp.begin() - entry.Constants.begin());
}

// Relies on EntryEmptied and on live counts that ResetEntry has already brought up to date. It
// moves entries, so a loop over them has to end first.
void ProfileRecord::ResetRecord() {
  if (!EntryEmptied) return;
  EntryEmptied = false;
  const auto emptied = std::ranges::stable_partition(
      Entries, [](const ProfileEntry& entry) { return entry.LiveConstants != 0; });
  LiveEntryCount = Low32(emptied.begin() - Entries.begin());
  if (LiveEntryCount == 0) Active = false;
}

// Copies only the live front parts. A constant that is live but has no selection goes out with a
// count of 0.
void ProfileRecord::Publish(SpecializationDescriptor& descriptor) const {
  if (Stopped() || LiveEntryCount == 0) return;
  std::vector<DescriptorEntry> published;
  published.reserve(LiveEntryCount);
  for (const ProfileEntry& entry : std::span(Entries).first(LiveEntryCount)) {
    DescriptorEntry& out = published.emplace_back(DescriptorEntry{entry.Source, {}});
    out.Slots.reserve(entry.LiveConstants);
    for (const ConstantStatistics& constant : std::span(entry.Constants).first(entry.LiveConstants))
      out.Slots.push_back({constant.Offset, constant.SelectedCount, constant.Selected});
  }
  descriptor.Publish(std::move(published));
}

void BuildProfileRecord(Device& device, ShaderStage stage,
                        std::span<const SpecializationCandidate> candidates, const Shader* shader,
                        const RootSignature* root, StageProfile& profile,
                        uint32_t& profiledStages) {
  const ProfilingSettings& settings = device.Profiling;
  const uint32_t limit = settings.StageLimits[ToUnderlying(stage)];
  if (!shader || limit == ProfilingSettings::Off || candidates.empty()) return;

  const ShaderHash& hash = shader->Hash();
  // The first sample is to start an interval.
  const uint32_t interval = device.PresentCount.load(std::memory_order_relaxed) - 1;
  // The interval is unsigned, so a present count of 0 wraps to 4294967295, which still differs
  // from the current count.
  auto record = std::make_unique<ProfileRecord>(hash, stage, interval);
  AddEntries(*record, settings, candidates);
  auto descriptor = std::make_unique<SpecializationDescriptor>(hash, stage);

  // The bit is set even if the thresholds below give up every constant. It says that the stage has
  // a record and a descriptor, not that there is a value to specialise for.
  profiledStages |= StageBit(stage);
  if (!record->Stopped()) {
    for (ProfileEntry& entry : record->LiveEntries()) {
      if (!IsStaticSource(root, entry.Source)) continue;
      record->ApplyWeightThreshold(entry, StaticDataWeight);
      ProfileRecord::ResetEntry(entry);
    }
  }
  // A limit of 0 sets no threshold, and the candidates then keep their expected values whatever
  // their weights.
  if (limit != 0 && record->AppliedLimit == 0) {
    record->AppliedLimit = limit;
    for (ProfileEntry& entry : record->Entries) {
      record->ApplyWeightThreshold(entry, limit);
      ProfileRecord::ResetEntry(entry);
      if (entry.LiveConstants == 0) record->EntryEmptied = true;
    }
    // If no entry has a live constant left, this makes the record inactive before its first
    // sample.
    record->ResetRecord();
  }
  profile.Record = std::move(record);
  profile.Descriptor = std::move(descriptor);

  if (ShaderReport* report = device.ShaderReports[ToUnderlying(stage)].get()) {
    report->Record(shader, hash, candidates, device.PresentCount.load(std::memory_order_relaxed));
  }
}

}  // namespace TORVA
