// What the copies of the copy kernels share: the row that a copy binds, the views that it creates
// for both sides, and the patches that fit them to what the kernels reach.

#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/bytes.h"
#include "blit/kernels/copy_kernels.h"
#include "blit/kernels/internal_kernels.h"
#include "descriptor/view_encoding.h"

namespace TORVA {

inline constexpr uint32_t CopyElementsPerGroup = 16;
inline constexpr uint32_t MaxPassWidth = 16384;  // The surface's width field holds no more.

inline ViewDimension DimensionOf(const Resource& resource) {
  switch (resource.Desc.Dimension) {
    case ResourceDimension::Texture1D: return ViewDimension::Texture1D;
    case ResourceDimension::Texture3D: return ViewDimension::Texture3D;
    default: return ViewDimension::Texture2D;
  }
}

// A view as the kernels reach it, in the heap of the pass.
struct CopyView {
  hw::SurfaceState& State() const { return *reinterpret_cast<hw::SurfaceState*>(Place.Cpu); }
  BlitDescriptorPool::Place Place;
};

struct ViewPlace {
  const TORVA::Resource* Resource;
  uint32_t Mip = 0;
  uint32_t Slice = 0;
  std::optional<uint32_t> Plane;  // Of a planar resource; else the row's.
};

// One kernel copy: the pass, and the row whose kernel is bound.
class KernelCopy {
 public:
  explicit KernelCopy(CommandList& list) : m_pass(list) {}

  CommandList& List() const { return m_pass.List(); }

  void Use(uint32_t row) {
    m_pass.Bind(EnsureCopyKernel(List().GetDevice(), row, 0));
    m_row = row;
  }
  uint32_t Row() const { return m_row; }

  // The source's view, then the destination's, and the table bound at them.
  std::pair<CopyView, CopyView> WriteViews(const ViewPlace& source, const ViewPlace& destination) {
    m_pass.ReserveDescriptors(2);
    const CopyView from = WriteView(source);
    const CopyView to = WriteView(destination);
    CallListDdi(List(), ListDdi::SetComputeRootDescriptorTable, InternalSignature::ViewTable,
                from.Place.Gpu);
    return {from, to};
  }

  void SetConstants(std::span<const uint32_t> constants) {
    CallListDdi(List(), ListDdi::SetComputeRoot32BitConstants, InternalSignature::Constants,
                Low32(constants.size()), constants.data(), 0u);
  }

  void Dispatch(uint32_t width, uint32_t height, uint32_t depth) {
    m_pass.Dispatch({(width + CopyElementsPerGroup - 1) / CopyElementsPerGroup, height, depth});
  }

  void Finish() { m_pass.Finish(); }

 private:
  CopyView WriteView(const ViewPlace& place) {
    const Resource& resource = *place.Resource;
    const CopyKernelRow& row = CopyKernelRowAt(m_row);
    UnorderedAccessViewDesc desc{
        .hResource = resource.Handle(), .Format = row.ViewFormat, .Dimension = row.Dimension};
    const bool planar = row.Dimension == ViewDimension::Texture2D && IsPlanar(resource);
    const uint32_t rowPlane = m_row == 21 || m_row == 54 ? 1 : 0;
    desc.Texture = {{place.Mip, place.Slice, resource.Desc.DepthOrArraySize - place.Slice},
                    planar ? place.Plane.value_or(rowPlane) : 0u};
    return CopyView{m_pass.CreateView(desc)};
  }

  InternalComputePass m_pass;
  uint32_t m_row = 0;
};

// The elements of a level in a view of a copy format: 96-bit texels are three dwords and block
// formats count blocks.
struct LevelElements {
  LevelElements(const Resource& resource, uint32_t mip)
      : Format(hw::DescribeFormat(resource.Desc.Format)) {
    const RlmLayout& layout = *resource.Main.LayoutResource;
    const auto blocks = [](uint32_t size, uint32_t block) {
      return std::max(DivideRoundingUp(size, std::max(block, 1u)), 1u);
    };
    Width =
        blocks(layout.MipWidth(mip), Format.BlockWidth()) * (Format.BitsPerElement == 96 ? 3 : 1);
    Height = blocks(layout.MipHeight(mip), Format.BlockHeight());
  }

  // Such views cannot name their level by its number, since a level's size in those elements is
  // not the first level's halved, so they begin at the level instead.
  bool StartAtTheLevel(const Resource& resource) const {
    return (Format.BitsPerElement == 96 || Format.IsBlockCompressed()) && !resource.Desc.Is3D();
  }

  const hw::FormatDesc& Format;
  uint32_t Width;
  uint32_t Height;
};

// Moves a view to a level of its resource, and `first` elements into it, where its elements are
// not those of the level's own format.
void PatchTextureView(hw::SurfaceState& view, const Resource& resource, uint32_t mip,
                      uint32_t slice, uint32_t first = 0, uint32_t width = 0);

// Points a view at a surface that its resource keeps apart from the main one: its stencil plane,
// or a plane of its own.
void PatchViewToSurface(hw::SurfaceState& view, const SurfaceRecord& surface);

inline uint32_t RequireRow(std::optional<uint32_t> row) {
  Require(row.has_value());
  return *row;
}

}  // namespace TORVA
