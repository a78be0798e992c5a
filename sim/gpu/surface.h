// One mip level of a surface as the simulated GPU reaches it: from a surface state, or from the
// command that binds a depth or stencil buffer. Like the hardware, it drops writes outside the
// level and reads zeros there. Nothing is ever stored compressed.

#pragma once

#include <cstdint>

#include "hw/output_commands.h"
#include "hw/surface_state.h"
#include "sim/gpu/engine.h"
#include "sim/gpu/texel.h"
#include "sim/layout/geometry.h"

namespace TORVA::sim {

// Right and Bottom are exclusive.
struct PixelArea {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Right = 0;
  int64_t Bottom = 0;
};

struct TexelPlace {
  int64_t X = 0;
  int64_t Y = 0;
  uint32_t Slice = 0;  // Counts from the surface's first array or depth slice.
  uint32_t Sample = 0;
};

class Surface {
 public:
  // A surface state names the level that is drawn to and the first that is read in two fields.
  // Both fault on a format without texels.
  static Surface Target(const Engine& engine, const hw::SurfaceState& state);
  static Surface Source(const Engine& engine, const hw::SurfaceState& state);

  // Their values lie in the red channel.
  static Surface Depth(const Engine& engine, const hw::DepthBuffer& buffer, uint32_t sampleCount);
  static Surface Stencil(const Engine& engine, const hw::StencilBuffer& buffer,
                         uint32_t sampleCount);

  const TexelFormat& Format() const { return *m_format; }
  uint32_t SampleCount() const { return m_rows.SampleCount; }
  // Empty for a null surface. A buffer is one row.
  PixelArea Area() const { return {0, 0, m_width, m_height}; }
  PixelArea Clipped(const PixelArea& area) const;
  bool Contains(const TexelPlace& place) const;
  GpuAddress AddressOf(const TexelPlace& place) const;

  Texel Read(const TexelPlace& place) const;
  void Write(const TexelPlace& place, const Texel& texel) const;
  // In one slice, the first unless it is named.
  void Fill(const PixelArea& area, const Texel& texel, uint32_t sampleMask = ~0u,
            uint32_t slice = 0) const;

 private:
  Surface(const Engine& engine, const hw::SurfaceState& state, uint32_t level);
  template <class Buffer>
  Surface(const Engine& engine, const Buffer& buffer, hw::SurfaceFormat format, uint32_t samples);

  PackedTexel Pack(const Texel& texel) const;

  const Engine& m_engine;
  GpuAddress m_address;
  const TexelFormat* m_format;
  std::array<hw::Channel, 4> m_selects{hw::Channel::Red, hw::Channel::Green, hw::Channel::Blue,
                                       hw::Channel::Alpha};
  SurfaceGeometry m_rows;
  uint32_t m_stride;  // Bytes from texel to texel.
  uint32_t m_level;
  uint32_t m_firstSlice;
  int64_t m_width = 0;
  int64_t m_height = 0;
  uint32_t m_depth = UINT32_MAX;  // Only a volume bounds its slices.
};

}  // namespace TORVA::sim
