/*
 * Forwards the runtime's copy, resolve and immediate-write calls to the CommandList methods that
 * record them. A typical body checks its handles and pointers inside the frame, unwraps them with
 * Object() and makes one call on the list. No state is kept here. Unlike the draw and metacommand
 * DDIs, these bodies neither flush barriers nor count work, so both are left to the methods they
 * call.
 */
#include "ddi/commandlist/resource_copy_ddis.h"

#include "blit/copy/texture_location.h"
#include "commandlist/command_list.h"
#include "ddi/frames.h"

namespace TORVA {

void DdiCommandListResourceCopy::CopyTextureRegion(
    D3D12DDI_HCOMMANDLIST hList, const CopyLocation* destination, CopyLocationTag destinationTag,
    uint32_t x, uint32_t y, uint32_t z, const CopyLocation* source, CopyLocationTag sourceTag,
    const Box* sourceBox) noexcept {
  // Defined outside the frame but called inside it, so a failed check is raised where the frame
  // can deal with it and not directly in a noexcept function.
  const auto locate = [](const CopyLocation* location, CopyLocationTag tag) {
    Require(location && location->hResource);
    return TextureLocation{location->hResource.Object(), location->Position, tag};
  };
  ListFrame(hList, [&](CommandList& list) {
    // The order in which the two locations are checked is unspecified, as they are arguments of
    // one call. The box is passed on unchecked, because a null box is Direct3D's way to ask for
    // the whole source subresource.
    list.CopyTextureRegion(locate(destination, destinationTag), {x, y, z},
                           locate(source, sourceTag), sourceBox);
  });
}

void DdiCommandListResourceCopy::ResourceCopy(D3D12DDI_HCOMMANDLIST hList,
                                              D3D10DDI_HRESOURCE hDestination,
                                              D3D10DDI_HRESOURCE hSource) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // Both handles are checked before either is unwrapped, so the list never sees a copy with one
    // side missing.
    Require(hDestination && hSource);
    list.ResourceCopy(hDestination.Object(), hSource.Object());
  });
}

void DdiCommandListResourceCopy::CopyTiles(D3D12DDI_HCOMMANDLIST hList, D3D10DDI_HRESOURCE hTiled,
                                           const TiledResourceCoordinate* start,
                                           const TileRegionSize* size, D3D10DDI_HRESOURCE hBuffer,
                                           uint64_t bufferOffset, TileCopyFlags flags) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // The coordinate and the size are dereferenced below, so they are checked together with the
    // handles.
    Require(hTiled && hBuffer && start && size);
    list.CopyTiles(hTiled.Object(), *start, *size, hBuffer.Object(), bufferOffset, flags);
  });
}

void DdiCommandListResourceCopy::CopyBufferRegion(D3D12DDI_HCOMMANDLIST hList,
                                                  BufferPlacement destination,
                                                  BufferPlacement source,
                                                  uint64_t byteCount) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // Only the handles are checked. Offsets and byte count go through as given, so range checks
    // are not done at this level.
    Require(destination.hResource && source.hResource);
    list.CopyBufferRegion(destination.hResource.Object(), destination.Offset,
                          source.hResource.Object(), source.Offset, byteCount);
  });
}

void DdiCommandListResourceCopy::AtomicCopyBuffer(D3D12DDI_HCOMMANDLIST hList,
                                                  BufferPlacement destination,
                                                  BufferPlacement source,
                                                  uint32_t elementSize) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(destination.hResource && source.hResource);
    // The element size is passed along as an argument, so this one method receives every width the
    // runtime asks for, whatever its name suggests.
    list.AtomicCopyBufferUINT64(destination.hResource.Object(), destination.Offset,
                                source.hResource.Object(), source.Offset, elementSize);
  });
}

void DdiCommandListResourceCopy::ResourceResolveSubresource(
    D3D12DDI_HCOMMANDLIST hList, D3D10DDI_HRESOURCE hDestination, uint32_t destinationSubresource,
    D3D10DDI_HRESOURCE hSource, uint32_t sourceSubresource, Format format) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(hDestination && hSource);
    // The handles are tested first because Object() is called on them; Required then turns the
    // resulting pointers into the references that this method takes, unlike the copies above.
    list.ResourceResolveSubresource(Required(hDestination.Object()), destinationSubresource,
                                    Required(hSource.Object()), sourceSubresource, format);
  });
}

void DdiCommandListResourceCopy::ResourceResolveSubresourceRegion(
    D3D12DDI_HCOMMANDLIST hList, D3D10DDI_HRESOURCE hDestination, uint32_t destinationSubresource,
    uint32_t x, uint32_t y, D3D10DDI_HRESOURCE hSource, uint32_t sourceSubresource,
    const Rect* sourceRect, Format format, ResolveMode mode) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(hDestination && hSource);
    // x and y place the result in the destination, while the rectangle selects from the source.
    // The rectangle may be null, which in Direct3D means the whole source subresource, so it is
    // not checked.
    list.ResourceResolveSubresourceRegion(Required(hDestination.Object()), destinationSubresource,
                                          x, y, Required(hSource.Object()), sourceSubresource,
                                          sourceRect, format, mode);
  });
}

void DdiCommandListResourceCopy::WriteBufferImmediate(
    D3D12DDI_HCOMMANDLIST hList, uint32_t count, const WriteBufferImmediateParameter* writes,
    const WriteBufferImmediateMode* modes) noexcept {
  // Nothing is checked here: the count and both arrays reach the list as they came. In Direct3D
  // the modes array may be null, which gives every write the default mode, so a check on it here
  // would refuse valid calls.
  ListFrame(hList, [&](CommandList& list) { list.WriteBufferImmediate(count, writes, modes); });
}

}  // namespace TORVA
