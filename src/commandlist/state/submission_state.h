// What recording leaves for the queue that will run the list, beside the segments themselves.

#pragma once

#include <cstdint>

namespace TORVA {

struct SubmissionState {
  // The list's memory is resident once the device's paging fence has reached this value.
  uint64_t RequiredPagingFence = 0;
  bool UsesProtectedContent = false;
  bool RunsMetaCommands = false;
  // A shader of the open segment needs its writes flushed before the segment ends.
  bool EndOfWorkFlushDue = false;

  // The queue keeps these.
  bool MayJumpOnward = false;  // The last slot, or the GPU's copy of it, leads to another list.
  uint32_t Occurrences = 0;    // In the submission that is being planned.
};

}  // namespace TORVA
