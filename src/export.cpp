// The one symbol that the shared object exports.

#include "ddi/adapter/adapter_ddis.h"

extern "C" [[gnu::visibility("default")]] TORVA::HRESULT OpenAdapter_Vela2(
    TORVA::OpenAdapterArgs* args) {
  return TORVA::DdiAdapter::OpenAdapter(args, {});
}
