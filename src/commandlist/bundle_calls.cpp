/*
 * Stores a bundle's calls with the array copies they point into, and withdraws a call whose copy
 * cannot be stored.
 */
#include "commandlist/bundle_calls.h"

#include <utility>

#include "base/memory.h"

namespace TORVA {

void BundleCalls::RecordBundleCall(Call call) { m_calls.push_back(std::move(call)); }

void BundleCalls::RecordBundleCallWithCopy(Call call, BundleArgumentCopy copy) {
  RecordBundleCall(std::move(call));
  // Otherwise Replay could run a call whose arrays are already freed.
  ScopeExit undo([this] { m_calls.pop_back(); });
  m_copies.push_back(std::move(copy));
  undo.Dismiss();
}

void BundleCalls::Reset() {
  m_calls.clear();
  m_copies.clear();
}

}  // namespace TORVA
