/*
 * Resolves multisampled surfaces into single-sampled ones. RunResolveSamples walks the pixels of
 * the drawn rectangles, clipped to the target, and finds the source texel of each through the
 * interpolated attribute. Combine then reduces that texel's samples to one value by average,
 * minimum or maximum.
 */
#include "sim/gpu/resolves.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace TORVA::sim {
namespace {

// Orders the channel values of a format, whose texels hold integers or the bits of floats.
struct ChannelOrder {
  // The bits 0xFFFFFFFF are the largest Uint but -1 as Sint, so the kind decides which sample
  // wins.
  bool operator()(uint32_t a, uint32_t b) const {
    switch (Kind) {
      case Numeric::Uint: return a < b;
      case Numeric::Sint: return static_cast<int32_t>(a) < static_cast<int32_t>(b);
      default: return std::bit_cast<float>(a) < std::bit_cast<float>(b);
    }
  }

  Numeric Kind;
};

// Channels are reduced independently: the minimum of (1, 5) and (3, 2) is (1, 2), which neither
// sample held.
Texel Combine(const Surface& source, const TexelPlace& at, ResolveFilter filter, uint32_t count) {
  Texel result = source.Read(at);
  if (filter == ResolveFilter::Average) {
    if (source.Format().IsInteger() && count > 1)
      throw GpuFault("an average of integers", source.AddressOf(at));
    std::array<double, 4> sum{};
    for (uint32_t sample = 0; sample < count; ++sample) {
      const Texel texel = source.Read({at.X, at.Y, at.Slice, sample});
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += std::bit_cast<float>(texel[i]);
    }
    for (size_t i = 0; i < sum.size(); ++i) {
      result[i] = std::bit_cast<uint32_t>(static_cast<float>(sum[i] / count));
    }
    return result;
  }
  const ChannelOrder less{source.Format().Kind};
  for (uint32_t sample = 1; sample < count; ++sample) {
    const Texel texel = source.Read({at.X, at.Y, at.Slice, sample});
    for (size_t i = 0; i < result.size(); ++i) {
      // Comparisons with a NaN are false, so a NaN in sample 0 stays and one in a later sample is
      // passed over.
      const bool replaces =
          filter == ResolveFilter::Minimum ? less(texel[i], result[i]) : less(result[i], texel[i]);
      if (replaces) result[i] = texel[i];
    }
  }
  return result;
}

}  // namespace

// A program of one sample takes the first of however many the source has.
void RunResolveSamples(const PixelWork& work) {
  const auto filter = static_cast<ResolveFilter>(work.Program.Parameters[1]);
  const uint32_t count = work.Program.Parameters[2];
  const Surface target = work.Target();
  const Surface source = work.Source();
  if (target.SampleCount() != 1 || work.State.SampleCount() != 1)
    throw GpuFault("a resolve into a multisampled target", target.AddressOf({}));
  if (count > 1 && source.SampleCount() != count)
    throw GpuFault("a resolve of another sample count than its source's", source.AddressOf({}));

  for (const DrawnRectangle& rectangle : work.Rectangles) {
    const PixelArea area = target.Clipped(rectangle.Area);
    for (int64_t y = area.Top; y < area.Bottom; ++y) {
      for (int64_t x = area.Left; x < area.Right; ++x) {
        const auto [u, v, unused, q] = rectangle.AttributeAt(x, y);
        // The attribute holds source coordinates at the pixel's centre, so 10.5 means texel 10.
        // Flooring, unlike a plain cast, takes -0.5 to -1.
        const TexelPlace at{static_cast<int64_t>(std::floor(u)),
                            static_cast<int64_t>(std::floor(v))};
        // A count of 0 is treated as 1, which also keeps the average from dividing by zero.
        target.Write({x, y}, Combine(source, at, filter, std::max(count, 1u)));
      }
    }
  }
}

}  // namespace TORVA::sim
