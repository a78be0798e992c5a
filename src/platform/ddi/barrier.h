// The records of the two barrier DDIs: ResourceBarrier speaks of resource states, and the newer
// Barrier of synchronisation scopes and accesses.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/resource.h"

namespace TORVA {

enum class ResourceBarrierType : uint32_t {
  Transition = 0,
  Aliasing = 1,  // Only in the older record.
  Uav = 2,
  AuxState = 3,  // Only in the newer record. Memory passes from one resource to another.
};

// The two halves of a split barrier.
enum class ResourceBarrierFlags : uint32_t { None = 0, BeginOnly = 0x1, EndOnly = 0x2 };
TORVA_FLAG_OPERATORS(ResourceBarrierFlags);

struct ResourceTransition {
  D3D10DDI_HRESOURCE hResource{};
  uint32_t Subresource = AllSubresources;
  ResourceStates Before{};
  ResourceStates After{};
};

struct ResourceBarrierRecord_Ddi12_2 {
  ResourceBarrierType Type{};
  ResourceBarrierFlags Flags{};
  ResourceTransition Transition;  // Of the other types, at most the resource is read.
};
static_assert(offsetof(ResourceBarrierRecord_Ddi12_2, Transition) == 8 &&
              offsetof(ResourceTransition, After) == 16 &&
              sizeof(ResourceBarrierRecord_Ddi12_2) == 32);

struct ResourceBarrierRecord : ResourceBarrierRecord_Ddi12_2 {
  uint64_t Unread = 0;
};
static_assert(sizeof(ResourceBarrierRecord) == 40);

enum class BarrierType : uint32_t { Global = 0, Texture = 1, Buffer = 2, AuxState = 3 };

enum class BarrierSync : uint32_t {
  None = 0,
  All = 0x1,
  Draw = 0x2,
  IndexInput = 0x4,
  VertexShading = 0x8,
  PixelShading = 0x10,
  DepthStencil = 0x20,
  RenderTarget = 0x40,
  ComputeShading = 0x80,
  RayTracing = 0x100,
  Copy = 0x200,
  Resolve = 0x400,
  ExecuteIndirect = 0x800,
  AllShading = 0x1000,
  NonPixelShading = 0x2000,
  EmitPostbuildInfo = 0x4000,
  VideoDecode = 0x10'0000,
  VideoProcess = 0x20'0000,
  VideoEncode = 0x40'0000,
  BuildAccelerationStructure = 0x80'0000,
  CopyAccelerationStructure = 0x100'0000,
  Split = 0x8000'0000,  // As the scope after, it marks the first half of a split barrier.
};
TORVA_FLAG_OPERATORS(BarrierSync);

enum class BarrierAccess : uint32_t {
  Common = 0,  // Any access.
  VertexBuffer = 0x1,
  ConstantBuffer = 0x2,
  IndexBuffer = 0x4,
  RenderTarget = 0x8,
  UnorderedAccess = 0x10,
  DepthStencilWrite = 0x20,
  DepthStencilRead = 0x40,
  ShaderResource = 0x80,
  StreamOutput = 0x100,
  IndirectArgument = 0x200,
  CopyDest = 0x400,
  CopySource = 0x800,
  ResolveDest = 0x1000,
  ResolveSource = 0x2000,
  AccelerationStructureRead = 0x4000,
  AccelerationStructureWrite = 0x8000,
  ShadingRateSource = 0x1'0000,
  VideoDecodeRead = 0x2'0000,
  VideoDecodeWrite = 0x4'0000,
  VideoProcessRead = 0x8'0000,
  VideoProcessWrite = 0x10'0000,
  VideoEncodeRead = 0x20'0000,
  VideoEncodeWrite = 0x40'0000,
  NoAccess = 0x8000'0000,
};
TORVA_FLAG_OPERATORS(BarrierAccess);

enum class TextureBarrierFlags : uint32_t { None = 0, Discard = 0x1 };
TORVA_FLAG_OPERATORS(TextureBarrierFlags);

struct BarrierRecord {
  BarrierType Type{};
  uint32_t Padding = 0;
  BarrierSync SyncBefore{};
  BarrierSync SyncAfter{};
  BarrierAccess AccessBefore{};
  BarrierAccess AccessAfter{};
  D3D10DDI_HRESOURCE hBuffer{};   // A texture record has its two layouts here.
  D3D10DDI_HRESOURCE hTexture{};  // An aux-state record has it too.
  uint32_t IndexOrFirstMip = AllSubresources;
  uint32_t MipCount = 0;  // 0 makes the field above a subresource index.
  uint32_t SlicesAndPlanes[4]{};
  TextureBarrierFlags Flags{};
};
static_assert(offsetof(BarrierRecord, hBuffer) == 24 && offsetof(BarrierRecord, MipCount) == 44 &&
              offsetof(BarrierRecord, Flags) == 64 && sizeof(BarrierRecord) == 72);

// Builds before this one have the longer record.
inline constexpr uint32_t ShortBarrierRecordBuild = 94;

struct BarrierRecord_Build8 : BarrierRecord {
  uint64_t Unread = 0;
};
static_assert(sizeof(BarrierRecord_Build8) == 80);

}  // namespace TORVA
