// The command templates: ready-made command streams for the driver's own clears, copies and
// resolves. They are built when the driver is loaded and never change, so any thread may read them.
// An operation copies the runs that it needs into its streams and patches the copies.
//
// Every 3D template is one rectangle draw and has the same members:
//   Prologue  puts the whole pipeline into a known state;
//   Setup     the state pointers and what else holds for the whole operation;
//   Draw      what is repeated for each rectangle or slice;
//   Closing   switches the pipeline statistics on again;
//   Dynamic   the records at which Setup.Pointers are to point.
#pragma once

#include "hw/commands.h"
#include "hw/template_runs.h"

namespace TORVA::hw {

struct KernelSetupRun {
  StatePointersRun Pointers;
  hw::Ps Ps;
  hw::Multisample Multisample;
};

// Clears bind their vertices first, copies their surfaces.
struct ClearDrawRun {
  OneVertexBuffer Vertices;
  BindingTablePointers BindingTable{Stage::Pixel};
  VfTopology Topology{hw::Topology::RectList};
  hw::Primitive Primitive;
};

struct CopyDrawRun {
  BindingTablePointers BindingTable{Stage::Pixel};
  OneVertexBuffer Vertices;
  VfTopology Topology{hw::Topology::RectList};
  hw::Primitive Primitive;
};

struct SurfacePair {
  SurfaceState Destination;
  SurfaceState Source;
};

struct RenderTargetClearTemplate {
  struct PrologueRun {
    PipeControl Flush;
    VfStatistics Statistics;
    VertexLayoutRun<4> VertexLayout;
    GeometryOffRun<> Geometry;
    DepthBuffersRun DepthBuffers;
    PixelRun Pixel;
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  KernelSetupRun Setup;
  ClearDrawRun Draw;
  VfStatistics Closing{true};
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  RenderTargetClearTemplate();
};

struct FastClearTemplate {
  struct PrologueRun {
    VfStatistics Statistics;
    VertexLayoutRun<3> VertexLayout;
    GeometryOffRun<> Geometry;
    DepthBuffersRun DepthBuffers;
    PixelRun Pixel;
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  struct SetupRun {
    StatePointersRun Pointers;
    hw::Multisample Multisample;
    OneVertexBuffer Vertices;
  } Setup;
  struct DrawRun {
    hw::Ps Ps;
    BindingTablePointers BindingTable{Stage::Pixel};
    VfTopology Topology{hw::Topology::RectList};
    hw::Primitive Primitive;
  } Draw;
  VfStatistics Closing{true};
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  FastClearTemplate();
};

struct CopyBlitTemplate {
  struct PrologueRun {
    Noop Marker;
    VfStatistics Statistics;
    GeometryOffRun<> Geometry;
    StencilBuffer Stencil;
    PixelRun Pixel;
    VertexLayoutRun<4> VertexLayout;
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  struct SetupRun : KernelSetupRun {
    DepthBuffer Depth;
    HierDepthBuffer HierDepth;
    hw::ClearParams ClearParams;
  } Setup;
  CopyDrawRun Draw;
  VfStatistics Closing{true};
  SurfacePair Surfaces;
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  CopyBlitTemplate();
};

// Draws without a pixel kernel. Its opening flush writes the template's own host address.
struct DepthStencilClearTemplate {
  struct PrologueRun {
    PipeControl Flush;
    VfStatistics Statistics;
    VertexLayoutRun<3> VertexLayout;
    GeometryOffRun<> Geometry;
    struct {
      hw::Raster Raster;
      hw::Clip Clip;
      hw::Sf Sf;
      hw::Sbe Sbe;
      hw::PsBlend PsBlend;
      hw::Wm Wm;
      hw::Ps Ps;
      hw::PsExtra PsExtra;
    } Pixel;
    Constants PsConstants{Stage::Pixel};
    VfTopology Topology{hw::Topology::RectList};
  } Prologue;
  struct SetupRun {
    StatePointersRun Pointers;
    WmDepthStencil DepthStencil;
    hw::DepthBounds DepthBounds;
    hw::SampleMask SampleMask;
    ClearValueRun ClearValue;
    HierDepthBuffer HierDepth;
    hw::Multisample Multisample;
  } Setup;
  struct DrawRun {
    OneVertexBuffer Vertices;
    DepthBuffer Depth;
    StencilBuffer Stencil;
    VfTopology Topology{hw::Topology::RectList};
    hw::Primitive Primitive;
  } Draw;
  VfStatistics Closing{true};
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  DepthStencilClearTemplate();
};

// Leaves the depth and stencil buffers bound. Its draw starts as a list of no points.
struct UavClearTemplate {
  struct SystemValuesRun {
    VfSgvs First;
    VfSgvs Repeated;
  };
  struct PrologueRun {
    PipeControl Flush;
    VfStatistics Statistics;
    VertexLayoutRun<4> VertexLayout;
    GeometryOffRun<SystemValuesRun> Geometry;
    PixelRun Pixel;
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  KernelSetupRun Setup;
  ClearDrawRun Draw;
  VfStatistics Closing{true};
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  UavClearTemplate();
};

// Serves whole resolves, region resolves and the sampler-feedback transcodes.
struct ResolveTemplate {
  struct PrologueRun {
    VfStatistics Statistics;
    GeometryOffRun<> Geometry;
    DepthBuffersRun DepthBuffers;
    PixelRun Pixel;
    VertexLayoutRun<4> VertexLayout;
  } Prologue;
  struct SetupRun : KernelSetupRun {
    Constants PsConstants{Stage::Pixel};
  } Setup;
  CopyDrawRun Draw;
  VfStatistics Closing{true};
  SurfacePair Surfaces;
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  ResolveTemplate();
};

using ResolveRegionTemplate = ResolveTemplate;

struct TileCopyTemplate {
  struct PrologueRun : ResolveTemplate::PrologueRun {
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  KernelSetupRun Setup;
  CopyDrawRun Draw;
  VfStatistics Closing{true};
  SurfacePair Surfaces;
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  TileCopyTemplate();
};

// Resolves a render target's auxiliary surface in place.
struct PartialResolveTemplate {
  struct SystemValuesRun {
    VfSgvs First;
    VfSgvs2 Second;
  };
  struct PrologueRun {
    PipeControl Flush;
    VfStatistics Statistics;
    VertexLayoutRun<3> VertexLayout;
    GeometryOffRun<SystemValuesRun> Geometry;
    PixelRun Pixel;
    Constants PsConstants{Stage::Pixel};
  } Prologue;
  struct SetupRun {
    StatePointersRun Pointers;
    hw::Multisample Multisample;
    // Gives the surface state the format that the surface was drawn with.
    CopyMemMem CopyDescriptor;
  } Setup;
  struct DrawRun {
    hw::Ps Ps;
    OneVertexBuffer Vertices;
    BindingTablePointers BindingTable{Stage::Pixel};
    VfTopology Topology{hw::Topology::RectList};
    hw::Primitive Primitive;
  } Draw;
  VfStatistics Closing{true};
  SurfaceState Surface;
  alignas(DynamicStateImage::Alignment) DynamicStateImage Dynamic;

  PartialResolveTemplate();
};

// The two HiZ templates work through 3DSTATE_WM_HZ_OP, without a draw.
struct PixelStageOffRun {
  hw::Wm Wm;
  hw::Ps Ps;
};

struct HizOpTemplate {
  PixelStageOffRun Prologue;
  struct SetupRun {
    ClearValueRun ClearValue;
    HierDepthBuffer HierDepth;
    hw::Multisample Multisample;
    PipeControl Flush;
  } Setup;
  struct ClosingRun {
    hw::Wm Wm;
    WmHzOp EndOperation;
  } Closing;

  HizOpTemplate();
};

struct DepthClearHizOpTemplate {
  PixelStageOffRun Prologue;
  struct SetupRun {
    hw::Multisample Multisample;
    ClearValueRun ClearValue;
    HierDepthBuffer HierDepth;
  } Setup;
  struct ClosingRun {
    WmHzOp EndOperation;
    PipeControl Flush{Pipe::DepthCacheFlush | Pipe::DepthStall};
  } Closing;

  DepthClearHizOpTemplate();
};

struct BlockCopyTemplate {
  struct PrefixRun {
    FlushDw Flush;
    LoadRegisterImm Tiling{Register::BlitterTilingControl, 0};
  } Prefix;
  BlockCopyBlt Copy;
};

// Four groups for the copy engine, each used on its own.
struct BlitterCopyTemplate {
  struct FastCopyGroup {
    FastCopyBlt Copy;
    FlushDw Flush;
  } FastCopy;
  struct MixedCopyGroup {
    FastCopyBlt First;
    FastCopyBlt Second;
    LoadRegisterImm Tiling{Register::BlitterTilingControl, 0};
    SourceCopyBlt Unaligned;
    FastCopyBlt Last;
  } MixedCopy;
  struct SourceCopyGroup {
    LoadRegisterImm Tiling{Register::BlitterTilingControl, 0};
    SourceCopyBlt Copy;
    FlushDw Flush;
  } SourceCopy;
  BlockCopyTemplate BlockCopy;

  BlitterCopyTemplate();
};

struct CommandTemplates {
  RenderTargetClearTemplate RenderTargetClear;
  FastClearTemplate FastClear;
  BlitterCopyTemplate BlitterCopy;
  CopyBlitTemplate CopyBlit;
  HizOpTemplate HizOp;
  DepthClearHizOpTemplate DepthClearHizOp;
  DepthStencilClearTemplate DepthStencilClear;
  UavClearTemplate UavClear;
  TileCopyTemplate TileCopy;
  BlockCopyTemplate BlockCopy;
  ResolveTemplate Resolve;
  ResolveRegionTemplate ResolveRegion;
  PartialResolveTemplate PartialResolve;
};

extern const CommandTemplates Templates;

// What internal draws put into Ps::MaxThreadsMinus1.
constexpr uint32_t InternalPixelThreadLimit = 63;

// A rectangle is drawn from three of its corners.
constexpr uint32_t RectangleVertexCount = 3;

}  // namespace TORVA::hw
