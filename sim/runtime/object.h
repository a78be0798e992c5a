// Owns one driver object as the runtime would: the memory behind its handle, and the call that
// destroys it.
//
//   Object<Fence> fence(device, device.Check(DeviceDdi::CalcPrivateFenceSize, &args),
//                       DeviceDdi::DestroyFence, [&](D3D12DDI_HFENCE handle) {
//                         device.Check(DeviceDdi::CreateFence, handle, &args);
//                       });

#pragma once

#include <cstdint>
#include <utility>

#include "sim/common/ledger.h"
#include "sim/runtime/device.h"
#include "sim/runtime/private_memory.h"

namespace TORVA::sim {

template <class T>
class Object {
 public:
  using DestroySlot = Slot<void(D3D12DDI_HDEVICE, DdiHandle<T>)>;

  // Without an object, it stands for the null handle.
  Object() = default;

  // `create` gets the handle, and throws if the driver refuses.
  template <class Create>
  Object(Device& device, uint64_t privateSize, DestroySlot destroy, Create&& create)
      : m_device(&device), m_destroy(destroy), m_memory(privateSize) {
    try {
      create(Handle());
    } catch (...) {
      if (m_memory.HoldsObject()) {
        Ledger::Violation("a failed creation left an object in the handle");
        Reset();
      }
      throw;
    }
  }

  Object(Object&&) = default;
  Object& operator=(Object&& other) {
    Reset();
    m_device = other.m_device;
    m_destroy = other.m_destroy;
    m_memory = std::move(other.m_memory);
    return *this;
  }
  ~Object() { Reset(); }

  void Reset() {
    if (Handle()) m_device->Call(m_destroy, Handle());
    m_memory = {};
  }

  Device& Owner() const { return *m_device; }
  DdiHandle<T> Handle() const { return {m_memory.Area()}; }
  operator DdiHandle<T>() const { return Handle(); }

  // For tests, which know the driver's types.
  T& Driver() const { return *Handle().Object(); }

 private:
  Device* m_device = nullptr;
  DestroySlot m_destroy{};
  PrivateMemory m_memory;
};

}  // namespace TORVA::sim
