/*
 * Passes a failure on to the device or command list behind a handle; with a null handle the
 * failure is dropped.
 */
#include "ddi/frames.h"

#include "commandlist/command_list.h"

namespace TORVA {

void ReportError(D3D12DDI_HDEVICE hDevice, HRESULT result) noexcept {
  if (const Device* device = hDevice.ObjectOrNull()) device->ReportError(result);
}

void ReportError(D3D12DDI_HCOMMANDLIST hList, HRESULT result) noexcept {
  if (const CommandList* list = hList.ObjectOrNull()) list->ReportError(result);
}

}  // namespace TORVA
