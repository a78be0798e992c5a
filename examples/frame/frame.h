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

// Records one frame on a single list, runs it, and then checks the image that came back. Render
// must come before CountWrongPixels, which reads what it copied. A Frame serves one Render: the
// list is closed at the end and not begun again, and the first barrier on the texture expects
// CopyDest, a state that the frame leaves.
class Frame {
 public:
  explicit Frame(sim::Device& device) : m_assets(device), m_queue(device), m_list(device) {}

  // Returns the commands that the GPU ran.
  sim::Trace Render() {
    // The order is fixed by the barriers, as each step starts from the state that an earlier one
    // left. Target goes from Common to RenderTarget, CopyDest, CopySource and back to Common, in
    // which it is presented.
    UploadTexture();
    Clear();
    DrawQuads();
    DispatchFilter();
    OverlayTexture();
    ReadBack();
    sim::Present(m_list, m_queue, m_assets.Target);
    m_list.Close();
    return m_queue.Execute(m_list);
  }

  uint32_t CountWrongPixels() const {
    const BoundedReader image(m_assets.Readback.Map());
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; ++y) {
      for (uint32_t x = 0; x < Width; ++x) {
        // Rows lie RowPitch bytes apart, which may be more than Width * 4.
        const auto pixel = image.ReadAt<uint32_t>(y * ImageRows.RowPitch + x * sizeof(uint32_t));
        if (pixel != ExpectedPixel(x, y)) ++wrong;
      }
    }
    m_assets.Readback.Unmap();
    return wrong;
  }

 private:
  using enum ResourceStates;

  static constexpr std::array<float, 4> ClearColor{0.2f, 0.4f, 0.6f, 1};
  // ClearColor as R8G8B8A8 with red in the lowest byte: 0.2 * 255 = 51 = 0x33, then 0x66, 0x99 and
  // 0xFF. Change both together.
  static constexpr uint32_t ClearPixel = 0xFF996633;
  static constexpr uint32_t OverlayX = 16, OverlayY = 24;

  static uint32_t ExpectedPixel(uint32_t x, uint32_t y) {
    // One unsigned comparison checks both edges: x = 15 wraps to 0xFFFFFFFF and fails, 16 gives 0,
    // 79 gives 63, and 80 gives 64, which fails again.
    const uint32_t u = x - OverlayX, v = y - OverlayY;  // Huge to the left of it and above it.
    return u < TextureSize && v < TextureSize ? TexelAt(u, v) : ClearPixel;
  }

  void UploadTexture() {
    sim::CopyTexture(m_list, sim::Subresource(m_assets.Texture),
                     sim::Footprint(m_assets.Upload, TextureRows));
    // Both states at once, so that the draws and the dispatch can read the texture and
    // OverlayTexture can copy from it with no further barrier.
    sim::Transition(m_list, m_assets.Texture, CopyDest, ShaderResource | CopySource);
  }

  void Clear() {
    sim::Transition(m_list, m_assets.Target, Common, RenderTarget);
    sim::Transition(m_list, m_assets.Depth, Common, DepthWrite);
    sim::ClearTarget(m_list, m_assets.TargetViews.Cpu(0), ClearColor);
    sim::ClearDepthStencil(m_list, m_assets.DepthViews.Cpu(0), ClearFlags::Depth, 1);
  }

  void DrawQuads() {
    m_list.SetHeaps({m_assets.TextureViews});
    m_list.SetTargets({m_assets.TargetViews.Cpu(0)}, m_assets.DepthViews.Cpu(0));
    m_list.SetViewports({{0, 0, Width, Height, 0, 1}});
    m_list.SetScissors({{0, 0, Width, Height}});
    m_list.SetTopology(PrimitiveTopology::TriangleList);
    m_list.SetVertexBuffers({{m_assets.Vertices.Address(), sizeof QuadCorners, 2 * sizeof(float)}});
    m_list.SetIndexBuffer({m_assets.Indices.Address(), sizeof QuadIndices, Format::R16Uint});
    // The root signature goes first, because the table and the constant are set against its
    // parameters.
    m_list.SetGraphicsRoot(m_assets.Root);
    m_list.SetGraphicsTable(TextureTable, m_assets.TextureViews.Gpu(0));

    // Objects 1 and 2 use Opaque and 3 uses Cutout. The number is also the root constant by which
    // the printed report tells the draws apart.
    for (const uint32_t object : {1, 2, 3}) {
      m_list.SetPipeline(object < 3 ? m_assets.Opaque : m_assets.Cutout);
      m_list.SetGraphicsConstant(ObjectId, object);
      m_list.DrawIndexed(QuadIndices.size());
    }
  }

  void DispatchFilter() {
    m_list.SetPipeline(m_assets.Filter);
    // Compute keeps root bindings apart from those of graphics, so the table and constant are set
    // again. The heap that DrawQuads set still serves.
    m_list.SetComputeRoot(m_assets.Root);
    m_list.SetComputeTable(TextureTable, m_assets.TextureViews.Gpu(0));
    m_list.SetComputeConstant(ObjectId, 4);
    m_list.Dispatch(Width / GroupSize, Height / GroupSize);
  }

  void OverlayTexture() {
    sim::Transition(m_list, m_assets.Target, RenderTarget, CopyDest);
    sim::CopyTexture(m_list, sim::Subresource(m_assets.Target), sim::Subresource(m_assets.Texture),
                     {}, OverlayX, OverlayY);
  }

  void ReadBack() {
    sim::Transition(m_list, m_assets.Target, CopyDest, CopySource);
    sim::CopyTexture(m_list, sim::Footprint(m_assets.Readback, ImageRows),
                     sim::Subresource(m_assets.Target));
    sim::Transition(m_list, m_assets.Target, CopySource, Common);
  }

  // Declared first and so destroyed last, after the list and the queue that use these resources.
  const Assets m_assets;
  sim::CommandQueue m_queue;
  sim::CommandList m_list;
};

}  // namespace TORVA::example
