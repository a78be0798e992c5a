/*
 * Arms, finds and drops the record pending on this thread. The slot is split: s_record alone says
 * whether anything is armed, and armedHeap holds the size and weak owner that Current needs before
 * it lets the bytes be read.
 */
#include "device/pending_extension.h"

namespace TORVA {
namespace {

struct ArmedHeap {
  std::weak_ptr<const void> Owner;
  size_t Size = 0;
};

thread_local ArmedHeap armedHeap;

}  // namespace

Bytes ExtensionRecord::Payload(uint64_t offset, uint64_t size) const {
  return BoundedReader(PayloadFrom(offset)).Slice(0, size);
}

Bytes ExtensionRecord::PayloadFrom(uint64_t offset) const {
  // Keeps the subtraction below from wrapping: a 100-byte heap with offset 40 yields the 28 bytes
  // from 72.
  Require(m_heap.Contains(PayloadStart, offset));
  const uint64_t start = PayloadStart + offset;
  return m_heap.Slice(start, m_heap.Size() - start);
}

void PendingExtension::Arm(std::weak_ptr<const void> owner, Bytes heap) {
  armedHeap = {std::move(owner), heap.size()};
  s_record = heap.data();
}

std::optional<ExtensionRecord> PendingExtension::Current() {
  if (!s_record) return std::nullopt;
  if (std::shared_ptr<const void> owner = armedHeap.Owner.lock()) {
    return ExtensionRecord(std::move(owner), {s_record, armedHeap.Size});
  }
  // The owner is gone and the pointer dangles, so later lookups must stop at their first test.
  Clear();
  return std::nullopt;
}

}  // namespace TORVA
