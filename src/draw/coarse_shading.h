// Coarse pixel shading, in which one invocation of the pixel shader covers several pixels. The DDI
// sets one rate for all viewports, and the vendor extension one for each.

#pragma once

#include "commandlist/command_list.h"
#include "device/pending_extension.h"
#include "platform/ddi/render_state.h"

namespace TORVA {

void RSSetShadingRate(CommandList& list, CoarsePixelSize size);

// Answers false, and writes nothing, for a request that it cannot serve.
bool EmitCoarsePixelShadingState(CommandList& list, const ExtensionRecord& request);

}  // namespace TORVA
