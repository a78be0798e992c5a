/*
 * Carries out barrier calls through a BarrierBatch that lives for a single call. The
 * ResourceBarrier forms hand it the whole array at once, while the Barrier forms share
 * BarrierFrame, which applies the records one by one. Both routes run inside ListFrame and count
 * one unit of barrier work per call, however many records it brings.
 */
#include "ddi/commandlist/barrier_ddis.h"

#include <span>

#include "commandlist/barrier/barrier_batch.h"
#include "ddi/frames.h"

namespace TORVA {
namespace {

template <class Record>
std::span<const Record> BarrierRecords(uint32_t count, const Record* records) {
  // A null array is acceptable only when the count is zero.
  Require(count == 0 || records);
  return {records, count};
}

template <class Record>
void BarrierFrame(D3D12DDI_HCOMMANDLIST hList, uint32_t count, const Record* records) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // Leaves before the counter, so empty calls and copy lists count no work here. The
    // ResourceBarrier forms have no such test.
    if (count == 0 || list.IsCopyList()) return;
    ++list.Work.Barriers;
    BarrierBatch batch(list);
    for (const Record& record : BarrierRecords(count, records)) batch.ApplyBarrier(record);
  });
}

}  // namespace

void DdiCommandListBarrier::ResourceBarrier_V1(
    D3D12DDI_HCOMMANDLIST hList, uint32_t count,
    const ResourceBarrierRecord_Ddi12_2* records) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    ++list.Work.Barriers;
    BarrierBatch(list).ResourceBarrier_V1(BarrierRecords(count, records));
  });
}

void DdiCommandListBarrier::ResourceBarrier(D3D12DDI_HCOMMANDLIST hList, uint32_t count,
                                            const ResourceBarrierRecord* records) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    ++list.Work.Barriers;
    BarrierBatch(list).ResourceBarrier(BarrierRecords(count, records));
  });
}

void DdiCommandListBarrier::Barrier_V1(D3D12DDI_HCOMMANDLIST hList, uint32_t count,
                                       const BarrierRecord_Build8* records) noexcept {
  BarrierFrame(hList, count, records);
}

void DdiCommandListBarrier::Barrier(D3D12DDI_HCOMMANDLIST hList, uint32_t count,
                                    const BarrierRecord* records) noexcept {
  BarrierFrame(hList, count, records);
}

}  // namespace TORVA
