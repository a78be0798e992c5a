/*
 * Turns a depth-stencil view into the hardware commands for depth, stencil and hierarchical depth,
 * plus the facts about the view that are kept beside them. Init checks the dimension and the
 * resource, then calls three builders that do not depend on one another. Depth and stencil share
 * one template for their common fields, and all three commands get their caching and protection
 * fields from SetDepthMocs. A builder whose surface the resource lacks returns a default command.
 * Nothing is stored between calls, and the result refers to its resource by a plain pointer.
 */
#include "descriptor/views.h"
#include "device/device.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

template <class Command>
void SetDepthMocs(Command& command, const Resource& resource, CachePolicy policy) {
  command.Set(command.Mocs, resource.GetDevice().GetAdapter().CacheControl(policy));
  command.Set(command.Protected, resource.IsProtected());
}

// What the depth buffer and the stencil buffer describe alike.
template <class Command>
Command DescribeDepthSurface(const Resource& resource, const SurfaceRecord& surface,
                             const DepthStencilViewDesc& view, CachePolicy policy) {
  // Pitches, mip tail and tiling come from the surface's own layout, so stencil gets its own
  // values. Width, height and the reserved flag come from the resource and its main layout for
  // both surfaces.
  const RlmLayout& layout = *surface.LayoutResource;
  const bool isCube = view.Dimension == ViewDimension::TextureCube;

  Command command;
  command.Set(command.Type, isCube ? hw::SurfaceType::Cube : hw::SurfaceType::Texture2D);
  command.Set(command.Address, surface.GpuVa);
  // Fields named Minus1 hold one less than the size, so a width of 1920 is stored as 1919. A size
  // of 0 cannot be expressed.
  command.Set(command.WidthMinus1, resource.Desc.Width - 1);
  command.Set(command.HeightMinus1, resource.Desc.Height - 1);
  command.Set(command.PitchMinus1, layout.Pitch() - 1);
  command.Set(command.QPitchDiv4, layout.QPitch() / 4);
  command.Set(command.MipTailStart, layout.MipTailStart());
  command.Set(command.TiledResourceMode, layout.TiledResourceMode(RlmSurfaceKind::Main));
  command.Set(command.CornerTexelMode, resource.ExtensionLayout);
  command.Set(command.ReservedResource, resource.Main.LayoutResource->Has(UsageFlags::Reserved));
  command.Set(command.Lod, view.Slices.MipSlice);
  // Slices 2 to 5 arrive as FirstSlice 2 and SliceCount 4, which gives a first element of 2 and a
  // depth and extent of 3 each.
  command.Set(command.MinArrayElement, view.Slices.FirstSlice);
  command.Set(command.DepthMinus1, view.Slices.SliceCount - 1);
  command.Set(command.ViewExtentMinus1, view.Slices.SliceCount - 1);
  SetDepthMocs(command, resource, policy);
  return command;
}

hw::DepthBuffer BuildDepthBuffer(const Resource& resource, const DepthStencilViewDesc& view) {
  auto depth =
      DescribeDepthSurface<hw::DepthBuffer>(resource, resource.Main, view, CachePolicy::Depth);
  depth.Set(depth.Format, DepthFormatOf(view.Format));
  depth.Set(depth.WriteEnable, !HasAny(view.Flags, DepthStencilViewFlags::ReadOnlyDepth));
  depth.Set(depth.HizEnable, resource.Has(AuxMask::HiZ));
  depth.SetCompressed(resource.Has(AuxMask::Compression));
  return depth;
}

hw::StencilBuffer BuildStencilBuffer(const Resource& resource, const DepthStencilViewDesc& view) {
  if (!resource.Has(AuxMask::Stencil)) return {};
  // A view in a format without stencil must not write the stencil surface, even where the resource
  // has one.
  const bool readOnly = HasAny(view.Flags, DepthStencilViewFlags::ReadOnlyStencil) ||
                        view.Format == Format::D16Unorm || view.Format == Format::D32Float;

  auto stencil = DescribeDepthSurface<hw::StencilBuffer>(resource, resource.Stencil, view,
                                                         CachePolicy::Stencil);
  stencil.Set(stencil.WriteEnable, !readOnly);
  // Stencil compression is a property of the stencil layout itself; the resource's auxiliary mask,
  // which decides it for depth, is not asked.
  stencil.SetCompressed(resource.Stencil.LayoutResource->Has(InfoFlags::RenderCompressed));
  return stencil;
}

hw::HierDepthBuffer BuildHierDepthBuffer(const Resource& resource) {
  if (!resource.Has(AuxMask::HiZ)) return {};

  hw::HierDepthBuffer hiZ;
  const RlmLayout& main = *resource.Main.LayoutResource;
  // With unified auxiliary data, the main layout also describes the hierarchical depth through its
  // Aux values. Otherwise that surface has a layout of its own, in which it is the main surface.
  // The address comes from the same record either way.
  if (main.Has(UsageFlags::UnifiedAuxiliary)) {
    hiZ.Set(hiZ.PitchMinus1, main.AuxPitch() - 1);
    hiZ.Set(hiZ.QPitchDiv4, main.AuxQPitch() / 4);
    hiZ.Set(hiZ.TiledResourceMode, main.TiledResourceMode(RlmSurfaceKind::HierarchicalDepth));
  } else {
    const RlmLayout& own = *resource.Aux.HiZ.LayoutResource;
    hiZ.Set(hiZ.PitchMinus1, own.Pitch() - 1);
    hiZ.Set(hiZ.QPitchDiv4, own.QPitch() / 4);
    hiZ.Set(hiZ.TiledResourceMode, own.TiledResourceMode(RlmSurfaceKind::Main));
  }
  hiZ.Set(hiZ.WriteThrough, resource.Aux.HiZCompressed);
  hiZ.Set(hiZ.Address, resource.Aux.HiZ.GpuVa);
  SetDepthMocs(hiZ, resource, CachePolicy::HierarchicalDepth);
  return hiZ;
}

}  // namespace

hw::DepthFormat DepthFormatOf(Format format) {
  // Comparing the typeless parent catches the whole R24G8 family at once, D24UnormS8Uint included.
  // What is neither in that family nor 16-bit below ends up as D32Float.
  if (hw::DescribeFormat(format).TypelessFormat == Format::R24G8Typeless) {
    return hw::DepthFormat::D24UnormX8;
  }
  const bool is16Bit = format == Format::R16Typeless || format == Format::D16Unorm;
  return is16Bit ? hw::DepthFormat::D16Unorm : hw::DepthFormat::D32Float;
}

std::optional<DepthStencilViewDescriptor> DepthStencilView::Init(const DepthStencilViewDesc& view) {
  using enum ViewDimension;
  if (view.Dimension != Texture1D && view.Dimension != Texture2D && view.Dimension != TextureCube) {
    return std::nullopt;
  }
  // A null resource still gives a descriptor, a default one, whereas the unsupported dimension
  // above gives no value at all. Callers can tell the two apart.
  Resource* resource = view.hResource.ObjectOrNull();
  if (!resource) return DepthStencilViewDescriptor();

  const ViewSlices& slices = view.Slices;
  // WholeResource demands a single-mip resource as well as full slice coverage: 6 slices from
  // slice 0 of a 6-slice array qualify, but not if the resource has 2 mips. The clear value
  // address is 0 without hierarchical depth.
  return DepthStencilViewDescriptor{
      .Depth = BuildDepthBuffer(*resource, view),
      .Stencil = BuildStencilBuffer(*resource, view),
      .HierDepth = BuildHierDepthBuffer(*resource),
      .Target = resource,
      .OptimizedClearValue = resource->OptimizedClearValue,
      .SampleCount = resource->Main.LayoutResource->SampleCount(),
      .ClearValueAddress = resource->Has(AuxMask::HiZ) ? resource->ClearColor.GpuVa : 0,
      .WholeResource = slices.MipSlice == 0 && slices.FirstSlice == 0 &&
                       resource->Desc.MipLevels == 1 &&
                       slices.SliceCount == resource->Desc.DepthOrArraySize};
}

}  // namespace TORVA
