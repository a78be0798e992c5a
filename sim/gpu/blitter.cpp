/*
 * Carries out the copy engine's blits as plain reads and writes of simulated memory. Execute
 * offers a command to PerformBlit once for each blit type, and a call for another type returns at
 * once. For the matching type, a ShapeOf overload reduces the fields that differ to an element
 * size and two pitches in bytes, from which PerformBlit computes the addresses and moves the rows.
 * What these functions refuse ends in a GpuFault before any bytes are moved.
 */
#include "sim/gpu/blitter.h"

#include <vector>

namespace TORVA::sim {
namespace {

// A tiled pitch is given in 32-bit words and a linear one in bytes: a field of 128 means 512 bytes
// when tiled.
constexpr uint32_t PitchInBytes(uint32_t field, bool tiled) {
  return tiled ? field * sizeof(uint32_t) : field;
}

struct BlitShape {
  uint32_t ElementBytes;  // 0 for a colour depth that does not exist.
  uint32_t DestinationPitch;
  uint32_t SourcePitch;
};

BlitShape ShapeOf(const Engine&, const hw::FastCopyBlt& blit) {
  // Entries left out or given as 0 stand for depths that do not exist, and PerformBlit turns them
  // into a fault.
  constexpr uint32_t BytesByDepth[8] = {1, 2, 0, 4, 8, 16};
  constexpr auto Linear = hw::FastCopyTiling::Linear;
  return {BytesByDepth[ToUnderlying(blit.Get(blit.ColorDepth))],
          PitchInBytes(blit.Get(blit.DestinationPitch), blit.Get(blit.DestinationTiling) != Linear),
          PitchInBytes(blit.Get(blit.SourcePitch), blit.Get(blit.SourceTiling) != Linear)};
}

BlitShape ShapeOf(const Engine&, const hw::SourceCopyBlt& blit) {
  constexpr uint32_t BytesByDepth[4] = {1, 2, 2, 4};
  const uint32_t bytes = BytesByDepth[ToUnderlying(blit.Get(blit.ColorDepth))];
  // A 4-byte blit can leave out alpha or colour, which a copy of whole bytes cannot imitate, so
  // both must be written. Smaller depths ignore the two flags.
  const bool writesAll = bytes < 4 || (blit.Get(blit.WriteAlpha) && blit.Get(blit.WriteColor));
  if (!writesAll || blit.Get(blit.RasterOperation) != blit.CopySource) {
    throw GpuFault("a blit that is no plain copy", blit.Get(blit.DestinationAddress));
  }
  return {bytes, PitchInBytes(blit.Get(blit.DestinationPitch), blit.Get(blit.DestinationTiled)),
          PitchInBytes(blit.Get(blit.SourcePitch), blit.Get(blit.SourceTiled))};
}

BlitShape ShapeOf(const Engine& engine, const hw::BlockCopyBlt& blit) {
  constexpr uint32_t BytesByDepth[8] = {1, 2, 4, 8, 0, 16};
  const bool destination = blit.Get(blit.DestinationTiling) == hw::BlockCopyTiling::TileY;
  const bool source = blit.Get(blit.SourceTiling) == hw::BlockCopyTiling::TileY;
  // The command and the engine's register both state the tiling, and they must agree on both
  // surfaces.
  const auto wanted = static_cast<uint16_t>(hw::BlitterTilingControl::Value(source, destination));
  if (engine.Registers.Get(hw::Register::BlitterTilingControl) != wanted) {
    throw GpuFault("a blit's tiling is not the engine's", blit.Get(blit.DestinationAddress));
  }
  return {BytesByDepth[ToUnderlying(blit.Get(blit.ColorDepth))],
          PitchInBytes(blit.Get(blit.DestinationPitchMinus1) + 1, destination),
          PitchInBytes(blit.Get(blit.SourcePitchMinus1) + 1, source)};
}

template <class Blit>
void PerformBlit(const Engine& engine, const TracedCommand& command) {
  if (!command.Is<Blit>()) return;
  const auto blit = command.As<Blit>();
  const auto [elementBytes, toPitch, fromPitch] = ShapeOf(engine, blit);
  const uint64_t left = blit.Get(blit.DestinationLeft), right = blit.Get(blit.DestinationRight);
  const uint64_t top = blit.Get(blit.DestinationTop), bottom = blit.Get(blit.DestinationBottom);
  if (elementBytes == 0) throw GpuFault("a blit of an unknown colour depth", command.Address);
  // Checked before the unsigned subtractions below, which would wrap to huge sizes. Equal edges
  // are allowed and copy nothing.
  if (right < left || bottom < top) throw GpuFault("an inverted blit", command.Address);

  const GpuAddress to = blit.Get(blit.DestinationAddress) + top * toPitch + left * elementBytes;
  const GpuAddress from = blit.Get(blit.SourceAddress) +
                          uint64_t{blit.Get(blit.SourceTop)} * fromPitch +
                          blit.Get(blit.SourceLeft) * elementBytes;
  const uint64_t rowBytes = (right - left) * elementBytes;
  // When both pitches equal the row size, the rows touch and are moved in one run: 16 elements of
  // 4 bytes with pitches of 64 make 8 rows a single run of 512 bytes. Otherwise the bytes between
  // rows must stay untouched, so each row moves alone.
  const bool gapless = toPitch == rowBytes && fromPitch == rowBytes;
  const uint64_t rows = bottom - top;

  std::vector<std::byte> run(gapless ? rows * rowBytes : rowBytes);
  for (uint64_t row = 0; row < (gapless ? 1 : rows); ++row) {
    engine.ReadBytes(from + row * fromPitch, run);
    engine.WriteBytes(to + row * toPitch, run);
  }
}

}  // namespace

void Blitter::Execute(Engine& engine, TracedCommand& command) {
  PerformBlit<hw::FastCopyBlt>(engine, command);
  PerformBlit<hw::SourceCopyBlt>(engine, command);
  PerformBlit<hw::BlockCopyBlt>(engine, command);
}

}  // namespace TORVA::sim
