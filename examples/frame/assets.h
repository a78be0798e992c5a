// What an application would create while it loads: resources, their views, and pipelines.

#pragma once

#include <array>
#include <cstdint>

#include "sim/runtime/copies.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"

namespace TORVA::example {

inline constexpr uint32_t Width = 256;
inline constexpr uint32_t Height = 256;
inline constexpr uint32_t TextureSize = 64;
inline constexpr Format ColorFormat = Format::R8G8B8A8Unorm;
inline constexpr Format DepthFormat = Format::D32Float;
inline constexpr std::array<float, 8> QuadCorners{-1, -1, -1, 1, 1, -1, 1, 1};
inline constexpr std::array<uint16_t, 6> QuadIndices{0, 1, 2, 2, 1, 3};

// How the texture lies in the upload buffer, and the finished image in the read-back buffer.
inline constexpr auto TextureRows = sim::FootprintOf(ColorFormat, TextureSize, TextureSize);
inline constexpr auto ImageRows = sim::FootprintOf(ColorFormat, Width, Height);

// Red grows to the right, and green downward.
constexpr uint32_t TexelAt(uint32_t x, uint32_t y) { return 0xFF000000 | y << 10 | x << 2; }

struct Resources {
  explicit Resources(sim::Device& device)
      : Target(sim::Resource::Committed(device, sim::RenderTargetArgs(ColorFormat, Width, Height),
                                        sim::PresentableHeap)),
        Depth(sim::Resource::Committed(device, sim::DepthBufferArgs(DepthFormat, Width, Height))),
        Texture(sim::Resource::Committed(device,
                                         sim::TextureArgs(ColorFormat, TextureSize, TextureSize))),
        Vertices(sim::UploadBuffer(device, BytesOf(QuadCorners))),
        Indices(sim::UploadBuffer(device, BytesOf(QuadIndices))),
        Upload(sim::UploadBuffer(device, TextureRows.DepthPitch)),
        Readback(sim::ReadbackBuffer(device, ImageRows.DepthPitch)) {
    const MutableBytes texels = Upload.Map();
    for (uint32_t y = 0; y < TextureSize; ++y) {
      for (uint32_t x = 0; x < TextureSize; ++x) {
        StoreUnaligned(&texels[y * TextureRows.RowPitch + x * sizeof(uint32_t)], TexelAt(x, y));
      }
    }
    Upload.Unmap();
  }

  sim::Resource Target, Depth, Texture, Vertices, Indices, Upload, Readback;
};

struct Views {
  Views(sim::Device& device, const Resources& resources)
      : Targets(device, DescriptorHeapType::RenderTarget, 1),
        Depths(device, DescriptorHeapType::DepthStencil, 1),
        Textures(device, DescriptorHeapType::CbvSrvUav, 1) {
    Targets.Write(0, sim::RtvDesc(resources.Target));
    Depths.Write(0, sim::DsvDesc(resources.Depth));
    Textures.Write(0, sim::SrvDesc(resources.Texture));
  }

  sim::DescriptorHeap Targets, Depths, Textures;
};

struct Pipelines {
  enum Parameter : uint32_t { ObjectId, Texture };
  static constexpr DescriptorRange OneTexture{DescriptorRangeType::ShaderResource, 1};

  explicit Pipelines(sim::Device& device)
      : Root(device, {sim::RootConstantsAt(0, 1), sim::RootTable(OneTexture)}),
        Opaque(device, Root, WithPixelShader(Program(2))),
        Cutout(device, Root, WithPixelShader(Program(3, {.KillsPixels = true}))),
        Filter(device, Root, Program(4, {.GroupSize = {8, 8}})) {}

  static sim::GraphicsPipelineDesc WithPixelShader(const Program& pixel) {
    return {.Pixel = pixel,
            .Elements = {{InputElementDesc{.Format = Format::R32G32Float}}},
            .RenderTargets = {ColorFormat},
            .DepthFormat = DepthFormat};
  }

  sim::RootSignature Root;
  sim::GraphicsPipeline Opaque, Cutout;
  sim::ComputePipeline Filter;
};

}  // namespace TORVA::example
