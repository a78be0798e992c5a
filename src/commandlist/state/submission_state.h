// What recording leaves for the queue that will run the list, beside the segments themselves.

#pragma once

#include <cstdint>

namespace TORVA {

struct SubmissionState {
  // The list's memory is resident once the device's paging fence has reached this value.
  uint64_t RequiredPagingFence = 0;
  bool UsesProtectedContent = false;
  bool RunsMetaCommands = false;
};

}  // namespace TORVA
