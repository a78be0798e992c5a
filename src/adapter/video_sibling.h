// Loads the video sibling into an adapter, and unloads it.

#pragma once

#include "adapter/adapter.h"

namespace TORVA {

// Opens the sibling for the negotiated version and publishes its tables, unless that has been done.
// Throws E_FAIL if the library or its entry is missing. A failure drops the adapter's reference
// and leaves the tables as they were, so that a later call tries again.
void LoadVideoSibling(Adapter& adapter);

void AddVideoSiblingReference(Adapter& adapter);

// Drops the adapter's reference, and with the last one empties the tables and unloads.
void ReleaseVideoSibling(Adapter& adapter) noexcept;

}  // namespace TORVA
