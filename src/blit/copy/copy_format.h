// The format in which a copy draw sees both of its surfaces. It copies bits, not values, so that is
// an integer format, and the widest that the alignment of the copy allows.

#pragma once

#include <cstdint>

#include "blit/copy_desc.h"

namespace TORVA {

struct CopyFormat {
  hw::SurfaceFormat Format{};
  float Scale = 1;     // Elements of this format in one element of the source.
  uint32_t Ratio = 1;  // Source elements in one element of this format, where that is the wider.

  bool operator==(const CopyFormat&) const = default;
};

// The columns that a copy covers, in elements, and the mip levels in which they lie.
struct CopyColumns {
  uint32_t DestinationMip = 0;
  uint32_t SourceMip = 0;
  uint32_t DestinationX = 0;
  uint32_t SourceX = 0;
  uint32_t Width = 0;
};

// For two sides without auxiliary surfaces. `fallback` serves elements of an unknown size.
CopyFormat ChooseCopyFormat(LayoutContext& layouts, const CopySide& destination,
                            const CopySide& source, const CopyColumns& columns,
                            hw::SurfaceFormat fallback);

// The format of one plane of a planar or packed video format. For any other, `format` stays.
hw::SurfaceFormat RemapPlanarCopyFormat(LayoutContext& layouts, uint32_t layoutFormat,
                                        hw::SurfaceFormat format, uint32_t plane);

}  // namespace TORVA
