// One end of CopyTextureRegion, as the DDI and the resolves name it.

#pragma once

#include <cstdint>

#include "blit/copy_desc.h"

namespace TORVA {

struct TextureLocation {
  bool IsSubresource() const { return Tag.Kind == CopyLocationKind::Subresource; }
  bool IsFootprint() const { return Tag.Kind == CopyLocationKind::Footprint; }

  // The stencil subresources of a depth-stencil resource follow all of its depth subresources.
  bool IsDepthPlane() const { return IsOfDepthStencil() && PlaneIndex() == 0; }
  bool IsStencilPlane() const { return IsOfDepthStencil() && PlaneIndex() != 0; }
  bool IsOfDepthStencil() const {
    return IsSubresource() && (Resource->Desc.IsDepthStencil() || Resource->HasStencil);
  }
  uint32_t PlaneIndex() const {
    const RlmLayout& layout = *Resource->Main.LayoutResource;
    return IsSubresource() ? Low32(Position) / (layout.MipCount() * layout.ArraySize()) : 0;
  }

  const TORVA::Resource* Resource = nullptr;
  uint64_t Position = 0;  // A subresource's index, or the byte offset of a footprint.
  CopyLocationTag Tag;
};

}  // namespace TORVA
