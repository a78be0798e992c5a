/*
 * Finds texels in simulated memory and converts them on the way in and out. The constructors
 * reduce a surface state or a depth or stencil buffer to one set of extents, strides and slice
 * offsets. Read and Write then check the place, compute its address and let the format unpack or
 * pack the bytes, while Fill clips its area first and writes whole rows. A surface refers to its
 * engine and does not own it, so the engine must outlive it.
 */
#include "sim/gpu/surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace TORVA::sim {
namespace {

// Runs in the constructors' initializer lists, where m_address is declared before m_format and so
// is ready for the fault. The check comes before the surface type is looked at, so a null surface
// needs a known format too.
const TexelFormat* RequireTexelFormat(hw::SurfaceFormat code, GpuAddress surface) {
  const TexelFormat* const format = TexelFormat::Find(code);
  if (!format) throw GpuFault("a surface whose format has no texels", surface);
  return format;
}

hw::SurfaceFormat TexelFormatOf(hw::DepthFormat format) {
  switch (format) {
    case hw::DepthFormat::D16Unorm: return hw::SurfaceFormat::R16Unorm;
    case hw::DepthFormat::D24UnormX8: return hw::SurfaceFormat::R24UnormX8Typeless;
    default: return hw::SurfaceFormat::R32Float;
  }
}

// Relies on the order of the enum: selects below Red are constants, and those from Red on name
// stored channels, so that StoredIndex gives alpha 3.
bool IsStored(hw::Channel select) { return select >= hw::Channel::Red; }
size_t StoredIndex(hw::Channel select) {
  return ToUnderlying(select) - ToUnderlying(hw::Channel::Red);
}

}  // namespace

Surface::Surface(const Engine& engine, const hw::SurfaceState& state, uint32_t level)
    : m_engine(engine),
      m_address(state.Get(state.Address)),
      m_format(RequireTexelFormat(state.Get(state.Format), m_address)),
      m_selects{state.Get(state.SelectRed), state.Get(state.SelectGreen),
                state.Get(state.SelectBlue), state.Get(state.SelectAlpha)},
      m_rows{.Height = state.Get(state.HeightMinus1) + 1,
             .Pitch = state.Get(state.PitchMinus1) + 1,
             .QPitch = state.Get(state.QPitchDiv4) * 4,
             .SampleCount = 1u << state.Get(state.SamplesLog2)},
      m_stride(m_format->Bytes),
      m_level(level),
      m_firstSlice(state.Get(state.MinArrayElement)) {
  const hw::SurfaceType type = state.Get(state.Type);
  // The extents stay zero, so Contains refuses each place: reads give zeros and writes are
  // dropped.
  if (type == hw::SurfaceType::Null) return;
  if (type == hw::SurfaceType::Buffer || type == hw::SurfaceType::StructuredBuffer) {
    // In a buffer the pitch is the distance from entry to entry. It must be taken before m_rows is
    // cleared.
    m_stride = m_rows.Pitch;
    m_rows = {};
    m_width = state.BufferEntries();
    m_height = 1;
    return;
  }
  // The extents shrink with the level, but m_rows keeps the full height, since its Offset is given
  // the level itself.
  m_width = MipExtent(state.Get(state.WidthMinus1) + 1, level);
  m_height = MipExtent(m_rows.Height, level);
  if (type == hw::SurfaceType::Texture3D) {
    m_depth = MipExtent(state.Get(state.DepthMinus1) + 1, level);
  }
}

template <class Buffer>
Surface::Surface(const Engine& engine, const Buffer& buffer, hw::SurfaceFormat format,
                 uint32_t samples)
    : m_engine(engine),
      m_address(buffer.Get(buffer.Address)),
      m_format(RequireTexelFormat(format, m_address)),
      m_rows{.Height = buffer.Get(buffer.HeightMinus1) + 1,
             .Pitch = buffer.Get(buffer.PitchMinus1) + 1,
             .QPitch = buffer.Get(buffer.QPitchDiv4) * 4,
             .SampleCount = samples},
      m_stride(m_format->Bytes),
      m_level(buffer.Get(buffer.Lod)),
      m_firstSlice(buffer.Get(buffer.MinArrayElement)) {
  // The channel selects keep their defaults here, so values pass through in stored order.
  if (buffer.Get(buffer.Type) == hw::SurfaceType::Null) return;
  m_width = MipExtent(buffer.Get(buffer.WidthMinus1) + 1, m_level);
  m_height = MipExtent(m_rows.Height, m_level);
}

Surface Surface::Target(const Engine& engine, const hw::SurfaceState& state) {
  return {engine, state, state.Get(state.MipCountOrLod)};
}

Surface Surface::Source(const Engine& engine, const hw::SurfaceState& state) {
  return {engine, state, state.Get(state.MinLod)};
}

Surface Surface::Depth(const Engine& engine, const hw::DepthBuffer& buffer, uint32_t sampleCount) {
  return {engine, buffer, TexelFormatOf(buffer.Get(buffer.Format)), sampleCount};
}

Surface Surface::Stencil(const Engine& engine, const hw::StencilBuffer& buffer,
                         uint32_t sampleCount) {
  return {engine, buffer, hw::SurfaceFormat::R8Uint, sampleCount};
}

// The result may be inverted: columns 10 to 20 on a width of 8 give Left 10 and Right 8. Callers
// must test for that, as Fill does.
PixelArea Surface::Clipped(const PixelArea& area) const {
  return {std::max<int64_t>(area.Left, 0), std::max<int64_t>(area.Top, 0),
          std::min(area.Right, m_width), std::min(area.Bottom, m_height)};
}

bool Surface::Contains(const TexelPlace& place) const {
  return place.X >= 0 && place.X < m_width && place.Y >= 0 && place.Y < m_height &&
         m_firstSlice + place.Slice < m_depth && place.Sample < SampleCount();
}

// Checks no bounds, so callers do that first. With a pitch of 256 and texels of 4 bytes, X 3 and Y
// 2 add 524 bytes to the start of the slice and sample.
GpuAddress Surface::AddressOf(const TexelPlace& place) const {
  return m_address + m_rows.Offset(m_level, m_firstSlice + place.Slice, place.Sample) +
         place.Y * m_rows.Pitch + place.X * m_stride;
}

Texel Surface::Read(const TexelPlace& place) const {
  if (!Contains(place)) return {};
  PackedTexel packed{};
  m_engine.ReadBytes(AddressOf(place), std::span(packed).first(m_format->Bytes));
  const Texel stored = m_format->Unpack(packed);

  const uint32_t one = m_format->IsInteger() ? 1 : std::bit_cast<uint32_t>(1.0f);
  Texel texel;
  // Selects of Red, Red, Red and One turn a stored red v into v, v, v, one.
  std::ranges::transform(m_selects, texel.begin(), [&](hw::Channel select) {
    return IsStored(select) ? stored[StoredIndex(select)] : select == hw::Channel::One ? one : 0;
  });
  return texel;
}

PackedTexel Surface::Pack(const Texel& texel) const {
  Texel stored{};
  for (size_t i = 0; i < texel.size(); ++i) {
    // Undoes the selects. A stored channel that no select names gets zero, and if several name the
    // same one the last wins: for Red, Red, Red, One the blue value is stored in red.
    if (IsStored(m_selects[i])) stored[StoredIndex(m_selects[i])] = texel[i];
  }
  return m_format->Pack(stored);
}

void Surface::Write(const TexelPlace& place, const Texel& texel) const {
  if (!Contains(place)) return;
  const PackedTexel packed = Pack(texel);
  m_engine.WriteBytes(AddressOf(place), std::span(packed).first(m_format->Bytes));
}

void Surface::Fill(const PixelArea& area, const Texel& texel, uint32_t sampleMask,
                   uint32_t slice) const {
  const auto [left, top, right, bottom] = Clipped(area);
  // The area is already clipped, so testing one corner settles the rest, and the slice with it.
  if (left >= right || !Contains({left, top, slice})) return;
  // Rows are written as one unbroken run, which would overwrite the gaps between entries that lie
  // further apart than a texel.
  if (m_stride != m_format->Bytes) throw GpuFault("a buffer whose pitch is no texel", m_address);

  std::vector<std::byte> row((right - left) * m_stride);
  std::memcpy(row.data(), Pack(texel).data(), m_stride);
  // Doubles the filled part each time: for five texels of 4 bytes it copies 4, 8 and then the last
  // 4 bytes. Source and target never overlap.
  for (size_t done = m_stride; done < row.size(); done *= 2) {
    std::memcpy(&row[done], row.data(), std::min(done, row.size() - done));
  }
  for (uint32_t sample = 0; sample < SampleCount(); ++sample) {
    // Mask bits beyond the sample count have no effect.
    if (!TestBit(sampleMask, sample)) continue;
    for (int64_t y = top; y < bottom; ++y)
      m_engine.WriteBytes(AddressOf({left, y, slice, sample}), row);
  }
}

}  // namespace TORVA::sim
