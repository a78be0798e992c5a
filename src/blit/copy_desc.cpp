#include "blit/copy_desc.h"

namespace TORVA {

Box BlitFormat::ToElements(const Box& texels) const {
  return {texels.Left / BlockWidth(),
          texels.Top / BlockHeight(),
          texels.Front,
          Low32(DivideRoundingUp<uint64_t>(texels.Right, BlockWidth())),
          Low32(DivideRoundingUp<uint64_t>(texels.Bottom, BlockHeight())),
          texels.Back};
}

RlmResourceType CopySide::Type() const {
  if (!Footprint) return Layout->Type();
  if (Footprint->Depth > 1) return RlmResourceType::Texture3D;
  return Footprint->Height > 1 ? RlmResourceType::Texture2D : RlmResourceType::Texture1D;
}

bool CopySide::IsStandardTiledVolume() const {
  return Type() == RlmResourceType::Texture3D && Layout->TileKind() == RlmTileKind::Y &&
         Layout->StandardTiling() != RlmStandardTiling::None;
}

Box CopySide::LevelBox(uint32_t mip, uint32_t plane) const {
  const auto box = [&](uint32_t width, uint32_t height, uint32_t depth) {
    return Box{.Right = AlignUp(std::max(width, 1u), Format.BlockWidth()),
               .Bottom = AlignUp(std::max(height, 1u), Format.BlockHeight()),
               .Back = std::max(depth, 1u)};
  };
  if (Footprint) {
    return box(Footprint->Width >> mip, Footprint->Height >> mip, Footprint->Depth >> mip);
  }
  uint32_t width = Layout->MipWidth(mip), height = Layout->MipHeight(mip);
  if (plane >= ChromaPlane) {
    // The opaque format does not say how its chroma planes fill their rows, so they count whole.
    const uint32_t format = Layout->Format();
    width /= ChromaSubsampling(format);
    height /= format == RlmFormat::Opaque420 ? 2 : ChromaSubsampling(format);
  }
  return box(width, height, Layout->MipDepth(mip));
}

RlmOffsetRequest CopySide::Locate(uint32_t mip, uint32_t arraySlice, uint32_t depthSlice) const {
  constexpr uint32_t CubeFaces = 6;
  RlmOffsetRequest request{.ArrayIndex = arraySlice, .MipLevel = mip, .DepthSlice = depthSlice};
  if (Type() == RlmResourceType::Cube) {
    request.ArrayIndex = arraySlice / CubeFaces;
    request.CubeFace = arraySlice % CubeFaces;
  }
  return Layout->QueryOffset(request);
}

}  // namespace TORVA
