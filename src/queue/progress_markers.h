// Numbers the timestamp slots of submitted lists, and describes them to the kernel-mode driver.
// While the adapter tracks markers, all the lists of a submission are described together and share
// one pair of begin and end timestamps. Otherwise each list is described on its own.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "queue/list_chain.h"
#include "queue/submitter.h"

namespace TORVA {

class ProgressMarkers {
 public:
  explicit ProgressMarkers(const Adapter& adapter)
      : m_adapter(adapter), m_sequence(adapter.ExecutionFlag ? 1 : 0) {}

  // Forgets the previous submission.
  void BeginSubmission(std::span<const ChainedList> chain);
  void RecordListMarkers(CommandList& list, size_t index, SubmissionTail& tail);

  // For one run of a list that tracks markers.
  MarkerLog NextLog(MarkerStateRecord& markers, bool isListsFirstRun);

 private:
  // Which list of the chain writes the end timestamp, and where to. Without a slot none does.
  struct Range {
    size_t LastIndex;
    GpuAddress EndSlot;
  };

  static Range FindMarkerRange(std::span<const ChainedList> chain);
  void BracketSubmission(const MarkerStateRecord& markers, size_t index) const;

  const Adapter& m_adapter;
  uint32_t m_sequence;

  // These describe the current submission.
  bool m_tracking = false;
  Range m_range{};
  std::vector<MarkerListRecord> m_lists;
  MarkerBuffers m_buffers;
};

}  // namespace TORVA
