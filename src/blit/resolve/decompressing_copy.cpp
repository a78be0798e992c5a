#include "blit/resolve/resolve_draws.h"

namespace TORVA {

void EmitResolveRegionCopy(CommandList&, const ResolveRequest&) { Throw(E_NOTIMPL); }

}  // namespace TORVA
