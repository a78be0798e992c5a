// How the render engine spreads pixels over its slices and subslices. A GPU that has some of them
// fused off needs tables that leave those out. Each queue prepares them once.

#pragma once

#include <optional>

#include "device/memory/chunk_list.h"
#include "hw/raster_commands.h"
#include "platform/adapter_info.h"

namespace TORVA {

class SliceHashing {
 public:
  // Writes the slice table, if the GPU needs one, into `tables`, which is dynamic state.
  SliceHashing(const AdapterInfo& info, ChunkList& tables);

  void EmitSliceHashing(ChunkList& batch) const;

 private:
  std::optional<GpuAddress> m_sliceTable;
  std::optional<hw::SubsliceHashTable> m_subsliceTable;
};

}  // namespace TORVA
