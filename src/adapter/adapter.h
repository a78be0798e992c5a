// The driver's object for one opened GPU.

#pragma once

#include "platform/ddi/tables.h"

namespace TORVA {

class Adapter {
 public:
  SharedDeviceFuncs SiblingDeviceFuncs;
};

}  // namespace TORVA
