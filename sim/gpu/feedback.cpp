/*
 * Converts between the packed bytes of a feedback map and ordinary texels, one drawn pixel at a
 * time. FeedbackMap reads the shader constants once to learn the region size and where the chosen
 * level starts, then turns region coordinates into a byte and a shift. Decoding finds the region
 * under each target pixel and writes its value out. Encoding treats each pixel as a region and
 * stores the texel sampled for it.
 */
#include "sim/gpu/feedback.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace TORVA::sim {
namespace {

constexpr uint32_t ConstantSlot = 4;
constexpr uint8_t NothingSampled = 0xFF;  // As the decoded texel of a min-mip map says it.
constexpr uint32_t MinMipNone = 15;

struct RawBuffer {
  // Accepts only raw buffers, because Locate compares byte offsets with Size.
  static RawBuffer Of(const hw::SurfaceState& state) {
    if (state.Get(state.Type) != hw::SurfaceType::Buffer ||
        state.Get(state.Format) != hw::SurfaceFormat::Raw) {
      throw GpuFault("a transcode without raw bytes", state.Get(state.Address));
    }
    return {state.Get(state.Address), state.BufferEntries()};
  }

  GpuAddress Address;
  uint64_t Size;
};

// Where the regions of one level of the map lie, by what the driver told the shader.
class FeedbackMap {
 public:
  FeedbackMap(const PixelWork& work, const RawBuffer& bytes) : m_work(work), m_bytes(bytes) {
    const RawBuffer constants = RawBuffer::Of(work.State.Surface(hw::Stage::Pixel, ConstantSlot));
    // The buffer must hold all 144 words, 576 bytes, although only a few of them are used here.
    if (constants.Size < sizeof m_words) throw GpuFault("a transcode without its constants", 0);
    work.Gpu.ReadBytes(constants.Address, std::as_writable_bytes(std::span(m_words)));
    m_kind = static_cast<FeedbackKind>(work.Program.Parameters[0]);
    // Only a region-used map has levels to skip. With 512x512 texels and 64x64 regions, level 0
    // takes 64 bits and level 1 takes 16, so level 2 starts at index 80.
    const uint32_t level = m_kind == FeedbackKind::RegionUsed ? m_words[8] : 0;
    for (uint32_t mip = 0; mip < level; ++mip) m_first += Columns(mip) * Rows(mip);
    m_columns = Columns(level);
    m_rows = Rows(level);
  }

  uint32_t RegionWidth() const { return m_words[0]; }
  uint32_t RegionHeight() const { return m_words[1]; }
  bool Contains(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < m_columns && y < m_rows;
  }

  // As the decoded texture holds it.
  uint8_t Read(int64_t x, int64_t y) const {
    // Outside the map both kinds read as not sampled: 0xFF for min-mip, 0 for region-used.
    if (!Contains(x, y)) return m_kind == FeedbackKind::MinMip ? NothingSampled : 0;
    const auto [address, shift, bits] = Locate(x, y);
    const uint32_t stored = m_work.Gpu.Read<uint8_t>(address) >> shift & ((1u << bits) - 1);
    // The stored bit is inverted: clear becomes 1, for used.
    if (m_kind == FeedbackKind::RegionUsed) return stored == 0;
    return stored == MinMipNone ? NothingSampled : static_cast<uint8_t>(stored);
  }

  void Write(int64_t x, int64_t y, uint32_t value) const {
    if (!Contains(x, y)) return;
    const auto [address, shift, bits] = Locate(x, y);
    // The reverse of Read: any nonzero value clears the bit of a region-used map, and 0xFF is
    // capped to 15 in a min-mip map.
    const uint32_t stored =
        m_kind == FeedbackKind::RegionUsed ? value == 0 : std::min(value, MinMipNone);
    // Neighbouring regions share the byte, so only this region's bits may change. For min-mip
    // index 3 that is byte 1 with mask 0xF0.
    const uint32_t mask = ((1u << bits) - 1) << shift;
    const auto byte = m_work.Gpu.Read<uint8_t>(address);
    m_work.Gpu.Write<uint8_t>(address, static_cast<uint8_t>((byte & ~mask) | stored << shift));
  }

 private:
  struct Place {
    GpuAddress Address;
    uint32_t Shift;
    uint32_t Bits;
  };

  uint32_t Columns(uint32_t mip) const { return Regions(m_words[12], mip, RegionWidth()); }
  uint32_t Rows(uint32_t mip) const { return Regions(m_words[13], mip, RegionHeight()); }
  // Partial regions count, and a level never has fewer than one. With 100 texels and regions of
  // 64, mip 0 has 2 regions, mip 1 has 1, and mip 7, shifted down to 0 texels, still has 1. The
  // cap of 31 keeps the shift defined. The constructor comes through here for both axes, so later
  // divisions by the region size never meet a zero.
  static uint32_t Regions(uint32_t texels, uint32_t mip, uint32_t region) {
    if (region == 0) throw GpuFault("a mip region of no texels", 0);
    return std::max(DivideRoundingUp(texels >> std::min(mip, 31u), region), 1u);
  }

  // Callers check Contains first, as a negative coordinate would wrap here. Regions are packed row
  // after row without gaps: in a region-used level that starts at index 80 with 2 columns, region
  // (1, 1) has index 83, which is bit 3 of byte 10.
  Place Locate(int64_t x, int64_t y) const {
    const uint64_t index = m_first + static_cast<uint64_t>(y) * m_columns + x;
    const uint32_t bits = m_kind == FeedbackKind::MinMip ? 4 : 1;
    const uint64_t byte = index * bits / 8;
    if (byte >= m_bytes.Size) throw GpuFault("a transcode outside its map", m_bytes.Address);
    return {m_bytes.Address + byte, static_cast<uint32_t>(index * bits % 8), bits};
  }

  const PixelWork& m_work;
  RawBuffer m_bytes;
  std::array<uint32_t, 144> m_words{};
  FeedbackKind m_kind{};
  uint64_t m_first = 0;  // Regions of the levels before this one.
  int64_t m_columns = 0;
  int64_t m_rows = 0;
};

}  // namespace

void RunDecodeFeedback(const PixelWork& work) {
  const FeedbackMap map(work, RawBuffer::Of(work.State.Surface(hw::Stage::Pixel, 1)));
  const Surface target = work.Target();
  for (const DrawnRectangle& rectangle : work.Rectangles) {
    const PixelArea area = target.Clipped(rectangle.Area);
    for (int64_t y = area.Top; y < area.Bottom; ++y) {
      for (int64_t x = area.Left; x < area.Right; ++x) {
        const auto [u, v, unused, lod] = rectangle.AttributeAt(x, y);
        const auto region = [](float texel, uint32_t size) {
          // Rounding down instead of toward zero puts texel -0.5 in region -1, outside the map,
          // and not in region 0.
          return static_cast<int64_t>(std::floor(texel / static_cast<float>(size)));
        };
        target.Write({x, y},
                     {map.Read(region(u, map.RegionWidth()), region(v, map.RegionHeight()))});
      }
    }
  }
}

void RunEncodeFeedback(const PixelWork& work) {
  const FeedbackMap map(work, RawBuffer::Of(work.State.Surface(hw::Stage::Pixel, 0)));
  hw::SurfaceState texture = work.State.Surface(hw::Stage::Pixel, 1);
  for (const DrawnRectangle& rectangle : work.Rectangles) {
    const PixelArea area = rectangle.Area;
    for (int64_t y = area.Top; y < area.Bottom; ++y) {
      for (int64_t x = area.Left; x < area.Right; ++x) {
        // There is no target to clip the rectangle to, so the map's own extent bounds the work.
        if (!map.Contains(x, y)) continue;
        const auto [u, v, unused, lod] = rectangle.AttributeAt(x, y);
        // The level comes from the pixel's own attributes, so the source is built anew for each
        // pixel, after MinLod is set.
        texture.Set(texture.MinLod, static_cast<uint32_t>(lod));
        const Texel texel =
            Surface::Source(work.Gpu, texture)
                .Read({static_cast<int64_t>(std::floor(u)), static_cast<int64_t>(std::floor(v))});
        map.Write(x, y, texel[0]);
      }
    }
  }
}

}  // namespace TORVA::sim
