// The runtime's records for copies and immediate writes.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/rect.h"

namespace TORVA {

// In texels. Right, Bottom and Back are exclusive.
struct Box {
  uint32_t Left = 0;
  uint32_t Top = 0;
  uint32_t Front = 0;
  uint32_t Right = 0;
  uint32_t Bottom = 1;
  uint32_t Back = 1;

  constexpr uint32_t Width() const { return Right - Left; }
  constexpr uint32_t Height() const { return Bottom - Top; }
  constexpr uint32_t Depth() const { return Back - Front; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top || Back <= Front; }
  bool operator==(const Box&) const = default;
};
static_assert(sizeof(Box) == 24);

struct BufferPlacement {
  D3D10DDI_HRESOURCE hResource{};
  uint64_t Offset = 0;  // In bytes.
};

// One end of a texture copy. Its tag says what Position is.
struct CopyLocation {
  D3D10DDI_HRESOURCE hResource{};
  uint64_t Position = 0;  // A subresource's index, or the byte offset of a footprint.
};

// How the texels of one subresource lie in a buffer.
struct PlacedFootprint {
  TORVA::Format Format{};
  uint32_t Width = 1;
  uint32_t Height = 1;
  uint32_t Depth = 1;
  uint32_t RowPitch = 0;  // Both pitches are in bytes.
  uint32_t DepthPitch = 0;
};
static_assert(sizeof(PlacedFootprint) == 24);

enum class CopyLocationKind : uint32_t { Footprint = 1, Subresource = 0x40 };

struct CopyLocationTag {
  CopyLocationKind Kind = CopyLocationKind::Subresource;
  const PlacedFootprint* pFootprint = nullptr;
};
static_assert(offsetof(CopyLocationTag, pFootprint) == 8);

struct WriteBufferImmediateParameter {
  GpuAddress Destination;
  uint32_t Value;
};
static_assert(sizeof(WriteBufferImmediateParameter) == 16);

enum class WriteBufferImmediateMode : uint32_t {
  Default = 0,
  MarkerIn = 1,
  MarkerOut = 2,  // Written only when all earlier work has finished.
};

// What ResolveSubresourceRegion does with the samples, or with a sampler-feedback map.
enum class ResolveMode : uint32_t {
  Decompress = 0,
  Minimum = 1,
  Maximum = 2,
  Average = 3,
  EncodeSamplerFeedback = 4,
  DecodeSamplerFeedback = 5,
};

}  // namespace TORVA
