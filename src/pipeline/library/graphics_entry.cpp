// The stored entry of a graphics pipeline state.

#include "pipeline/cache/payload.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/library/library_entries.h"

namespace TORVA {

template <class Writer>
void WriteGraphicsEntry(Writer&, const GraphicsPipelineState&) {
  Throw(E_NOTIMPL);
}

template void WriteGraphicsEntry(BoundedWriter&, const GraphicsPipelineState&);
template void WriteGraphicsEntry(SizeCounter&, const GraphicsPipelineState&);

uint64_t GraphicsEntryBound(const GraphicsPipelineState&) { return 0; }

}  // namespace TORVA
