// What a command list needs of one of the device's image filters.

#pragma once

#include "platform/ddi/handles.h"

namespace TORVA {

class ImageFilter {
 public:
  // Whether the filter keeps an object of its own for the resource.
  virtual bool Serves(const Resource& resource) const = 0;

  // The list is about to close. The filter may still record into it.
  virtual void OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) = 0;

 protected:
  ~ImageFilter() = default;
};

}  // namespace TORVA
