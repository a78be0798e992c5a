// The records that the 3D pipeline reads from dynamic state, and the commands that point at them
// by their offset from the dynamic-state base. (BlendState is with the other blend types.)
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"

namespace TORVA::hw {

// The maxima are inclusive.
struct ScissorRect : State<2> {
  static constexpr size_t Alignment = 64;  // of the array
  static constexpr int32_t LastPixel = 16383;
  static constexpr Field<0, 15, 0> MinX{};
  static constexpr Field<0, 31, 16> MinY{};
  static constexpr Field<1, 15, 0> MaxX{};
  static constexpr Field<1, 31, 16> MaxY{};
};

// Starts with a guard band of -1 to 1.
struct SfClipViewport : State<16> {
  static constexpr size_t Alignment = 64;
  static constexpr FloatField<0> ScaleX{};
  static constexpr FloatField<1> ScaleY{};
  static constexpr FloatField<2> ScaleZ{};
  static constexpr FloatField<3> TranslateX{};
  static constexpr FloatField<4> TranslateY{};
  static constexpr FloatField<5> TranslateZ{};
  static constexpr FloatField<8> GuardBandMinX{};
  static constexpr FloatField<9> GuardBandMaxX{};
  static constexpr FloatField<10> GuardBandMinY{};
  static constexpr FloatField<11> GuardBandMaxY{};
  static constexpr FloatField<12> MinX{};
  static constexpr FloatField<13> MaxX{};
  static constexpr FloatField<14> MinY{};
  static constexpr FloatField<15> MaxY{};

  constexpr SfClipViewport() {
    Set(GuardBandMinX, -1.0f);
    Set(GuardBandMaxX, 1.0f);
    Set(GuardBandMinY, -1.0f);
    Set(GuardBandMaxY, 1.0f);
  }
};

// Starts as the range 0 to 1.
struct CcViewport : State<2> {
  static constexpr size_t Alignment = 32;
  static constexpr FloatField<0> MinDepth{};
  static constexpr FloatField<1> MaxDepth{};

  constexpr CcViewport() { Set(MaxDepth, 1.0f); }
};

struct ColorCalcState : State<6> {
  static constexpr size_t Alignment = 64;
  static constexpr DwordField<1> AlphaReference{};
  static constexpr FloatField<2> BlendRed{};
  static constexpr FloatField<3> BlendGreen{};
  static constexpr FloatField<4> BlendBlue{};
  static constexpr FloatField<5> BlendAlpha{};

  constexpr ColorCalcState() { Set(AlphaReference, 0x7F); }
};

// Coarse pixel shading of one viewport. Sizes are in units of 1/128 pixel.
struct CpsState : State<8> {
  static constexpr size_t Alignment = 32;
  static constexpr float UnitsPerPixel = 128.0f;
  static constexpr Field<0, 10, 0> MinSizeX{};
  static constexpr Field<0, 11> Enable{};
  static constexpr Field<0, 13, 12> Mode{};
  static constexpr Field<0, 26, 16> MinSizeY{};
  static constexpr Field<1, 10, 0> MaxSizeX{};
  static constexpr Field<1, 26, 16> MaxSizeY{};
};

// Points at a record that is aligned to 2^AlignmentBits. Some pointers carry a valid bit.
template <uint32_t Header, unsigned AlignmentBits, bool HasValidBit = false>
struct StatePointer : Command<2, Header> {
  static constexpr OffsetField<1, AlignmentBits> Offset{};

  constexpr StatePointer() { this->Set(Field<1, 0>{}, HasValidBit); }
  constexpr explicit StatePointer(uint64_t offset) : StatePointer() { this->Set(Offset, offset); }
};

struct ScissorPointers : StatePointer<0x780F0000, 5> {
  static constexpr std::string_view Name = "3DSTATE_SCISSOR_STATE_POINTERS";
  using StatePointer::StatePointer;
};

struct SfClipViewportPointers : StatePointer<0x78210000, 6> {
  static constexpr std::string_view Name = "3DSTATE_VIEWPORT_STATE_POINTERS_SF_CLIP";
  using StatePointer::StatePointer;
};

struct CpsPointers : StatePointer<0x78220000, 5> {
  static constexpr std::string_view Name = "3DSTATE_CPS_POINTERS";
  using StatePointer::StatePointer;
};

struct CcViewportPointers : StatePointer<0x78230000, 5> {
  static constexpr std::string_view Name = "3DSTATE_VIEWPORT_STATE_POINTERS_CC";
  using StatePointer::StatePointer;
};

struct BlendStatePointers : StatePointer<0x78240000, 6, true> {
  static constexpr std::string_view Name = "3DSTATE_BLEND_STATE_POINTERS";
  using StatePointer::StatePointer;
};

struct CcStatePointers : StatePointer<0x780E0000, 6, true> {
  static constexpr std::string_view Name = "3DSTATE_CC_STATE_POINTERS";
  using StatePointer::StatePointer;
};

}  // namespace TORVA::hw
