// The GPU registers that commands load and store, and the values that the driver gives them.
//
// A 64-bit register is named by its low dword; `HighHalf` gives the other one.
#pragma once

#include <cstdint>

namespace TORVA::hw {

enum class Register : uint32_t {
  // Engine configuration.
  L3Allocation = 0xB134,
  L3AllocationExtra = 0xB138,
  PipelineSelectReset = 0x2084,  // loaded with 0 behind the two above
  StateFetchControl = 0x20D8,
  RenderEngineControl = 0x20EC,
  PreemptionControl = 0x2580,
  RenderCacheControl = 0x7004,
  PixelBackendControl = 0x7010,
  EuFusionControl = 0x7038,
  RasterControl = 0x7304,
  BlitterTilingControl = 0x22200,

  // Predication.
  PredicateSource0 = 0x2400,
  PredicateSource1 = 0x2408,
  PredicateResult = 0x2418,
  SavedPredicateResult = 0x241C,

  // The arguments of indirect draws and dispatches.
  DrawStartVertex = 0x2430,
  DrawVertexCount = 0x2434,
  DrawInstanceCount = 0x2438,
  DrawStartInstance = 0x243C,
  DrawBaseVertex = 0x2440,
  DispatchGroupsX = 0x2500,
  DispatchGroupsY = 0x2504,
  DispatchGroupsZ = 0x2508,

  // Clocks and counters, 64 bits each.
  Timestamp = 0x2358,
  BlitterTimestamp = 0x22358,
  CsInvocations = 0x2290,
  HsInvocations = 0x2300,
  DsInvocations = 0x2308,
  IaVertices = 0x2310,
  IaPrimitives = 0x2318,
  VsInvocations = 0x2320,
  GsInvocations = 0x2328,
  GsPrimitives = 0x2330,
  ClipperInvocations = 0x2338,
  ClipperPrimitives = 0x2340,
  PsInvocations = 0x2348,
  ExtraPsInvocations = 0x2478,
  SoPrimitivesWritten0 = 0x5200,
  SoStorageNeeded0 = 0x5240,

  // General-purpose registers, 64 bits each, and the ones with a fixed role.
  Gpr0 = 0x2600,                // also the operand of an atomic without inline data
  AtomicReturn = 0x2620,        // GPR4
  StatisticsReadBack = 0x2640,  // GPR8: target of the load that precedes a counter's store
  StoreReadBack = 0x2650,       // GPR10: target of the load that accompanies any other store
  BoundViewHeap = 0x2678,       // GPR15, low: identity of the programmed view heap
  BoundSamplerHeap = 0x267C,    // GPR15, high: identity of the programmed sampler heap
};

constexpr uint32_t GprCount = 16;

constexpr Register Offset(Register base, uint32_t bytes) {
  return static_cast<Register>(static_cast<uint32_t>(base) + bytes);
}
constexpr Register HighHalf(Register low) { return Offset(low, 4); }
constexpr Register Gpr(uint32_t index) { return Offset(Register::Gpr0, 8 * index); }
constexpr Register SoPrimitivesWritten(uint32_t stream) {
  return Offset(Register::SoPrimitivesWritten0, 8 * stream);
}
constexpr Register SoStorageNeeded(uint32_t stream) {
  return Offset(Register::SoStorageNeeded0, 8 * stream);
}

// Whether the register exists once for each engine, so that a command may ask for it to be remapped
// to the engine that runs the command.
constexpr bool IsRemappable(Register reg) {
  const auto within = [offset = static_cast<uint32_t>(reg)](uint32_t first, uint32_t last) {
    return offset >= first && offset <= last;
  };
  return within(0x2000, 0x27FF) || within(0x4200, 0x420F) || within(0x4400, 0x441F);
}

// In a control register, bits 31:16 of a load say which of bits 15:0 it changes.
constexpr uint32_t MaskedWrite(uint32_t bits, bool set) { return bits << 16 | (set ? bits : 0); }

namespace StateFetchControl {
constexpr uint32_t BindingTableDefaults = 1u << 4;
constexpr uint32_t FlushGuard = 1u << 14;  // held around flushes that invalidate state caches
}  // namespace StateFetchControl

namespace RenderEngineControl {
constexpr uint32_t WorkaroundValue = 0x00020013;
}

namespace PreemptionControl {
constexpr uint32_t ObjectLevel = 1u << 0;
constexpr uint32_t PipelineOverride = 1u << 10;

// The override is loaded together with the default preemption level, whose mask bit stays clear.
constexpr uint32_t OverrideValue(bool on) {
  return MaskedWrite(PipelineOverride, on) | ObjectLevel;
}
}  // namespace PreemptionControl

namespace RenderCacheControl {
constexpr uint32_t QueueDefault = 1u << 2;
}

namespace PixelBackendControl {
constexpr uint32_t SingleSampledD16 = 1u << 9;
constexpr uint32_t RenderTargetPreamble = 1u << 14;
}  // namespace PixelBackendControl

namespace EuFusionControl {
constexpr uint32_t Disable = 1u << 2;
}

namespace RasterControl {
constexpr uint32_t QueueDefault = 1u << 13;
}

namespace BlitterTilingControl {
constexpr uint32_t SourceTileY = 1u << 0;
constexpr uint32_t DestinationTileY = 1u << 1;

constexpr uint32_t Value(bool sourceTileY, bool destinationTileY) {
  return MaskedWrite(SourceTileY, sourceTileY) | MaskedWrite(DestinationTileY, destinationTileY);
}
}  // namespace BlitterTilingControl

}  // namespace TORVA::hw
