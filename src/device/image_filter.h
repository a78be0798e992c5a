// What resources and command lists need of one of the device's image filters.

#pragma once

#include <cstddef>

#include "platform/ddi/handles.h"
#include "platform/ddi/resource.h"

namespace TORVA {

class ImageFilter {
 public:
  // The size of its record for one resource, which lies behind that resource's handle area.
  virtual size_t GetResourcePrivateSize() const = 0;

  // Answers whether it has set up a record in `storage`, which it is then asked to release later.
  virtual bool OnResourceCreated(D3D10DDI_HRESOURCE hResource, const ResourceArgs& args,
                                 void* storage) = 0;
  virtual void ReleaseResourceData(void* record) noexcept = 0;

  // Whether the filter keeps an object of its own for the resource.
  virtual bool Serves(const Resource& resource) const = 0;

  // The list is about to close. The filter may still record into it.
  virtual void OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) = 0;

 protected:
  ~ImageFilter() = default;
};

}  // namespace TORVA
