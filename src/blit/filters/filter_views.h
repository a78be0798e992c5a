// The descriptions that both image filters give the driver: of a filtered image, of the
// intermediates that they make for it, and of the views of each slice.

#pragma once

#include <cstdint>

#include "blit/filters/filter_client.h"

namespace TORVA {

// A wider image is never filtered.
inline constexpr uint64_t MaxFilterWidth = 0xFFFF'FFFE;

// Descriptor ranges that follow the one before them.
inline constexpr uint32_t AppendedRange = 0xFFFF'FFFF;

// The image of a resource with a filter's record, from its creation's description.
struct FilterImage {
  static FilterImage Of(D3D10DDI_HRESOURCE resource, const ResourceArgs& args);

  // The first mip level of a slice.
  uint32_t SliceSubresource(uint32_t slice) const { return slice * MipLevels; }

  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t ArraySize = 0;
  TORVA::Format Format{};
  D3D10DDI_HRESOURCE Resource{};
  uint32_t MipLevels = 1;
  bool IsTexture2D = false;
};

ResourceArgs FilterTexture(uint32_t width, uint32_t height, Format format);
ResourceArgs FilterBuffer(uint64_t size);

ShaderResourceViewDesc ImageSliceSrv(const FilterImage& image, uint32_t slice, Format format);
UnorderedAccessViewDesc ImageSliceUav(const FilterImage& image, uint32_t slice, Format format);
// Of a one-slice texture.
ShaderResourceViewDesc TextureSrv(D3D10DDI_HRESOURCE resource, Format format);
UnorderedAccessViewDesc TextureUav(D3D10DDI_HRESOURCE resource, Format format);
UnorderedAccessViewDesc TypedBufferUav(D3D10DDI_HRESOURCE resource, Format format,
                                       uint32_t elements);
UnorderedAccessViewDesc RawBufferView(D3D10DDI_HRESOURCE resource, uint32_t size);

// The groups of `size` that cover `extent`.
constexpr uint32_t GroupsOver(uint32_t extent, uint32_t size) {
  return static_cast<uint32_t>((uint64_t{extent} + size - 1) / size);
}

// Where a slice's set of views begins in a record's heap. Each slice has a set of its own.
D3D12DDI_GPU_DESCRIPTOR_HANDLE SliceTable(D3D12DDI_GPU_DESCRIPTOR_HANDLE start, uint32_t slice,
                                          uint32_t slotsPerSlice, uint32_t descriptorSize);

// Writes views into the sets of a record's heap; does nothing in a sizing pass, or when the heap
// was not created.
class FilterViews {
 public:
  FilterViews(const ImageFilterDdiClient& client, D3D12DDI_HDESCRIPTORHEAP heap,
              uint32_t slotsPerSlice, bool creating);

  uint32_t DescriptorSize() const { return m_descriptorSize; }

  void Write(uint32_t slice, uint32_t slot, const ShaderResourceViewDesc& view) const;
  void Write(uint32_t slice, uint32_t slot, const UnorderedAccessViewDesc& view) const;
  void Copy(uint32_t slice, uint32_t slot, D3D12DDI_CPU_DESCRIPTOR_HANDLE from) const;

 private:
  D3D12DDI_CPU_DESCRIPTOR_HANDLE At(uint32_t slice, uint32_t slot) const;

  const ImageFilterDdiClient& m_client;
  const uint32_t m_slotsPerSlice;
  D3D12DDI_CPU_DESCRIPTOR_HANDLE m_start{};
  uint32_t m_descriptorSize = 0;
};

}  // namespace TORVA
