// The runtime's descriptions of views. A null resource handle asks for a null view.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// Describes the views through which shaders and the output stages reach a resource. Apart from the
// constant buffer view, which has only an address and a size, each description names a resource, a
// format and a dimension. Where a union follows, the dimension decides which of its members may be
// read. Views for reading cover a range of mip levels, while those for writing cover slices of a
// single level.
enum class ViewDimension : uint32_t {
  Buffer = 1,
  Texture1D,
  Texture2D,
  Texture3D,
  TextureCube,
  AccelerationStructure,
};

enum class BufferViewFlags : uint32_t { None = 0, Raw = 1 };
TORVA_FLAG_OPERATORS(BufferViewFlags);

// The bits are independent: 3 makes both depth and stencil read-only.
enum class DepthStencilViewFlags : uint32_t { None = 0, ReadOnlyDepth = 1, ReadOnlyStencil = 2 };
TORVA_FLAG_OPERATORS(DepthStencilViewFlags);

// Each channel reads the component of its own name.
inline constexpr uint32_t DefaultComponentMapping = 0x1688;

// Slices of one mip level, for the views that write. Those of a 3D texture are its depth slices.
struct ViewSlices {
  uint32_t MipSlice;
  uint32_t FirstSlice;
  uint32_t SliceCount;
};

struct PlaneViewSlices {
  ViewSlices Slices;
  uint32_t PlaneSlice;
};

// The start and length count elements, not bytes: with a stride of 32, FirstElement 4 begins at
// byte 128.
struct BufferElements {
  uint64_t FirstElement;
  uint32_t NumElements;
  uint32_t StructureByteStride;
};

// There is no resource handle here, so a null view cannot be recognized by a null handle as in the
// other descriptions.
struct ConstantBufferViewDesc {
  GpuAddress BufferLocation;
  uint32_t SizeInBytes;
};

struct ShaderResourceViewDesc {
  struct BufferPart {
    BufferElements Elements;
    BufferViewFlags Flags;
  };
  struct Texture1DPart {
    uint32_t MostDetailedMip;
    uint32_t FirstArraySlice;
    uint32_t MipLevels;
    uint32_t ArraySize;
    float ResourceMinLODClamp;
  };
  struct Texture2DPart {
    uint32_t MostDetailedMip;
    uint32_t FirstArraySlice;
    uint32_t MipLevels;
    uint32_t ArraySize;
    uint32_t PlaneSlice;
    float ResourceMinLODClamp;
  };
  struct Texture3DPart {
    uint32_t MostDetailedMip;
    uint32_t MipLevels;
    float ResourceMinLODClamp;
  };
  // The start counts faces but the length counts cubes, at six faces each: two cubes from face 6
  // cover faces 6 to 17.
  struct TextureCubePart {
    uint32_t MostDetailedMip;
    uint32_t MipLevels;
    uint32_t First2DArrayFace;
    uint32_t NumCubes;
    float ResourceMinLODClamp;
  };

  D3D10DDI_HRESOURCE hResource;
  TORVA::Format Format;
  ViewDimension Dimension;
  uint32_t ComponentMapping;
  union {
    BufferPart Buffer;
    Texture1DPart Tex1D;
    Texture2DPart Tex2D;
    Texture3DPart Tex3D;
    TextureCubePart TexCube;
    GpuAddress AccelerationStructure;
  };
};
static_assert(offsetof(ShaderResourceViewDesc, ComponentMapping) == 16);
// ComponentMapping ends at byte 20, but the union holds 64-bit members and so begins at 24.
static_assert(offsetof(ShaderResourceViewDesc, Buffer) == 24);

struct UnorderedAccessViewDesc {
  // The counter has a handle of its own, so it can lie in a different resource from the elements.
  // Its offset is in bytes, unlike FirstElement.
  struct BufferPart {
    D3D10DDI_HRESOURCE hCounter;
    BufferElements Elements;
    uint64_t CounterOffsetInBytes;
    BufferViewFlags Flags;
  };

  D3D10DDI_HRESOURCE hResource;
  TORVA::Format Format;
  ViewDimension Dimension;
  union {
    BufferPart Buffer;
    PlaneViewSlices Texture;  // Only a 2D view has the plane.
  };
};
// With no component mapping before it, the union begins 8 bytes earlier than in
// ShaderResourceViewDesc.
static_assert(offsetof(UnorderedAccessViewDesc, Buffer) == 16);

struct RenderTargetViewDesc {
  // No stride is given, so the size of an element has to come from the format.
  struct BufferPart {
    uint64_t FirstElement;
    uint32_t NumElements;
  };

  D3D10DDI_HRESOURCE hResource;
  TORVA::Format Format;
  ViewDimension Dimension;
  union {
    BufferPart Buffer;
    PlaneViewSlices Texture;  // Only a 2D view has the plane.
  };
};
static_assert(offsetof(RenderTargetViewDesc, Buffer) == 16);

// Has neither a buffer form nor a plane, so the slices stand without a union and are valid for any
// dimension used here.
struct DepthStencilViewDesc {
  D3D10DDI_HRESOURCE hResource;
  TORVA::Format Format;
  ViewDimension Dimension;
  DepthStencilViewFlags Flags;
  ViewSlices Slices;
};
// The slices hold only 32-bit fields, so they follow the flags directly with no padding.
static_assert(offsetof(DepthStencilViewDesc, Slices) == 20);

}  // namespace TORVA
