// An image filter that only keeps a record for each resource, and counts what it is told.

#pragma once

#include <cstring>

#include "device/image_filter.h"

namespace TORVA::test {

struct RecordingFilter final : ImageFilter {
  RecordingFilter(size_t size, bool accepts) : Size(size), Accepts(accepts) {}

  size_t GetResourcePrivateSize() const override { return Size; }
  bool OnResourceCreated(D3D10DDI_HRESOURCE, const ResourceArgs&, void* storage) override {
    std::memset(storage, 0xAB, Size);
    return Accepts;
  }
  void ReleaseResourceData(void*) noexcept override { ++Releases; }
  bool Serves(const Resource&) const override { return Accepts; }
  void OnCommandListSubmit(Resource&, D3D12DDI_HCOMMANDLIST) override { ++Submissions; }

  size_t Size;
  bool Accepts;
  int Releases = 0;
  int Submissions = 0;
};

}  // namespace TORVA::test
