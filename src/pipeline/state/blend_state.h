// A blend state, packed into the hardware state that pipelines copy. The runtime's handle owns it,
// and it never changes.

#pragma once

#include "hw/output_commands.h"
#include "platform/ddi/blend.h"
#include "platform/ddi/object.h"

namespace TORVA {

// Pipelines also pack descriptions of their own.
struct PackedBlend {
  explicit PackedBlend(const BlendDesc& desc);

  BlendDesc Desc;  // With blending turned off wherever it changes nothing that is written.
  hw::BlendState State;
  hw::PsBlend PsBlend;
};

BlendDesc ConvertBlendDesc(const BlendDesc_Ddi12_2& desc);

class BlendState : public DdiObject<BlendState>, public PackedBlend {
 public:
  BlendState(D3D12DDI_HBLENDSTATE handle, const BlendDesc& desc)
      : DdiObject(handle), PackedBlend(desc) {}
};

}  // namespace TORVA
