#include "blit/resolve/resolve_draws.h"

namespace TORVA {

void EmitFeedbackDecode(CommandList&, const ResolveRequest&) { Throw(E_NOTIMPL); }
void EmitFeedbackEncode(CommandList&, const ResolveRequest&) { Throw(E_NOTIMPL); }

}  // namespace TORVA
