// A rasterizer state, packed into the commands that pipelines copy and adjust. The runtime's handle
// owns it, and it never changes.

#pragma once

#include <cstddef>

#include "hw/raster_commands.h"
#include "platform/ddi/object.h"
#include "platform/ddi/rasterizer.h"

namespace TORVA {

struct PackedRasterizer {
  explicit PackedRasterizer(const RasterizerDesc& desc);

  RasterizerDesc Desc;
  hw::Clip Clip;
  hw::Raster Raster;
  hw::Sf Sf;
};

// Reads a description of `size` bytes.
RasterizerDesc ConvertRasterizerDesc(const IntegerBiasRasterizerDesc* desc, size_t size);

class RasterizerState : public DdiObject<RasterizerState>, public PackedRasterizer {
 public:
  RasterizerState(D3D12DDI_HRASTERIZERSTATE handle, const RasterizerDesc& desc)
      : DdiObject(handle), PackedRasterizer(desc) {}
};

}  // namespace TORVA
