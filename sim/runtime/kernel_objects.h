// The kernel-mode objects of a device other than its memory: synchronization objects, its paging
// queue and contexts. The operations are those of the runtime's callbacks. One mutex guards it all.

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "platform/callbacks.h"

namespace TORVA::sim {

// Kinds of ledger entry.
inline constexpr std::string_view SyncObjectEntry = "synchronization object";
inline constexpr std::string_view PagingQueueEntry = "paging queue";
inline constexpr std::string_view ContextEntry = "context";

struct ContextCreation {
  D3DDDICB_CREATECONTEXTVIRTUAL Request;  // Its private data is gone.
  ContextPrivateData PrivateData;
  bool ThroughCoreLayer;
};

class KernelObjects : Immovable {
 public:
  KernelHandle CreateSyncObject(uint64_t initialValue = 0);
  HRESULT DestroySyncObject(KernelHandle handle);
  // The value stays where it is while the object lives. Null for an unknown object.
  uint64_t* FenceValue(KernelHandle handle);
  HRESULT Signal(KernelHandle handle, uint64_t value);
  // Paging completes when it is waited for. Any other wait that would block is a violation.
  HRESULT WaitFromCpu(const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU& request);

  HRESULT CreatePagingQueue(D3DDDI_CREATEPAGINGQUEUE& request);
  HRESULT DestroyPagingQueue(KernelHandle handle);
  KernelHandle PagingQueue() const { return m_pagingQueue; }
  // The fence value of a new paging operation, which is complete at once unless it is `pending`.
  uint64_t SubmitPaging(bool pending);

  HRESULT CreateContext(D3DDDICB_CREATECONTEXTVIRTUAL& request, bool throughCoreLayer);
  HRESULT DestroyContext(ContextHandle handle);
  // Every context that was ever created, in order.
  std::vector<ContextCreation> Contexts() const;

 private:
  mutable std::mutex m_mutex;
  std::map<KernelHandle, uint64_t> m_fences;
  KernelHandle m_pagingQueue = 0;
  KernelHandle m_pagingFence = 0;
  uint64_t m_lastPagingValue = 0;
  std::vector<ContextCreation> m_contexts;
};

}  // namespace TORVA::sim
