// One frame: upload a texture, clear, draw, dispatch, copy back and present.
//
// The simulated GPU runs the driver's own clears and copies but no application's shaders, so the
// finished image is the clear colour with the texture copied onto it.

#pragma once

#include "examples/frame/assets.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/clears.h"
#include "sim/runtime/command_queue.h"

namespace TORVA::example {

class Frame {
 public:
  explicit Frame(sim::Device& device)
      : m_resources(device),
        m_views(device, m_resources),
        m_pipelines(device),
        m_queue(device),
        m_list(device) {}

  // Answers the commands that the GPU ran.
  sim::Trace Render() {
    UploadTexture();
    Clear();
    DrawQuads();
    DispatchFilter();
    OverlayTexture();
    ReadBack();
    sim::Present(m_list, m_queue, m_resources.Target);
    m_list.Close();
    return m_queue.Execute(m_list);
  }

  uint32_t CountWrongPixels() const {
    const BoundedReader image(m_resources.Readback.Map());
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; ++y) {
      for (uint32_t x = 0; x < Width; ++x) {
        const uint32_t u = x - OverlayX, v = y - OverlayY;
        const uint32_t expected = u < TextureSize && v < TextureSize ? TexelAt(u, v) : ClearPixel;
        wrong += image.ReadAt<uint32_t>(y * ImageRows.RowPitch + x * sizeof expected) != expected;
      }
    }
    m_resources.Readback.Unmap();
    return wrong;
  }

 private:
  using enum ResourceStates;

  static constexpr std::array<float, 4> ClearColor{0.2f, 0.4f, 0.6f, 1};
  static constexpr uint32_t ClearPixel = 0xFF996633;
  static constexpr uint32_t OverlayX = 16, OverlayY = 24;

  void UploadTexture() {
    sim::CopyTexture(m_list, sim::Subresource(m_resources.Texture),
                     sim::Footprint(m_resources.Upload, TextureRows));
    sim::Transition(m_list, m_resources.Texture, CopyDest, ShaderResource | CopySource);
  }

  void Clear() {
    sim::Transition(m_list, m_resources.Target, Common, RenderTarget);
    sim::Transition(m_list, m_resources.Depth, Common, DepthWrite);
    sim::ClearTarget(m_list, m_views.Targets.Cpu(0), ClearColor);
    sim::ClearDepthStencil(m_list, m_views.Depths.Cpu(0), ClearFlags::Depth, 1);
  }

  void DrawQuads() {
    m_list.SetHeaps({m_views.Textures});
    m_list.SetTargets({m_views.Targets.Cpu(0)}, m_views.Depths.Cpu(0));
    m_list.SetViewports({{0, 0, Width, Height, 0, 1}});
    m_list.SetScissors({{0, 0, Width, Height}});
    m_list.SetTopology(PrimitiveTopology::TriangleList);
    m_list.SetVertexBuffers(
        {{m_resources.Vertices.Address(), sizeof QuadCorners, 2 * sizeof(float)}});
    m_list.SetIndexBuffer({m_resources.Indices.Address(), sizeof QuadIndices, Format::R16Uint});
    m_list.SetGraphicsRoot(m_pipelines.Root);
    m_list.Check(ListDdi::SetGraphicsRootDescriptorTable, Pipelines::Texture,
                 m_views.Textures.Gpu(0));

    for (const uint32_t object : {1, 2, 3}) {
      m_list.SetPipeline(object < 3 ? m_pipelines.Opaque : m_pipelines.Cutout);
      m_list.SetGraphicsConstant(Pipelines::ObjectId, object);
      m_list.DrawIndexed(QuadIndices.size());
    }
  }

  void DispatchFilter() {
    m_list.SetPipeline(m_pipelines.Filter);
    m_list.SetComputeRoot(m_pipelines.Root);
    m_list.Check(ListDdi::SetComputeRootDescriptorTable, Pipelines::Texture,
                 m_views.Textures.Gpu(0));
    m_list.SetComputeConstant(Pipelines::ObjectId, 4);
    m_list.Dispatch(Width / 8, Height / 8);
  }

  void OverlayTexture() {
    sim::Transition(m_list, m_resources.Target, RenderTarget, CopyDest);
    sim::CopyTexture(m_list, sim::Subresource(m_resources.Target),
                     sim::Subresource(m_resources.Texture), {}, OverlayX, OverlayY);
  }

  void ReadBack() {
    sim::Transition(m_list, m_resources.Target, CopyDest, CopySource);
    sim::CopyTexture(m_list, sim::Footprint(m_resources.Readback, ImageRows),
                     sim::Subresource(m_resources.Target));
    sim::Transition(m_list, m_resources.Target, CopySource, Common);
  }

  const Resources m_resources;
  const Views m_views;
  const Pipelines m_pipelines;
  sim::CommandQueue m_queue;
  sim::CommandList m_list;
};

}  // namespace TORVA::example
