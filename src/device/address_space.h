// The layout library's view of a device's GPU address space: the library is given the means to map
// memory itself, and three ranges are set aside for it. Constant after construction.

#pragma once

#include <array>

#include "base/memory.h"
#include "platform/adapter_info.h"
#include "platform/layout_library.h"

namespace TORVA {

class Device;

// Samplers reach only this far into the dynamic-state window, so it is kept for border colours.
inline constexpr uint64_t BorderColorWindowSize = 16 * MiB;

// The parts of the address space in which the library may be given ranges. No offset in them is 0.
struct LibraryRangeBounds {
  explicit LibraryRangeBounds(const GpuAddressPartition& partition);

  GpuAddressRange GeneralState;
  GpuAddressRange Ordinary;
  GpuAddressRange DynamicState;
};

class AddressSpace : Immovable {
 public:
  explicit AddressSpace(Device& device);
  ~AddressSpace() { TearDown(); }

  // Takes back the addresses of the runtime's callbacks, if the library was given them.
  void WithdrawCallbackAddresses() noexcept;

  // For general state, ordinary memory and dynamic state. 0 where the library refused.
  std::array<RlmHandle, 3> Ranges{};

 private:
  void SetUpAddressSpace();
  void PublishCallbackAddresses();
  void CreateRanges();
  void TearDown() noexcept;

  Device& m_device;
  bool m_callbackAddressesPublished = false;
};

}  // namespace TORVA
