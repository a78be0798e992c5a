// The calls that a bundle has recorded, and the copies of the arrays that they were given. A bundle
// writes no commands itself: each call runs on the list that executes the bundle.
//
// Replaying changes nothing here, so any number of threads may replay a bundle at once.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/ddi/handles.h"

namespace TORVA {

// The arrays of one call. No DDI has more than two.
class BundleArgumentCopy {
 public:
  // Points `array` at a copy of its elements, unless it is null. An untyped one counts in bytes.
  template <class T>
  void Keep(const T*& array, uint64_t count) {
    using Element = std::conditional_t<std::is_void_v<T>, std::byte, T>;
    static_assert(std::is_trivially_copyable_v<Element>);
    if (!array) return;
    auto& copy = m_arrays[m_arrays[0] ? 1 : 0];
    copy = std::make_unique_for_overwrite<std::byte[]>(count * sizeof(Element));
    array = static_cast<const T*>(std::memcpy(copy.get(), array, count * sizeof(Element)));
  }

 private:
  std::array<std::unique_ptr<std::byte[]>, 2> m_arrays;
};

class BundleCalls {
 public:
  using Call = std::function<void(D3D12DDI_HCOMMANDLIST executingList)>;

  // A failure of either leaves the bundle as it was.
  void RecordBundleCall(Call call);
  void RecordBundleCallWithCopy(Call call, BundleArgumentCopy copy);

  void Replay(D3D12DDI_HCOMMANDLIST executingList) const {
    for (const Call& call : m_calls) call(executingList);
  }

  // Frees the calls and their copies, but keeps the two lists' storage for the next recording.
  void Reset();

 private:
  std::vector<Call> m_calls;
  std::vector<BundleArgumentCopy> m_copies;
};

}  // namespace TORVA
