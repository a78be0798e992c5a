// What an application creates while it loads: resources, their views, and pipelines.

#pragma once

#include <array>
#include <cstdint>

#include "sim/runtime/copies.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"

namespace TORVA::example {

// GroupSize must divide Width and Height without a remainder, because DispatchFilter divides them
// by it: 256 / 8 = 32 groups each way. A remainder would be cut off, and the last pixels left
// uncovered.
inline constexpr uint32_t Width = 256, Height = 256, TextureSize = 64, GroupSize = 8;
inline constexpr Format ColorFormat = Format::R8G8B8A8Unorm, DepthFormat = Format::D32Float;
inline constexpr std::array<float, 8> QuadCorners{-1, -1, -1, 1, 1, -1, 1, 1};
// Two triangles that share the edge between corners 1 (-1, 1) and 2 (1, -1). The element type must
// stay in step with the R16Uint that DrawQuads binds.
inline constexpr std::array<uint16_t, 6> QuadIndices{0, 1, 2, 2, 1, 3};

// How the texture lies in the upload buffer, and the finished image in the read-back buffer.
inline constexpr auto TextureRows = sim::FootprintOf(ColorFormat, TextureSize, TextureSize);
inline constexpr auto ImageRows = sim::FootprintOf(ColorFormat, Width, Height);

// Red grows to the right, and green downward.
constexpr uint32_t TexelAt(uint32_t x, uint32_t y) { return 0xFF000000 | y << 10 | x << 2; }

// Each row is RowPitch bytes long, not TextureSize texels, so the array can go into the upload
// buffer as it is and still match TextureRows. Texels past TextureSize, if the pitch leaves room
// for them, stay zero.
inline constexpr auto Texels = [] {
  std::array<std::array<uint32_t, TextureRows.RowPitch / sizeof(uint32_t)>, TextureSize> rows{};
  for (uint32_t y = 0; y < TextureSize; ++y) {
    for (uint32_t x = 0; x < TextureSize; ++x) rows[y][x] = TexelAt(x, y);
  }
  return rows;
}();

// No shader compiler is at hand, so a program is only an identity and a list of what it uses.
inline constexpr Program OpaqueShader(2);
inline constexpr Program CutoutShader(3, {.KillsPixels = true});
inline constexpr Program FilterShader(4, {.GroupSize = {GroupSize, GroupSize}});

// The values are indices into the parameter list of Assets::Root, so both must keep the same
// order: constants at 0, the table at 1.
enum RootParameter : uint32_t { ObjectId, TextureTable };
inline constexpr DescriptorRange OneTexture{DescriptorRangeType::ShaderResource, 1};

// Members are initialised in the order of their declaration, which matters here: Device comes
// first because every other member is created on it, and Root comes before the three pipelines
// that take it. The constructor's body runs last, when both the resources and the heaps exist, and
// writes each view into slot 0 of its heap.
struct Assets {
  explicit Assets(sim::Device& device) : Device(device) {
    TargetViews.Write(0, sim::RtvDesc(Target));
    DepthViews.Write(0, sim::DsvDesc(Depth));
    TextureViews.Write(0, sim::SrvDesc(Texture));
  }

  sim::Device& Device;

  sim::Resource Target =
      Create(sim::RenderTargetArgs(ColorFormat, Width, Height), sim::PresentableHeap);
  sim::Resource Depth = Create(sim::DepthBufferArgs(DepthFormat, Width, Height));
  sim::Resource Texture = Create(sim::TextureArgs(ColorFormat, TextureSize, TextureSize));
  sim::Resource Vertices = sim::UploadBuffer(Device, BytesOf(QuadCorners));
  sim::Resource Indices = sim::UploadBuffer(Device, BytesOf(QuadIndices));
  sim::Resource Upload = sim::UploadBuffer(Device, BytesOf(Texels));
  // Sized for the whole image at its row pitch, since ReadBack copies all of Target.
  sim::Resource Readback = sim::ReadbackBuffer(Device, ImageRows.DepthPitch);

  sim::DescriptorHeap TargetViews{Device, DescriptorHeapType::RenderTarget, 1};
  sim::DescriptorHeap DepthViews{Device, DescriptorHeapType::DepthStencil, 1};
  sim::DescriptorHeap TextureViews{Device, DescriptorHeapType::CbvSrvUav, 1};

  sim::RootSignature Root{Device, {sim::RootConstantsAt(0, 1), sim::RootTable(OneTexture)}};
  sim::GraphicsPipeline Opaque{Device, Root, QuadsShadedBy(OpaqueShader)};
  sim::GraphicsPipeline Cutout{Device, Root, QuadsShadedBy(CutoutShader)};
  sim::ComputePipeline Filter{Device, Root, FilterShader};

 private:
  sim::Resource Create(const ResourceArgs& args, const HeapArgs& heap = sim::DefaultHeap) {
    return sim::Resource::Committed(Device, args, heap);
  }

  // The formats must be those of Target and Depth, which the pipelines draw to. R32G32Float is one
  // corner of QuadCorners, 8 bytes, the stride that DrawQuads sets.
  static sim::GraphicsPipelineDesc QuadsShadedBy(const Program& pixel) {
    return {.Pixel = pixel,
            .Elements = {{InputElementDesc{.Format = Format::R32G32Float}}},
            .RenderTargets = {ColorFormat},
            .DepthFormat = DepthFormat};
  }
};

}  // namespace TORVA::example
