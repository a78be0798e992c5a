// A layout object of the memory-layout library: the geometry of one surface or buffer. Whoever had
// the context create it owns it. Queries are safe from any thread; the setters take no lock.

#pragma once

#include <cstdint>

#include "platform/layout/records.h"
#include "platform/slot.h"

namespace TORVA {

struct RlmLayout;

// A layout object is flat, and travels to the runtime as an allocation's private data.
inline constexpr uint32_t RlmLayoutSize = 2072;

enum class RlmSizeKind : uint32_t { MainSurface = 1, Total = 3 };

enum class RlmSurfaceKind : uint32_t {
  Main = 0,
  CompressionControl = 1,
  ClearColor = 4,
  HierarchicalDepth = 6,
  MultisampleControl = 7,
};

enum class RlmTileKind : uint32_t { X, Y, Other, Linear, Swizzled4K, Swizzled64K };

// Both the variant of Y tiling and the value of a surface state's tiled-resource mode.
enum class RlmStandardTiling : uint32_t { None, Tiles4K, Tiles64K };

// One stretch of a standard-swizzle surface that is contiguous in its heap as well.
struct RlmTiledRun {
  static constexpr uint32_t StandardSwizzle = 2;

  uint32_t Kind = StandardSwizzle;
  uint32_t Cursor = 0;  // The library's, from one call to the next.
  uint64_t SurfaceOffset = 0;
  uint64_t ResourceOffset = 0;
  uint64_t Size = 0;
};

// Where a reserved layout has to lie.
struct RlmPlacement {
  uint32_t Fixed = 0;
  GpuAddress Address = 0;
  uint64_t Reserved[2]{};
};
static_assert(sizeof(RlmPlacement) == 32);

// A layout lists these as an array of pointers into one block. Both come from `new[]` and become
// the driver's to delete; entry 0 stands for the layout itself.
struct RlmSubAllocation {
  uint32_t Handle;
  RlmLayout* Layout;
};

struct RlmSegments {
  uint32_t Supported = 0;
  uint32_t Preferred = 0;
};

struct RlmLayoutSlots {
  using Self = const RlmLayout*;
  template <class Result, class... Args>
  using Query = Slot<Result(Self, Args...)>;
  template <class... Args>
  using Setter = Slot<void(RlmLayout*, Args...)>;

  static constexpr Query<uint32_t> DisplaySource{0};
  static constexpr Query<uint32_t, uint32_t> PlaneQPitch{1};
  static constexpr Query<uint32_t, RlmSurfaceKind> TiledResourceModeOf{2};
  static constexpr Query<GpuAddress> Address{3};
  static constexpr Query<RlmStandardTiling> StandardTiling{4};
  static constexpr Query<bool> IsInterleaved{5};
  static constexpr Query<uint32_t> HardwareFormat{6};
  static constexpr Query<uint32_t> PlaneFormat{7};
  static constexpr Query<uint32_t> HorizontalAlignmentInTexels{8};
  static constexpr Query<uint32_t> VerticalAlignmentInTexels{9};
  static constexpr Query<uint32_t> QPitch{12};
  static constexpr Query<void, RlmOffsetRequest*> QueryOffset{13};
  static constexpr Query<bool, RlmTiledRun*> NextTiledRun{15};
  static constexpr Query<bool> UsesAlternativeRange{16};
  static constexpr Query<void, uint32_t*, uint32_t*> GetMipPacking{18};
  static constexpr Query<uint32_t, uint32_t> DepthMipWidth{23};
  static constexpr Query<uint32_t, uint32_t> DepthMipHeight{24};
  static constexpr Query<uint32_t, uint32_t> MipDepth{25};
  static constexpr Query<uint32_t, uint32_t> MipWidth{26};
  static constexpr Query<uint32_t, uint32_t> MipHeight{27};
  static constexpr Query<void*, bool> SystemMemory{37};
  static constexpr Query<const RlmFlags*> Flags{39};
  static constexpr Query<RlmResourceType> Type{40};
  static constexpr Query<uint32_t> Format{41};
  static constexpr Query<uint64_t> Width{42};
  static constexpr Query<uint32_t> Height{43};
  static constexpr Query<uint32_t> Depth{46};
  static constexpr Query<uint32_t> Alignment{47};
  static constexpr Query<uint32_t> MaxMipLevel{48};
  static constexpr Query<uint32_t> ArraySize{49};
  static constexpr Query<uint32_t> AuxQPitch{52};
  static constexpr Query<uint32_t> TilesPerSlice{54};
  static constexpr Query<uint32_t> Pitch{55};
  static constexpr Query<uint32_t> PitchInTiles{56};
  static constexpr Query<uint32_t> AuxPitch{57};
  static constexpr Query<uint32_t> AuxPitchInTiles{58};
  static constexpr Query<uint32_t> BitsPerPixel{59};
  static constexpr Query<RlmTileKind> TileKind{62};
  static constexpr Query<uint32_t> TileShape{63};
  static constexpr Query<uint32_t> SampleCount{70};
  static constexpr Query<RlmSamplePattern> SamplePattern{71};
  static constexpr Query<uint64_t, RlmSizeKind> Size{84};
  static constexpr Query<uint64_t, RlmSurfaceKind> AuxOffset{92};
  static constexpr Query<uint64_t, RlmSurfaceKind> AuxSize{93};
  static constexpr Query<uint32_t, bool, uint32_t> ProtectionTag{95};  // (write, new tag)
  static constexpr Query<uint64_t> StandardSwizzleSize{96};
  static constexpr Query<uint32_t> MipTailStart{103};
  static constexpr Query<uint32_t> TileAddressMapping{104};
  static constexpr Query<uint32_t> HorizontalAlignment{106};
  static constexpr Query<uint32_t> VerticalAlignment{107};
  static constexpr Query<uint32_t> TileMode{108};
  static constexpr Query<uint32_t> TiledResourceMode{110};
  static constexpr Query<uint32_t, RlmSurfaceKind> StencilTiledResourceMode{111};
  static constexpr Setter<uint64_t> SetSize{112};
  static constexpr Setter<const RlmFlags*> SetFlags{115};
  static constexpr Setter<uint32_t> SetAlignment{117};
  static constexpr Slot<uint64_t*(RlmLayout*)> BoundAllocation{136};
  static constexpr Setter<const RlmPlacement*, uint32_t> SetPlacement{138};
  static constexpr Query<uint32_t> SurfaceExtension{147};
  static constexpr Query<uint64_t, uint32_t> DriverProtection{150};
  static constexpr Query<GpuAddress> ReservedAddress{166};
  static constexpr Query<uint32_t> SubAllocationCount{167};
  static constexpr Query<RlmSubAllocation**> SubAllocations{169};
  static constexpr Setter<uint32_t> SetSubAllocationCount{171};
  static constexpr Setter<RlmSubAllocation**> SetSubAllocations{172};
  static constexpr Setter<GpuAddress> SetAddress{174};
  static constexpr Query<bool, uint32_t, RlmSegments*> Segments{178};

  using Table = FunctionTable<179>;
};

struct RlmLayout {
  using Slots = RlmLayoutSlots;

  const Slots::Table* Operations;

 private:
  template <class Result, class... Params, class... Args>
  Result Ask(Slot<Result(const RlmLayout*, Params...)> slot, Args... args) const {
    return (*Operations)[slot](this, args...);
  }

  template <class Result, class... Params, class... Args>
  Result Tell(Slot<Result(RlmLayout*, Params...)> slot, Args... args) {
    return (*Operations)[slot](this, args...);
  }

 public:
  // What the layout was made from.
  const RlmFlags& Flags() const { return *Ask(Slots::Flags); }
  bool Has(UsageFlags any) const { return Flags().Has(any); }
  bool Has(InfoFlags any) const { return Flags().Has(any); }
  RlmResourceType Type() const { return Ask(Slots::Type); }
  uint32_t Format() const { return Ask(Slots::Format); }
  uint32_t PlaneFormat() const { return Ask(Slots::PlaneFormat); }
  uint32_t HardwareFormat() const { return Ask(Slots::HardwareFormat); }
  uint32_t BitsPerPixel() const { return Ask(Slots::BitsPerPixel); }
  uint64_t Width() const { return Ask(Slots::Width); }  // A buffer's size in bytes.
  uint32_t Height() const { return Ask(Slots::Height); }
  uint32_t Depth() const { return Ask(Slots::Depth); }
  uint32_t ArraySize() const { return Ask(Slots::ArraySize); }
  uint32_t DepthOrArraySize() const {
    return Type() == RlmResourceType::Texture3D ? Depth() : ArraySize();
  }
  uint32_t MaxMipLevel() const { return Ask(Slots::MaxMipLevel); }
  uint32_t MipCount() const { return MaxMipLevel() + 1; }
  uint32_t SampleCount() const { return Ask(Slots::SampleCount); }
  RlmSamplePattern SamplePattern() const { return Ask(Slots::SamplePattern); }
  uint32_t ProtectionTag() const { return Ask(Slots::ProtectionTag, false, 0u); }
  uint32_t DisplaySource() const { return Ask(Slots::DisplaySource); }
  void* SystemMemory() const { return Ask(Slots::SystemMemory, true); }

  // Geometry. Pitches are in bytes and QPitches, the distances between slices, in rows.
  uint64_t Size() const { return Ask(Slots::Size, RlmSizeKind::Total); }
  uint64_t MainSurfaceSize() const { return Ask(Slots::Size, RlmSizeKind::MainSurface); }
  uint64_t StandardSwizzleSize() const { return Ask(Slots::StandardSwizzleSize); }
  uint32_t Alignment() const { return Ask(Slots::Alignment); }
  uint32_t Pitch() const { return Ask(Slots::Pitch); }
  uint32_t PitchInTiles() const { return Ask(Slots::PitchInTiles); }
  uint32_t QPitch() const { return Ask(Slots::QPitch); }
  uint32_t PlaneQPitch(uint32_t plane) const { return Ask(Slots::PlaneQPitch, plane); }
  uint32_t MipWidth(uint32_t mip) const { return Ask(Slots::MipWidth, mip); }
  uint32_t MipHeight(uint32_t mip) const { return Ask(Slots::MipHeight, mip); }
  uint32_t MipDepth(uint32_t mip) const { return Ask(Slots::MipDepth, mip); }
  uint32_t DepthMipWidth(uint32_t mip) const { return Ask(Slots::DepthMipWidth, mip); }
  uint32_t DepthMipHeight(uint32_t mip) const { return Ask(Slots::DepthMipHeight, mip); }
  bool IsInterleaved() const { return Ask(Slots::IsInterleaved); }  // Samples side by side.
  uint32_t HorizontalAlignmentInTexels() const { return Ask(Slots::HorizontalAlignmentInTexels); }
  uint32_t VerticalAlignmentInTexels() const { return Ask(Slots::VerticalAlignmentInTexels); }
  RlmOffsetRequest QueryOffset(RlmOffsetRequest request) const {
    Ask(Slots::QueryOffset, &request);
    return request;
  }

  // Tiling.
  RlmTileKind TileKind() const { return Ask(Slots::TileKind); }
  RlmStandardTiling StandardTiling() const { return Ask(Slots::StandardTiling); }
  uint32_t TileShape() const { return Ask(Slots::TileShape); }  // A code for the context.
  uint32_t TilesPerSlice() const { return Ask(Slots::TilesPerSlice); }
  void GetMipPacking(uint32_t* packedMips, uint32_t* tiles) const {
    Ask(Slots::GetMipPacking, packedMips, tiles);
  }
  // Fills in a run, and answers whether another follows it.
  bool NextTiledRun(RlmTiledRun& run) const { return Ask(Slots::NextTiledRun, &run); }

  // Values of hardware fields, as surface states and depth commands take them.
  uint32_t TileMode() const { return Ask(Slots::TileMode); }
  uint32_t HorizontalAlignment() const { return Ask(Slots::HorizontalAlignment); }
  uint32_t VerticalAlignment() const { return Ask(Slots::VerticalAlignment); }
  uint32_t MipTailStart() const { return Ask(Slots::MipTailStart); }
  uint32_t TileAddressMapping() const { return Ask(Slots::TileAddressMapping); }
  uint32_t SurfaceExtension() const { return Ask(Slots::SurfaceExtension); }
  uint32_t TiledResourceMode() const { return Ask(Slots::TiledResourceMode); }
  uint32_t TiledResourceMode(RlmSurfaceKind kind) const {
    return Ask(Slots::TiledResourceModeOf, kind);
  }
  uint32_t StencilTiledResourceMode() const {
    return Ask(Slots::StencilTiledResourceMode, RlmSurfaceKind::Main);
  }

  // The auxiliary parts of a unified layout.
  uint64_t AuxOffset(RlmSurfaceKind kind) const { return Ask(Slots::AuxOffset, kind); }
  uint64_t AuxSize(RlmSurfaceKind kind) const { return Ask(Slots::AuxSize, kind); }
  uint32_t AuxPitch() const { return Ask(Slots::AuxPitch); }
  uint32_t AuxPitchInTiles() const { return Ask(Slots::AuxPitchInTiles); }
  uint32_t AuxQPitch() const { return Ask(Slots::AuxQPitch); }

  // Memory and addresses.
  bool UsesAlternativeRange() const { return Ask(Slots::UsesAlternativeRange); }
  uint64_t DriverProtection() const { return Ask(Slots::DriverProtection, 0u); }
  GpuAddress Address() const { return Ask(Slots::Address); }
  GpuAddress ReservedAddress() const { return Ask(Slots::ReservedAddress); }
  bool CpuAccessSegments(RlmSegments& segments) const {
    constexpr uint32_t CpuAccess = 3;
    return Ask(Slots::Segments, CpuAccess, &segments);
  }
  uint32_t SubAllocationCount() const { return Ask(Slots::SubAllocationCount); }
  RlmSubAllocation** SubAllocations() const { return Ask(Slots::SubAllocations); }

  uint64_t& BoundAllocation() { return *Tell(Slots::BoundAllocation); }
  void SetSize(uint64_t mainSurfaceSize) { Tell(Slots::SetSize, mainSurfaceSize); }
  void SetAlignment(uint32_t alignment) { Tell(Slots::SetAlignment, alignment); }
  void SetFlags(const RlmFlags& flags) { Tell(Slots::SetFlags, &flags); }
  // Gives the bits of `mask` their values in `values`.
  void SetInfoFlags(InfoFlags mask, InfoFlags values) {
    SetFlags({Flags().Usage, (Flags().Info & ~mask) | (values & mask)});
  }
  void SetAddress(GpuAddress address) { Tell(Slots::SetAddress, address); }
  void SetPlacement(const RlmPlacement& placement) {
    Tell(Slots::SetPlacement, &placement, uint32_t{sizeof placement});
  }
  void ForgetSubAllocations() {
    Tell(Slots::SetSubAllocationCount, 0u);
    Tell(Slots::SetSubAllocations, nullptr);
  }
};

}  // namespace TORVA
