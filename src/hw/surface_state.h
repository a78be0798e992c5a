// The hardware's description of a surface that a kernel reads or writes, or that is rendered to.
// Views, render-target bindings and internal draws all use this one type.
#pragma once

#include <array>
#include <cstdint>

#include "hw/command.h"
#include "hw/formats.h"
#include "hw/surface_format.h"

namespace TORVA::hw {

enum class SurfaceType : uint32_t {
  Texture1D = 0,
  Texture2D = 1,
  Texture3D = 2,
  Cube = 3,
  Buffer = 4,
  StructuredBuffer = 5,
  Null = 7,
};

enum class TileMode : uint32_t { Linear = 0, TileW = 1, TileX = 2, TileY = 3 };

enum class AuxMode : uint32_t {
  None = 0,
  CompressionControl = 1,
  AppendCounter = 2,
  CompressedMultisample = 4,
  Lossless = 5,
};

enum class Channel : uint32_t { Zero = 0, One = 1, Red = 4, Green = 5, Blue = 6, Alpha = 7 };

// Starts as the null surface: R8G8B8A8_UNORM, alignments of 4, identity channel selects.
struct SurfaceState : State<16> {
  static constexpr size_t Alignment = 64;

  static constexpr DwordField<0> Descriptor{};  // all of the fields up to Type, as one word
  static constexpr Field<0, 5, 0> CubeFaces{};
  static constexpr Field<0, 13, 12, TileMode> Tiling{};
  static constexpr Field<0, 15, 14> HorizontalAlignment{};  // 1, 2, 3 stand for 4, 8, 16
  static constexpr Field<0, 17, 16> VerticalAlignment{};
  static constexpr Field<0, 26, 18, SurfaceFormat> Format{};
  static constexpr Field<0, 28> Array{};
  static constexpr Field<0, 31, 29, SurfaceType> Type{};
  static constexpr Field<1, 14, 0> QPitchDiv4{};
  static constexpr Field<1, 15> TapDiscardDisable{};
  static constexpr Field<1, 18> CornerTexelMode{};
  static constexpr Field<1, 30, 24> Mocs{};
  static constexpr Field<1, 24> Protected{};  // replaces bit 0 of Mocs
  static constexpr Field<1, 31> AlwaysSet{};
  static constexpr Field<2, 13, 0> WidthMinus1{};
  static constexpr Field<2, 29, 16> HeightMinus1{};
  static constexpr Field<2, 31> DepthStencilResource{};
  static constexpr Field<3, 17, 0> PitchMinus1{};
  static constexpr Field<3, 19> LayoutExtension{};
  static constexpr Field<3, 20> TileAddressMapping{};
  static constexpr Field<3, 31, 21> DepthMinus1{};
  static constexpr Field<4, 2, 0> SamplePalette{};
  static constexpr Field<4, 5, 3> SamplesLog2{};
  static constexpr Field<4, 6> DepthSampleLayout{};
  static constexpr Field<4, 17, 7> ViewExtentMinus1{};
  static constexpr Field<4, 28, 18> MinArrayElement{};
  static constexpr Field<5, 3, 0> MipCountOrLod{};  // levels - 1 when sampled, else the level drawn
  static constexpr Field<5, 7, 4> MinLod{};
  static constexpr Field<5, 11, 8> MipTailStart{};
  static constexpr Field<5, 19, 18> TiledResourceMode{};
  static constexpr Field<5, 23, 21> YOffsetDiv4{};
  static constexpr Field<5, 31, 25> XOffsetDiv4{};
  static constexpr Field<6, 2, 0, AuxMode> AuxiliaryMode{};
  static constexpr Field<6, 11, 3> AuxPitchInTilesMinus1{};
  static constexpr Field<6, 30, 16> AuxQPitchDiv4{};
  static constexpr Field<7, 11, 0> ResourceMinLod{};  // unsigned 4.8
  static constexpr Field<7, 18, 16, Channel> SelectAlpha{};
  static constexpr Field<7, 21, 19, Channel> SelectBlue{};
  static constexpr Field<7, 24, 22, Channel> SelectGreen{};
  static constexpr Field<7, 27, 25, Channel> SelectRed{};
  static constexpr Field<7, 30> MediaCompression{};
  static constexpr AddressField<8> Address{};
  static constexpr Field<10, 10> ClearAddressEnable{};
  static constexpr Field<10, 11> AddressesAuxSurface{};  // a view of a sampler-feedback resource
  static constexpr AddressField<10, 12> AuxAddress{};
  static constexpr Address48Field<12, 6> ClearAddress{};

  static constexpr uint32_t CenterPalette = 2;

  constexpr SurfaceState() : SurfaceState(SurfaceType::Null) {}

  constexpr explicit SurfaceState(SurfaceType type,
                                  SurfaceFormat format = SurfaceFormat::R8G8B8A8Unorm) {
    SetType(type);
    Set(HorizontalAlignment, 1);
    Set(VerticalAlignment, 1);
    Set(Format, format);
    Set(AlwaysSet);
    SetChannels(Channel::Red, Channel::Green, Channel::Blue, Channel::Alpha);
  }

  // A cube has all of its faces enabled.
  constexpr void SetType(SurfaceType type) {
    Set(Type, type);
    Set(CubeFaces, type == SurfaceType::Cube ? CubeFaces.Max : 0);
  }

  constexpr void SetMocs(uint32_t mocs, bool isProtected) {
    Set(Mocs, mocs);
    Set(Protected, isProtected);
  }

  constexpr void SetChannels(Channel red, Channel green, Channel blue, Channel alpha) {
    Set(SelectRed, red);
    Set(SelectGreen, green);
    Set(SelectBlue, blue);
    Set(SelectAlpha, alpha);
  }

  // Takes a view's four-component mapping: three bits a channel, red lowest.
  constexpr void SetComponentMapping(uint32_t mapping) {
    using enum Channel;
    constexpr std::array channels{Red, Green, Blue, Alpha, Zero, One, Zero, Zero};
    SetChannels(channels[mapping & 7], channels[mapping >> 3 & 7], channels[mapping >> 6 & 7],
                channels[mapping >> 9 & 7]);
  }

  // A buffer's entry count, less one, is spread over the three size fields. Entries are bytes in a
  // raw buffer and elements in any other.
  constexpr void SetBufferEntries(uint64_t count) {
    const auto last = static_cast<uint32_t>(count - 1);
    Set(WidthMinus1, last & 0x7F);
    Set(HeightMinus1, last >> 7);
    Set(DepthMinus1, last >> 21);
  }
  constexpr uint64_t BufferEntries() const {
    return uint64_t{(Get(WidthMinus1) & 0x7F) | Get(HeightMinus1) << 7 | Get(DepthMinus1) << 21} +
           1;
  }

  // Rounds to the nearest 1/256 within 0 to 14. A NaN gives 0.
  constexpr void SetResourceMinLod(float clamp) {
    constexpr float maxLod = 14.0f;
    constexpr float scale = 256.0f;
    const float lod = clamp > maxLod ? maxLod : clamp > 0.0f ? clamp : 0.0f;
    Set(ResourceMinLod, static_cast<uint32_t>((lod + 0.5f / scale) * scale));
  }

  constexpr void EnableClearAddress(uint64_t address) {
    Set(ClearAddressEnable);
    Set(ClearAddress, address);
  }
};

// Writes the format of a view. One that no view can carry leaves the state as it is.
constexpr void SurfaceFormatFromDxgi(SurfaceState& state, Format format) {
  const FormatDesc& desc = DescribeFormat(format);
  if (desc.IsViewFormat()) {
    state.Set(state.Format, desc.Surface);
  }
}

}  // namespace TORVA::hw
