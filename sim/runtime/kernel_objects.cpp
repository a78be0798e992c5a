/*
 * Keeps the kernel's side of a device's fences, paging queue and contexts, and refuses requests
 * that do not fit its state. A handle is recorded twice: in the ledger, which is common to the
 * devices, and for fences and contexts also in a table here. Destruction strikes the ledger entry
 * first. Paging work is no more than a count: SubmitPaging hands out the next value, and the
 * paging fence reaches it at once or when WaitFromCpu asks for it.
 */
#include "sim/runtime/kernel_objects.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "sim/common/ledger.h"
#include "sim/runtime/video_memory.h"

namespace TORVA::sim {
namespace {

// The driver reads fences without the lock.
void SetFence(uint64_t& fence, uint64_t value) { std::atomic_ref(fence).store(value); }

}  // namespace

KernelHandle KernelObjects::CreateSyncObject(uint64_t initialValue) {
  const KernelHandle handle = NewKernelHandle();
  Ledger::Enter(SyncObjectEntry, handle);
  std::scoped_lock lock(m_mutex);
  m_fences[handle] = initialValue;
  return handle;
}

HRESULT KernelObjects::DestroySyncObject(KernelHandle handle) {
  // A handle that passes the ledger but is not in this map was created through another
  // KernelObjects.
  if (!Ledger::Strike(SyncObjectEntry, handle)) return E_INVALIDARG;
  std::scoped_lock lock(m_mutex);
  return m_fences.erase(handle) ? S_OK : Refuse("another device's fence was destroyed");
}

// The pointer leads into a map node. Insertions and the removal of other fences do not move it,
// which would not hold for a vector.
uint64_t* KernelObjects::FenceValue(KernelHandle handle) {
  std::scoped_lock lock(m_mutex);
  const auto fence = m_fences.find(handle);
  return fence == m_fences.end() ? nullptr : &fence->second;
}

HRESULT KernelObjects::Signal(KernelHandle handle, uint64_t value) {
  std::scoped_lock lock(m_mutex);
  const auto fence = m_fences.find(handle);
  if (fence == m_fences.end()) return Refuse("a signal names an unknown synchronization object");
  SetFence(fence->second, value);
  return S_OK;
}

HRESULT KernelObjects::WaitFromCpu(const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU& request) {
  std::scoped_lock lock(m_mutex);
  for (uint32_t i = 0; i < request.ObjectCount; ++i) {
    const auto fence = m_fences.find(request.ObjectHandleArray[i]);
    if (fence == m_fences.end()) return Refuse("a wait names an unknown synchronization object");

    const uint64_t awaited = request.FenceValueArray[i];
    // Pending paging completes here, but only up to values already handed out. With a last value
    // of 5 and the fence at 3, a wait for 4 raises it to 4, while a wait for 6 leaves it at 3 and
    // is refused below. The maximum keeps a wait for an older value from turning the fence back.
    if (fence->first == m_pagingFence && awaited <= m_lastPagingValue) {
      SetFence(fence->second, std::max(fence->second, awaited));
    }
    if (fence->second < awaited) return Refuse("a wait would never end");
  }
  return S_OK;
}

HRESULT KernelObjects::CreatePagingQueue(D3DDDI_CREATEPAGINGQUEUE& request) {
  if (m_pagingQueue != 0) return Refuse("a device has a second paging queue");
  request.hSyncObject = m_pagingFence = CreateSyncObject();
  request.FenceValueCPUVirtualAddress = FenceValue(m_pagingFence);
  request.hPagingQueue = m_pagingQueue = NewKernelHandle();
  Ledger::Enter(PagingQueueEntry, m_pagingQueue);
  return S_OK;
}

HRESULT KernelObjects::DestroyPagingQueue(KernelHandle handle) {
  if (!Ledger::Strike(PagingQueueEntry, handle)) return E_INVALIDARG;
  // CreatePagingQueue refuses while this is nonzero, so clearing it lets the device have a queue
  // again.
  m_pagingQueue = 0;
  return DestroySyncObject(std::exchange(m_pagingFence, 0));
}

// Needs a paging queue, as `at` throws without its fence. A pending operation that gets 1 leaves
// the fence at 0. If the next one gets 2 and is not pending, the fence goes to 2, which completes
// the first as well.
uint64_t KernelObjects::SubmitPaging(bool pending) {
  std::scoped_lock lock(m_mutex);
  ++m_lastPagingValue;
  if (!pending) SetFence(m_fences.at(m_pagingFence), m_lastPagingValue);
  return m_lastPagingValue;
}

HRESULT KernelObjects::CreateContext(D3DDDICB_CREATECONTEXTVIRTUAL& request,
                                     bool throughCoreLayer) {
  if (!request.pPrivateDriverData || request.PrivateDriverDataSize != sizeof(ContextPrivateData) ||
      request.EngineAffinity != 1) {
    return Refuse("a context is not properly described");
  }
  // No context handle survives a cut to 32 bits.
  request.hContext = ContextHandle{0xC0} << 32 | NewKernelHandle();
  Ledger::Enter(ContextEntry, request.hContext);
  std::scoped_lock lock(m_mutex);
  // The private data is copied by value, since the request's pointer to it is the caller's. The
  // request already has its new handle by now.
  m_contexts.push_back({request, *request.pPrivateDriverData, throughCoreLayer});
  return S_OK;
}

HRESULT KernelObjects::DestroyContext(ContextHandle handle) {
  return Ledger::Strike(ContextEntry, handle) ? S_OK : E_INVALIDARG;
}

std::vector<ContextCreation> KernelObjects::Contexts() const {
  std::scoped_lock lock(m_mutex);
  return m_contexts;
}

}  // namespace TORVA::sim
