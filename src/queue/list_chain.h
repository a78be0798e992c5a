// The lists of one ExecuteCommandLists call, joined so that each run of one engine class is one
// submission. No command is copied: the slot that ends a list becomes a jump to the next one.

#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "commandlist/command_list.h"

namespace TORVA {

// A list that has segments.
struct ChainedList {
  CommandList* List;
  bool JumpsToNext = false;
};

// Decides which lists jump to the one behind them.
void PlanChain(std::span<ChainedList> chain);

// Where lists are recorded into host shadows, only the GPU can change its copy of a closed list.
// The tail is a segment of stores that do so. It lies in the first list's memory and runs before
// that list. Without shadows, it stays empty.
class SubmissionTail {
 public:
  explicit SubmissionTail(CommandList& first);

  // Both copy commands that were changed in their shadow.
  void PatchChainSlot(const Segment& segment);
  void UploadMarkerState(const MarkerStateRecord& markers);

  // Answers the segment that the submission starts with, unless that is the first list's own.
  std::optional<Segment> CloseSubmissionTail();

 private:
  void UploadDword(const StreamPosition& command, size_t index);

  CommandList& m_first;
  const bool m_shadowed;
  Segment m_segment;
};

// Makes the last slot of a list do what the plan says. `next` is null for the last list.
void WriteLink(const ChainedList& link, const ChainedList* next, SubmissionTail& tail);

}  // namespace TORVA
