// How the values that draws and dispatches read become statistics, and how the statistics of an
// interval select the values to specialise for. The caller holds the record's mutex.

#include <algorithm>

#include "base/bytes.h"
#include "device/profiling_settings.h"
#include "pipeline/profile/profile_record.h"

namespace TORVA {
namespace {

// The sum is 64 bits wide, so an offset near the 32-bit maximum cannot wrap round and pass the
// test. With a limit of 16, offset 12 is read and offset 13 gives 0.
uint32_t ReadConstant(const std::byte* memory, uint64_t limit, uint32_t offset) {
  // A constant that is not wholly in the memory reads as 0.
  return uint64_t{offset} + sizeof(uint32_t) <= limit ? LoadUnaligned<uint32_t>(memory + offset)
                                                      : 0;
}

// Stays at 255, since a wrap to 0 would make a value seen very often fail the minimums in
// SelectValues.
uint8_t Saturated(uint8_t count) { return count == UINT8_MAX ? count : count + 1; }

bool IsExpected(const ConstantStatistics& constant, uint32_t value) {
  return std::ranges::find(constant.LiveValues(), value, &ExpectedValue::Value) !=
         constant.LiveValues().end();
}

// Counts a value at most once per interval, however many samples show it. A value seen three times
// in interval 7 and once in interval 9 has Intervals 2. The histogram holds five values, and a
// sixth distinct one gives the constant up.
void CountValue(ConstantStatistics& constant, uint32_t value, uint32_t interval) {
  const std::span histogram(constant.Histogram.data(), constant.HistogramCount);
  const auto known = std::ranges::find(histogram, value, &ValueTally::Value);
  if (known != histogram.end()) {
    if (known->LastInterval == interval) return;
    known->Run = known->LastInterval + 1 == interval ? Saturated(known->Run) : 1;
    known->Intervals = Saturated(known->Intervals);
    known->LastInterval = interval;
  } else if (constant.HistogramCount == MaxSelectedValues) {
    constant.State = ConstantState::GivenUp;  // Too many values to specialise for.
  } else {
    constant.Histogram[constant.HistogramCount++] = {value, interval, 1, 0};
  }
}

// The first sample of an interval only sets the value to compare with. After that each move to
// another value counts, also one back to an earlier value: 3, 5, 3 makes two changes.
void AddSample(ConstantStatistics& constant, uint32_t value, uint32_t interval) {
  if (constant.State != ConstantState::Profiling) return;
  if (!constant.Seen) {
    constant.Seen = true;
    constant.LastValue = value;
  } else if (value != constant.LastValue) {
    constant.LastValue = value;
    ++constant.Changes;
  }
  // An unexpected value still counts as a change above, but takes no place in the histogram, so it
  // cannot use up the five places.
  if (constant.AnyValue || IsExpected(constant, value)) CountValue(constant, value, interval);
  constant.Touched = true;
}

// How often a value may change and still count as stable, by the number of samples.
bool IsStable(uint32_t samples, float ratio) {
  if (samples == 1) return true;
  // The limit tightens as samples grow. One change in 10 samples is a ratio of 0.1 and stable; two
  // changes are 0.2 and not.
  const float limit = samples < 5 ? 0.5f : samples <= 20 ? 0.1f : 0.05f;
  return ratio <= limit;
}

// Takes values in the order they were first seen, not by how often. With at most 2 values and a
// minimum of 3 intervals, tallies of 4, 1, 5 and 6 select the first and the third. Too few passes
// select nothing, which gives the constant up.
void SelectValues(ConstantStatistics& constant, const ProfilingSettings::Selection& selection,
                  uint32_t maxValues) {
  if (constant.HistogramCount != 0 && constant.SelectionPasses >= selection.MinimumPasses) {
    for (const ValueTally& count : std::span(constant.Histogram).first(constant.HistogramCount)) {
      if (constant.SelectedCount == std::min(maxValues, MaxSelectedValues)) break;
      if (count.Intervals >= selection.MinimumIntervals)
        constant.Selected[constant.SelectedCount++] = count.Value;
    }
  }
  constant.State = constant.SelectedCount != 0 ? ConstantState::Selected : ConstantState::GivenUp;
}

}  // namespace

void ProfileRecord::SampleEntry(ProfileEntry& entry, const std::byte* memory, uint64_t limit) {
  SampleTaken = true;
  // The counts differ after a compaction and at the start of an interval, so the sample then
  // counts even if the stored values match.
  bool changed = entry.LastValueCount != entry.LiveConstants;
  entry.LastValueCount = entry.LiveConstants;
  for (uint32_t i = 0; i < entry.LiveConstants; ++i) {
    const uint32_t value = ReadConstant(memory, limit, entry.Constants[i].Offset);
    changed |= entry.LastValues[i] != value;
    entry.LastValues[i] = value;
  }
  // A repeat of the last sample adds neither a change nor a tally, so the statistics can be left
  // alone.
  if (!changed) return;

  EntryChanged = true;
  for (uint32_t i = 0; i < entry.LiveConstants; ++i) {
    ConstantStatistics& constant = entry.Constants[i];
    AddSample(constant, entry.LastValues[i], Interval);
    entry.Dirty |= constant.Touched;
    entry.HasGivenUpConstant |= constant.State == ConstantState::GivenUp;
  }
  ResetEntry(entry);
  IntervalHasSamples |= entry.Dirty;
  // Only flagged here, because moving entries now would shift them under a caller that walks them.
  if (entry.LiveConstants == 0) EntryEmptied = true;
}

// Evaluates what was sampled since the last call, and in the last interval also selects the
// values. With IntervalsToProfile at 3, the third call selects and then ends profiling.
void ProfileRecord::EndInterval(const ProfilingSettings& settings) {
  ++IntervalsEvaluated;
  const bool lastInterval = IntervalsEvaluated >= settings.IntervalsToProfile;
  // Turns a number of changes into changes per sample; without samples the factor is 1, which
  // avoids a division by zero.
  const float factor = IntervalSamples != 0 ? 1.0f / static_cast<float>(IntervalSamples) : 1.0f;
  const bool wasActive = IsActive();
  if (wasActive) {
    const ProfilingSettings::Selection& selection = IntervalSize < settings.LongIntervalThreshold
                                                        ? settings.ShortIntervalSelection
                                                        : settings.LongIntervalSelection;
    for (ProfileEntry& entry : Entries) {
      // An entry that was not sampled gains no pass and no evaluation, and is not selected from
      // either.
      if (!entry.Dirty && !entry.Forced) continue;
      for (ConstantStatistics& constant : entry.Constants) {
        if (!constant.Touched && !entry.Forced) continue;
        constant.Touched = false;
        if (constant.State != ConstantState::Profiling) continue;

        constant.ChangeRatio = factor * static_cast<float>(constant.Changes);
        constant.IntervalSamples = IntervalSamples;
        // Unreadable memory yields no changes, which would look stable, so a forced entry is ruled
        // out explicitly.
        const bool stable = !entry.Forced && IsStable(IntervalSamples, constant.ChangeRatio);
        if ((stable && constant.HistogramCount != 0) || (!stable && settings.UnstableCountsAsPass))
          constant.SelectionPasses = Saturated(constant.SelectionPasses);
        constant.Evaluations = Saturated(constant.Evaluations);
        constant.Changes = 0;
        constant.Seen = false;
        if (lastInterval) SelectValues(constant, selection, settings.MaxValuesPerConstant);
        entry.HasGivenUpConstant |= constant.State == ConstantState::GivenUp;
      }
      if (entry.Forced) {
        ++entry.Evaluations;
        entry.Forced = false;
      }
      // Has to follow the loop over the constants, which it reorders.
      ResetEntry(entry);
      entry.Dirty = false;
      if (entry.LiveConstants == 0) EntryEmptied = true;
    }
  }
  if (lastInterval) Active = false;
  ResetRecord();
  IntervalHasSamples = false;
  if (wasActive || IsActive()) {
    // Makes the first sample of the next interval count. Otherwise a constant that keeps its value
    // would look like a repeat, stay untouched and gain no further passes.
    for (ProfileEntry& entry : Entries) entry.LastValueCount = 0;
  }
}

}  // namespace TORVA
