// What the memory-layout library is told about a device's GPU address space, and the records for
// the address ranges and the memory that it manages there itself.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/layout/layout.h"

namespace TORVA {

// The runtime's callbacks, by value.
struct RlmAddressSpaceSetUp {
  uint64_t AdapterHandle;
  RuntimeHandle RuntimeDevice;
  uint64_t Reserved[3];
  uint32_t PagingQueue;
  uint32_t PagingFence;
  AnyFunction Allocate;
  AnyFunction Deallocate;
  AnyFunction ReservedCallback;
  AnyFunction MapAddress;
  AnyFunction FreeAddress;
  AnyFunction MakeResident;
  AnyFunction Evict;
  AnyFunction ReserveAddress;
  AnyFunction UpdateAddresses;
  AnyFunction WaitFromCpu;
  AnyFunction Lock;
  AnyFunction Unlock;
  AnyFunction Escape;
  RuntimeHandle CoreRuntimeDevice;
  AnyFunction CoreAllocate;  // Both null below interface 12.20.
  AnyFunction CoreDeallocate;
};

struct RlmAddressSpaceArgs {
  const RlmAddressSpaceSetUp* SetUp;
  const void* Partitions;  // The adapter's table. The library may point this at its own version.
  uint8_t Reserved;
  uint16_t AdapterOptions;
  uint8_t AdapterMode;
};

// The addresses of the runtime's table entries, so that the library sees later changes to them.
struct RlmCallbackAddresses {
  using Entry = const AnyFunction*;

  Entry Allocate;
  Entry Deallocate;
  Entry Reserved;
  Entry MapAddress;
  Entry FreeAddress;
  Entry MakeResident;
  Entry Evict;
  Entry ReservedForAddresses[3];
  Entry Lock;
  Entry Unlock;
  Entry ReservedForEscapes[2];
  Entry CoreAllocate;
  Entry CoreDeallocate;
  Entry ReservedForCore[4];
  Entry SetPriority;
  Entry CoreMakeResident;
  Entry CoreEvict;
  Entry ReservedTail;
};
static_assert(sizeof(RlmCallbackAddresses) == 24 * sizeof(void*));

// Address ranges and library-owned allocations share one kind of handle. 0 is none.
using RlmHandle = uint64_t;

struct RlmRangeRecord {
  enum class Kind : uint32_t { Plain = 0, State = 6 };

  Kind Type{};
  GpuAddress Start = 0;
  GpuAddress End = 0;
  uint64_t Size = 0;
  uint64_t Reserved[3]{};
};
static_assert(offsetof(RlmRangeRecord, Size) == 24 && sizeof(RlmRangeRecord) == 56);

struct RlmResidencyNotice {
  enum class Kind : uint32_t { BeginMakeResident, MakeResident, BeginEvict, Evict };

  Kind Type{};
  uint32_t Count = 0;
  RlmLayout* const* Layouts = nullptr;
  uint64_t PagingQueue = 0;
  uint64_t Reserved = 0;
};
static_assert(sizeof(RlmResidencyNotice) == 32);

// One kind of memory of one device. It is never destroyed on its own.
struct RlmMemoryDescriptor;

struct RlmMemoryDescriptorRecord {
  enum class Kind : uint32_t {
    GpuOnly = 0,
    WriteCombined = 1,
    WriteBack = 2,
    LocalWriteCombined = 4,
    LocalWriteBack = 5,
  };

  Kind Type{};
  GpuAddress MinimumAddress = 0;
  GpuAddress MaximumAddress = 0;
  uint64_t Reserved[2]{};
  uint32_t Version = 1;
  uint64_t ReservedTail = 0;
};
static_assert(offsetof(RlmMemoryDescriptorRecord, Version) == 40);
static_assert(sizeof(RlmMemoryDescriptorRecord) == 56);

struct RlmMapRequest {
  RlmLayout* Layout = nullptr;
  alignas(8) uint32_t Version = 1;
  alignas(8) uint32_t PagingQueue = 0;
  uint64_t PagingFenceValue = 0;  // Out.
  RlmHandle Allocation = 0;
  GpuAddress Address = 0;  // Out.
  uint64_t Offset = 0;
  uint64_t Size = 0;
};
static_assert(offsetof(RlmMapRequest, PagingQueue) == 16 && sizeof(RlmMapRequest) == 64);

}  // namespace TORVA
