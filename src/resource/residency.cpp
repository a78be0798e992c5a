#include "resource/residency.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "device/device.h"
#include "resource/heap.h"
#include "resource/query_heap.h"

namespace TORVA::Residency {
namespace {

constexpr uint32_t BatchSize = 16;

// The library knows only these of the runtime's flags.
constexpr uint32_t LibraryResidencyFlags = 0x3;

// Sixteen of the runtime's allocations, and for the operations that answer for each object, where
// in the runtime's list each came from.
template <bool Indexed>
struct Batch {
  struct NoIndices {};

  uint32_t Count = 0;
  std::array<KernelHandle, BatchSize> Handles;
  std::array<RlmLayout*, BatchSize> Layouts;
  [[no_unique_address]] std::conditional_t<Indexed, std::array<uint32_t, BatchSize>, NoIndices>
      Indices;
};

// What the batches of one call amount to.
class Outcome {
 public:
  void Add(HRESULT result, uint64_t fenceValue = 0) {
    if (result != E_PENDING) return RequireOk(result);
    m_result = E_PENDING;
    m_fenceValue = std::max(m_fenceValue, fenceValue);
  }

  HRESULT Result() const { return m_result; }

  template <class Args>
  HRESULT Report(Args& args) const {
    if (args.pPagingFenceValue) *args.pPagingFenceValue = m_fenceValue;
    if (m_result == E_PENDING) args.Pending = 1;
    return m_result;
  }

 private:
  HRESULT m_result = S_OK;
  uint64_t m_fenceValue = 0;
};

[[gnu::always_inline]] inline const AllocationInfo& MemoryOf(const Pageable& pageable,
                                                             Resolver& resolveDescriptorHeap) {
  if (pageable.Type == HandleType::Heap) [[likely]] {
    return Required(D3D12DDI_HHEAP{pageable.Area}).Memory;
  }
  switch (pageable.Type) {
    case HandleType::DescriptorHeap: return resolveDescriptorHeap(pageable);
    case HandleType::QueryHeap: return Required(D3D12DDI_HQUERYHEAP{pageable.Area}).Memory();
    default: Throw(E_INVALIDARG);
  }
}

// Hands `flush` the runtime's allocations in batches, and `other` the records that name none. The
// inner loop ends where the batch could be full, so that a heap costs one test of the bound. The
// loops keep their bounds and count in locals, since every store into the batch could otherwise
// have changed them, and leave out the indices where nobody reads them.
template <bool Indexed = false, class Args, class Flush, class Other>
void ForEachBatch(const Args& args, Resolver& resolve, Flush flush, Other other) {
  Batch<Indexed> batch;
  if (args.Count != 0) Require(args.pObjects);
  const Pageable* const first = args.pObjects;
  const Pageable* const end = first + args.Count;
  size_t filled = 0;  // As wide as the addresses that it indexes.
  for (const Pageable* object = first; object != end;) {
    const size_t room = std::min<size_t>(BatchSize - filled, end - object);
    for (const Pageable* const stop = object + room; object != stop; ++object) {
      const AllocationInfo& memory = MemoryOf(*object, resolve);
      if (memory.Handle == 0) {
        other(memory);
        continue;
      }
      batch.Handles[filled] = memory.Handle;
      batch.Layouts[filled] = memory.LayoutResource;
      if constexpr (Indexed) batch.Indices[filled] = static_cast<uint32_t>(object - first);
      ++filled;
    }
    if (filled == BatchSize) {
      batch.Count = static_cast<uint32_t>(std::exchange(filled, 0));
      flush(std::as_const(batch));
    }
  }
  if (filled != 0) {
    batch.Count = static_cast<uint32_t>(filled);
    flush(std::as_const(batch));
  }
}

template <bool Indexed = false, class Args, class Flush>
void ForEachBatch(const Args& args, Resolver& resolve, Flush flush) {
  ForEachBatch<Indexed>(args, resolve, flush, [](const AllocationInfo&) {});
}

// Collects the large heaps, which the layout library makes resident.
class LibraryBatch {
 public:
  LibraryBatch(Device& device, uint32_t flags, Outcome& outcome)
      : m_device(device), m_flags(flags & LibraryResidencyFlags), m_outcome(outcome) {}

  void Add(RlmHandle allocation) {
    m_handles[m_count++] = allocation;
    if (m_count == BatchSize) Flush();
  }

  void Flush() {
    if (m_count == 0) return;
    uint64_t fenceValue = 0;
    uint64_t bytesToTrim = 0;
    const RlmStatus status = m_device.Layout().MakeResident(
        m_device.PagingQueue.Handle, {m_handles.data(), std::exchange(m_count, 0)}, m_flags,
        fenceValue, &bytesToTrim);
    Require(Accepted(status), E_OUTOFMEMORY);
    if (status == RlmStatus::Pending) {
      m_outcome.Add(m_device.PagingQueue.Wait(fenceValue), fenceValue);
    }
  }

 private:
  Device& m_device;
  const uint32_t m_flags;
  Outcome& m_outcome;
  std::array<RlmHandle, BatchSize> m_handles;
  size_t m_count = 0;
};

using Notice = RlmResidencyNotice::Kind;

}  // namespace

// Apart from its DDI, whose values would otherwise push the loop's count out of its register.
[[gnu::noinline]] HRESULT MakeResident(Device& device, MakeResidentArgs& args, Resolver& resolve) {
  if (args.Count == 0) return S_OK;
  const uint64_t pagingQueue = Required(args.pPagingQueue);
  device.Layout().NotifyResidency({Notice::BeginMakeResident, args.Count, nullptr, pagingQueue});

  Outcome outcome;
  LibraryBatch largeHeaps(device, args.Flags, outcome);
  const auto flush = [&](const auto& batch) {
    device.Layout().NotifyResidency(
        {Notice::MakeResident, batch.Count, batch.Layouts.data(), pagingQueue});
    D3DDDI_MAKERESIDENT request{
        .NumAllocations = batch.Count, .AllocationList = batch.Handles.data(), .Flags = args.Flags};
    const HRESULT result = device.Callbacks.Core(CoreCallback::MakeResident, pagingQueue, &request);
    outcome.Add(result, request.PagingFenceValue);
  };
  ForEachBatch(args, resolve, flush, [&](const AllocationInfo& memory) {
    if (memory.LibraryAllocation) largeHeaps.Add(memory.LibraryAllocation);
  });
  largeHeaps.Flush();
  return outcome.Report(args);
}

HRESULT Evict(Device& device, const EvictArgs& args, Resolver& resolve) {
  if (args.Count == 0) return S_OK;
  device.Layout().NotifyResidency({Notice::BeginEvict, args.Count});

  Outcome outcome;
  ForEachBatch(args, resolve, [&](const auto& batch) {
    if (device.LayoutCallbacks) device.LayoutCallbacks->NotifyEviction();
    device.Layout().NotifyResidency({Notice::Evict, batch.Count, batch.Layouts.data()});
    const D3DDDICB_EVICT request{batch.Count, batch.Handles.data(), args.Flags};
    outcome.Add(device.Callbacks.Core(CoreCallback::Evict, &request));
  });
  return outcome.Result();
}

HRESULT OfferResources(Device& device, const OfferResourcesArgs& args, Resolver& resolve) {
  Outcome outcome;
  ForEachBatch(args, resolve, [&](const auto& batch) {
    const D3DDDICB_OFFERALLOCATIONS request{batch.Count, batch.Handles.data(), args.Priority};
    outcome.Add(device.Callbacks.Core(CoreCallback::Offer, &request));
  });
  return outcome.Result();
}

HRESULT ReclaimResources(Device& device, ReclaimResourcesArgs& args, Resolver& resolve) {
  if (args.Count == 0) return S_OK;
  const uint64_t pagingQueue = Required(args.pPagingQueue);

  Outcome outcome;
  ForEachBatch<true>(args, resolve, [&](const auto& batch) {
    std::array<uint32_t, BatchSize> discarded{};
    D3DDDICB_RECLAIMALLOCATIONS request{batch.Count, batch.Handles.data(), discarded.data(), 0};
    const HRESULT result = device.Callbacks.Core(CoreCallback::Reclaim, pagingQueue, &request);
    outcome.Add(result, request.PagingFenceValue);
    if (!args.pDiscarded) return;
    for (uint32_t i = 0; i < batch.Count; ++i) args.pDiscarded[batch.Indices[i]] = discarded[i];
  });
  return outcome.Report(args);
}

}  // namespace TORVA::Residency
