// The one form in which the driver sees a resource's description, whichever version of the record
// the runtime passed, and the rewrites that creation and the allocation query both apply to it.

#pragma once

#include <cstdint>

#include "platform/ddi/resource.h"

namespace TORVA {

class Device;

enum class ResourceArgsVersion : uint8_t { Ddi12_2, Ddi12_70, Ddi12_80 };

struct ResourceDescription : ResourceArgs {
  MipRegion FeedbackRegion;  // Zero in the oldest version.
  ResourceArgsVersion Version = ResourceArgsVersion::Ddi12_80;

  bool Has(ResourceFlags flags) const { return HasAny(Flags, flags); }
  bool IsBuffer() const { return Dimension == ResourceDimension::Buffer; }
  bool Is3D() const { return Dimension == ResourceDimension::Texture3D; }
  bool IsDepthStencil() const { return Has(ResourceFlags::DepthStencil); }
  bool IsMultisampled() const { return SampleCount >= 2; }
  uint32_t Depth() const { return Is3D() ? DepthOrArraySize : 1; }
  uint32_t ArraySize() const { return Is3D() ? 1 : DepthOrArraySize; }

  bool IsAccelerationStructure() const {
    return Version == ResourceArgsVersion::Ddi12_80
               ? Has(ResourceFlags::AccelerationStructure)
               : HasAny(InitialState, ResourceStates::AccelerationStructure);
  }
};

inline ResourceDescription Describe(const ResourceArgs& args) {
  return {args, {}, ResourceArgsVersion::Ddi12_2};
}
inline ResourceDescription Describe(const ResourceArgs_Ddi12_70& args) {
  return {args.Common, args.FeedbackRegion, ResourceArgsVersion::Ddi12_70};
}
inline ResourceDescription Describe(const ResourceArgs_Ddi12_80& args) {
  return {args.Common, args.FeedbackRegion, ResourceArgsVersion::Ddi12_80};
}

// The part that every version has, for the few changes that are made in the caller's own record.
inline ResourceArgs& CommonArgs(ResourceArgs& args) { return args; }
inline ResourceArgs& CommonArgs(ResourceArgs_Ddi12_70& args) { return args.Common; }
inline ResourceArgs& CommonArgs(ResourceArgs_Ddi12_80& args) { return args.Common; }

// Clears the extension-heap marker and answers whether it was set.
inline bool TakeExtensionHeapMarker(ResourceArgs& args) {
  const bool marked = args.Width & ExtensionHeapMarker;
  if (marked) args.Width &= ~ExtensionHeapMarker;
  return marked;
}

// Gives a sampler-feedback map the ordinary format that it is laid out in, and answers whether the
// description was that of such a map.
bool ReplaceSamplerFeedbackFormat(ResourceDescription& description);

// Throws E_INVALIDARG for a format or dimension that the driver's tables have no row for.
void RequireKnownFormat(const ResourceDescription& description);

// What a pending extension record asks of the layout, beyond its changes to the description.
struct ExtensionRequest {
  bool ExtensionLayout = false;
  bool CompressionForbidden = false;
};

enum class ExtensionUse {
  Query,     // The record stays pending, and a batch moves on to its next entry.
  Creation,  // A record that serves one creation is used up.
};

// Applies the calling thread's pending extension record, if it is one that concerns resources.
ExtensionRequest ApplyExtensionRequest(ResourceDescription& description, const Device& device,
                                       ExtensionUse use);

}  // namespace TORVA
