// The surface states that a copy draw binds. An encoder describes the whole surface of one side
// once, and then narrows a copy of that state for each piece.

#pragma once

#include <cstdint>

#include "adapter/adapter.h"
#include "blit/copy/copy_format.h"

namespace TORVA {

enum class CopyRole { Source, Destination, UncachedDestination };

// One two-dimensional image of a surface.
struct SurfaceSlice {
  uint32_t Mip = 0;
  uint32_t ArraySlice = 0;
  uint32_t DepthSlice = 0;
  uint32_t Plane = 0;
};

// A stretch of a buffer, seen as rows that follow each other without a gap.
struct BufferRectangle {
  uint32_t Pitch() const { return Width * ElementBytes; }
  uint64_t Bytes() const { return uint64_t{Pitch()} * Rows; }

  uint32_t Width = 0;
  uint32_t Rows = 1;
  uint32_t ElementBytes = 1;  // 1 or 16.
};

struct CopySurface {
  // A buffer's width is its number of entries.
  void SetWidth(uint32_t width);
  bool IsBuffer() const { return State.Get(State.Type) == hw::SurfaceType::Buffer; }

  hw::SurfaceState State;
  uint32_t Width = 0;  // May be more than the state can hold.
  // From the state's address to the slice's first element, in the side's own elements and rows.
  uint32_t OffsetX = 0;
  uint32_t OffsetY = 0;
};

class CopySurfaceEncoder {
 public:
  // `side` must outlive the encoder. With `rawSamples`, each sample counts as a texel of its own.
  CopySurfaceEncoder(const Adapter& adapter, const CopySide& side, CopyRole role,
                     bool rawSamples = false);

  CopySurface Encode(const SurfaceSlice& slice, const CopyFormat& format) const;
  hw::SurfaceState Encode(const BufferRectangle& rectangle, uint64_t offset) const;

 private:
  void DescribeLayout(const Adapter& adapter, CopyRole role);
  void DescribeExtent(uint32_t samples);
  void DescribeVolume();
  void DescribeBlocks();
  void DescribeAuxSurface();

  void AddressLevel(CopySurface& surface, const SurfaceSlice& slice,
                    const CopyFormat& format) const;
  void AddressByOffset(CopySurface& surface, const SurfaceSlice& slice,
                       const CopyFormat& format) const;
  void AddressTiledVolume(CopySurface& surface, const SurfaceSlice& slice,
                          const CopyFormat& format) const;
  void AddressPlane(CopySurface& surface, const SurfaceSlice& slice) const;

  void MoveToLevel(CopySurface& surface, const RlmOffsetRequest& place, uint32_t rows,
                   float scale) const;
  void SelectMip(hw::SurfaceState& state, uint32_t mip) const;
  void ApplyScale(CopySurface& surface, const CopyFormat& format) const;
  void ApplyArraySize(hw::SurfaceState& state, uint32_t arraySlice) const;
  void DisableEmptyMipTail(hw::SurfaceState& state) const;
  uint32_t ElementBytes() const;

  LayoutContext& m_layouts;
  const CopySide& m_side;
  const RlmLayout& m_layout;
  const bool m_isSource;
  const BlitFootprint m_extent;  // The side's footprint, or the same of its layout.
  const bool m_blockCompressed;
  CopySurface m_whole;
};

}  // namespace TORVA
