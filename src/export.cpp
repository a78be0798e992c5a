// The one symbol that the shared object exports.

#include "base/result.h"

extern "C" [[gnu::visibility("default")]] TORVA::HRESULT OpenAdapter_Vela2(void*) {
  return TORVA::E_NOTIMPL;
}
