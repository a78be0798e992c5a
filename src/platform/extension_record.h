// The records through which applications call the vendor extension. They build them byte for byte
// at the start of an extension heap.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace TORVA {

// Compared without a terminator.
inline constexpr std::string_view ExtensionCallMagic = "DX12KRVLRESCEXTN";
inline constexpr std::string_view ExtensionCapsMagic = "DX12KRVLCAPSEXTN";
inline constexpr std::string_view ExtensionFirstRevision = "FUNC";
inline constexpr std::string_view ExtensionSecondRevision = "FU02";

struct ExtensionHeader {
  uint32_t Function;  // 0 asks for the capabilities.
  std::array<char, 16> Magic;
  std::array<char, 4> Revision;
  uint32_t Size;   // Of the whole record.
  HRESULT Result;  // Out.
};
static_assert(offsetof(ExtensionHeader, Revision) == 20 && sizeof(ExtensionHeader) == 32);

// A record with a list has its count and then its entries behind the header.
namespace ExtensionList {
inline constexpr uint32_t Count = 32;
inline constexpr uint32_t Entries = 36;
}  // namespace ExtensionList

// The fields of the other records that concern resources, by their place in the record.

namespace ResourcePlacementRecord {
inline constexpr uint32_t WantsExtensionLayout = 40;
inline constexpr uint32_t Format = 48;   // 0 keeps the description's.
inline constexpr uint32_t Address = 64;  // Only in the second revision.
}  // namespace ResourcePlacementRecord

namespace ResourceOptionsRecord {
inline constexpr uint32_t OverridesMipLevels = 40;
inline constexpr uint32_t ForbidsCompression = 48;
inline constexpr uint32_t MipLevels = 56;  // A record of the least size ends before it.
}  // namespace ResourceOptionsRecord

namespace ResourceBatchRecord {
inline constexpr uint32_t EntrySize = 24;
inline constexpr uint32_t EntryForbidsCompression = 16;
}  // namespace ResourceBatchRecord

namespace AllocationAddressRecord {
inline constexpr uint32_t Address = 40;
}

namespace ReserveGpuAddressRecord {
inline constexpr uint32_t Address = 32;
inline constexpr uint32_t Size = 40;
}  // namespace ReserveGpuAddressRecord

namespace CommandQueueRecord {
inline constexpr uint32_t Priority = 40;
}

namespace ListValueRecord {
inline constexpr uint32_t Value = 32;
}

// The records of coarse pixel shading. Sizes are in pixels, and mode 0 turns it off.
struct ExtensionShadingRate {
  uint32_t Mode;
  float MinWidth;
  float MinHeight;
  float MaxWidth;
  float MaxHeight;
};

namespace UniformShadingRateRecord {
inline constexpr uint32_t Rate = 32;
}

namespace ViewportsRecord {
inline constexpr uint32_t EntrySize = 64;
inline constexpr uint32_t EntryRate = 24;
}  // namespace ViewportsRecord

// Records give GPU addresses in their low 48 bits.
inline constexpr uint64_t ExtensionAddressMask = (uint64_t{1} << 48) - 1;

// Capability replies. The driver leaves the unnamed bytes as the application wrote them.

struct ExtensionGpuInfo {
  uint32_t MaxFrequency;
  uint32_t MinFrequency;
  int32_t ProductFamily;
  uint32_t ExecutionUnitCount;
  uint32_t PackagePower;
  uint32_t MaxFillRate;
};

struct ExtensionCapsFunc {
  ExtensionHeader Header;
  uint32_t Request;
  uint32_t InterfaceVersion;
  uint32_t BuildNumber;
  ExtensionGpuInfo Gpu;
  std::array<std::byte, 40> Unused;
};
static_assert(offsetof(ExtensionCapsFunc, Gpu) == 44 && sizeof(ExtensionCapsFunc) == 108);

struct ExtensionCapsFu02 {
  ExtensionHeader Header;
  std::array<uint32_t, 3> Request;
  uint32_t FeatureLevel;
  uint32_t ApiVersion;
  uint32_t PlatformFlag;
  std::array<std::byte, 12> UnusedAfterFlag;
  uint32_t BuildNumber;
  std::array<char, 32> DriverVersion;
  ExtensionGpuInfo Gpu;
  std::array<std::byte, 256> Unused;
};
static_assert(offsetof(ExtensionCapsFu02, FeatureLevel) == 44 &&
              offsetof(ExtensionCapsFu02, BuildNumber) == 68 &&
              offsetof(ExtensionCapsFu02, Gpu) == 104 && sizeof(ExtensionCapsFu02) == 384);

}  // namespace TORVA
