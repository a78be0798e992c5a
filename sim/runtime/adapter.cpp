#include "sim/runtime/adapter.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "base/bits.h"
#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

// State is addressed by 32-bit offsets, so its windows are aligned to 4 GiB and a page shorter.
constexpr GpuAddressRange StateWindow(uint64_t index) {
  return {index * 4 * GiB, (index + 1) * 4 * GiB - 4 * KiB};
}

constexpr GpuAddressRange TebibyteRange(uint64_t first, uint64_t end) {
  return {first * KiB * GiB, end * KiB * GiB};
}

}  // namespace

AdapterInfo DefaultAdapterInfo() {
  return {
      .ProductFamily = AdapterTraits_Vela2::ProductFamilySubsliceHashing,
      .DisplayGeneration = 18,
      .CoreFamily = 18,
      .DeviceId = 0x5120,
      .GraphicsTier = 2,
      .Features = {.GpuMappedMode = true},
      .Ddi = {true, true, true, true, true, true, true, true, true, true},
      .Topology = {.ExecutionUnitCount = 96,
                   .ThreadCount = 672,
                   .UnitCount = 1,
                   .SubsliceCount = 6,
                   .HashConfiguration = 6,
                   .PixelDispatchUnitCount = 3,
                   .SubsliceEnableCount = 6,
                   .SubsliceEnabled = {1, 1, 1, 1, 1, 1},
                   .MaxExecutionUnitsPerSubslice = 16,
                   .MaxThreadIndex = 7,
                   .MaxSubslices = 6},
      .Urb = {.BankCount = 8,
              .WayBytes = 4 * KiB,
              .WayGranularity = 2,
              .ReservedWays = 2,
              .PushConstantBytes = 32 * KiB,
              .ReservedBytes = 8 * KiB,
              .ChunkBytes = 8 * KiB,
              .BlitEntryBytes = 64,
              .MaxBlitEntries = 3576,
              .MaxComputeEngineBytes = 32 * KiB,
              .VertexDerefLimit = 192,
              .DomainDerefLimit = 324},
      .Summary = {.MinFrequency = 300,
                  .MaxFrequency = 1300,
                  .PackagePower = 28,
                  .MaxFillRate = 24,
                  .ExecutionUnitCount = 96},
      .AddressRanges = {.Ordinary = TebibyteRange(1, 64),
                        .Alternative = TebibyteRange(64, 80),
                        .LibraryRanges = {TebibyteRange(80, 81), TebibyteRange(81, 82),
                                          TebibyteRange(82, 83)},
                        .Tiled = TebibyteRange(96, 112),
                        .GeneralState = StateWindow(1),
                        .LibraryWindow = StateWindow(2),
                        .DynamicState = StateWindow(3),
                        .LibraryWindows = {StateWindow(4), StateWindow(5)}},
      .BufferBaseAlignment = 256,
      .WorkSize = 64 * KiB,
      .QueueScratchMiB = 1,
      .Granularity = 4 * KiB,
      .DescriptorCountExponent = 20,
      .AddressSpaceTag = 0x51,
      .AddressSpaceMode = 1,
      .LayoutLibraryValue = 7,
  };
}

OpenAdapterFunction* SharedObjectEntry() {
  static void* const entry = [] {
    void* const driver = dlopen(TORVA_LIBRARY_DIR "/libtorva.so", RTLD_NOW);
    void* const symbol = driver ? dlsym(driver, OpenAdapterSymbol) : nullptr;
    if (!symbol) throw std::runtime_error(dlerror());
    return symbol;
  }();
  return reinterpret_cast<OpenAdapterFunction*>(entry);
}

Adapter::Adapter(const AdapterInfo& info, const OpenFunction& open) : m_info(info) {
  // The block is gone after the call, so a driver that points into it is caught.
  const auto block = std::make_unique<AdapterInfoBlock>();
  block->InterfaceVersion = AdapterInfoBlock::ExpectedVersion;
  block->Record.Encode(info);

  OpenAdapterArgs args{RuntimeName(), {block.get()}, RuntimeData, &m_funcs};
  const HRESULT result = CallDriver(open, &args);
  if (Failed(result) && args.InfoBlock != block.get()) {
    Ledger::Violation("a failed OpenAdapter replaced the pointer to the adapter information");
  }
  ThrowIfFailed(result);
  m_handle = args.hAdapter;
}

Adapter::~Adapter() {
  if (Call(AdapterDdi::CloseAdapter) != S_OK) Ledger::Violation("CloseAdapter failed");
}

std::vector<DdiVersion> Adapter::SupportedVersions() const {
  uint32_t count = 0;
  ThrowIfFailed(Call(AdapterDdi::GetSupportedVersions, &count, nullptr));
  std::vector<uint64_t> packed(count);
  ThrowIfFailed(Call(AdapterDdi::GetSupportedVersions, &count, packed.data()));

  std::vector<DdiVersion> versions(count);
  std::ranges::transform(packed, versions.begin(), DdiVersion::Unpack);
  return versions;
}

}  // namespace TORVA::sim
