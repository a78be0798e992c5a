/*
 * Builds at compile time a table from the layout library's format codes to element size, block
 * extent, hardware format and chroma planes. BuildElements first draws on the hardware's format
 * descriptions, then sets the generic and planar codes by hand, and ElementOf looks codes up in
 * the result. IsPackedVideo stands apart from the table and tests a fixed list of codes.
 */
#include "sim/layout/formats.h"

#include <algorithm>
#include <array>

#include "hw/formats.h"

namespace TORVA::sim::layout {
namespace {

// The table's codes end at 383. A larger code in the descriptor table would stop compilation, as
// the build would index past the array.
constexpr uint32_t FormatCodeCount = 0x180;

constexpr Element ElementLike(const hw::FormatDesc& desc) {
  // At least 1, because 0 bytes marks a code as unknown.
  return {.Bytes = std::max(desc.BytesPerElement(), 1u),
          .BlockWidth = std::max(desc.BlockWidth(), 1u),
          .BlockHeight = std::max(desc.BlockHeight(), 1u),
          .HardwareFormat = ToUnderlying(desc.Surface)};
}

// Several formats share a code. It stands for the first of them that a view can carry.
constexpr std::array<Element, FormatCodeCount> BuildElements() {
  std::array<Element, FormatCodeCount> elements{};
  for (const bool viewFormats : {true, false}) {
    for (const hw::FormatDesc& desc : hw::FormatDescTable) {
      if (desc.IsViewFormat() != viewFormats) continue;
      for (const uint32_t code : {desc.RlmFormat, desc.RlmCreateFormat}) {
        // The first descriptor to claim a code keeps it, and view formats come in the first pass.
        // Entry 0 is never filled here.
        if (code != 0 && elements[code].Bytes == 0) elements[code] = ElementLike(desc);
      }
    }
  }

  // Unlike the loop above, this overwrites whatever a code already had.
  const auto like = [&](uint32_t code, Format format, uint32_t planes = 0, uint32_t divisor = 1) {
    elements[code] = ElementLike(hw::DescribeFormat(format));
    elements[code].ChromaPlanes = planes;
    elements[code].ChromaRowDivisor = divisor;
  };
  like(RlmFormat::Generic8, Format::R8Uint);
  like(RlmFormat::Generic16, Format::R16Uint);
  like(RlmFormat::Generic32, Format::R32Uint);
  like(RlmFormat::Generic64, Format::R32G32Uint);
  like(RlmFormat::Generic96, Format::R32G32B32Uint);
  like(RlmFormat::Generic128, Format::R32G32B32A32Uint);
  like(RlmFormat::Nv12, Format::R8Uint, 1, 2);
  like(RlmFormat::P010, Format::R16Uint, 1, 2);
  like(RlmFormat::P016, Format::R16Uint, 1, 2);
  like(RlmFormat::Opaque420, Format::R8Uint, 2, 2);
  like(RlmFormat::Nv11, Format::R8Uint, 1, 1);
  like(RlmFormat::P208, Format::R8Uint, 1, 1);
  return elements;
}

constexpr auto Elements = BuildElements();

}  // namespace

const Element& ElementOf(uint32_t format) {
  return Elements[format < FormatCodeCount ? format : 0];
}

bool IsPackedVideo(uint32_t format) {
  using namespace RlmFormat;
  constexpr uint32_t Codes[] = {Yuy2, Ayuv, Y210, Y410, Y216, Y416, R8G8B8G8, G8R8G8B8};
  return std::ranges::count(Codes, format) != 0;
}

}  // namespace TORVA::sim::layout
