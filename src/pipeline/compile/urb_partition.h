// Divides the unified return buffer (URB), through which the geometry stages pass their outputs,
// between the vertex, hull, domain and geometry stages of one pipeline.

#pragma once

#include <array>
#include <cstdint>

namespace TORVA {

// The stages that own a region, in the order in which the regions follow each other.
enum UrbStage : uint32_t {
  UrbVertexStage,
  UrbHullStage,
  UrbDomainStage,
  UrbGeometryStage,
  UrbStageCount
};

template <class T>
using PerUrbStage = std::array<T, UrbStageCount>;

struct UrbConfiguration {
  struct EntryLimits {
    uint32_t Minimum;
    uint32_t Maximum;
  };

  uint32_t SizeInKiB;
  uint32_t ReservedBytes = 0x10000;
  uint32_t ChunkBytes = 0x2000;
  PerUrbStage<EntryLimits> Entries{{{0x40, 0xDF8}, {0, 0x60C}, {0, 0xDF8}, {0, 0x60C}}};
};

struct UrbDemand {
  PerUrbStage<uint32_t> EntrySizes;  // In units of 64 bytes.
  bool Tessellation;
  bool Geometry;
};

// A stage without chunks has only a start.
struct UrbRegion {
  uint32_t StartChunk;
  uint32_t Chunks;
  uint32_t EntrySize;
  uint32_t EntryCount;
};

// Throws E_FAIL when the URB cannot hold every stage's minimum.
PerUrbStage<UrbRegion> PartitionUrb(const UrbConfiguration& configuration, const UrbDemand& demand);

}  // namespace TORVA
