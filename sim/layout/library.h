// The inside of the stand-in layout library: its three kinds of object, and what its files share.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/callbacks.h"
#include "platform/layout_library.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/layout/layout_script.h"
#include "sim/layout/shape.h"

namespace TORVA::sim::layout {

// One device's way to its runtime. Every operation has finished paging when it returns.
class AddressSpace {
 public:
  explicit AddressSpace(const RlmAddressSpaceArgs& args);

  KernelHandle PagingQueue() const { return m_runtime.PagingQueue; }
  GpuAddress TiledBase() const { return m_tiledRange[0]; }
  GpuAddress TiledLimit() const { return m_tiledRange[1]; }

  HRESULT Allocate(RlmLayout& layout, KernelHandle& allocation) const;
  void Deallocate(KernelHandle allocation) const;
  HRESULT Reserve(D3DDDI_RESERVEGPUVIRTUALADDRESS& range) const;
  HRESULT Map(D3DDDI_MAPGPUVIRTUALADDRESS& mapping) const;
  HRESULT Free(GpuAddress address, uint64_t size) const;
  HRESULT MakeResident(KernelHandle allocation, uint64_t& pagingFenceValue) const;
  HRESULT Update(const VirtualAddressUpdate& update) const;
  void* Lock(KernelHandle allocation) const;

 private:
  template <class Record>
  HRESULT Call(AnyFunction callback, Record& record) const;
  template <class Record>
  HRESULT CallAndWait(AnyFunction callback, Record& record) const;

  RlmAddressSpaceSetUp m_runtime;
  std::array<GpuAddress, 2> m_tiledRange;
};

// What a layout remembers about where it lies. A copy in another's hands forgets all of it.
struct Residence {
  RlmPlacement Placement;
  GpuAddress Address = 0;
  GpuAddress ReservedAddress = 0;
  uint64_t BoundAllocation = 0;
  bool FromLightRecord = false;
  RlmHandle Allocation = 0;
  uint32_t SubAllocationCount = 0;
  RlmSubAllocation** SubAllocations = nullptr;
};

struct LayoutState : RlmLayout {
  RlmCreateRecord Record;
  Shape Geometry;
  bool AlternativeRange = false;
  bool Interleaved = false;  // The samples lie side by side.
  Residence Memory;
};

struct Layout : LayoutState {
  std::array<std::byte, RlmLayoutSize - sizeof(LayoutState)> Padding{};
};
static_assert(sizeof(Layout) == RlmLayoutSize && std::is_trivially_copyable_v<Layout>);

inline const Layout& LayoutOf(const RlmLayout* layout) {
  return *static_cast<const Layout*>(layout);
}
inline Layout& LayoutOf(RlmLayout* layout) { return *static_cast<Layout*>(layout); }

// Both enter the layout in the ledger, and answer null for what the library refuses.
Layout* NewLayout(const RlmCreateRecord& record);
Layout* CopyLayout(const void* privateData);
// Whether `layout` was live. It is then off the ledger, and the caller deletes it.
bool StrikeLayout(RlmLayout* layout);

struct OwnedAllocation {
  const AddressSpace* Space;
  KernelHandle Handle;
  GpuAddress Address;
  uint64_t Size;
  uint64_t PagingFenceValue;
};

}  // namespace TORVA::sim::layout

struct TORVA::RlmMemoryDescriptor {
  const sim::layout::AddressSpace* Space;
  RlmMemoryDescriptorRecord Record;
};

namespace TORVA::sim::layout {

// Mutex guards the containers, and is never held across a call into the runtime or the driver.
struct Context : LayoutContext {
  // A violation, and null, for a paging queue that no device has set up.
  const AddressSpace* FindSpace(KernelHandle pagingQueue);

  std::mutex Mutex;
  std::map<KernelHandle, AddressSpace> Spaces;
  std::map<RlmHandle, OwnedAllocation> Allocations;
  std::map<RlmHandle, RlmRangeRecord> Ranges;
  std::vector<std::unique_ptr<RlmMemoryDescriptor>> Descriptors;
};

inline Context& ContextOf(LayoutContext* context) { return *static_cast<Context*>(context); }

RlmPageTableManager* NewPageTableManager(const AddressSpace& space,
                                         const RlmCommandCallbacks& callbacks);
void DeletePageTableManager(RlmPageTableManager* manager);

void AddMemoryOperations(LayoutContextSlots::Table& table);
void AddTileOperations(LayoutContextSlots::Table& table);

// Reports a violation unless the condition holds, and answers it.
inline bool Expect(bool condition, std::string_view violation) {
  if (!condition) {
    StandInScope scope;
    Ledger::Violation(violation);
  }
  return condition;
}

LayoutSettings Settings();

namespace detail {
extern std::atomic<LayoutScript*> currentScript;
}  // namespace detail

// The script in force, locked. Null when there is none, which every call tests, so that test is
// made where the call is.
class ScriptAccess {
 public:
  ScriptAccess() {
    if (detail::currentScript.load(std::memory_order_relaxed)) [[unlikely]]
      Lock();
  }
  explicit operator bool() const { return m_script != nullptr; }
  LayoutScript* operator->() const { return m_script; }
  LayoutScript& operator*() const { return *m_script; }

 private:
  void Lock();

  std::unique_lock<std::mutex> m_lock;
  LayoutScript* m_script = nullptr;
};

}  // namespace TORVA::sim::layout
