// Questions about formats: their properties, and their codes for the hardware and for the layout
// library. All are pure lookups in the format table.
#pragma once

#include <array>
#include <cstdint>

#include "hw/format_desc.h"
#include "hw/format_table.h"
#include "hw/surface_format.h"
#include "platform/ddi/format.h"
#include "platform/layout/records.h"

namespace TORVA::hw {

// Whether the table has a row for the value, be it an empty one.
constexpr bool IsFormatInRange(Format format) {
  return static_cast<uint32_t>(format) < FormatCount;
}

// A value outside the table is described by an empty row.
constexpr const FormatDesc& DescribeFormat(Format format) {
  return IsFormatInRange(format) ? FormatDescTable[static_cast<uint32_t>(format)] : EmptyFormatDesc;
}

// Typeless and depth formats give the code of a typed member of their family. A format without a
// code gives 0, which is also the code of R32G32B32A32_FLOAT.
constexpr SurfaceFormat GetSurfaceFormatCode(Format format) {
  return DescribeFormat(format).Surface;
}

struct FormatUse {
  bool DepthStencil = false;
  bool StandardSwizzle = false;
};

// The layout library's code with which a resource of this format is laid out. (A buffer of unknown
// format needs no rule of its own: that row holds the code of plain bytes.)
constexpr uint32_t EffectiveLayoutFormat(Format format, FormatUse use = {}) {
  const FormatDesc& desc = DescribeFormat(format);
  if (desc.RlmCreateFormat != 0) {
    return desc.RlmCreateFormat;
  }
  // The stencil plane is a surface of its own, so the main surface holds only the depth.
  if (use.DepthStencil &&
      (format == Format::R32G8X24Typeless || format == Format::D32FloatS8X24Uint ||
       format == Format::R32FloatX8X24Typeless)) {
    return RlmFormat::R32Float;
  }
  if (use.StandardSwizzle && desc.RlmFormat == RlmFormat::Opaque420) {
    return RlmFormat::Generic8;
  }
  return desc.RlmFormat;
}

// Indexed by ResourceDimension. A resource without a dimension is laid out as a buffer.
inline constexpr std::array RlmResourceTypeTable{
    RlmResourceType::Buffer, RlmResourceType::Buffer, RlmResourceType::Texture1D,
    RlmResourceType::Texture2D, RlmResourceType::Texture3D};

}  // namespace TORVA::hw
