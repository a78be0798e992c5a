// Where a subresource lies, for the layouts in which applications write texels themselves.

#pragma once

#include <cstdint>

#include "resource/resource.h"

namespace TORVA {

// All zero for a layout that the runtime cannot swizzle. Throws E_INVALIDARG for a plane that the
// resource lacks.
SubresourceInfo DescribeSubresource(const Resource& resource, uint32_t subresource);

}  // namespace TORVA
