/*
 * Chooses how pixels are spread over slices and subslices when some subslices are disabled. The
 * constructor picks the tables from the topology and writes the slice table to memory, and
 * EmitSliceHashing later emits the commands that turn them on. Whether each optional member holds
 * a value decides both which table is emitted and which hashing mode is enabled. The memory behind
 * the slice table must last as long as contexts use it.
 */
#include "queue/slice_hashing.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>

namespace TORVA {
namespace {

// Each nibble names the slice that one bucket of pixels goes to.
using SliceHashRow = std::array<uint32_t, 32>;

// The buckets go round the given slices in turn.
constexpr SliceHashRow RoundRobinRow(std::initializer_list<uint32_t> slices) {
  // A row has 32 dwords of 8 buckets, 256 in all. For slices 0, 1, 2, 1, 2 the first dword is
  // 0x21021210, with bucket 0 in the lowest nibble. The turn carries on across dwords, so bucket 8
  // takes entry 3, which is slice 1.
  constexpr size_t BucketBits = 4, BucketsPerDword = 8;
  SliceHashRow row{};
  for (size_t bucket = 0; bucket < row.size() * BucketsPerDword; ++bucket) {
    row[bucket / BucketsPerDword] |= slices.begin()[bucket % slices.size()]
                                     << bucket % BucketsPerDword * BucketBits;
  }
  return row;
}

// Two slices, of which the first gets five buckets in eight.
constexpr SliceHashRow DefaultSliceRow = [] {
  constexpr std::array<uint32_t, 4> pattern{0x01001010, 0x00101001, 0x10100101, 0x10010100};
  SliceHashRow row{};
  for (size_t i = 0; i < row.size(); ++i) row[i] = pattern[i % pattern.size()];
  return row;
}();

// Three slices of two subslices. The one that lacks a subslice gets half as many buckets.
constexpr SliceHashRow FirstSliceShortRow = RoundRobinRow({0, 1, 2, 1, 2});
constexpr SliceHashRow SecondSliceShortRow = RoundRobinRow({1, 0, 2, 0, 2});
constexpr SliceHashRow ThirdSliceShortRow = RoundRobinRow({2, 0, 1, 0, 1});

uint32_t EnabledSubslices(const GpuTopology& topology, size_t count) {
  uint32_t mask = 0;
  // Bit i stands for subslice i. The count is capped by the size of the array, so a larger one
  // reads nothing beyond it.
  for (size_t i = 0; i < std::min(count, topology.SubsliceEnabled.size()); ++i) {
    if (topology.SubsliceEnabled[i]) mask |= 1u << i;
  }
  return mask;
}

const SliceHashRow& SliceRowFor(const GpuTopology& topology) {
  if (topology.UnitCount != 1) return DefaultSliceRow;
  // Each slice owns two neighbouring bits. 0b110111 lacks bit 3, which belongs to slice 1, so the
  // second slice gets the short share. Masks with all six bits set, or with more than one missing,
  // use the default row.
  switch (EnabledSubslices(topology, topology.SubsliceEnabled.size())) {
    case 0b111101:
    case 0b111110: return FirstSliceShortRow;
    case 0b110111:
    case 0b111011: return SecondSliceShortRow;
    case 0b011111:
    case 0b101111: return ThirdSliceShortRow;
    default: return DefaultSliceRow;
  }
}

GpuAddress FillSliceHashTable(const GpuTopology& topology, ChunkList& tables) {
  constexpr size_t RowCount = 3, TableAlignment = 64;
  const StreamPosition table =
      tables.ReserveAligned(RowCount * sizeof(SliceHashRow), TableAlignment);
  // The same row is written three times, 384 bytes in all. The memory is raw, so the rows are
  // constructed in it rather than assigned.
  std::uninitialized_fill_n(reinterpret_cast<SliceHashRow*>(table.Cpu), RowCount,
                            SliceRowFor(topology));
  return table.GpuVa;
}

// The dwords of the subslice table, from its start, by how many subslices are left.
constexpr auto FiveSubslices =
    std::to_array<uint32_t>({0, 0, 0, 0, 0x21485214, 0x52148521, 0x85214852, 0x21485214, 0x52148521,
                             0x85214852, 0x21485214, 0x52148521});
constexpr auto FourSubslices =
    std::to_array<uint32_t>({0x55555555, 0x55555555, 0x55555555, 0x55555555, 0x92494924, 0x49242492,
                             0x24929249, 0x92494924});
constexpr auto ThreeSubslices =
    std::to_array<uint32_t>({0x92494924, 0x49242492, 0x24929249, 0x92494924, 0, 5, 2, 0});

// The span refers to constant arrays of this namespace, so it stays valid after the call. An empty
// span means that no pattern fits the topology.
std::span<const uint32_t> SubslicePatternFor(const GpuTopology& topology) {
  if (topology.UnitCount != 1) return {};
  switch (EnabledSubslices(topology, topology.SubsliceEnableCount)) {
    case 0b011111:
    case 0b101111:
    case 0b110111:
    case 0b111011:
    case 0b111101:
    case 0b111110: return FiveSubslices;
    // Four are accepted only if a whole pair of bits is missing: 0b110011 lacks bits 2 and 3. A
    // mask such as 0b101101 falls through to the empty pattern.
    case 0b001111:
    case 0b110011:
    case 0b111100: return FourSubslices;
    case 0b000111:
    case 0b100011:
    case 0b111000: return ThreeSubslices;
    default: return {};
  }
}

hw::SubsliceHashTable SubsliceTableFor(const GpuTopology& topology) {
  constexpr uint32_t EverySliceUsesTheTable = 0xAAAA;
  const std::span<const uint32_t> pattern = SubslicePatternFor(topology);
  hw::SubsliceHashTable table;
  // Without a pattern the table stays as constructed. A pattern shorter than the table leaves the
  // remaining entries alone.
  if (!pattern.empty()) table.Set(table.SliceControl, EverySliceUsesTheTable);
  for (size_t i = 0; i < pattern.size(); ++i) table.Set(table.Table[i], pattern[i]);
  return table;
}

}  // namespace

SliceHashing::SliceHashing(const AdapterInfo& info, ChunkList& tables) {
  constexpr uint32_t FewestHashed = 3, MostHashed = 5;
  const uint32_t subslices = info.Topology.HashConfiguration;
  // The two choices are independent. With a count of 4 only the subslice table can be chosen,
  // while 5 may bring in either, depending on the adapter.
  if (info.IsFamilyA() && subslices == MostHashed) {
    m_sliceTable = FillSliceHashTable(info.Topology, tables);
  }
  if (info.ProductFamily == AdapterTraits_Vela2::ProductFamilySubsliceHashing &&
      subslices >= FewestHashed && subslices <= MostHashed) {
    m_subsliceTable = SubsliceTableFor(info.Topology);
  }
}

void SliceHashing::EmitSliceHashing(ChunkList& batch) const {
  if (m_sliceTable) {
    auto& pointers = batch.Emit<hw::SliceTablePointers>();
    pointers.Set(pointers.Valid);
    pointers.Set(pointers.Offset, *m_sliceTable);
  }
  if (m_subsliceTable) batch.Emit<hw::SubsliceHashTable>(*m_subsliceTable);

  // Emitted even if there are no tables, so that both kinds of hashing are then switched off
  // explicitly.
  auto& mode = batch.Emit<hw::Mode3D>();
  mode.Set(mode.HashingMask, mode.HashingMask.Max);
  mode.Set(mode.SliceHashing, m_sliceTable.has_value());
  mode.Set(mode.SubsliceHashing, m_subsliceTable.has_value());
}

}  // namespace TORVA
