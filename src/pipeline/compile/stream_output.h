// Encodes a geometry shader's stream-output declaration.

#pragma once

#include "pipeline/shader/shader.h"
#include "platform/compiler_records.h"

namespace TORVA {

// Writes the two stream-output commands into the record, which has no kernel when the stage before
// is streamed out. `shiftsRegisters` says that such a stage's outputs start two registers later.
// Throws E_INVALIDARG for a declaration that the commands cannot hold.
void BuildStreamOutputState(const StreamOutputBlock& block, GeometryRecord& record,
                            bool shiftsRegisters);

}  // namespace TORVA
