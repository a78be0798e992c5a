// CopyBufferRegion: a run of bytes from one buffer to another.

#include "blit/blitter/blitter_copy.h"
#include "blit/copy/copy_draw.h"
#include "blit/kernels/copy_kernels.h"
#include "resource/extension_channel.h"

namespace TORVA {

// Sends the copy down the first path that takes it: the compute copy, the blitter, or draws on the
// 3D pipeline. The batched barriers are flushed ahead of that choice, so they precede the copy on
// whichever path it takes. The draws are bracketed by one flush before them and another after.
void CommandList::CopyBufferRegion(const Resource* destination, uint64_t destinationOffset,
                                   const Resource* source, uint64_t sourceOffset,
                                   uint64_t byteCount) {
  if (byteCount == 0) return;
  ++Work.Copies;
  FlushBarrierBatch();
  // A copy that ends here has already been counted and has flushed the barriers.
  if (!destination || !source || HandleExtensionCopy(source, Blit.ExtensionValue)) return;

  if (IsComputeByDefault()) {
    return CopyBufferOnComputeList(*this, *destination, destinationOffset, *source, sourceOffset,
                                   byteCount);
  }
  if (CanCopyBufferRegionWithBlitter(*this, *destination, *source)) {
    return WalkCopyBufferRegions(*this, *destination, destinationOffset, *source, sourceOffset,
                                 byteCount);
  }

  CopyKernelDesc desc{
      {CopySide::Of(*destination), CopySide::Of(*source)}, CopyMode::Buffer, byteCount};
  desc.Destination.Address += destinationOffset;
  desc.Source.Address += sourceOffset;
  desc.UncachedDestination = WantsUncachedCopies(m_adapter, *destination);
  BeginCopyDraws(*this, FlushPreset::BeforeBufferCopy);
  RecordCopyDraws(*this, desc, FlushPreset::AfterBufferCopy);
}

}  // namespace TORVA
