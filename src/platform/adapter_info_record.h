// The packed record in which the adapter information arrives, and the position of each field.
//
// The driver reads AdapterInfo. It keeps the record only because the run-time libraries are handed
// whole blocks of it.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/adapter_info.h"

namespace TORVA {

using PlatformBlock = std::array<uint8_t, 52>;
using FeatureBlock = std::array<uint8_t, 224>;
using HardwareTableBlock = std::array<uint8_t, 3072>;

// Each member is a byte array, so the struct has alignment 1 and no padding, and a field may start
// at an odd position. One table of positions, the ForEach functions, serves both directions:
// Decode copies from the record into named fields and Encode copies back, so a position changed
// there changes for both. The blocks only divide the bytes up; a field need not lie in the block
// that its name suggests.
struct AdapterInfoRecord {
  std::array<uint8_t, 8> Header;
  std::array<uint8_t, 512> DeviceName;
  PlatformBlock Platform;
  FeatureBlock Features;
  std::array<uint8_t, 721> Workarounds;
  HardwareTableBlock HardwareTable;
  std::array<uint8_t, 459> AddressSpace;

  // Bits and bytes that no table entry names are lost in the result. A full record can therefore
  // not be rebuilt from an AdapterInfo alone; Encode has to write over a record that already holds
  // the rest.
  AdapterInfo Decode() const;

  // Writes every named field, and leaves the other bytes alone.
  void Encode(const AdapterInfo& info);

  // What AdapterFeatures::RestrictLayoutFeatures asks for.
  void WithdrawRestrictedLayoutFeature() { Bytes()[727] &= 0x7F; }

 private:
  // Positions count from the start of the whole record, not of a block, so the pointer covers the
  // record. Position 580, for example, is byte 8 of Features, which starts at 572.
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }

  // These call `value(field, byte)` or `flag(field, byte, bit)` for each field. A bit is counted
  // from its byte, and may lie beyond it.
  static void ForEachValue(auto& info, auto value);
  static void ForEachFeature(auto& features, auto flag);
  static void ForEachDdiCapability(auto& ddi, auto flag);
  static void ForEachWorkaround(auto& workarounds, auto flag);
  static void ForEachFlag(auto& info, auto flag);
};
// With no padding, the offsets are plain sums: 8 + 512 = 520, + 52 = 572, + 224 = 796, + 721 =
// 1517, and + 3072 + 459 = 5048. Resizing one array would shift every later block away from the
// literal positions in the tables below.
static_assert(offsetof(AdapterInfoRecord, DeviceName) == 8);
static_assert(offsetof(AdapterInfoRecord, Platform) == 520);
static_assert(offsetof(AdapterInfoRecord, Features) == 572);
static_assert(offsetof(AdapterInfoRecord, Workarounds) == 796);
static_assert(offsetof(AdapterInfoRecord, HardwareTable) == 1517);
static_assert(sizeof(AdapterInfoRecord) == 5048);

// The number of bytes copied is the size of the field's C++ type, so widening a member of
// AdapterInfo also widens what is read and written here. Nothing checks the positions when the
// code runs: position plus size must stay within 5048 and clear of the neighbouring fields. `info`
// is const when Encode calls, and mutable when Decode does.
void AdapterInfoRecord::ForEachValue(auto& info, auto value) {
  value(info.ProductFamily, 520);
  value(info.DisplayGeneration, 528);
  value(info.CoreFamily, 532);
  value(info.DeviceId, 540);
  value(info.GraphicsTier, 548);
  // The five summary values, and the three after them, lie within the Workarounds array, which
  // spans bytes 796 to 1516.
  value(info.Summary.MinFrequency, 1128);
  value(info.Summary.MaxFrequency, 1132);
  value(info.Summary.PackagePower, 1136);
  value(info.Summary.MaxFillRate, 1140);
  value(info.Summary.ExecutionUnitCount, 1144);
  value(info.BufferBaseAlignment, 1172);
  value(info.LocalMemoryBalance, 1199);
  value(info.WorkSize, 1207);
  value(info.Topology.ExecutionUnitCount, 1517);
  value(info.Topology.ThreadCount, 1521);
  value(info.Topology.UnitCount, 1525);
  value(info.Topology.SubsliceCount, 1529);
  value(info.Topology.HashConfiguration, 1533);
  value(info.Topology.PixelDispatchUnitCount, 1537);
  value(info.Urb.BankCount, 1569);
  value(info.QueueScratchMiB, 1609);
  value(info.Topology.MaxExecutionUnitsPerSubslice, 1613);
  value(info.Topology.MaxSubslices, 1621);
  value(info.Topology.SubsliceEnableCount, 1625);
  // Six single bytes, 19 apart: 1703, 1722 and so on up to 1798. The bound is the array's size and
  // not SubsliceEnableCount, which may exceed it and would then make Decode write past the array.
  for (size_t i = 0; i < info.Topology.SubsliceEnabled.size(); ++i) {
    value(info.Topology.SubsliceEnabled[i], 1703 + 19 * i);
  }
  value(info.Urb.ReservedWays, 3969);
  value(info.Topology.MaxThreadIndex, 4093);
  value(info.Urb.MaxBlitEntries, 4113);
  value(info.Urb.VertexDerefLimit, 4117);
  value(info.Urb.DomainDerefLimit, 4121);
  value(info.Urb.PushConstantBytes, 4173);
  value(info.Urb.ReservedBytes, 4177);
  value(info.Urb.ChunkBytes, 4181);
  value(info.Urb.BlitEntryBytes, 4185);
  value(info.Urb.MaxComputeEngineBytes, 4189);
  value(info.Granularity, 4221);
  value(info.Urb.WayGranularity, 4225);
  value(info.Urb.WayBytes, 4229);
  value(info.DescriptorCountExponent, 4585);
  value(info.AdapterHandle, 4681);
  // Copied as one piece of 176 bytes, which ends at 4865, where the next field starts. The order
  // of the members of GpuAddressPartition is therefore part of the record's layout.
  value(info.AddressRanges, 4689);
  value(info.NoContextEngineWord, 4865);
  value(info.AddressSpaceTag, 4893);
  value(info.AddressSpaceMode, 4895);
  value(info.LayoutLibraryValue, 4896);
}

// Bit numbers run on into later bytes: bit 13 from byte 580 is bit 5 of byte 581. The spans of
// different base bytes may interleave, so compare the resolved byte and bit before adding an
// entry; no two entries share a bit now.
void AdapterInfoRecord::ForEachFeature(auto& features, auto flag) {
  flag(features.NeedsDoubleEmulation, 580, 8);
  flag(features.ComputeEngine, 580, 13);
  flag(features.SharedComputeEngine, 580, 15);
  flag(features.ProtectedContent, 580, 22);
  flag(features.LateProtectedWord, 580, 23);
  flag(features.RestrictLayoutFeatures, 583, 2);
  flag(features.PerDeviceLayoutSetup, 620, 31);
  flag(features.GpuMappedMode, 620, 52);
  flag(features.HostBackedMode, 620, 53);
  flag(features.MidThreadPreemption, 621, 6);
  flag(features.TileMappingInBatch, 624, 0);
  flag(features.TileMappingInUserMode, 624, 1);
  flag(features.Compression, 627, 4);
  flag(features.LocalMemory, 628, 2);
  flag(features.CpuVisibleLocalMemory, 628, 23);
  flag(features.NoClearColorInLightRecords, 629, 2);
  flag(features.RowMajorTextures, 632, 25);
  flag(features.HardwareQueues, 634, 6);
  flag(features.MultisampledDepthCompression, 648, 33);
  flag(features.DescriptorHeapAtomics64, 652, 10);
  flag(features.MatrixOperations, 656, 1);
  flag(features.FirstOptionalCapability, 656, 3);
  flag(features.SecondOptionalCapability, 656, 4);
  flag(features.SampleCompressedDepth, 664, 0);
  flag(features.CompressedResolveSource, 664, 1);
  flag(features.BlitterConvertsLayouts, 665, 7);
  flag(features.CompressionFormats, 688, 8);
  flag(features.NoVideoTables, 700, 0);
  flag(features.ProtectedSessions, 709, 6);
  flag(features.PresentTransition, 760, 1);
  // Resolves to bit 2 of byte 1490, which is inside the Workarounds array although the flag is a
  // feature.
  flag(features.CompilerOption, 1489, 10);
}

void AdapterInfoRecord::ForEachDdiCapability(auto& ddi, auto flag) {
  // Ten adjacent bits across two bytes: bits 5 to 7 are in byte 736, and bits 8 to 14 are bits 0
  // to 6 of byte 737.
  flag(ddi.Ddi12_20, 736, 5);
  flag(ddi.Ddi12_30, 736, 6);
  flag(ddi.Ddi12_40, 736, 7);
  flag(ddi.Ddi12_50, 736, 8);
  flag(ddi.Ddi12_60, 736, 9);
  flag(ddi.Ddi12_70, 736, 10);
  flag(ddi.Ddi12_80, 736, 11);
  flag(ddi.Ddi12_80Build2, 736, 12);
  flag(ddi.Ddi12_80Build4, 736, 13);
  flag(ddi.Ddi12_80Build99, 736, 14);
}

void AdapterInfoRecord::ForEachWorkaround(auto& workarounds, auto flag) {
  flag(workarounds.ForcePerPolygonDeref, 804, 31);
  flag(workarounds.StallAfterStreamOutDeclarations, 812, 21);
  // The offset reaches furthest here: 62 / 8 = 7 and 62 % 8 = 6, so the flag is bit 6 of byte 819.
  flag(workarounds.ReprogramUrb, 812, 62);
  flag(workarounds.NoEarlyTestWithSimd32, 820, 16);
  flag(workarounds.PushConstantsStartAt4K, 820, 31);
  flag(workarounds.NullPixelShaderForOcclusion, 828, 13);
  flag(workarounds.NoPreemptionOnStrips, 836, 0);
  flag(workarounds.PreemptionControlledPerDraw, 836, 1);
  flag(workarounds.StallOnTimestamp, 836, 2);
  flag(workarounds.TrackOcclusionQueries, 836, 3);
  flag(workarounds.SelectAroundBaseAddress, 836, 4);
  flag(workarounds.SelectOnComputeLists, 836, 5);
  flag(workarounds.WriteAfterDepthState, 836, 6);
  flag(workarounds.WriteOnStencilTypeChange, 836, 7);
  flag(workarounds.RenderTargetPreamble, 836, 8);
  flag(workarounds.NoFastClearOfSmallMultisampledFormats, 836, 9);
  flag(workarounds.NoMidThreadPreemption, 900, 11);
  flag(workarounds.DisableFusedDispatch, 900, 48);
  flag(workarounds.PadChunks, 916, 11);
  flag(workarounds.FenceBatchedTileMappings, 956, 24);
  flag(workarounds.LoadBesideRegisterStore, 972, 54);
  flag(workarounds.RemapRegisters, 972, 59);
  flag(workarounds.OcclusionPixelState, 980, 10);
  flag(workarounds.StallBeforeFlush, 988, 59);
  flag(workarounds.ReemitHullShader, 988, 62);
  flag(workarounds.FlushBeforeGpgpuSelect, 996, 10);
  flag(workarounds.OffsetKernelStart, 996, 45);
  flag(workarounds.NoPlanarCompression, 1004, 2);
  flag(workarounds.D16DepthMode, 1012, 7);
  flag(workarounds.NoPresentableCompression, 1012, 13);
  flag(workarounds.RenderEngineFor3dWork, 1012, 26);
  flag(workarounds.NoComputeEngine, 1012, 35);
  flag(workarounds.BracketInvalidations, 1012, 60);
  flag(workarounds.HdcFlush, 1020, 11);
  flag(workarounds.LoadRegister20EC, 1028, 38);
  flag(workarounds.ReemitHullShaderEachDraw, 1028, 50);
  flag(workarounds.StallEveryFiftyDraws, 1060, 31);
  flag(workarounds.LoadRegister7010, 1068, 0);
  flag(workarounds.EmulateTypedUavLoads, 1068, 8);
  flag(workarounds.InvalidateStateBeforeGpgpuSelect, 1068, 36);
  flag(workarounds.NoVideoCompression, 1068, 39);
  flag(workarounds.BlitScratchWrite, 1076, 1);
  flag(workarounds.OverrideRegister2580, 1100, 7);
  flag(workarounds.ComputeEngineUnusable, 1100, 16);
}

// `flag` is passed on by value. The copies still work on the same record, because the callers'
// lambdas capture only its `this` pointer.
void AdapterInfoRecord::ForEachFlag(auto& info, auto flag) {
  ForEachFeature(info.Features, flag);
  ForEachDdiCapability(info.Ddi, flag);
  ForEachWorkaround(info.Workarounds, flag);
}

inline AdapterInfo AdapterInfoRecord::Decode() const {
  AdapterInfo info;
  ForEachValue(info, [this](auto& field, size_t byte) {
    // memcpy, since many positions are unaligned for their type, such as the 8-byte value at 1199.
    // It takes the bytes in the host's order. The cast to void* keeps compilers from warning about
    // the address partition, whose member initialisers make its default constructor non-trivial.
    std::memcpy(static_cast<void*>(&field), Bytes() + byte, sizeof field);
  });
  ForEachFlag(info, [this](bool& field, size_t byte, size_t bit) {
    field = (Bytes()[byte + bit / 8] >> bit % 8) & 1;
  });
  return info;
}

inline void AdapterInfoRecord::Encode(const AdapterInfo& info) {
  ForEachValue(info, [this](const auto& field, size_t byte) {
    std::memcpy(Bytes() + byte, &field, sizeof field);
  });
  ForEachFlag(info, [this](bool field, size_t byte, size_t bit) {
    // Clears the one bit and then sets it from the field, so the other seven bits of the byte
    // survive. For bit 62 from byte 812, the mask keeps 0xBF of byte 819, and a true field adds
    // 0x40.
    uint8_t& bits = Bytes()[byte + bit / 8];
    bits = static_cast<uint8_t>((bits & ~(1u << bit % 8)) | unsigned{field} << bit % 8);
  });
}

}  // namespace TORVA
