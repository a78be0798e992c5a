// The kernel-mode side of a device's memory: its allocations and its GPU address space. Allocations
// are real memory that is committed only where it is touched, each followed by a page that faults.
//
// The operations are those of the runtime's callbacks. What the real ones would refuse is a
// violation in the ledger and answers E_INVALIDARG. One mutex guards it all.

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "platform/callbacks.h"
#include "platform/layout_library.h"

namespace TORVA::sim {

// Kinds of ledger entry.
inline constexpr std::string_view AllocationEntry = "allocation";
inline constexpr std::string_view ReservationEntry = "address reservation";

// Distinct among all the kernel-mode objects of the process.
KernelHandle NewKernelHandle();

// Notes a violation and answers E_INVALIDARG.
HRESULT Refuse(std::string_view what);

struct Allocation {
  KernelHandle Handle = 0;
  std::span<std::byte> Memory;
  bool OverHostMemory = false;  // The driver supplied the memory.
  RuntimeHandle Resource = nullptr;
  AllocationFlags Flags{};
  uint32_t Priority = 0;               // 0 when it came through the kernel-thunk table.
  std::vector<std::byte> PrivateData;  // A copy of the layout object.
  uint32_t Locks = 0;
  uint32_t Residency = 0;  // Requests to make it resident that no eviction has matched.
  bool Offered = false;
  std::optional<D3DDDI_MAPGPUVIRTUALADDRESS> LastMapping;

  const RlmLayout& Layout() const {
    return *reinterpret_cast<const RlmLayout*>(PrivateData.data());
  }
};

class VideoMemory : Immovable {
 public:
  // In host-backed mode the GPU reaches every allocation at its CPU address.
  explicit VideoMemory(bool hostBacked) : m_hostBacked(hostBacked) {}
  ~VideoMemory();

  // The memory from an address to the end of its mapping. Empty when the address is not mapped.
  std::span<std::byte> Resolve(GpuAddress address) const;

  // Copies of the books. They throw std::out_of_range when there is no such allocation.
  Allocation Find(KernelHandle handle) const;
  Allocation FindAt(GpuAddress address) const;
  std::vector<KernelHandle> Handles() const;
  std::vector<GpuAddress> Reservations() const;

  HRESULT Allocate(D3DDDI_ALLOCATIONINFO& info, uint32_t priority, RuntimeHandle resource);
  HRESULT Deallocate(const D3DDDICB_DEALLOCATE2& request);
  HRESULT Lock(D3DDDICB_LOCK2& request);
  HRESULT Unlock(KernelHandle handle);
  HRESULT MakeResident(std::span<const KernelHandle> handles);
  HRESULT Evict(std::span<const KernelHandle> handles);
  HRESULT Offer(std::span<const KernelHandle> handles);
  // What was offered always counts as discarded.
  HRESULT Reclaim(std::span<const KernelHandle> handles, uint32_t* discarded);

  HRESULT Map(D3DDDI_MAPGPUVIRTUALADDRESS& request);
  HRESULT Reserve(D3DDDI_RESERVEGPUVIRTUALADDRESS& request);
  HRESULT Free(GpuAddress address, uint64_t size);
  HRESULT Update(const VirtualAddressOperation& operation);

 private:
  struct Mapping {
    uint64_t Size;
    KernelHandle Allocation;
    uint64_t Offset;
  };

  template <class Change>
  HRESULT ChangeEach(std::span<const KernelHandle> handles, Change change);
  HRESULT MapRange(GpuAddress address, const Mapping& mapping);
  std::map<GpuAddress, Mapping> Unmap(GpuAddress address, uint64_t size);
  std::optional<GpuAddress> FindRoom(GpuAddress minimum, GpuAddress maximum, uint64_t size,
                                     uint64_t alignment);
  bool IsReserved(GpuAddress address, uint64_t size) const;

  const bool m_hostBacked;
  mutable std::mutex m_mutex;
  std::map<KernelHandle, Allocation> m_allocations;
  std::map<GpuAddress, Mapping> m_mappings;
  std::map<GpuAddress, Mapping> m_reservations;  // Only their sizes count.
  std::map<GpuAddress, GpuAddress> m_cursors;    // Where the search of each window goes on.
};

}  // namespace TORVA::sim
