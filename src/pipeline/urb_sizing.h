// How much of the cache is left for the URB, and how many entries of a kernel fit there.
// All arithmetic wraps at 32 bits. Adapter information with a zero divisor throws E_FAIL.

#pragma once

#include <cstdint>

#include "hw/compute_commands.h"
#include "platform/adapter_info.h"

namespace TORVA {

// The URB of one cache bank, in KiB.
uint32_t ThreadSpace(const AdapterInfo& info);

// What the 3D pipeline of one slice has of such banks, in KiB.
uint32_t GraphicsUrbSize(const AdapterInfo& info, uint32_t threadSpace);

// The vertex entries of the driver's own draws, which have the URB to themselves.
uint32_t BlitUrbEntryCount(const AdapterInfo& info);

// Gives a kernel with that much indirect data its URB entries on the render engine.
void SizeComputeUrb(hw::MediaVfeState& vfe, const AdapterInfo& info, uint32_t constantDataSize);

// The same for the compute engine. An adapter without one gets no entries.
void SizeComputeEngineUrb(hw::MediaVfeState& vfe, const AdapterInfo& info,
                          uint32_t constantDataSize);

}  // namespace TORVA
