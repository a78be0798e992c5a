// The byte offsets in a resource's clear-colour area. Only the GPU reads and writes it.

#pragma once

#include <cstdint>

#include "hw/output_commands.h"

namespace TORVA::ClearColorArea {

inline constexpr uint32_t Value = 0;               // Four words of a colour, or a depth.
inline constexpr uint32_t EncodedValue = 16;       // The same, as the surface stores it.
inline constexpr uint32_t Depth24AsFloat = 20;     // For a 24-bit depth, whose Value is an integer.
inline constexpr uint32_t Descriptor = 64;         // Dword 0 of the surface state that was cleared.
inline constexpr uint32_t Marker = 128;            // One of the two below, or 0.
inline constexpr uint32_t Written = 132;           // 1 while the surface may hold compressed data.
inline constexpr uint32_t PredicateScratch = 136;  // 64 bits: the OR of the two words above.

// The marker that a render-target clear leaves, and that a resolve of fast clears looks for.
inline constexpr uint32_t FastCleared = 0xFEEDCAFE;
// The one that discards and the clears of unordered-access views leave.
inline constexpr uint32_t OtherwiseCleared = 1;

constexpr uint32_t FloatDepth(hw::DepthFormat format) {
  return format == hw::DepthFormat::D24UnormX8 ? Depth24AsFloat : Value;
}

}  // namespace TORVA::ClearColorArea
