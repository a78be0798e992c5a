// How a device builds one of its optional image filters, which lie above it, in its private memory.

#pragma once

#include <cstddef>
#include <cstdint>

namespace TORVA {

class ImageFilter;
struct SubObjectSetup;

struct SubObjectKind {
  size_t PrivateSize = 0;
  // Answers whether the filter is ready for use. One that is not has destroyed itself; one that
  // is is destroyed with the device.
  bool (*Create)(const SubObjectSetup&, void* storage, uint32_t value) = nullptr;
  void (*Destroy)(void* storage) noexcept = nullptr;
  // The filter in the storage, as resources and lists call it.
  ImageFilter* (*Filter)(void* storage) = nullptr;
};

// The device's two image filters.
extern const SubObjectKind AdaptiveImageFilterKind;
extern const SubObjectKind SimpleImageFilterKind;

}  // namespace TORVA
