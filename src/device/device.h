// The driver's object for one device.

#pragma once

#include "adapter/adapter.h"
#include "platform/callbacks.h"

namespace TORVA {

class Device {
 public:
  Adapter& GetAdapter() const { return *m_adapter; }

  // Tells the runtime of a failure in a DDI that has no result.
  void ReportError(HRESULT result) const {
    (*m_coreCallbacks)[CoreCallback::SetError](m_runtimeHandle, result);
  }

 private:
  Adapter* m_adapter;
  CoreLayerCallbacks* m_coreCallbacks;
  RuntimeHandle m_runtimeHandle;
};

}  // namespace TORVA
