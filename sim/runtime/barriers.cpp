/*
 * Converts barriers and presents to the form of DDI that the list's device version takes, and
 * records them. The calls go through CommandList::Check, so an error that the driver reports on
 * the list is thrown once the DDI returns.
 */
#include "sim/runtime/barriers.h"

namespace TORVA::sim {
namespace {

// Record is deduced from the slot, so the DDI that a caller names also picks the layout into which
// the barriers are converted.
template <class Record, class Common>
void CheckBarriers(CommandList& list,
                   Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t, const Record*)> ddi,
                   const std::vector<Common>& barriers) {
  std::vector<Record> records;
  for (const Common& barrier : barriers) records.push_back(Record{barrier});
  list.Check(ddi, Low32(records.size()), records.data());
}

}  // namespace

void ResourceBarrier(CommandList& list, const std::vector<StateBarrier>& barriers) {
  if (list.Owner().Version().Interface < Interface12_20)
    return CheckBarriers(list, ListDdi::ResourceBarrier_Ddi12_2, barriers);
  CheckBarriers(list, ListDdi::ResourceBarrier, barriers);
}

// The choice rests on the version's build number, whereas ResourceBarrier goes by the interface.
void Barrier(CommandList& list, const std::vector<BarrierRecord>& barriers) {
  if (list.Owner().Version().Build() < ShortBarrierRecordBuild)
    return CheckBarriers(list, ListDdi::Barrier_Build8, barriers);
  CheckBarriers(list, ListDdi::Barrier, barriers);
}

Presentation Present(CommandList& list, const CommandQueue& queue, D3D10DDI_HRESOURCE source) {
  const PresentSource entry{source};
  const PresentArgs args{&entry, 1};
  const uint32_t interface = list.Owner().Version().Interface;
  // From 12.50 on, the context comes back in a record of its own; below that, one output record
  // carries both source and context.
  if (interface >= Interface12_50) {
    PresentOutput output{};
    PresentContexts contexts{};
    list.Check(ListDdi::Present, queue.Handle(), &args, &output, &contexts, nullptr);
    return {output.Source, contexts.Context, output.AddedGpuWork != 0};
  }

  PresentOutput_Ddi12_20 output{};
  if (interface >= Interface12_20) {
    list.Check(ListDdi::Present_Ddi12_20, queue.Handle(), &args, &output);
  } else {
    list.Check(ListDdi::Present_Ddi12_2, queue.Handle(), &args, &output);
  }
  return {output.Source, output.Context, output.AddedGpuWork != 0};
}

}  // namespace TORVA::sim
