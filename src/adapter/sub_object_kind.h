// How a device builds one of its optional image filters, which lie above it, in its private memory.

#pragma once

#include <cstddef>
#include <cstdint>

namespace TORVA {

struct SubObjectSetup;

struct SubObjectKind {
  size_t PrivateSize = 0;
  // Answers whether the filter is ready for use. Either way it is destroyed later.
  bool (*Create)(const SubObjectSetup&, void* storage, uint32_t value) = nullptr;
  void (*Destroy)(void* storage) noexcept = nullptr;
};

}  // namespace TORVA
