/*
 * Describes the marker slots of submitted lists and sets which lists store the shared timestamps.
 * BeginSubmission resets the state, RecordListMarkers adds one list at a time, and NextLog hands
 * out the description for a run. The logs point into the lists and into this object, so these must
 * stay unchanged while a log is in use.
 */
#include "queue/progress_markers.h"

namespace TORVA {
namespace {

template <class T>
const T* DataOrNull(const std::vector<T>& entries) {
  // data() of an empty vector need not be null, so the empty case is spelled out.
  return entries.empty() ? nullptr : entries.data();
}

}  // namespace

void ProgressMarkers::BeginSubmission(std::span<const ChainedList> chain) {
  // The flag is read once per submission, so recording and NextLog agree even if it changes in
  // between.
  m_tracking = m_adapter.ExecutionFlag;
  m_lists.clear();
  m_buffers.Clear();
  m_range = FindMarkerRange(chain);
}

// A submission whose first list tracks no markers has no end timestamp either.
ProgressMarkers::Range ProgressMarkers::FindMarkerRange(std::span<const ChainedList> chain) {
  const std::optional<MarkerStateRecord>& first = chain.front().List->Markers;
  return first ? Range{chain.size() - 1, first->EndSlot} : Range{};
}

void ProgressMarkers::RecordListMarkers(CommandList& list, size_t index, SubmissionTail& tail) {
  if (!m_tracking || !list.Markers) return;
  const MarkerStateRecord& markers = *list.Markers;
  if (!markers.SlotIds.empty()) {
    if (markers.StoresRegisters()) {
      // The commands are changed in the shadow first, because the upload copies what it finds
      // there.
      BracketSubmission(markers, index);
      tail.UploadMarkerState(markers);
    }
    markers.CollectMarkerSlots(m_buffers, m_sequence);
  }
  m_lists.push_back({list.Desc().Runtime, markers.ListId, Low32(markers.SlotIds.size()),
                     DataOrNull(markers.SlotIds)});
}

// The first list stores the begin timestamp, and the last one the end timestamp, both into the
// first list's slots. The two slots of every other list stay unused.
void ProgressMarkers::BracketSubmission(const MarkerStateRecord& markers, size_t index) const {
  const bool first = index == 0;
  for (const auto& store : markers.BeginStores) store.Enable(first);

  // In a chain of one list, index 0 is both first and last, so that list stores both timestamps.
  if (index == m_range.LastIndex && m_range.EndSlot != 0) {
    hw::PipeControl end = markers.EndCommand.Recorded;
    end.Set(end.Address, m_range.EndSlot);
    markers.EndCommand.Write(end);
  } else {
    markers.EndCommand.Enable(false);
  }

  // Starts from the recorded header each time, so submitting a list again does not subtract twice.
  // A count of 10 becomes 8 for any list but the first.
  MarkerSlotHeader header = markers.FirstHeader;
  if (!first) {
    constexpr uint32_t UnusedSlots = 2;
    header.SlotCount -= UnusedSlots;
    header.UnusedBytes = UnusedSlots * MarkerStateRecord::SlotSize;
  }
  SlotHeaderOf(markers.FirstChunk()) = header;
}

MarkerLog ProgressMarkers::NextLog(MarkerStateRecord& markers, bool isListsFirstRun) {
  if (m_tracking) {
    // Uses the number under which the slots were collected, then moves on. The other path raises
    // it first; as the counter starts at 1 or 0 to match, both begin with 1.
    return {{MarkerLogKind::ManyLists, m_sequence++, Low32(m_lists.size())},
            DataOrNull(m_lists),
            &m_buffers};
  }
  if (!isListsFirstRun) return {};

  markers.CollectMarkerSlots(markers.Reported, ++m_sequence);
  return {{MarkerLogKind::OneList, m_sequence, markers.ListId, Low32(markers.SlotIds.size())},
          DataOrNull(markers.SlotIds),
          &markers.Reported};
}

}  // namespace TORVA
