/*
 * Builds a resource from its description and drops its compression on request. Creation copies the
 * description, has the layout objects built from it, assigns addresses if the resource is placed,
 * and last caches what the main layout answers. Each step reads fields that the earlier ones set,
 * so their order is fixed.
 */
#include "resource/resource.h"

#include "adapter/adapter.h"
#include "device/device.h"
#include "hw/formats.h"
#include "resource/heap.h"

namespace TORVA {

Resource::Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
                   Origin source)
    : DdiObject(handle), Identity(identity), Source(source), m_device(device) {
  // The sibling may offer no such function; ProtectionTag then stays empty and Initialize passes
  // 0.
  const auto getTag = device.GetAdapter().SiblingAdapterFuncs[VideoAdapterDdi::GetProtectionTag];
  if (IsProtected() && getTag) ProtectionTag = getTag(identity.ProtectedSession);
}

Resource::Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
                   const ResourceDescription& description, const LayoutOptions& options,
                   const ClearValue* clearValue)
    : Resource(handle, device, identity, Origin::Created) {
  Initialize(description, options, clearValue);
  KeepLayoutAnswers();
}

Resource::~Resource() { ReleaseBacking(); }

void Resource::KeepLayoutAnswers() {
  if (!Main.LayoutResource) return;
  MainAnswers = LayoutAnswers(*Main.LayoutResource);
  Planar = m_device.GetAdapter().Layout().IsPlanar(hw::DescribeFormat(Desc.Format).RlmFormat);
}

void Resource::Initialize(const ResourceDescription& description, LayoutOptions options,
                          const ClearValue* clearValue) {
  Adopt(description, clearValue);
  Reserved = options.Reserved;
  Presentable = options.Presentable;
  CpuVisible = options.CpuVisible;
  ExtensionLayout = options.ExtensionLayout;

  // Overwrites whatever the caller put into these two options.
  options.HasProtectedSession = IsProtected();
  options.ProtectionTag = ProtectionTag.value_or(0);
  BuildLayout(options);

  // Needs the finished layouts. A placement at 0x400000 with offset 0x20000 gives 0x420000, unless
  // the surface is swizzled or gets a private range.
  if (IsPlaced()) {
    Main.Offset = Desc.PlacementOffset;
    AssignAddresses(Placement->Address(), Placement->Main.Handle, Main.Offset);
  }
}

void Resource::Adopt(const ResourceDescription& description, const ClearValue* clearValue) {
  Desc = description;
  HasStencil = hw::DescribeFormat(Desc.Format).HasStencil();
  AccelerationStructure = Desc.IsAccelerationStructure();
  if (Desc.hPlacement) {
    Placement = &Required(Desc.hPlacement);
    OwningHeap = Placement->OwningHeap;
  }

  if (clearValue) {
    OptimizedClearValue = *clearValue;
  } else if (Desc.IsDepthStencil()) {
    // Without a clear value from the caller, a depth buffer assumes a clear to depth 1.0 in its
    // own format.
    OptimizedClearValue.Format = Desc.Format;
    OptimizedClearValue.DepthStencil.Depth = 1.0f;
  }
}

void Resource::DropCompression() {
  // Must precede the changes to Aux; a second call would save the reduced state instead. A mask of
  // 0x1B becomes 0x03, which keeps HiZ and stencil.
  SavedAux = Aux;
  Aux.Mask &= ~(AuxMask::MultisampleControl | AuxMask::ColorCompression | AuxMask::Compression);
  Aux.HiZCompressed = false;
  if (Stencil.LayoutResource) Stencil.LayoutResource->SetInfoFlags(InfoFlags::RenderCompressed, {});
}

}  // namespace TORVA
