/*
 * Keeps a simulated device's allocations as ordinary process memory, along with an address space
 * that maps GPU addresses onto runs of them. Allocate makes an allocation, Map or Update places it
 * in m_mappings, and Resolve turns a GPU address back into bytes. Mappings are kept from
 * overlapping, because MapRange has Unmap clear the range before it enters a new one. Reservations
 * live in a map of their own and only decide where mappings may go. The public operations take
 * m_mutex, directly or through ChangeEach; it is not recursive, and MapRange, Unmap, FindRoom and
 * IsReserved expect it to be held already.
 */
#include "sim/runtime/video_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/bits.h"
#include "sim/common/ledger.h"
#include "sim/gpu/walker.h"

namespace TORVA::sim {
namespace {

constexpr GpuAddress AddressSpaceEnd = uint64_t{1} << 48;
constexpr uint64_t MappingAlignment = 64 * KiB;
// Larger allocations keep their zeros, since filling them would touch, and so commit, every one of
// their pages.
constexpr uint64_t LargestScribbledAllocation = 4 * MiB;

// Maps one page more than asked for without any access, then opens only the first `size` bytes, so
// that running past the end faults. The size must be whole pages for the closed page to follow
// directly. Answers null when mmap fails.
std::byte* ReserveHostPages(uint64_t size) {
  void* const pages = mmap(nullptr, size + GpuPageSize, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  mprotect(pages, size, PROT_READ | PROT_WRITE);
  return static_cast<std::byte*>(pages);
}

// The length has to match what ReserveHostPages mapped, closed page included. Host memory belongs
// to the driver and is left alone.
void FreeHostPages(const Allocation& allocation) {
  if (allocation.OverHostMemory) return;
  munmap(allocation.Memory.data(), allocation.Memory.size() + GpuPageSize);
}

// The first range that ends behind `address`.
template <class Ranges>
auto FirstRangeBehind(Ranges& ranges, GpuAddress address) {
  // Looking back one range is enough because ranges do not overlap. With ranges of size 0x10000 at
  // 0x10000 and 0x40000, address 0x18000 first finds the second and steps back to the first, which
  // ends at 0x20000. Address 0x20000 stays with the second, as ends are exclusive. The answer may
  // thus begin after the address, which callers have to check.
  auto range = ranges.upper_bound(address);
  if (range != ranges.begin() &&
      std::prev(range)->first + std::prev(range)->second.Size > address) {
    --range;
  }
  return range;
}

// The end of the first range that overlaps the given one, if any does.
template <class Ranges>
std::optional<GpuAddress> EndOfOverlap(const Ranges& ranges, GpuAddress address, uint64_t size) {
  const auto range = FirstRangeBehind(ranges, address);
  // A range that begins exactly where the given one ends does not overlap it.
  if (range == ranges.end() || range->first >= address + size) return std::nullopt;
  return range->first + range->second.Size;
}

}  // namespace

KernelHandle NewKernelHandle() {
  // Atomic because handles are drawn without holding a lock. The first one is 0x4000'0001.
  static std::atomic<KernelHandle> last = 0x4000'0000;
  return ++last;
}

HRESULT Refuse(std::string_view what) {
  Ledger::Violation(what);
  return E_INVALIDARG;
}

VideoMemory::~VideoMemory() {
  // Frees what was never deallocated, but unlike Deallocate strikes nothing from the ledger.
  for (const auto& [handle, allocation] : m_allocations) FreeHostPages(allocation);
}

// The span is used after the lock is gone, so it is good only until the allocation is deallocated.
// For a mapping of size 0x20000 at 0x10000 with offset 0x4000, address 0x11000 gives 0x1F000 bytes
// from offset 0x5000 of the allocation.
std::span<std::byte> VideoMemory::Resolve(GpuAddress address) const {
  std::scoped_lock lock(m_mutex);
  const auto found = FirstRangeBehind(m_mappings, address);
  if (found == m_mappings.end() || found->first > address) return {};
  const auto& [start, mapping] = *found;
  // at() finds the allocation because Deallocate erases the mappings together with it.
  const std::span<std::byte> memory = m_allocations.at(mapping.Allocation).Memory;
  return memory.subspan(mapping.Offset, mapping.Size).subspan(address - start);
}

Allocation VideoMemory::Find(KernelHandle handle) const {
  std::scoped_lock lock(m_mutex);
  return m_allocations.at(handle);
}

Allocation VideoMemory::FindAt(GpuAddress address) const {
  std::scoped_lock lock(m_mutex);
  const auto found = FirstRangeBehind(m_mappings, address);
  if (found == m_mappings.end() || found->first > address) throw std::out_of_range("not mapped");
  return m_allocations.at(found->second.Allocation);
}

std::vector<KernelHandle> VideoMemory::Handles() const {
  std::scoped_lock lock(m_mutex);
  std::vector<KernelHandle> handles;
  for (const auto& entry : m_allocations) handles.push_back(entry.first);
  return handles;
}

std::vector<GpuAddress> VideoMemory::Reservations() const {
  std::scoped_lock lock(m_mutex);
  std::vector<GpuAddress> addresses;
  for (const auto& entry : m_reservations) addresses.push_back(entry.first);
  return addresses;
}

HRESULT VideoMemory::Allocate(D3DDDI_ALLOCATIONINFO& info, uint32_t priority,
                              RuntimeHandle resource) {
  if (!info.pPrivateDriverData || info.PrivateDriverDataSize != RlmLayoutSize) {
    return Refuse("an allocation is not described by a layout object");
  }
  const auto& layout = *static_cast<const RlmLayout*>(info.pPrivateDriverData);
  const uint64_t size = AlignUp(layout.Size(), GpuPageSize);
  if (size == 0) return Refuse("an allocation is empty");
  // Without host memory the pointer is null, which passes this test.
  if (uintptr_t(info.pSystemMem) % GpuPageSize != 0) return Refuse("host memory is not aligned");

  auto* const memory =
      info.pSystemMem ? static_cast<std::byte*>(info.pSystemMem) : ReserveHostPages(size);
  if (!memory) return E_OUTOFMEMORY;
  // The driver may not count on zeros in its own buffers, and the GPU can tell what it never wrote.
  if (layout.Has(UsageFlags::DriverState) && size <= LargestScribbledAllocation) {
    std::memset(memory, UnwrittenDword & 0xFF, size);
  }

  const auto* const privateData = static_cast<const std::byte*>(info.pPrivateDriverData);
  const KernelHandle handle = info.hAllocation = NewKernelHandle();
  Ledger::Enter(AllocationEntry, handle);
  // Nothing before this point touches the shared books, so the lock covers only the new entry and
  // its mapping.
  std::scoped_lock lock(m_mutex);
  m_allocations[handle] = {.Handle = handle,
                           .Memory = {memory, size},
                           .OverHostMemory = info.pSystemMem != nullptr,
                           .Resource = resource,
                           .Flags = info.Flags,
                           .Priority = priority,
                           .PrivateData = {privateData, privateData + RlmLayoutSize}};
  // Host-backed mode maps the whole allocation at its own CPU address, which is why Map refuses to
  // choose another.
  return m_hostBacked ? MapRange(uintptr_t(memory), {size, handle, 0}) : S_OK;
}

HRESULT VideoMemory::Deallocate(const D3DDDICB_DEALLOCATE2& request) {
  std::scoped_lock lock(m_mutex);
  std::vector<KernelHandle> handles(request.HandleList,
                                    request.HandleList + request.NumAllocations);
  // The resource counts only when the list is empty. Its handles are collected first because the
  // loop below takes entries out of the map being searched.
  if (handles.empty() && request.hResource) {
    for (const auto& [handle, allocation] : m_allocations) {
      if (allocation.Resource == request.hResource) handles.push_back(handle);
    }
  }
  if (handles.empty()) return Refuse("a deallocation names nothing");

  for (const KernelHandle handle : handles) {
    // The extracted node keeps the record alive until its pages are freed. A handle that is listed
    // twice is refused the second time, and what came before it stays deallocated.
    const auto allocation = m_allocations.extract(handle);
    if (!allocation) return Refuse("an unknown allocation was deallocated");
    Ledger::Strike(AllocationEntry, handle);
    std::erase_if(m_mappings, [&](const auto& entry) { return entry.second.Allocation == handle; });
    FreeHostPages(allocation.mapped());
  }
  return S_OK;
}

// Applies `change` to each allocation in order with the lock held, so `change` may call MapRange
// or FindRoom but no method that locks. The first result other than S_OK ends the loop, and
// earlier changes stay in place.
template <class Change>
HRESULT VideoMemory::ChangeEach(std::span<const KernelHandle> handles, Change change) {
  if (handles.empty()) return Refuse("a request names no allocation");
  std::scoped_lock lock(m_mutex);
  for (const KernelHandle handle : handles) {
    const auto found = m_allocations.find(handle);
    if (found == m_allocations.end()) return Refuse("a request names an unknown allocation");
    if (const HRESULT result = change(found->second); result != S_OK) return result;
  }
  return S_OK;
}

HRESULT VideoMemory::Lock(D3DDDICB_LOCK2& request) {
  return ChangeEach({&request.hAllocation, 1}, [&](Allocation& allocation) {
    ++allocation.Locks;
    request.pData = allocation.Memory.data();
    return S_OK;
  });
}

HRESULT VideoMemory::Unlock(KernelHandle handle) {
  return ChangeEach({&handle, 1}, [](Allocation& allocation) {
    if (allocation.Locks == 0) return Refuse("an allocation was unlocked without a lock");
    --allocation.Locks;
    return S_OK;
  });
}

HRESULT VideoMemory::MakeResident(std::span<const KernelHandle> handles) {
  return ChangeEach(handles, [](Allocation& allocation) {
    ++allocation.Residency;
    return S_OK;
  });
}

HRESULT VideoMemory::Evict(std::span<const KernelHandle> handles) {
  return ChangeEach(handles, [](Allocation& allocation) {
    // Unlike a surplus unlock, a surplus eviction is accepted and leaves the count at 0.
    if (allocation.Residency > 0) --allocation.Residency;
    return S_OK;
  });
}

HRESULT VideoMemory::Offer(std::span<const KernelHandle> handles) {
  return ChangeEach(handles, [](Allocation& allocation) {
    allocation.Offered = true;
    return S_OK;
  });
}

// Writes one answer per handle, in the order of the list, so `discarded` needs room for as many.
// Reading the mark also clears it: a second reclaim without a new offer answers 0.
HRESULT VideoMemory::Reclaim(std::span<const KernelHandle> handles, uint32_t* discarded) {
  return ChangeEach(handles, [&](Allocation& allocation) {
    *discarded++ = std::exchange(allocation.Offered, false);
    return S_OK;
  });
}

HRESULT VideoMemory::Map(D3DDDI_MAPGPUVIRTUALADDRESS& request) {
  if (m_hostBacked) return Refuse("a GPU address was mapped in host-backed mode");
  const Mapping mapping{request.SizeInPages * GpuPageSize, request.hAllocation,
                        request.OffsetInPages * GpuPageSize};
  return ChangeEach({&request.hAllocation, 1}, [&](Allocation& allocation) {
    // A base address of 0 asks for a free place. Any other must be page-aligned, and may cover
    // existing mappings only when it lies wholly within one reservation.
    std::optional<GpuAddress> address = request.BaseAddress;
    if (request.BaseAddress == 0) {
      address = FindRoom(request.MinimumAddress, request.MaximumAddress, mapping.Size,
                         allocation.Layout().Alignment());
    } else if (*address % GpuPageSize != 0 || (!IsReserved(*address, mapping.Size) &&
                                               EndOfOverlap(m_mappings, *address, mapping.Size))) {
      return E_INVALIDARG;  // The address is the application's choice, so this is no violation.
    }
    if (!address) return E_OUTOFMEMORY;
    request.VirtualAddress = *address;
    // Stored after the address is filled in, so the record shows where the mapping went.
    allocation.LastMapping = request;
    return MapRange(*address, mapping);
  });
}

HRESULT VideoMemory::Reserve(D3DDDI_RESERVEGPUVIRTUALADDRESS& request) {
  std::scoped_lock lock(m_mutex);
  std::optional<GpuAddress> address = request.BaseAddress;
  // An application may have chosen these, so they are no violation.
  if (request.Size == 0 || request.BaseAddress % GpuPageSize != 0 ||
      request.BaseAddress >= AddressSpaceEnd ||
      request.Size > AddressSpaceEnd - request.BaseAddress) {
    return E_INVALIDARG;
  }
  if (request.BaseAddress == 0) {
    address = FindRoom(request.MinimumAddress, request.MaximumAddress, request.Size, 0);
  } else if (EndOfOverlap(m_reservations, *address, request.Size) ||
             EndOfOverlap(m_mappings, *address, request.Size)) {
    return E_INVALIDARG;
  }
  if (!address) return E_OUTOFMEMORY;
  request.VirtualAddress = *address;
  m_reservations[*address] = {request.Size};
  Ledger::Enter(ReservationEntry, *address);
  return S_OK;
}

// The start of a reservation frees all of it, whatever size was passed. Otherwise the address must
// be the start of a mapping, and the passed size decides how much is unmapped.
HRESULT VideoMemory::Free(GpuAddress address, uint64_t size) {
  std::scoped_lock lock(m_mutex);
  if (const auto reservation = m_reservations.extract(address)) {
    Ledger::Strike(ReservationEntry, address);
    size = reservation.mapped().Size;
  } else if (!m_mappings.contains(address)) {
    return Refuse("GPU addresses were freed that are neither reserved nor mapped");
  }
  Unmap(address, size);
  return S_OK;
}

HRESULT VideoMemory::Update(const VirtualAddressOperation& operation) {
  using enum VirtualAddressOperation::Kind;
  // Within this function Map and Copy name kinds of operation, not members of the class. Kinds
  // other than these two leave `pieces` empty, so their target is only unmapped.
  std::scoped_lock lock(m_mutex);
  const auto [target, size] = operation.Type == Copy
                                  ? std::pair(operation.Copy.Destination, operation.Copy.Size)
                                  : std::pair(operation.Map.Address, operation.Map.Size);
  if (!IsReserved(target, size)) return Refuse("an address update leaves its reservation");

  std::map<GpuAddress, Mapping> pieces;  // By their distance from the target.
  if (operation.Type == Map) {
    // A shorter run of the allocation repeats until the range is full.
    const uint64_t run = operation.Map.AllocationSize ? operation.Map.AllocationSize : size;
    // A size of 0x30000 with a run of 0x20000 gives a piece of 0x20000 at distance 0 and one of
    // 0x10000 at distance 0x20000, both from the same allocation offset.
    for (uint64_t done = 0; done < size; done += run) {
      pieces[done] = {std::min(run, size - done), operation.Map.Allocation,
                      operation.Map.AllocationOffset};
    }
  } else if (operation.Type == Copy) {
    // Unmap serves to read the source, cut at its edges, and each piece is put straight back. The
    // copy is complete before the target is cleared, so source and target may overlap.
    for (const auto& [address, mapping] : this->Unmap(operation.Copy.Source, size)) {
      m_mappings[address] = pieces[address - operation.Copy.Source] = mapping;
    }
  }

  this->Unmap(target, size);
  for (const auto& [distance, mapping] : pieces) {
    if (const HRESULT result = MapRange(target + distance, mapping); result != S_OK) return result;
  }
  return S_OK;
}

HRESULT VideoMemory::MapRange(GpuAddress address, const Mapping& mapping) {
  const auto allocation = m_allocations.find(mapping.Allocation);
  if (allocation == m_allocations.end() || mapping.Size == 0 || address % GpuPageSize != 0 ||
      mapping.Offset + mapping.Size > allocation->second.Memory.size()) {
    return Refuse("a mapping is not a run of whole pages of an allocation");
  }
  Unmap(address, mapping.Size);
  m_mappings[address] = mapping;
  return S_OK;
}

// Answers the pieces that were taken out.
std::map<GpuAddress, VideoMemory::Mapping> VideoMemory::Unmap(GpuAddress address, uint64_t size) {
  // Splits a mapping that straddles either edge, so that whole entries can be erased. Unmapping
  // 0x10000 bytes at 0x20000 from a mapping of 0x40000 bytes at 0x10000 leaves 0x10000 bytes in
  // front, and 0x20000 bytes at 0x30000 whose offset has grown by 0x20000.
  for (const GpuAddress cut : {address, address + size}) {
    const auto found = FirstRangeBehind(m_mappings, cut);
    if (found == m_mappings.end() || found->first >= cut) continue;
    Mapping& head = found->second;
    const uint64_t kept = cut - found->first;
    m_mappings[cut] = {head.Size - kept, head.Allocation, head.Offset + kept};
    head.Size = kept;
  }
  const auto first = m_mappings.lower_bound(address), end = m_mappings.lower_bound(address + size);
  std::map<GpuAddress, Mapping> pieces(first, end);
  m_mappings.erase(first, end);
  return pieces;
}

// Leaves a gap before each range, and reuses addresses as late as it can, so that an address that
// is stale or out of bounds is most likely unmapped.
std::optional<GpuAddress> VideoMemory::FindRoom(GpuAddress minimum, GpuAddress maximum,
                                                uint64_t size, uint64_t alignment) {
  if (maximum == 0) maximum = AddressSpaceEnd;
  alignment = std::max(alignment, MappingAlignment);

  // Windows are told apart by their minimum alone. The first pass goes on from the last address
  // given out; the second starts over at the minimum and finds what was freed since.
  GpuAddress& cursor = m_cursors.try_emplace(minimum, minimum).first->second;
  for (GpuAddress after : {cursor, minimum}) {
    for (;;) {
      // Adding 1 forces the gap: after an end at 0x20000 with 64 KiB alignment the next candidate
      // is 0x30000. It also means that address 0 is not handed out.
      const GpuAddress address = AlignUp(after + 1, alignment);
      // Comparing the size first keeps the subtraction from wrapping.
      if (size > maximum || address > maximum - size) break;
      auto obstacle = EndOfOverlap(m_reservations, address, size);
      if (!obstacle) obstacle = EndOfOverlap(m_mappings, address, size);
      if (!obstacle) {
        cursor = address + size;
        return address;
      }
      after = *obstacle;
    }
  }
  return std::nullopt;
}

// One reservation has to cover the whole range; two that adjoin do not count.
bool VideoMemory::IsReserved(GpuAddress address, uint64_t size) const {
  const auto found = FirstRangeBehind(m_reservations, address);
  return found != m_reservations.end() && found->first <= address &&
         address + size <= found->first + found->second.Size;
}

}  // namespace TORVA::sim
