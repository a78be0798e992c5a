// The kernels that copy through unordered-access views on compute lists: a catalogue of 77 rows,
// each a view format and dimension with the kernel that copies elements of that format from the
// view in table slot 0 to the one in slot 1, and the copies that record them. A copy whose format
// no row serves is E_INVALIDARG before it records anything.

#pragma once

#include <cstdint>
#include <optional>

#include "blit/copy/texture_location.h"
#include "blit/kernels/internal_kernels.h"
#include "commandlist/command_list.h"
#include "platform/ddi/format.h"
#include "platform/ddi/views.h"
#include "resource/resource.h"

namespace TORVA {

struct Point3D;

inline constexpr uint32_t CopyKernelRowCount = 77;

struct CopyKernelRow {
  TORVA::Format ViewFormat;
  ViewDimension Dimension;
  uint32_t Program;  // 1 to 36; rows that share one copy alike.
  uint32_t GroupWidth;
};

const CopyKernelRow& CopyKernelRowAt(uint32_t index);

// The root signature of a variant (0: two views, 1: three) and the pipeline state of a row,
// created on the device's first use of each.
InternalPipeline EnsureCopyKernel(Device& device, uint32_t row, uint32_t variant);

// Rows by the element size in bits, for a view of a dimension. None for another size.
std::optional<uint32_t> ResourceCopyRow(ViewDimension dimension, uint32_t elementBits);
std::optional<uint32_t> RegionCopyRow(ViewDimension dimension, uint32_t elementBits);

// Bytes from one buffer to another, in elements as wide as the addresses and the count allow.
void CopyBufferOnComputeList(CommandList& list, const Resource& destination,
                             uint64_t destinationOffset, const Resource& source,
                             uint64_t sourceOffset, uint64_t byteCount);

// Every subresource of the source onto the destination, which has its description.
void CopyResourceOnComputeList(CommandList& list, const Resource& destination,
                               const Resource& source);

// A box of the source, the whole of it without one, to a position in the destination.
void CopyTextureRegionOnComputeList(CommandList& list, const TextureLocation& destination,
                                    const Point3D& position, const TextureLocation& source,
                                    const Box* box);

}  // namespace TORVA
