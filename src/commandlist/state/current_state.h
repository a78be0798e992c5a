// What the next draw or dispatch runs with. A list has one record for the application's work and
// one that the driver makes current while it records passes of its own.

#pragma once

#include <cstdint>

#include "device/memory/chunk_list.h"

namespace TORVA {

class PipelineState;
class RootSignature;

struct CurrentState {
  PipelineState* Graphics = nullptr;
  PipelineState* Compute = nullptr;
  const RootSignature* Signature = nullptr;
  StreamPosition RootArgumentBlock;
  uint32_t Flags = 0;
  // Selecting the current pipeline kind again must send the bound pipeline state again.
  bool PipelineChanged = false;
};

}  // namespace TORVA
