// The copy engine's rectangle copies. Right and bottom edges are exclusive. The pitch of a
// linear surface counts bytes, and that of a tiled one dwords.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"

namespace TORVA::hw {

// The fields that all three copies have in the same place.
struct BlitDestinationFields {
  static constexpr Field<2, 15, 0> DestinationLeft{};
  static constexpr Field<2, 31, 16> DestinationTop{};
  static constexpr Field<3, 15, 0> DestinationRight{};
  static constexpr Field<3, 31, 16> DestinationBottom{};
};

// The fields that the fast copy and the source copy have in the same place.
struct ShortBlitFields : BlitDestinationFields {
  static constexpr Field<1, 15, 0> DestinationPitch{};
  static constexpr Address48Field<4> DestinationAddress{};
  static constexpr Field<6, 15, 0> SourceLeft{};
  static constexpr Field<6, 31, 16> SourceTop{};
  static constexpr Field<7, 15, 0> SourcePitch{};
  static constexpr Address48Field<8> SourceAddress{};
};

enum class FastCopyTiling : uint32_t { Linear = 0, TileX = 1, TileY = 2, Tile64K = 3 };
enum class FastCopyDepth : uint32_t { Bits8 = 0, Bits16 = 1, Bits32 = 3, Bits64 = 4, Bits128 = 5 };

struct FastCopyBlt : Command<10, 0x50800008>, ShortBlitFields {
  static constexpr std::string_view Name = "XY_FAST_COPY_BLT";
  static constexpr Field<0, 21, 20, FastCopyTiling> SourceTiling{};
  static constexpr Field<0, 14, 13, FastCopyTiling> DestinationTiling{};
  static constexpr Field<1, 31> SourceStandardTiling{};
  static constexpr Field<1, 30> DestinationStandardTiling{};
  static constexpr Field<1, 26, 24, FastCopyDepth> ColorDepth{};
};

enum class SourceCopyDepth : uint32_t { Bits8 = 0, Bits565 = 1, Bits1555 = 2, Bits32 = 3 };

// Starts as a plain copy of 32-bit elements.
struct SourceCopyBlt : Command<10, 0x54C00008>, ShortBlitFields {
  static constexpr std::string_view Name = "XY_SRC_COPY_BLT";
  static constexpr Field<0, 21> WriteAlpha{};  // these two apply to 32-bit elements
  static constexpr Field<0, 20> WriteColor{};
  static constexpr Field<0, 15> SourceTiled{};
  static constexpr Field<0, 11> DestinationTiled{};
  static constexpr Field<1, 25, 24, SourceCopyDepth> ColorDepth{};
  static constexpr Field<1, 23, 16> RasterOperation{};
  static constexpr uint32_t CopySource = 0xCC;

  constexpr SourceCopyBlt() {
    Set(ColorDepth, SourceCopyDepth::Bits32);
    Set(RasterOperation, CopySource);
  }
};

enum class BlockCopyTiling : uint32_t { Linear = 0, TileY = 1 };
enum class BlockCopyDepth : uint32_t { Bits8 = 0, Bits16 = 1, Bits32 = 2, Bits64 = 3, Bits128 = 5 };

struct BlockCopyBlt : Command<12, 0x5040000A>, BlitDestinationFields {
  static constexpr std::string_view Name = "XY_BLOCK_COPY_BLT";
  static constexpr Field<0, 21, 19, BlockCopyDepth> ColorDepth{};
  static constexpr Field<1, 17, 0> DestinationPitchMinus1{};
  static constexpr Field<1, 31, 30, BlockCopyTiling> DestinationTiling{};
  static constexpr QwordField<4> DestinationAddress{};
  static constexpr Field<7, 15, 0> SourceLeft{};
  static constexpr Field<7, 31, 16> SourceTop{};
  static constexpr Field<8, 17, 0> SourcePitchMinus1{};
  static constexpr Field<8, 31, 30, BlockCopyTiling> SourceTiling{};
  static constexpr QwordField<9> SourceAddress{};
};

}  // namespace TORVA::hw
