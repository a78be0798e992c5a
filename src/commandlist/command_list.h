// The driver's object for one command list or bundle.

#pragma once

#include "platform/callbacks.h"

namespace TORVA {

class CommandList {
 public:
  // The only way in which a command-list DDI can fail.
  void ReportError(HRESULT result) const {
    (*m_coreCallbacks)[CoreCallback::SetCommandListError](m_runtimeHandle, result);
  }

 private:
  const CoreLayerCallbacks* m_coreCallbacks;
  RuntimeHandle m_runtimeHandle;
};

}  // namespace TORVA
