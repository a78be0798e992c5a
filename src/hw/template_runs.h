// The runs of commands, and the state image, of which the command templates are made. Each is laid
// out exactly as it lies in a batch buffer, so it is copied whole and then patched by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hw/commands.h"

namespace TORVA::hw {

// The vertex header, then vectors of four floats: two from the start of the vertex and, in a layout
// of four elements, one from behind them.
template <size_t ElementCount>
struct VertexLayoutRun {
  static constexpr uint32_t VectorBytes = 4 * sizeof(float);
  static constexpr uint32_t VertexBytes = (ElementCount - 2) * VectorBytes;

  WithEntries<VertexElements, ElementCount> Elements;
  VfInstancing Instancing[ElementCount];

  constexpr VertexLayoutRun() {
    for (uint32_t i = 0; i < ElementCount; ++i) {
      VertexElement& element = Elements.Entries[i];
      const ComponentControl control = i == 0 ? ComponentControl::Zero : ComponentControl::Source;
      element.Set(element.Valid);
      element.Set(element.SourceOffset, i < 2 ? 0 : (i - 2) * VectorBytes);
      element.SetComponents(control, control, control, control);
      Instancing[i] = VfInstancing(i);
    }
  }
};

// Switches off every stage in front of the rasterizer.
template <class SystemValueCommands = VfSgvs>
struct GeometryOffRun {
  PrimitiveReplication Replication;
  hw::Vs Vs;
  Constants VsConstants{Stage::Vertex};
  SystemValueCommands SystemValues;
  VfComponentPacking Packing;
  hw::Hs Hs;
  Constants HsConstants{Stage::Hull};
  hw::Te Te;
  hw::Ds Ds;
  Constants DsConstants{Stage::Domain};
  hw::Gs Gs;
  Constants GsConstants{Stage::Geometry};
  hw::StreamOut StreamOut;

  constexpr GeometryOffRun() { Vs.Set(Vs.OutputReadOffset, 1); }
};

// Starts with all three buffers null.
struct DepthBuffersRun {
  DepthBuffer Depth;
  StencilBuffer Stencil;
  HierDepthBuffer HierDepth;
};

// From the rasterizer to the render target, without tests or blending.
struct PixelRun {
  WmDepthStencil DepthStencil;
  hw::DepthBounds DepthBounds;
  hw::SampleMask SampleMask;
  hw::PsBlend PsBlend;
  hw::Raster Raster;
  hw::Clip Clip;
  hw::Sf Sf;
  hw::Sbe Sbe;
  hw::SbeSwiz SbeSwiz;
  hw::Wm Wm;
  hw::PsExtra PsExtra;
};

// The dynamic state of an internal draw: one block, copied to a 64-byte aligned place.
struct DynamicStateImage {
  static constexpr size_t Alignment = 64;

  BlendState Blend;
  uint32_t PaddingBeforeScissor[7]{};
  ScissorRect Scissor;
  uint32_t PaddingBeforeClipViewport[6]{};
  SfClipViewport ClipViewport;
  ColorCalcState ColorCalc;
  uint32_t PaddingBeforeDepthViewport[2]{};
  CcViewport DepthViewport;
  uint32_t PaddingAtEnd[6]{};

  static constexpr uint32_t BlendOffset = 0x00;
  static constexpr uint32_t ScissorOffset = 0x60;
  static constexpr uint32_t ClipViewportOffset = 0x80;
  static constexpr uint32_t ColorCalcOffset = 0xC0;
  static constexpr uint32_t DepthViewportOffset = 0xE0;

  constexpr void SetViewportSize(uint32_t width, uint32_t height) {
    ClipViewport.Set(ClipViewport.MaxX, static_cast<float>(width));
    ClipViewport.Set(ClipViewport.MaxY, static_cast<float>(height));
  }
};
static_assert(sizeof(DynamicStateImage) == 256);

struct StatePointersRun {
  ScissorPointers Scissor;
  SfClipViewportPointers ClipViewport;
  CcViewportPointers DepthViewport;
  BlendStatePointers Blend;
  CcStatePointers ColorCalc;

  // Takes the offset of a DynamicStateImage from the dynamic-state base.
  constexpr void PointAt(uint64_t image) {
    Scissor = ScissorPointers(image + DynamicStateImage::ScissorOffset);
    ClipViewport = SfClipViewportPointers(image + DynamicStateImage::ClipViewportOffset);
    DepthViewport = CcViewportPointers(image + DynamicStateImage::DepthViewportOffset);
    Blend = BlendStatePointers(image + DynamicStateImage::BlendOffset);
    ColorCalc = CcStatePointers(image + DynamicStateImage::ColorCalcOffset);
  }
};

using OneVertexBuffer = WithEntries<VertexBuffers, 1>;

// Hands the hardware a depth clear value that only the GPU knows. The GPU copies it into the
// 3DSTATE_CLEAR_PARAMS that follows, then jumps there so as not to run a copy fetched earlier.
struct ClearValueRun {
  ArbCheck StopPrefetch{Prefetch::Disable};
  CopyMemMem Copy;
  ArbCheck ResumePrefetch{Prefetch::Enable};
  BatchBufferStart Jump;
  ClearParams Params;

  // `ownAddress` is the GPU address of this run.
  constexpr void ReadFrom(uint64_t valueAddress, uint64_t ownAddress) {
    const uint64_t params = ownAddress + sizeof(ClearValueRun) - sizeof(ClearParams);
    Copy = CopyMemMem(params + ByteOffsetOf(Params.DepthValue), valueAddress);
    Jump = BatchBufferStart(params);
    Params.Set(Params.Valid);
  }

  // For a value that the CPU knows.
  void UseValue(float depth) {
    Blank(Copy);
    Blank(Jump);
    Params = ClearParams(depth);
  }
};

}  // namespace TORVA::hw
