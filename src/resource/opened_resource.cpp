// A resource that another device created. All that is known of it is what its layout object says.

#include <algorithm>

#include "adapter/adapter.h"
#include "device/device.h"
#include "hw/formats.h"
#include "resource/heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// Cubes and primaries count as 2D textures. A type not listed is treated as a buffer.
ResourceDimension DimensionOf(RlmResourceType type) {
  switch (type) {
    case RlmResourceType::Texture1D: return ResourceDimension::Texture1D;
    case RlmResourceType::Texture2D:
    case RlmResourceType::Cube:
    case RlmResourceType::Primary: return ResourceDimension::Texture2D;
    case RlmResourceType::Texture3D: return ResourceDimension::Texture3D;
    default: return ResourceDimension::Buffer;
  }
}

// Several formats share one code of the library.
Format LowestFormatWithCode(uint32_t code) {
  // Takes the first matching row, so the answer is the lowest format only while the table is
  // sorted that way. The exact format used by the creator cannot be recovered from a shared code.
  // A code without a row gives Unknown.
  const auto row = std::ranges::find(hw::FormatDescTable, code, &hw::FormatDesc::RlmFormat);
  return row == hw::FormatDescTable.end() ? Format::Unknown : row->Id;
}

// Standard tiles are tested before TiledY because layouts with large tiles carry the TiledY flag
// too and would be taken for plain Y tiling. If no flag matches, the layout keeps its default.
ResourceAllocation OpenedAllocationOf(const RlmLayout& layout) {
  ResourceAllocation allocation{.ResourceDataSize = layout.Size(),
                                .ResourceDataAlignment = layout.Alignment(),
                                .AdditionalDataHeaderAlignment = 1,
                                .AdditionalDataAlignment = 1};
  if (layout.Has(InfoFlags::Linear)) {
    allocation.Layout = TextureLayout::RowMajor;
  } else if (layout.Has(InfoFlags::StandardTiles)) {
    allocation.Layout = TextureLayout::StandardSwizzle;
  } else if (layout.Has(InfoFlags::TiledY)) {
    allocation.Layout = TextureLayout::TiledY;
  } else if (layout.Has(InfoFlags::TiledX)) {
    allocation.Layout = TextureLayout::TiledX;
  }
  // Only the first five markers are set here, whereas SetLayoutCode fills them all.
  constexpr size_t OpenedMarkerCount = 5;
  if (IsDriverLayout(allocation.Layout)) {
    std::fill_n(allocation.LayoutMarkers.begin(), OpenedMarkerCount, 0xFF);
  }
  return allocation;
}

}  // namespace

// The layout has to be rebuilt first, since the steps after it read Main.LayoutResource. The
// delegated constructor has finished by then, so an exception leaving this body runs the
// destructor on a partly filled resource.
Resource::Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
                   const OpenHeapArgs& args)
    : Resource(handle, device, identity, Origin::Opened) {
  AccelerationStructure = HasAny(args.InitialState, ResourceStates::AccelerationStructure);
  RebuildLayout(Required(args.pAllocation));
  if (device.GetAdapter().IsCompressionEnabled()) AdoptUnifiedAux();
  CpuVisible = !Main.LayoutResource->Has(InfoFlags::NotCpuVisible);
  DescribeOpened();
  KeepLayoutAnswers();
}

// The library recreates the layout object from the private data that came with the allocation. A
// null result is reported as E_OUTOFMEMORY.
void Resource::RebuildLayout(const OpenedAllocation& allocation) {
  Main.LayoutResource = m_device.Layout().RebuildLayout(allocation.pPrivateDriverData);
  Require(Main.LayoutResource, E_OUTOFMEMORY);
  Main.Handle = allocation.hAllocation;
}

// Auxiliary surfaces with layout objects of their own do not travel with the allocation.
void Resource::AdoptUnifiedAux() {
  const RlmFlags flags = Main.LayoutResource->Flags();
  // All three conditions must hold: the layout is compressed, it carries its auxiliary parts
  // inside, and none are kept separately. Otherwise the mask is left alone and no part is adopted.
  if (!flags.Has(InfoFlags::Compressed) || !flags.Has(UsageFlags::UnifiedAuxiliary) ||
      flags.Has(InfoFlags::SeparateAuxiliary)) {
    return;
  }
  // An adopted part has no layout of its own, so its record refers to the same layout object as
  // the main surface.
  const auto adopt = [&](UsageFlags part, SurfaceRecord& surface, AuxMask bits) {
    if (!flags.Has(part)) return;
    Aux.Mask |= bits;
    surface.LayoutResource = Main.LayoutResource;
  };
  // The mask is assigned here and only added to below, so this must come first. Flags with
  // CompressionControl and ClearColor, for example, end as Unified, Compression, ClearColor and
  // ColorCompression.
  Aux.Mask = AuxMask::Unified;
  adopt(UsageFlags::CompressionControl, Aux.CompressionControl, AuxMask::Compression);
  adopt(UsageFlags::HierarchicalDepth, Aux.HiZ, AuxMask::HiZ);
  adopt(UsageFlags::MultisampleControl, Aux.MultisampleControl, AuxMask::MultisampleControl);
  adopt(UsageFlags::ClearColor, ClearColor, AuxMask::ClearColor | AuxMask::ColorCompression);
}

// Rebuilds the description from the layout object. The format must be set before HasStencil is
// worked out from it, and the allocation before the size is copied from it.
void Resource::DescribeOpened() {
  const RlmLayout& layout = *Main.LayoutResource;
  Desc.Dimension = DimensionOf(layout.Type());
  Desc.Width = layout.Width();
  Desc.Height = layout.Height();
  Desc.DepthOrArraySize = static_cast<uint16_t>(layout.DepthOrArraySize());
  Desc.MipLevels = static_cast<uint16_t>(layout.MipCount());
  Desc.Format = LowestFormatWithCode(layout.Format());
  // A layout that reports 0 samples is described as having 1.
  Desc.SampleCount = std::max(layout.SampleCount(), 1u);
  Desc.SampleQuality = layout.SamplePattern() == RlmSamplePattern::Center ? CenterSamplePattern
                                                                          : StandardSamplePattern;
  HasStencil = hw::DescribeFormat(Desc.Format).HasStencil();
  Allocation = OpenedAllocationOf(layout);
  Main.Size = Allocation.ResourceDataSize;
}

}  // namespace TORVA
