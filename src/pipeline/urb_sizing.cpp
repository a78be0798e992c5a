/*
 * Works out the URB's size from the adapter's cache geometry and divides it into entries.
 * FreeWays, the ways of a bank that are not reserved, underlies the render engine's figures. The
 * compute engine draws on the reserved ways instead. Both compute paths end in FitUrbEntries,
 * which writes the entry count and size into the state command.
 */
#include "pipeline/urb_sizing.h"

#include <algorithm>

#include "base/bits.h"
#include "base/exception.h"

namespace TORVA {
namespace {

// In bytes. Entry sizes are given to the hardware in these units.
constexpr uint32_t ComputeUrbUnit = 32;
constexpr uint32_t ReservedComputeUrbUnits = 64;
constexpr uint32_t MaxComputeUrbEntries = 128;

// What the cache partition that every pipeline selects gives to the URB.
constexpr uint32_t UrbWaysPerUnit = 16;
// In KiB rather than ways, so FreeWays divides it by the size of a way: with 8 KiB ways it comes
// to 12.
constexpr uint32_t FamilyAUrbKiBPerUnit = 96;

uint32_t Quotient(uint32_t dividend, uint32_t divisor) {
  Require(divisor != 0, E_FAIL);
  return dividend / divisor;
}

// The URB's ways of one bank, less the reserved ones rounded to the granularity.
uint32_t FreeWays(const AdapterInfo& info) {
  const UrbGeometry& urb = info.Urb;
  const uint32_t waysPerUnit =
      info.IsFamilyA() ? Quotient(FamilyAUrbKiBPerUnit, urb.WayBytes / KiB) : UrbWaysPerUnit;
  // Rounds to the nearest multiple, with halves going up. At a granularity of 4, 5 reserved ways
  // become 4, and 6 become 8.
  const uint32_t reserved =
      Quotient(urb.ReservedWays + urb.WayGranularity / 2, urb.WayGranularity) * urb.WayGranularity;
  return waysPerUnit * info.Topology.UnitCount - reserved;
}

uint32_t TotalUrbBytes(const AdapterInfo& info) {
  return FreeWays(info) * info.Urb.BankCount * info.Urb.WayBytes;
}

void SetUrbEntries(hw::MediaVfeState& vfe, uint32_t count, uint32_t entrySize) {
  vfe.Set(vfe.UrbEntryCount, count);
  vfe.Set(vfe.UrbEntrySize, entrySize);
  vfe.Set(vfe.ConstantAllocationSize, 0);
}

// A kernel without indirect data does not ask how large the URB is.
template <class UrbBytes>
void FitUrbEntries(hw::MediaVfeState& vfe, uint32_t constantDataSize, UrbBytes urbBytes) {
  // Rounded up so that the last bytes have room: 100 bytes take 4 units.
  const uint32_t entrySize = DivideRoundingUp(constantDataSize, ComputeUrbUnit);
  // One entry of size 0. As urbBytes is not called, a zero divisor in it cannot throw here.
  if (entrySize == 0) return SetUrbEntries(vfe, 1, 0);
  // A URB no larger than its reserved part still holds the one entry that a dispatch needs.
  const uint32_t units = DivideRoundingUp(urbBytes(), ComputeUrbUnit);
  const uint32_t free = units > ReservedComputeUrbUnits ? units - ReservedComputeUrbUnits : 0;
  // For a URB of 4096 bytes, 128 units less 64 reserved leave 64, which hold 16 entries of 4
  // units.
  SetUrbEntries(vfe, std::clamp(free / entrySize, 1u, MaxComputeUrbEntries), entrySize);
}

}  // namespace

uint32_t ThreadSpace(const AdapterInfo& info) { return FreeWays(info) * (info.Urb.WayBytes / KiB); }

uint32_t GraphicsUrbSize(const AdapterInfo& info, uint32_t threadSpace) {
  // Multiplies before dividing, so the remainder is dropped only once.
  return Quotient(threadSpace * info.Urb.BankCount, info.Topology.UnitCount);
}

uint32_t BlitUrbEntryCount(const AdapterInfo& info) {
  const UrbGeometry& urb = info.Urb;
  // One slice's share, less what push constants and the reserved part take from it.
  const uint32_t bytes = Quotient(TotalUrbBytes(info), info.Topology.UnitCount) -
                         urb.PushConstantBytes - urb.ReservedBytes;
  // Only whole chunks count: with chunks of 8192 bytes, 20000 bytes give 16384.
  const uint32_t wholeChunks = Quotient(bytes, urb.ChunkBytes) * urb.ChunkBytes;
  return std::min(urb.MaxBlitEntries, Quotient(wholeChunks, urb.BlitEntryBytes));
}

void SizeComputeUrb(hw::MediaVfeState& vfe, const AdapterInfo& info, uint32_t constantDataSize) {
  FitUrbEntries(vfe, constantDataSize, [&] { return TotalUrbBytes(info); });
}

void SizeComputeEngineUrb(hw::MediaVfeState& vfe, const AdapterInfo& info,
                          uint32_t constantDataSize) {
  // Has to be decided here, because FitUrbEntries gives at least one entry.
  if (!info.HasComputeEngine()) return SetUrbEntries(vfe, 0, 0);
  FitUrbEntries(vfe, constantDataSize, [&] {
    const UrbGeometry& urb = info.Urb;
    const uint32_t banks = Quotient(urb.BankCount, info.Topology.UnitCount);
    // Uses the ways that FreeWays leaves out, in one slice's share of the banks, up to the
    // engine's own limit.
    return std::min(urb.MaxComputeEngineBytes, banks * urb.ReservedWays * urb.WayBytes);
  });
}

}  // namespace TORVA
