// A device's link to an outside component that shares work with the driver. It stays empty unless
// that component enables it.

#pragma once

#include <cstdint>
#include <vector>

#include "base/exception.h"
#include "base/memory.h"
#include "platform/extension_component.h"

namespace TORVA {

struct ExtensionContext : Immovable {
  ~ExtensionContext() {
    if (Release) Guard([&] { Release(ContextValue); });
  }

  const ExtensionComponent* Component = nullptr;
  uint32_t Capabilities = 0;  // While 0, the link cannot be enabled.
  bool Enabled = false;
  uint64_t ContextValue = 0;
  void (*Release)(uint64_t contextValue) = nullptr;

  // Told of each submission by a queue whose key is one of the handles. Not 0 is a failure.
  uint32_t (*Notify)(uint64_t key, uint32_t* status) = nullptr;
  std::vector<uint64_t> RuntimeHandles;
};

}  // namespace TORVA
