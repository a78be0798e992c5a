// What the driver knows about one format: a row of the format table.
#pragma once

#include <cstdint>

#include "hw/surface_format.h"
#include "platform/ddi/format.h"

namespace TORVA::hw {

namespace FormatTrait {
constexpr uint32_t BlockCompressed = 1u << 0;  // 4 x 4 texels an element
constexpr uint32_t Packed = 1u << 1;           // 2 x 1 texels an element
constexpr uint32_t Integer = 1u << 2;
constexpr uint32_t Srgb = 1u << 3;
constexpr uint32_t RenderCompressible = 1u << 4;
constexpr uint32_t MediaCompressible = 1u << 5;
constexpr uint32_t SingleChannel32 = 1u << 6;
constexpr uint32_t View = 1u << 7;     // a view can carry it: it is neither typeless nor depth
constexpr uint32_t Vertex = 1u << 8;   // vertex fetch can read it
constexpr uint32_t NoShape = 1u << 9;  // its block is 0 x 0 x 0
}  // namespace FormatTrait

struct FormatDesc {
  Format Id = Format::Unknown;
  Format TypelessFormat = Format::Unknown;   // the head of its family, or itself
  Format SrgbCounterpart = Format::Unknown;  // its linear or sRGB partner, or itself
  uint32_t ComponentCount = 0;
  uint32_t PlaneCount = 0;  // 0 for a single plane
  uint32_t BitsPerElement = 0;
  uint32_t RlmFormat = 0;        // the layout library's code
  uint32_t RlmCreateFormat = 0;  // when not 0, the code with which resources are laid out
  uint32_t LegacyFormat = 0;     // the kernel-mode side's number or FourCC
  SurfaceFormat Surface{};
  uint32_t Traits = FormatTrait::NoShape;

  constexpr bool IsBlockCompressed() const { return Has(FormatTrait::BlockCompressed); }
  constexpr bool IsPacked() const { return Has(FormatTrait::Packed); }
  constexpr bool IsInteger() const { return Has(FormatTrait::Integer); }
  constexpr bool IsSrgb() const { return Has(FormatTrait::Srgb); }
  constexpr bool IsRenderCompressible() const { return Has(FormatTrait::RenderCompressible); }
  constexpr bool IsMediaCompressible() const { return Has(FormatTrait::MediaCompressible); }
  constexpr bool IsSingleChannel32() const { return Has(FormatTrait::SingleChannel32); }
  constexpr bool IsViewFormat() const { return Has(FormatTrait::View); }
  constexpr bool IsVertexFormat() const { return Has(FormatTrait::Vertex); }
  constexpr bool IsMultiPlane() const { return PlaneCount > 1; }
  constexpr bool HasStencil() const {
    return TypelessFormat == Format::R32G8X24Typeless || TypelessFormat == Format::R24G8Typeless;
  }

  constexpr uint32_t BytesPerElement() const { return BitsPerElement / 8; }

  // The texels of one element. All three are 0 for a format without a shape.
  constexpr uint32_t BlockWidth() const { return IsPacked() ? 2 : BlockHeight(); }
  constexpr uint32_t BlockHeight() const { return IsBlockCompressed() ? 4 : BlockDepth(); }
  constexpr uint32_t BlockDepth() const { return Has(FormatTrait::NoShape) ? 0 : 1; }

 private:
  constexpr bool Has(uint32_t trait) const { return (Traits & trait) != 0; }
};

}  // namespace TORVA::hw
