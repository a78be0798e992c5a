// A test's hand on the stand-in layout library. While a script exists, the library behaves as its
// settings say and writes down what it is asked. There is one at a time, and its fields are for
// when the driver is not being called.
//
// Calls::Fail takes the library's operations by their names in platform/layout_library.h, behind
// "Rlm": "RlmCreateLayout", "RlmReserveAddresses". Queries are neither counted nor failed.

#pragma once

#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "platform/layout_library.h"

namespace TORVA::sim {

struct LayoutSettings {
  bool DeclinesPageTables = false;
  bool NeedsQueueSetUp = false;
  bool DropsCompression = false;  // New layouts lose InfoFlags::RenderCompressed.
  bool UsesAlternativeRange = false;
  bool HasCpuAccessSegments = true;
  bool PagingIsPending = false;  // Mapping and residency answer RlmStatus::Pending.
  // New multisampled depth and stencil layouts keep their samples side by side.
  bool InterleavesDepthSamples = false;
};

class LayoutScript : public LayoutSettings, Immovable {
 public:
  struct LightCreation {
    RlmLightRecord Record;
    std::vector<RlmCreateExtension> Extensions;  // From the head of the chain on.
    uint64_t Offset;
  };

  explicit LayoutScript(const LayoutSettings& settings = {});
  ~LayoutScript();

  RlmInitRecord Initialization;  // The latest.
  std::vector<RlmCreateRecord> Created;
  std::vector<LightCreation> CreatedLight;
  std::vector<RlmRangeRecord> Ranges;
  std::vector<RlmMemoryDescriptorRecord> MemoryDescriptors;
  std::vector<RlmCompressionUpdate> CompressionUpdates;
  std::vector<RlmResidencyNotice> ResidencyNotices;  // Their arrays are gone.
  std::vector<VirtualAddressOperation> AddressOperations;
  std::vector<RlmAddressSpaceSetUp> AddressSpaces;
  RlmCommandCallbacks CommandCallbacks{};  // The latest that were registered.
};

// The library's answers that tests compare with.
uint32_t CacheControlFor(RlmUsage usage);
inline constexpr uint32_t AddressBitsPerResource = 38;
inline constexpr RlmSegments CpuAccessSegments{.Supported = 0b110, .Preferred = 2};

}  // namespace TORVA::sim
