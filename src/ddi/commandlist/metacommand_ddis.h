// The command-list DDIs that initialise and execute metacommands. The operator records its own
// work; these bodies flush the barriers, pick out the object and count the call.

#pragma once

#include <cstdint>

#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiCommandListMetaCommand {
  static void InitializeMetaCommand(D3D12DDI_HCOMMANDLIST, D3D12DDI_HMETACOMMAND,
                                    const void* parameters, uint64_t size) noexcept;
  static void ExecuteMetaCommand(D3D12DDI_HCOMMANDLIST, D3D12DDI_HMETACOMMAND,
                                 const void* parameters, uint64_t size) noexcept;
};

}  // namespace TORVA
