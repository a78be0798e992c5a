// Opens the driver that is linked into the test, so that the test can configure it and look inside.

#pragma once

#include <utility>

#include "adapter/adapter.h"
#include "ddi/adapter/adapter_ddis.h"
#include "sim/runtime/adapter.h"

namespace TORVA::test {

inline sim::OpenFunction OpenWith(AdapterConfig config = {}) {
  return [config = std::move(config)](OpenAdapterArgs* args) {
    return DdiAdapter::OpenAdapter(args, config);
  };
}

class TestAdapter : public sim::Adapter {
 public:
  explicit TestAdapter(const AdapterInfo& info = sim::DefaultAdapterInfo(),
                       AdapterConfig config = {})
      : sim::Adapter(info, OpenWith(std::move(config))) {}

  TORVA::Adapter& Driver() const { return *Handle().Object(); }
};

}  // namespace TORVA::test
