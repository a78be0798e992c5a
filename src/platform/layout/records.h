// How a surface is described to the memory-layout library, and the codes in which it answers.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/handles.h"

namespace TORVA {

enum class RlmStatus : int32_t {
  Done = 0,
  Refused = 1,  // Like every value that is not named here.
  Pending = 5,  // Done once the device's paging fence reaches the value returned with it.
};

constexpr bool Accepted(RlmStatus status) {
  return status == RlmStatus::Done || status == RlmStatus::Pending;
}

enum class RlmResourceType : uint32_t {
  None = 0,
  Texture1D = 1,
  Texture2D = 2,
  Texture3D = 3,
  Cube = 4,
  Scratch = 5,
  Buffer = 6,
  Primary = 25,  // A two-dimensional surface that the display scans out.
};

// The library's own format numbering. The format tables give the code of each DXGI format; those
// named here are the ones that the driver uses or tests by themselves.
namespace RlmFormat {
inline constexpr uint32_t B5G5R5A1Unorm = 0x011;
inline constexpr uint32_t B5G6R5Unorm = 0x015;
inline constexpr uint32_t R8Uint = 0x06A;
inline constexpr uint32_t R8Unorm = 0x06B;
inline constexpr uint32_t R8G8Unorm = 0x071;
inline constexpr uint32_t R10G10B10A2Unorm = 0x08A;
inline constexpr uint32_t R16Uint = 0x093;
inline constexpr uint32_t R16Unorm = 0x094;
inline constexpr uint32_t R16G16Unorm = 0x09B;
inline constexpr uint32_t R16G16B16A16Uint = 0x0A8;
inline constexpr uint32_t R24UnormX8 = 0x0AD;
inline constexpr uint32_t R32Float = 0x0AE;
inline constexpr uint32_t R32Uint = 0x0B4;
inline constexpr uint32_t R32G32Uint = 0x0BC;
inline constexpr uint32_t R32G32B32Uint = 0x0C4;
inline constexpr uint32_t R32G32B32A32Uint = 0x0CC;
inline constexpr uint32_t Yuy2 = 0x0DE;
inline constexpr uint32_t Yuy2Pairs = 0x0DF;  // These two count their width in pairs of texels.
inline constexpr uint32_t UyvyPairs = 0x0E0;
inline constexpr uint32_t Ayuv = 0x12B;
inline constexpr uint32_t Generic8 = 0x145;
inline constexpr uint32_t Generic16 = 0x146;
inline constexpr uint32_t Generic32 = 0x148;
inline constexpr uint32_t Generic64 = 0x14A;
inline constexpr uint32_t Generic96 = 0x14B;
inline constexpr uint32_t Generic128 = 0x14C;
inline constexpr uint32_t LastGeneric = 0x14E;
inline constexpr uint32_t Planar8 = 0x14F;
inline constexpr uint32_t Opaque420 = 0x15B;
inline constexpr uint32_t Nv11 = 0x15C;
inline constexpr uint32_t Nv12 = 0x15D;
inline constexpr uint32_t P010 = 0x161;
inline constexpr uint32_t Planar16 = 0x163;
inline constexpr uint32_t P016 = 0x164;
inline constexpr uint32_t P208 = 0x166;
inline constexpr uint32_t XrBias = 0x167;
inline constexpr uint32_t Y210 = 0x171;
inline constexpr uint32_t Y410 = 0x173;
inline constexpr uint32_t Y216 = 0x175;
inline constexpr uint32_t Y416 = 0x176;
inline constexpr uint32_t R8G8B8G8 = 0x17A;
inline constexpr uint32_t G8R8G8B8 = 0x17B;
}  // namespace RlmFormat

// What memory is used for, which decides how the GPU caches it.
enum class RlmUsage : uint32_t {
  None = 0,
  BatchBuffer = 1,
  CommandData = 8,
  ConstantPage = 21,
  BindingTablePool = 28,
  CompressionControl = 29,
  Depth = 31,
  SurfaceState = 35,
  DynamicState = 36,
  Kernels = 40,
  IndirectObjects = 41,
  Instructions = 42,
  HierarchicalDepth = 43,
  MultisampleControl = 47,
  RootArguments = 48,
  ConstantBuffer = 49,
  Query = 50,
  RenderTarget = 51,
  ShaderResource = 52,
  Stencil = 54,
  ReservedCompressionControl = 65,
  ReservedDepth = 66,
  ReservedHierarchicalDepth = 67,
  ReservedMultisampleControl = 68,
  VertexBuffer = 73,
  UnorderedAccessView = 78,
  Marker = 81,
  AlignedState = 82,
  UnorderedAccessResource = 241,
};

// What the GPU does with a surface, and which auxiliary parts it carries.
enum class UsageFlags : uint64_t {
  None = 0,
  CompressionControl = 1ull << 1,
  Depth = 1ull << 6,
  Primary = 1ull << 7,
  Markers = 1ull << 9,
  HierarchicalDepth = 1ull << 10,
  ClearColor = 1ull << 12,
  MultisampleControl = 1ull << 15,
  PlanarMediaCompression = 1ull << 16,
  NoTilingRestrictions = 1ull << 18,
  Overlay = 1ull << 20,
  SamplerFeedback = 1ull << 21,
  Queries = 1ull << 22,
  RenderTarget = 1ull << 23,
  SeparateStencil = 1ull << 29,
  DriverState = 1ull << 30,
  Texture = 1ull << 34,
  Reserved = 1ull << 35,
  Heap = 1ull << 36,
  UnifiedAuxiliary = 1ull << 37,  // The auxiliary parts lie inside this layout.

  Presentable = Primary | Overlay,
  Resource = RenderTarget | Texture,
};
TORVA_FLAG_OPERATORS(UsageFlags);

// How a surface is tiled and compressed, and where its memory may lie.
enum class InfoFlags : uint64_t {
  None = 0,
  Cacheable = 1ull << 2,
  ExtensionLayout = 1ull << 4,
  HostMemory = 1ull << 5,  // The creator supplies the memory.
  LocalMemoryOnly = 1ull << 18,
  Linear = 1ull << 19,
  MediaCompressed = 1ull << 20,
  DriverManaged = 1ull << 21,
  NotCpuVisible = 1ull << 24,
  SystemMemoryOnly = 1ull << 25,
  StandardSwizzle = 1ull << 26,
  RenderCompressed = 1ull << 30,
  UnorderedAccess = 1ull << 32,
  LargeTiles = 1ull << 36,          // Pitches count 64 KiB tiles, as they do with Tiled64K.
  FixedElementTiling = 1ull << 37,  // Copies may not reinterpret the element size.
  TiledX = 1ull << 38,
  TiledY = 1ull << 39,
  Tiled4K = 1ull << 40,
  Tiled64K = 1ull << 41,
  ShaderWritable = 1ull << 43,
  PreferLocalMemory = 1ull << 46,
  SeparateAuxiliary = 1ull << 50,
  SharedAddressSpace = 1ull << 51,
  Placed = 1ull << 54,
  VirtuallyAddressed = 1ull << 55,
  SizeQuery = 1ull << 56,  // The layout is measured and never given memory.

  Compressed = MediaCompressed | RenderCompressed,
  StandardTiles = Tiled4K | Tiled64K,
};
TORVA_FLAG_OPERATORS(InfoFlags);

enum class WorkaroundFlags : uint32_t {
  None = 0,
  SamplerFeedback = 1u << 6,
};
TORVA_FLAG_OPERATORS(WorkaroundFlags);

struct RlmFlags {
  UsageFlags Usage{};
  InfoFlags Info{};

  constexpr bool Has(UsageFlags any) const { return HasAny(Usage, any); }
  constexpr bool Has(InfoFlags any) const { return HasAny(Info, any); }
  bool operator==(const RlmFlags&) const = default;
};

enum class RlmSamplePattern : uint32_t { None = 0, Standard = 1, Center = 2 };

struct RlmRefreshRate {
  uint32_t Numerator = 0;
  uint32_t Denominator = 0;
};

struct RlmCreateRecord {
  static constexpr uint32_t HiddenFromCpu = 0x80;  // A value of Visibility.

  RlmResourceType Type{};
  uint32_t Format = 0;
  RlmFlags Flags;
  WorkaroundFlags Workarounds{};
  RlmSamplePattern SamplePattern{};
  uint32_t SampleCount = 0;
  RlmUsage Usage{};
  uint32_t ProtectionTag = 0;
  uint64_t Width = 0;  // A buffer's size in bytes.
  uint32_t Height = 0;
  uint32_t Depth = 0;
  uint32_t MaxMipLevel = 0;
  uint32_t ArraySize = 0;
  uint32_t BaseAlignment = 0;
  uint32_t Reserved = 0;
  RlmRefreshRate RefreshRate;
  uint32_t Visibility = 0;
  uint32_t LegacyFormat = 0;
  uint64_t ReservedForDisplay = 0;
  void* HostMemory = nullptr;
  uint64_t HostMemorySize = 0;
  uint32_t ReservedForMemory[3]{};
  uint32_t CreateMarker = 0;  // 1 in the records of resources.
  uint64_t ReservedTail[7]{};
};
static_assert(offsetof(RlmCreateRecord, Flags) == 8);
static_assert(offsetof(RlmCreateRecord, Workarounds) == 24);
static_assert(offsetof(RlmCreateRecord, Usage) == 36);
static_assert(offsetof(RlmCreateRecord, Width) == 48);
static_assert(offsetof(RlmCreateRecord, BaseAlignment) == 72);
static_assert(offsetof(RlmCreateRecord, RefreshRate) == 80);
static_assert(offsetof(RlmCreateRecord, LegacyFormat) == 92);
static_assert(offsetof(RlmCreateRecord, HostMemory) == 104);
static_assert(offsetof(RlmCreateRecord, CreateMarker) == 132);
static_assert(sizeof(RlmCreateRecord) == 192);

constexpr RlmCreateRecord RlmBufferRecord(uint64_t size, RlmFlags flags, RlmUsage usage = {}) {
  return {.Type = RlmResourceType::Buffer,
          .Format = RlmFormat::Generic8,
          .Flags = flags,
          .Usage = usage,
          .Width = size,
          .Height = 1,
          .Depth = 1,
          .ArraySize = 1};
}

// One link of the chain that refines a light record. The library reads it only during creation.
struct RlmCreateExtension {
  enum class Kind : uint32_t {
    NoHierarchicalDepth = 6,
    MediaCompression = 7,
    Protection = 12,
    UnorderedAccess = 13,
    NoColorCompression = 14,
    SeparateStencil = 15,
  };

  Kind Type{};
  const RlmCreateExtension* Next = nullptr;
  uint32_t ProtectionTag = 0;  // Read for Kind::Protection only.
};
static_assert(offsetof(RlmCreateExtension, ProtectionTag) == 16);

enum class RlmLightFlags : uint32_t {
  None = 0,
  NoAuxiliary = 1u << 0,
  DepthOrStencil = 1u << 1,
  Presentable = 1u << 2,
  Linear = 1u << 3,
  HasResource = 1u << 6,
};
TORVA_FLAG_OPERATORS(RlmLightFlags);

// Describes a surface in memory that the library owns. The library then chooses the flags itself.
struct RlmLightRecord {
  static constexpr uint32_t CurrentVersion = 1;

  uint32_t Version = 0;
  const RlmCreateExtension* Extensions = nullptr;
  RlmResourceType Type{};
  uint32_t Format = 0;
  uint64_t Width = 0;
  uint32_t Height = 0;
  uint16_t DepthOrArraySize = 0;
  uint8_t MipLevels = 0;
  uint8_t SampleCount = 0;
  RlmLightFlags Flags{};
  RlmUsage Usage{};
  RuntimeHandle RuntimeResource = nullptr;
  uint64_t Reserved = 0;
};
static_assert(offsetof(RlmLightRecord, Type) == 16);
static_assert(offsetof(RlmLightRecord, Flags) == 40);
static_assert(offsetof(RlmLightRecord, RuntimeResource) == 48);
static_assert(sizeof(RlmLightRecord) == 64);

// Asks where a subresource lies. Each kind of question has its own group of answers.
struct RlmOffsetRequest {
  enum class Kind : uint32_t { Render = 1, Lock = 2, StandardSwizzle = 5 };
  static constexpr uint32_t NoCubeFace = 7;

  Kind Wanted = Kind::Render;
  uint32_t ArrayIndex = 0;
  uint32_t MipLevel = 0;
  uint32_t DepthSlice = 0;
  uint32_t CubeFace = NoCubeFace;
  uint32_t Plane = 0;  // Planes count from 1; 0 is the whole surface.
  uint64_t Reserved = 0;

  struct {
    uint64_t Offset;
    uint32_t Pitch;
    uint32_t SlicePitch;
  } Lock{};
  struct {
    uint32_t Offset;
    uint32_t OffsetHigh;
    uint32_t X;  // In bytes, from Offset to the first texel.
    uint32_t Y;  // In rows.
    uint32_t Z;  // In slices.
  } Render{};
  struct {
    uint64_t Offset;
    uint64_t RowPitch;
    uint64_t DepthPitch;
  } StandardSwizzle{};
};
static_assert(offsetof(RlmOffsetRequest, Plane) == 20);
static_assert(offsetof(RlmOffsetRequest, Lock.SlicePitch) == 44);
static_assert(offsetof(RlmOffsetRequest, Render.Offset) == 48);
static_assert(offsetof(RlmOffsetRequest, Render.X) == 56);
static_assert(offsetof(RlmOffsetRequest, StandardSwizzle.Offset) == 72);
static_assert(sizeof(RlmOffsetRequest) == 96);

}  // namespace TORVA
