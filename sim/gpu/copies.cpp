/*
 * Copies texels between surfaces for drawn rectangles, as a copying pixel program would.
 * RunCopyTexels reads the kind of copy from the program's first parameter and checks that formats
 * and sample counts agree. Copies between equal layouts clip each rectangle, find its source with
 * OriginOf and move whole rows in CopyArea. Copies that spread samples out or gather them go texel
 * by texel through CopyAcrossSamples.
 */
#include "sim/gpu/copies.h"

#include <cmath>
#include <vector>

namespace TORVA::sim {
namespace {

// Where a program reads the first texel of a rectangle.
struct SourceOrigin {
  TexelPlace Place;
  uint32_t Skew = 0;  // The first byte lies this many before that place.
};

SourceOrigin OriginOf(TexelCopy kind, const DrawnRectangle& rectangle, const PixelArea& area) {
  // For a buffer the source place equals the target place, and the rectangle's first value gives
  // the skew in bytes instead of a coordinate.
  if (kind == TexelCopy::Buffer) return {{area.Left, area.Top}, rectangle.TopLeft[0]};

  const auto texelAt = [&](int64_t x, int64_t y) {
    const auto [u, v, w, unused] = rectangle.AttributeAt(x, y);
    // The attributes are taken at the texel and rounded down, so a coordinate in a texel's middle,
    // such as 7.5, gives texel 7. The third one selects a slice for volumes alone.
    return TexelPlace{static_cast<int64_t>(std::floor(u)), static_cast<int64_t>(std::floor(v)),
                      kind == TexelCopy::FromVolume ? static_cast<uint32_t>(w) : 0};
  };
  const TexelPlace first = texelAt(area.Left, area.Top);
  const TexelPlace last = texelAt(area.Right - 1, area.Bottom - 1);
  // First and last texel must lie as far apart in the source as in the target, since rows are
  // copied without scaling. For a width of 10 starting at source texel 0 the last must be 9; at
  // double scale it would be 18 and the copy faults.
  if (last.X - first.X != area.Right - 1 - area.Left ||
      last.Y - first.Y != area.Bottom - 1 - area.Top) {
    throw GpuFault("a copy that stretches", 0);
  }
  return {first};
}

void CopyArea(const Engine& engine, const Surface& target, const PixelArea& area,
              const Surface& source, const SourceOrigin& origin) {
  const TexelPlace first = origin.Place;
  const int64_t width = area.Right - area.Left, height = area.Bottom - area.Top;
  // Checking two opposite corners is enough, as the area is a rectangle within one slice.
  if (!source.Contains(first) ||
      !source.Contains({first.X + width - 1, first.Y + height - 1, first.Slice})) {
    throw GpuFault("a copy reads outside its source", source.AddressOf({}));
  }

  std::vector<std::byte> row(width * target.Format().Bytes);
  // Each sample has its own address, so the area is copied once per sample.
  for (uint32_t sample = 0; sample < target.SampleCount(); ++sample) {
    for (int64_t y = 0; y < height; ++y) {
      engine.ReadBytes(source.AddressOf({first.X, first.Y + y, first.Slice, sample}) - origin.Skew,
                       row);
      engine.WriteBytes(target.AddressOf({area.Left, area.Top + y, 0, sample}), row);
    }
  }
}

// Between a multisampled surface and a tile's worth of a buffer, whose rows hold the samples of
// each texel side by side: sample s of texel (x, y) is the buffer's element (x * samples + s, y).
// The rectangle covers texels on both sides, and the source is read at its attribute.
void CopyAcrossSamples(const PixelWork& work, bool toSamples) {
  const Surface target = work.Target();
  const Surface source = work.Source();
  // Names the two sides by their layout, whatever the direction, so the count comes from the
  // multisampled one.
  const Surface& samples = toSamples ? target : source;
  const Surface& linear = toSamples ? source : target;
  const uint32_t count = samples.SampleCount();
  if (target.Format().Code != source.Format().Code)
    throw GpuFault("a copy between two formats", target.AddressOf({}));
  // The pipeline must run at the target's sample count, which is the count of samples in one
  // direction and 1 in the other.
  if (count < 2 || linear.SampleCount() != 1 || work.State.SampleCount() != target.SampleCount())
    throw GpuFault("a copy whose sample counts disagree", target.AddressOf({}));

  std::vector<std::byte> texel(target.Format().Bytes);
  const auto move = [&](const TexelPlace& from, const TexelPlace& to) {
    if (!source.Contains(from))
      throw GpuFault("a copy reads outside its source", source.AddressOf({}));
    work.Gpu.ReadBytes(source.AddressOf(from), texel);
    work.Gpu.WriteBytes(target.AddressOf(to), texel);
  };
  for (const DrawnRectangle& rectangle : work.Rectangles) {
    const PixelArea area = target.Clipped(rectangle.Area);
    if (area.Left >= area.Right || area.Top >= area.Bottom) continue;
    const TexelPlace first = OriginOf(TexelCopy::Plain, rectangle, area).Place;
    for (int64_t y = area.Top; y < area.Bottom; ++y) {
      for (int64_t x = area.Left; x < area.Right; ++x) {
        // The source texel keeps its distance from the corner of the clipped area. With 4 samples,
        // sample 2 of texel 3 is element 3 * 4 + 2 = 14 of the buffer's row.
        const int64_t u = first.X + x - area.Left, v = first.Y + y - area.Top;
        for (uint32_t s = 0; s < count; ++s) {
          if (toSamples) {
            move({u * count + s, v}, {x, y, 0, s});
          } else {
            // The area was clipped in texels, but a row of the buffer needs count times as many
            // elements, so clipping alone does not keep the write inside.
            if (!target.Contains({x * count + s, y}))
              throw GpuFault("a copy writes outside its target", target.AddressOf({}));
            move({u, v, 0, s}, {x * count + s, y});
          }
        }
      }
    }
  }
}

}  // namespace

void RunCopyTexels(const PixelWork& work) {
  const auto kind = static_cast<TexelCopy>(work.Program.Parameters[0]);
  if (kind == TexelCopy::SamplesToLinear || kind == TexelCopy::LinearToSamples) {
    return CopyAcrossSamples(work, kind == TexelCopy::LinearToSamples);
  }

  const Surface target = work.Target();
  const Surface source = work.Source();
  const uint32_t samples = work.State.SampleCount();
  if (target.Format().Code != source.Format().Code) {
    throw GpuFault("a copy between two formats", target.AddressOf({}));
  }
  // EachSample must be chosen exactly when there is more than one sample; a different kind on a
  // multisampled pipeline faults, and so does EachSample on a single-sampled one.
  if (target.SampleCount() != samples || source.SampleCount() != samples ||
      (samples > 1) != (kind == TexelCopy::EachSample)) {
    throw GpuFault("a copy whose sample counts disagree", target.AddressOf({}));
  }

  for (const DrawnRectangle& rectangle : work.Rectangles) {
    const PixelArea area = target.Clipped(rectangle.Area);
    if (area.Left < area.Right && area.Top < area.Bottom &&
        target.Contains({area.Left, area.Top})) {
      // The origin is taken from the clipped area, so cutting a rectangle at the target's edge
      // shifts its source start by the same amount. Rectangles with nothing left after clipping
      // are skipped.
      CopyArea(work.Gpu, target, area, source, OriginOf(kind, rectangle, area));
    }
  }
}

}  // namespace TORVA::sim
