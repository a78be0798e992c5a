// The runtime's records for heaps and resources, and the states that a resource passes through.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// Sessions are the video sibling's objects. The driver only hands their handles on.
using ProtectedSessionHandle = DdiHandleArea*;

enum class ResourceDimension : uint32_t { Unknown, Buffer, Texture1D, Texture2D, Texture3D };

enum class TextureLayout : uint32_t {
  Undefined = 0,  // The driver's choice.
  RowMajor = 1,
  UndefinedSwizzle = 2,  // 64 KiB tiles.
  StandardSwizzle = 3,   // 64 KiB tiles in a pattern that applications know.

  // The driver's own layouts, which it reports and an application may then ask for.
  TiledY = 256,
  TiledX = 257,
  Tiled64K2D8Bit = 259,
  Tiled64K2D32Bit = 260,   // 16 bits an element too.
  Tiled64K2D128Bit = 261,  // 64 too.
  Tiled64K3D16Bit = 262,   // 8 too.
  Tiled64K3D32Bit = 263,
  Tiled64K3D128Bit = 264,  // 64 too.
  FirstTiled4K = 265,
  LastTiled4K = 270,
};

constexpr bool IsDriverLayout(TextureLayout layout) { return layout >= TextureLayout::TiledY; }

enum class ResourceFlags : uint32_t {
  None = 0,
  RenderTarget = 1 << 0,
  DepthStencil = 1 << 1,
  UnorderedAccess = 1 << 2,
  DenyShaderResource = 1 << 3,
  ShaderReadable = 1 << 4,     // Multisampled depth stays compressed only on some adapters.
  ContentProtection = 1 << 6,  // Laid out under a fixed protection tag.
  ShaderWritable = 1 << 7,     // Small and single-channel surfaces go uncompressed.
  PadTo64Texels = 1 << 12,
  AccelerationStructure = 1 << 13,  // From interface 12.80; until then it is an initial state.
};
TORVA_FLAG_OPERATORS(ResourceFlags);

enum class ResourceStates : uint32_t {
  Common = 0,
  VertexAndConstantBuffer = 0x1,
  IndexBuffer = 0x2,
  RenderTarget = 0x4,
  UnorderedAccess = 0x8,
  DepthWrite = 0x10,
  DepthRead = 0x20,
  NonPixelShaderResource = 0x40,
  PixelShaderResource = 0x80,
  StreamOut = 0x100,
  IndirectArgument = 0x200,
  CopyDest = 0x400,
  CopySource = 0x800,
  ResolveDest = 0x1000,
  ResolveSource = 0x2000,
  VideoDecodeRead = 0x1'0000,
  VideoDecodeWrite = 0x2'0000,
  VideoProcessRead = 0x4'0000,
  VideoProcessWrite = 0x8'0000,
  VideoEncodeRead = 0x20'0000,
  AccelerationStructure = 0x40'0000,
  VideoEncodeWrite = 0x80'0000,
  ShadingRateSource = 0x100'0000,

  ShaderResource = NonPixelShaderResource | PixelShaderResource,
};
TORVA_FLAG_OPERATORS(ResourceStates);

// These have no row in the format table: such a map is laid out in an ordinary format.
inline constexpr Format SamplerFeedbackMinMip{189};
inline constexpr Format SamplerFeedbackMipRegionUsed{190};

constexpr bool IsSamplerFeedback(Format format) {
  return format == SamplerFeedbackMinMip || format == SamplerFeedbackMipRegionUsed;
}

// Sample qualities that name a pattern.
inline constexpr uint32_t StandardSamplePattern = 0xFFFF'FFFF;
inline constexpr uint32_t CenterSamplePattern = 0xFFFF'FFFE;

inline constexpr uint32_t AllSubresources = 0xFFFF'FFFF;

// Set in a resource's width, it asks for an extension heap: host memory that carries vendor
// extension records. The driver clears it in the caller's record.
inline constexpr uint64_t ExtensionHeapMarker = uint64_t{1} << 63;

// The whole record up to interface 12.60, and the beginning of the later ones.
struct ResourceArgs {
  D3D10DDI_HRESOURCE hPlacement{};  // The resource that stands for the heap to be placed in.
  uint64_t PlacementOffset = 0;
  ResourceDimension Dimension{};
  uint64_t Width = 0;
  uint32_t Height = 1;
  uint16_t DepthOrArraySize = 1;
  uint16_t MipLevels = 1;
  TORVA::Format Format{};
  uint32_t SampleCount = 1;
  uint32_t SampleQuality = 0;
  TextureLayout Layout{};
  ResourceFlags Flags{};
  ResourceStates InitialState{};
  const void* pFilterData = nullptr;  // Only handed to the image filters.
};
static_assert(offsetof(ResourceArgs, Dimension) == 16 && offsetof(ResourceArgs, Width) == 24 &&
              offsetof(ResourceArgs, Format) == 40 && offsetof(ResourceArgs, Layout) == 52 &&
              offsetof(ResourceArgs, InitialState) == 60 && sizeof(ResourceArgs) == 72);

// The texels that one element of a sampler-feedback map stands for.
struct MipRegion {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Depth = 0;
};

struct ResourceArgs_Ddi12_70 {
  ResourceArgs Common;
  MipRegion FeedbackRegion;
};
static_assert(sizeof(ResourceArgs_Ddi12_70) == 88);

struct ResourceArgs_Ddi12_80 {
  ResourceArgs Common;
  MipRegion FeedbackRegion;
  std::array<uint32_t, 3> Reserved{};
};
static_assert(sizeof(ResourceArgs_Ddi12_80) == 96);

struct ClearValue {
  struct DepthStencilValue {
    float Depth;
    uint8_t Stencil;
  };

  TORVA::Format Format{};
  union {
    std::array<float, 4> Color{};
    DepthStencilValue DepthStencil;
  };
};
static_assert(sizeof(ClearValue) == 20);

enum class MemoryPool : uint32_t { System, Local };

enum class CpuPageProperty : uint32_t { NotAvailable, WriteCombine, WriteBack };

enum class HeapFlags : uint32_t {
  None = 0,
  Presentable = 1 << 4,
  LocalBuffers = 1 << 6,  // A buffer on such a heap goes to local memory alone.
};
TORVA_FLAG_OPERATORS(HeapFlags);

struct HeapArgs {
  uint64_t ByteSize = 0;
  uint64_t Alignment = 0;
  MemoryPool Pool{};
  CpuPageProperty CpuPage{};
  HeapFlags Flags{};
  uint32_t CreationNodeMask = 0;
  uint32_t VisibleNodeMask = 0;
};
static_assert(offsetof(HeapArgs, Flags) == 24 && sizeof(HeapArgs) == 40);

struct OpenedAllocation {
  uint32_t hAllocation = 0;
  const void* pPrivateDriverData = nullptr;  // What the creator passed with the allocation.
};

struct OpenHeapArgs {
  uint32_t AllocationCount = 1;
  const OpenedAllocation* pAllocation = nullptr;
  std::array<uint32_t, 5> RuntimeData{};
  ResourceStates InitialState{};
};
static_assert(offsetof(OpenHeapArgs, pAllocation) == 8 &&
              offsetof(OpenHeapArgs, InitialState) == 36);

struct HeapAndResourceSizes {
  uint64_t Heap = 0;
  uint64_t Resource = 0;
};

// The memory that a resource needs. The runtime's record has this form from interface 12.20 on.
struct ResourceAllocation {
  uint64_t ResourceDataSize = 0;  // The main surface with its planes.
  uint64_t AdditionalDataHeaderSize = 0;
  uint64_t AdditionalDataSize = 0;  // The auxiliary surfaces behind it.
  uint32_t ResourceDataAlignment = 0;
  uint32_t AdditionalDataHeaderAlignment = 0;
  uint32_t AdditionalDataAlignment = 0;
  TextureLayout Layout{};
  std::array<uint8_t, 7> LayoutMarkers{};  // 0xFF for a driver layout.
  uint8_t Padding = 0;

  bool operator==(const ResourceAllocation&) const = default;
};
static_assert(offsetof(ResourceAllocation, Layout) == 36 && sizeof(ResourceAllocation) == 48);

struct ResourceAllocation_Ddi12_2 {
  uint64_t ResourceDataSize;
  uint64_t AdditionalDataHeaderSize;
  uint64_t AdditionalDataSize;
  uint64_t ResourceDataAlignment;
  uint32_t AdditionalDataHeaderAlignment;
  std::array<uint8_t, 4> LaterLayoutMarkers;
  uint64_t AdditionalDataAlignment;
  TextureLayout Layout;
  uint8_t FirstLayoutMarker;
  std::array<uint8_t, 3> Padding;
};
static_assert(offsetof(ResourceAllocation_Ddi12_2, Layout) == 48 &&
              sizeof(ResourceAllocation_Ddi12_2) == 56);

enum class ResourceOptimizationFlags : uint32_t { None = 0, Primary = 1 << 2 };

struct SubresourceInfo {
  uint64_t Offset = 0;
  uint64_t RowPitch = 0;
  uint64_t DepthPitch = 0;
  // Where the subresource begins inside its first tile.
  uint16_t ByteOffsetInRow = 0;
  uint16_t RowOffset = 0;
  uint16_t SliceOffset = 0;
  uint16_t Padding = 0;

  bool operator==(const SubresourceInfo&) const = default;
};
static_assert(sizeof(SubresourceInfo) == 32);

}  // namespace TORVA
