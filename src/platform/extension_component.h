// An outside component that shares a GPU buffer with the driver. Any of its entries may be null,
// and a result other than 0 is a failure.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/slot.h"

namespace TORVA {

enum class SharedSizeKind : uint32_t { Element, Block };

struct SharedBufferRegistration {
  uint64_t Context;
  uint32_t ClientKind;
  uint32_t ElementCount;
};

struct SharedBufferDispatch {
  uint32_t ClientKind;
  uint64_t Registration;
  uint32_t Request;
  uint32_t ElementCount;
  uint64_t ByteCount;
  uint64_t Address;
};

namespace ComponentEntry {
inline constexpr Slot<uint32_t(SharedSizeKind, uint32_t* size, uint32_t elementSize)> QuerySize{6};
inline constexpr Slot<uint32_t(const SharedBufferRegistration*, uint64_t* registration,
                               uint64_t context)>
    RegisterBuffer{9};
inline constexpr Slot<uint32_t(uint64_t registration, void* callerObject)> UnregisterBuffer{10};
inline constexpr Slot<uint32_t(uint64_t context, uint32_t timeoutMs, uint64_t* handle)>
    CreateHandle{15};
inline constexpr Slot<uint32_t(const SharedBufferDispatch*)> Dispatch{19};
}  // namespace ComponentEntry

struct ExtensionComponent {
  static constexpr uint32_t Direct3D12Client = 20000;

  FunctionTable<28> Entries;
  uint64_t Context = 0;
};
static_assert(offsetof(ExtensionComponent, Context) == 224);

// What the component's users pass to the driver.

struct ExtensionMemoryArgs {
  void* Object;  // Out.
  uint32_t MustBeZero;
  uint32_t ElementCount;
  uint64_t CallerData[3];
};
static_assert(sizeof(ExtensionMemoryArgs) == 40);

struct ExtensionMemoryRequest {
  uint32_t Request;
  uint32_t ElementCount;
  uint64_t ByteCount;
  uint64_t Address;  // 0 asks for the size of one element.
};

}  // namespace TORVA
