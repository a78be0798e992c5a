/*
 * Splits the URB into consecutive regions, one for each stage with outputs to store, behind a
 * reserved area at the start. Every such stage first gets the chunks for its minimum of entries,
 * then a share of the spare ones, cut to its maximum; TopUp deals out what the cut set free.
 * PartitionUrb then lays the regions out in stage order and works out how many entries fit into
 * each.
 */
#include "pipeline/compile/urb_partition.h"

#include <algorithm>
#include <numeric>

#include "base/bits.h"
#include "base/exception.h"

namespace TORVA {
namespace {

using UrbCounts = PerUrbStage<uint32_t>;

constexpr uint32_t UrbUnitBytes = 64;
// 128 units of 64 bytes make 0x2000 bytes, the default ChunkBytes. The two must agree, as minimums
// and entry counts use this constant and maximums use ChunkBytes.
constexpr uint32_t UrbUnitsPerChunk = 128;

// The hardware allots entries of up to this size in groups.
constexpr uint32_t LargestGroupedEntry = 8;
constexpr uint32_t EntriesPerGroup = 8;

uint32_t Granularity(uint32_t entrySize) {
  return entrySize <= LargestGroupedEntry ? EntriesPerGroup : 1;
}

// Adds in 64 bits, so that the total of four counts cannot wrap before it is compared.
uint64_t Sum(const UrbCounts& counts) {
  return std::accumulate(counts.begin(), counts.end(), uint64_t{0});
}

// An active stage needs a region even if it has no outputs.
UrbCounts EntrySizesOf(const UrbDemand& demand) {
  // The vertex stage is always active. An inactive stage keeps the size it came with, so the
  // demand must give 0 for it to get no chunks.
  const PerUrbStage<bool> active{true, demand.Tessellation, demand.Tessellation, demand.Geometry};
  UrbCounts sizes = demand.EntrySizes;
  for (uint32_t stage = 0; stage < UrbStageCount; ++stage) {
    if (active[stage]) sizes[stage] = std::max(sizes[stage], 1u);
  }
  return sizes;
}

// The later stages take fixed fractions of the spare chunks, and the vertex stage the rest.
UrbCounts ShareOut(uint32_t spare, const UrbCounts& entrySizes) {
  const auto fraction = [spare](float part) { return uint32_t(part * float(spare)); };
  const bool tessellation = entrySizes[UrbHullStage] != 0 || entrySizes[UrbDomainStage] != 0;
  UrbCounts shares{};
  if (entrySizes[UrbGeometryStage] != 0)
    shares[UrbGeometryStage] = fraction(tessellation ? 0.4f : 0.8f);
  if (tessellation) {
    shares[UrbDomainStage] = fraction(entrySizes[UrbGeometryStage] != 0 ? 0.2f : 0.5f);
    shares[UrbHullStage] = fraction(0.3f);
  }
  // The vertex stage also takes what truncation leaves. With all stages and 15 spare chunks,
  // geometry gets 6, domain 3, hull 4 (from 4.5) and vertex 2.
  shares[UrbVertexStage] = spare - uint32_t(Sum(shares));
  return shares;
}

// Deals what the maximums left over to the stages that can still use it, last stage first.
void TopUp(UrbCounts& chunks, const UrbCounts& maximum, uint32_t left) {
  // One chunk per stage and round; a round in which no stage can take one ends the loop, and the
  // rest stays unused.
  for (bool dealt = true; dealt && left != 0;) {
    dealt = false;
    for (UrbStage stage : {UrbGeometryStage, UrbDomainStage, UrbHullStage, UrbVertexStage}) {
      if (left == 0 || chunks[stage] == 0 || chunks[stage] >= maximum[stage]) continue;
      ++chunks[stage];
      --left;
      dealt = true;
    }
  }
}

UrbCounts AllotChunks(const UrbConfiguration& configuration, const UrbCounts& entrySizes,
                      uint32_t available) {
  UrbCounts minimum{}, maximum{};
  for (uint32_t stage = 0; stage < UrbStageCount; ++stage) {
    const uint32_t size = entrySizes[stage];
    const auto& limits = configuration.Entries[stage];
    // With the default limits, a vertex entry of 4 units needs max(8, 64) * 4 = 256 units, so 2
    // chunks, and can use at most 3576 * 4 * 64 bytes, rounded up to 112 chunks. A size of 0 makes
    // both bounds 0.
    minimum[stage] =
        DivideRoundingUp(std::max(Granularity(size), limits.Minimum) * size, UrbUnitsPerChunk);
    maximum[stage] =
        std::min(DivideRoundingUp(limits.Maximum * size * UrbUnitBytes, configuration.ChunkBytes),
                 available);
  }
  Require(Sum(minimum) <= available, E_FAIL);

  UrbCounts chunks = ShareOut(available - uint32_t(Sum(minimum)), entrySizes);
  for (uint32_t stage = 0; stage < UrbStageCount; ++stage) {
    // No stage ends above its minimum plus its share, and these add up to `available`, so the
    // subtraction below cannot wrap.
    chunks[stage] = std::min(maximum[stage], minimum[stage] + chunks[stage]);
  }
  TopUp(chunks, maximum, available - uint32_t(Sum(chunks)));
  return chunks;
}

uint32_t EntryCount(uint32_t chunks, uint32_t entrySize, UrbConfiguration::EntryLimits limits) {
  const uint32_t granularity = Granularity(entrySize);
  // The entry size must not be 0. Three chunks of 5-unit entries hold 384 / 5 = 76, aligned down
  // to 72.
  const uint32_t fitting = AlignDown(chunks * UrbUnitsPerChunk / entrySize, granularity);
  // Aligned again because a limit need not be a multiple of the group: 1548 becomes 1544.
  return AlignDown(std::max({std::min(fitting, limits.Maximum), limits.Minimum, granularity}),
                   granularity);
}

}  // namespace

PerUrbStage<UrbRegion> PartitionUrb(const UrbConfiguration& configuration,
                                    const UrbDemand& demand) {
  const uint32_t total = configuration.SizeInKiB * KiB / configuration.ChunkBytes;
  const uint32_t reserved = configuration.ReservedBytes / configuration.ChunkBytes;
  Require(reserved <= total, E_FAIL);

  const UrbCounts entrySizes = EntrySizesOf(demand);
  const UrbCounts chunks = AllotChunks(configuration, entrySizes, total - reserved);

  PerUrbStage<UrbRegion> regions{};
  uint32_t start = reserved;
  for (uint32_t stage = 0; stage < UrbStageCount; ++stage) {
    regions[stage].StartChunk = start;
    // A stage without chunks keeps the running start, and skipping it also avoids a division by
    // its entry size of 0.
    if (chunks[stage] == 0) continue;
    regions[stage] = {start, chunks[stage], entrySizes[stage],
                      EntryCount(chunks[stage], entrySizes[stage], configuration.Entries[stage])};
    start += chunks[stage];
  }
  return regions;
}

}  // namespace TORVA
