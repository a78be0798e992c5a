#include "blit/blitter/blitter_copy.h"

#include <algorithm>
#include <array>

#include "blit/blitter/sequences.h"
#include "commandlist/command_list.h"

namespace TORVA {
namespace {

// Pitches and extents stay below these.
constexpr uint32_t RegionLimit = 16384;
constexpr uint32_t SurfaceLimit = 32768;

const RlmLayout& MainLayout(const Resource& resource) { return *resource.Main.LayoutResource; }

bool IsBufferLayout(const Resource& resource) {
  return MainLayout(resource).Type() == RlmResourceType::Buffer;
}

std::array<const SurfaceRecord*, 4> AuxiliaryAreas(const Resource& resource) {
  return {&resource.Aux.MultisampleControl, &resource.ClearColor, &resource.Aux.HiZ,
          &resource.Aux.CompressionControl};
}

bool HasAuxiliaryArea(const Resource& resource) {
  return std::ranges::any_of(AuxiliaryAreas(resource), &SurfaceRecord::GpuVa);
}

// The engine moves compressed data as it is, so what describes that data has to follow.
void CopyAuxiliaryAreas(ChunkList& batch, const Resource& destination, const Resource& source) {
  const auto to = AuxiliaryAreas(destination);
  const auto from = AuxiliaryAreas(source);
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i]->GpuVa) EmitByteCopyBlit(batch, *to[i], *from[i]);
  }
}

ChunkList& SelectCopyEngine(CommandList& list) {
  list.SelectPipeline(PipelineKind::CopyEngine);
  return list.Batch();
}

// The engine neither converts nor compresses, and takes no part in protected sessions.
bool CanMoveBytes(const CommandList& list, const Resource& destination, const Resource& source) {
  return list.IsCopyList() && !list.IsInProtectedSession() &&
         destination.Aux.Mask == source.Aux.Mask && destination.Desc.Format == source.Desc.Format;
}

bool CanAddressTexels(const CommandList& list, const Resource& destination,
                      const Resource& source) {
  const auto isSimple = [](const Resource& resource) {
    return !resource.HasStencil && !hw::DescribeFormat(resource.Desc.Format).IsMultiPlane() &&
           !MainLayout(resource).Has(InfoFlags::TiledX);
  };
  const bool sameSwizzle = MainLayout(destination).Has(InfoFlags::StandardSwizzle) ==
                           MainLayout(source).Has(InfoFlags::StandardSwizzle);
  return isSimple(destination) && isSimple(source) &&
         (sameSwizzle || list.Info().Features.BlitterConvertsLayouts);
}

bool IsEitherReserved(const Resource& destination, const Resource& source) {
  return MainLayout(destination).Has(UsageFlags::Reserved) ||
         MainLayout(source).Has(UsageFlags::Reserved);
}

// Whether every subresource begins in the same row of both.
bool AreLaidOutAlike(const RlmLayout& a, const RlmLayout& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.Size() == b.Size() &&
         a.Pitch() == b.Pitch() && a.QPitch() == b.QPitch();
}

bool CoversBothWhole(const BlitCopyDesc& copy) {
  const auto isAllThereIs = [&](const CopySide& side) {
    const BlitFormat format = side.Format;
    return !side.Footprint && side.Layout->MipCount() == 1 && side.Layout->ArraySize() == 1 &&
           format.ToElements(copy.SourceBox) == format.ToElements(side.LevelBox(0));
  };
  const RlmLayout& to = *copy.Destination.Layout;
  const RlmLayout& from = *copy.Source.Layout;
  return copy.Position == Point3D{} && isAllThereIs(copy.Destination) &&
         isAllThereIs(copy.Source) && AreLaidOutAlike(to, from) &&
         to.TileKind() == from.TileKind() && to.StandardTiling() == from.StandardTiling();
}

bool FitsRegionLimits(const BlitCopyDesc& copy) {
  const auto pitchOf = [](const CopySide& side) {
    return side.Footprint ? side.Footprint->RowPitch : side.Layout->Pitch();
  };
  if (std::max(pitchOf(copy.Destination), pitchOf(copy.Source)) >= RegionLimit) return false;
  if (copy.Destination.IsInBuffer() || copy.Source.IsInBuffer()) return true;
  const BlitFootprint target = copy.Destination.Footprint.value_or(BlitFootprint{});
  return std::max({copy.SourceBox.Width(), copy.SourceBox.Height(), target.Width, target.Height}) <
         RegionLimit;
}

bool FitsSurfaceLimits(const Resource& resource) {
  return std::max<uint64_t>({resource.Desc.Width, resource.Desc.Height,
                             MainLayout(resource).Pitch()}) < SurfaceLimit;
}

bool IsBetweenTwoBuffers(const BlitCopyDesc& copy) {
  return copy.Destination.Address != copy.Source.Address && copy.Destination.IsInBuffer() &&
         copy.Source.IsInBuffer();
}

}  // namespace

bool CanCopyTextureRegionWithBlitter(const CommandList& list, const Resource& destination,
                                     const Resource& source, const BlitCopyDesc& copy) {
  if (!CanMoveBytes(list, destination, source) || !CanAddressTexels(list, destination, source)) {
    return false;
  }
  if (IsBetweenTwoBuffers(copy) && !(copy.Destination.Footprint && copy.Source.Footprint)) {
    return false;
  }
  // Auxiliary areas can only be copied whole.
  return FitsRegionLimits(copy) && (!HasAuxiliaryArea(source) || CoversBothWhole(copy));
}

void EmitCopyTextureRegionBlit(CommandList& list, const Resource& destination,
                               const Resource& source, const BlitCopyDesc& copy) {
  ChunkList& batch = SelectCopyEngine(list);
  CopyAuxiliaryAreas(batch, destination, source);
  if (IsBetweenTwoBuffers(copy)) {
    BuildFootprintCopySequence(batch, copy);
  } else {
    BuildBlockCopySequence(batch, copy);
  }
}

bool CanResourceCopyWithBlitter(const CommandList& list, const Resource& destination,
                                const Resource& source) {
  if (!CanMoveBytes(list, destination, source) || !CanAddressTexels(list, destination, source) ||
      IsEitherReserved(destination, source)) {
    return false;
  }
  if (destination.Desc.Has(ResourceFlags::UnorderedAccess) ||
      source.Desc.Has(ResourceFlags::UnorderedAccess | ResourceFlags::DepthStencil)) {
    return false;
  }
  if (IsBufferLayout(destination) && IsBufferLayout(source)) return true;
  return FitsSurfaceLimits(destination) && FitsSurfaceLimits(source) &&
         AreLaidOutAlike(MainLayout(destination), MainLayout(source));
}

void WalkResourceCopyRegions(CommandList& list, const Resource& destination,
                             const Resource& source) {
  ChunkList& batch = SelectCopyEngine(list);
  CopyAuxiliaryAreas(batch, destination, source);

  const CopySide to = CopySide::Of(destination);
  const CopySide from = CopySide::Of(source);
  if (to.Address == from.Address) {
    BuildBlockCopySequence(batch,
                           {.Destination = to, .Source = from, .SourceBox = from.LevelBox(0)});
  } else if (from.IsInBuffer()) {
    BuildBufferCopySequence(batch, to.Address, from.Address, from.Layout->Width());
  } else {
    BuildSurfaceCopySequence(batch, to, from);
  }
}

bool CanCopyBufferRegionWithBlitter(const CommandList& list, const Resource& destination,
                                    const Resource& source) {
  return CanMoveBytes(list, destination, source) && !IsEitherReserved(destination, source);
}

void WalkCopyBufferRegions(CommandList& list, const Resource& destination,
                           uint64_t destinationOffset, const Resource& source,
                           uint64_t sourceOffset, uint64_t byteCount) {
  ChunkList& batch = SelectCopyEngine(list);
  if (source.Aux.CompressionControl.GpuVa) {
    EmitByteCopyBlit(batch, destination.Aux.CompressionControl, source.Aux.CompressionControl);
  }

  BlitCopyDesc copy{
      CopySide::Of(destination), CopySide::Of(source), {}, {.Right = Low32(byteCount)}};
  copy.Destination.Address += destinationOffset;
  copy.Source.Address += sourceOffset;
  if (copy.Destination.Address == copy.Source.Address) {
    BuildBlockCopySequence(batch, copy);
  } else {
    BuildBufferCopySequence(batch, copy.Destination.Address, copy.Source.Address, byteCount);
  }
}

}  // namespace TORVA
