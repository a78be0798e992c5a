// Where the texels of a surface lie, for the layout library and the simulated GPU alike.
//
// Whatever its tile mode, a surface is stored row by row, and every mip level begins at the start
// of a row. A slice holds its mip levels one below the other, each padded to four rows; the planes
// of a planar format follow each other inside the slice. Array slices, depth slices and the samples
// of a multisampled surface are all slices. A row is one of elements, so of blocks for a compressed
// format. All of it follows from the fields of a surface state or a depth-buffer command.

#pragma once

#include <algorithm>
#include <cstdint>

#include "base/bits.h"

namespace TORVA::sim {

inline constexpr uint32_t MipRowAlignment = 4;

constexpr uint32_t MipExtent(uint32_t base, uint32_t mip) {
  return mip < 32 ? std::max(base >> mip, 1u) : 1;
}

struct SurfaceGeometry {
  uint32_t Height = 1;       // Of mip level 0, in texels.
  uint32_t BlockHeight = 1;  // Texels in a row of elements.
  uint32_t Pitch = 0;        // Bytes from row to row.
  uint32_t QPitch = 0;       // Rows from slice to slice.
  uint32_t SampleCount = 1;

  // The row of its slice at which a mip level begins.
  constexpr uint32_t MipRow(uint32_t mip) const {
    uint32_t row = 0;
    for (uint32_t level = 0; level < mip; ++level) {
      row += AlignUp(DivideRoundingUp(MipExtent(Height, level), BlockHeight), MipRowAlignment);
    }
    return row;
  }

  // From the base address to the first element of a mip level in an array or depth slice.
  constexpr uint64_t Offset(uint32_t mip, uint32_t slice, uint32_t sample = 0) const {
    return ((uint64_t{slice} * SampleCount + sample) * QPitch + MipRow(mip)) * Pitch;
  }
};

}  // namespace TORVA::sim
