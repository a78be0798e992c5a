// The pass that rewrites a colour surface's auxiliary data in place, by one rectangle for each mip
// and slice. It leaves PipelineKind::Blit current.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "resource/resource.h"

namespace TORVA {

struct ColorResolve {
  bool Compression = false;  // Leaves plain data.
  bool FastClear = false;    // Writes the clear colour where blocks only refer to it.
  bool Discard = false;      // Marks every block as fast-cleared.

  constexpr bool Resolves() const { return Compression || FastClear; }
  constexpr bool operator==(const ColorResolve&) const = default;
};

// `subresource` may be AllSubresources.
void TransitionResourceState(CommandList& list, const Resource& resource, uint32_t subresource,
                             ColorResolve resolve);

}  // namespace TORVA
