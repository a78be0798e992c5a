// The version that the runtime negotiates: an interface version and a DDI build.

#pragma once

#include <compare>
#include <cstdint>

namespace TORVA {

// The major version is in the high half and the minor version in the low half.
inline constexpr uint32_t Interface12_2 = 0xC0002;
inline constexpr uint32_t Interface12_10 = 0xC000A;
inline constexpr uint32_t Interface12_20 = 0xC0014;
inline constexpr uint32_t Interface12_30 = 0xC001E;
inline constexpr uint32_t Interface12_40 = 0xC0028;
inline constexpr uint32_t Interface12_50 = 0xC0032;
inline constexpr uint32_t Interface12_60 = 0xC003C;
inline constexpr uint32_t Interface12_70 = 0xC0046;
inline constexpr uint32_t Interface12_80 = 0xC0050;

struct DdiVersion {
  uint32_t Interface = 0;
  uint32_t VersionWord = 0;  // The build is in the high half.

  static constexpr DdiVersion Of(uint32_t interface, uint32_t build = 0) {
    return {interface, build << 16};
  }

  constexpr uint32_t Major() const { return Interface >> 16; }
  constexpr uint32_t Minor() const { return Interface & 0xFFFF; }
  constexpr uint32_t Build() const { return VersionWord >> 16; }

  // The form in which versions cross the DDI.
  constexpr uint64_t Packed() const { return uint64_t{Interface} << 32 | VersionWord; }
  static constexpr DdiVersion Unpack(uint64_t packed) {
    return {static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
  }

  constexpr auto operator<=>(const DdiVersion&) const = default;
};

inline constexpr DdiVersion NewestDdiVersion = DdiVersion::Of(Interface12_80, 99);

}  // namespace TORVA
