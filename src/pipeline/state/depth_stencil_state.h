// A depth-stencil state, packed into the commands that pipelines copy, with what is known of when
// its stencil writes can matter. The runtime's handle owns it, and it never changes.

#pragma once

#include <cstddef>

#include "hw/output_commands.h"
#include "platform/ddi/depth_stencil.h"
#include "platform/ddi/object.h"

namespace TORVA {

struct PackedDepthStencil {
  explicit PackedDepthStencil(const DepthStencilDesc& desc);

  DepthStencilDesc Desc;
  hw::WmDepthStencil WmDepthStencil;
  hw::DepthBounds DepthBounds;

  // Whether the stencil buffer can change while the reference has the one value or the other.
  bool StencilWritesWithReference0 = false;
  bool StencilWritesWithReference255 = false;
  // Whether the stencil tests that can lead to a write come out the same for every reference.
  bool StencilReferenceIndependent = true;
};

// Reads a description of `size` bytes from a version in which both faces share their masks.
DepthStencilDesc ConvertDepthStencilDesc(const DepthStencilDesc* desc, size_t size);

class DepthStencilState : public DdiObject<DepthStencilState>, public PackedDepthStencil {
 public:
  DepthStencilState(D3D12DDI_HDEPTHSTENCILSTATE handle, const DepthStencilDesc& desc)
      : DdiObject(handle), PackedDepthStencil(desc) {}
};

}  // namespace TORVA
