// The runtime's description of a pipeline state. Each interface version appends to the one before.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ddi/blend.h"
#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/shader.h"

namespace TORVA {

enum class StripCutValue : uint32_t { Disabled = 0, Index16 = 1, Index32 = 2 };

enum class PrimitiveTopologyType : uint32_t { Undefined = 0, Point, Line, Triangle, Patch };

struct SampleDescription {
  // The two qualities that are no level. Quality 0 has the standard pattern too.
  static constexpr uint32_t StandardPattern = 0xFFFFFFFF;
  static constexpr uint32_t CenterPattern = 0xFFFFFFFE;

  uint32_t Count;
  uint32_t Quality;
};

struct ViewInstanceLocation {
  uint32_t ViewportArrayIndex;
  uint32_t RenderTargetArrayIndex;
};

struct ViewInstancingDesc {
  static constexpr uint32_t EnableMasking = 1;  // The command list's mask selects the views.

  uint32_t Count;
  const ViewInstanceLocation* Locations;
  uint32_t Flags;

  std::span<const ViewInstanceLocation> View() const { return {Locations, Locations ? Count : 0}; }
};
static_assert(sizeof(ViewInstancingDesc) == 24);

using RenderTargetFormats = std::array<Format, MaxRenderTargets>;

// What every version has. Any handle may be null; a compute shader makes it a compute pipeline.
struct CommonPipelineStateArgs {
  D3D12DDI_HSHADER ComputeShader;
  D3D12DDI_HSHADER VertexShader;
  D3D12DDI_HSHADER PixelShader;
  D3D12DDI_HSHADER DomainShader;
  D3D12DDI_HSHADER HullShader;
  D3D12DDI_HSHADER GeometryShader;
  D3D12DDI_HROOTSIGNATURE RootSignature;
  D3D12DDI_HBLENDSTATE BlendState;
  uint32_t SampleMask;
  D3D12DDI_HRASTERIZERSTATE RasterizerState;
  D3D12DDI_HDEPTHSTENCILSTATE DepthStencilState;
  D3D12DDI_HELEMENTLAYOUT ElementLayout;
  StripCutValue IBStripCutValue;
  PrimitiveTopologyType TopologyType;
  uint32_t NumRenderTargets;
  RenderTargetFormats RTVFormats;
  Format DSVFormat;
  SampleDescription SampleDesc;
  uint32_t NodeMask;
};
static_assert(offsetof(CommonPipelineStateArgs, RootSignature) == 48);
static_assert(offsetof(CommonPipelineStateArgs, SampleMask) == 64);
static_assert(offsetof(CommonPipelineStateArgs, IBStripCutValue) == 96);
static_assert(offsetof(CommonPipelineStateArgs, SampleDesc) == 144);

struct CreatePipelineStateArgs_Ddi12_2 {
  D3D12DDI_HPIPELINESTATE PipelineState;
  CommonPipelineStateArgs Common;
};

struct CreatePipelineStateArgs_Ddi12_10 {
  CommonPipelineStateArgs Common;
  LibraryReference Library;
};
static_assert(offsetof(CreatePipelineStateArgs_Ddi12_10, Library) == 160);

struct CreatePipelineStateArgs_Ddi12_30 {
  CommonPipelineStateArgs Common;
  LibraryReference Library;
  ViewInstancingDesc ViewInstancing;
};
static_assert(offsetof(CreatePipelineStateArgs_Ddi12_30, ViewInstancing) == 176);

struct CreatePipelineStateArgs {
  CommonPipelineStateArgs Common;
  LibraryReference Library;
  ViewInstancingDesc ViewInstancing;
  D3D12DDI_HSHADER MeshShader;
  D3D12DDI_HSHADER AmplificationShader;
};
static_assert(offsetof(CreatePipelineStateArgs, MeshShader) == 200);

// A serialized library, as an earlier SerializeLibrary wrote it. A size of 0 makes an empty one.
struct PipelineLibraryArgs {
  uint64_t Size;
  const void* Blob;
};
static_assert(sizeof(PipelineLibraryArgs) == 16);

// The one kind of typed object that interface 12.2 creates from a stored record.
inline constexpr uint32_t TypedPipelineStateObject = 21;

}  // namespace TORVA
