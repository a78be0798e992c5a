#include "blit/filters/filter_views.h"

namespace TORVA {

FilterImage FilterImage::Of(D3D10DDI_HRESOURCE resource, const ResourceArgs& args) {
  return {.Width = static_cast<uint32_t>(args.Width),
          .Height = args.Height,
          .ArraySize = args.DepthOrArraySize,
          .Format = args.Format,
          .Resource = resource,
          .MipLevels = std::max<uint32_t>(args.MipLevels, 1),
          .IsTexture2D = args.Dimension == ResourceDimension::Texture2D};
}

ResourceArgs FilterTexture(uint32_t width, uint32_t height, Format format) {
  return {.Dimension = ResourceDimension::Texture2D,
          .Width = width,
          .Height = height,
          .Format = format};
}

ResourceArgs FilterBuffer(uint64_t size) {
  return {.Dimension = ResourceDimension::Buffer, .Width = size, .Layout = TextureLayout::RowMajor};
}

ShaderResourceViewDesc ImageSliceSrv(const FilterImage& image, uint32_t slice, Format format) {
  ShaderResourceViewDesc view = TextureSrv(image.Resource, format);
  view.Tex2D.FirstArraySlice = slice;
  return view;
}

UnorderedAccessViewDesc ImageSliceUav(const FilterImage& image, uint32_t slice, Format format) {
  UnorderedAccessViewDesc view = TextureUav(image.Resource, format);
  view.Texture.Slices.FirstSlice = slice;
  return view;
}

ShaderResourceViewDesc TextureSrv(D3D10DDI_HRESOURCE resource, Format format) {
  return {.hResource = resource,
          .Format = format,
          .Dimension = ViewDimension::Texture2D,
          .ComponentMapping = DefaultComponentMapping,
          .Tex2D = {.MostDetailedMip = 0, .FirstArraySlice = 0, .MipLevels = 1, .ArraySize = 1}};
}

UnorderedAccessViewDesc TextureUav(D3D10DDI_HRESOURCE resource, Format format) {
  return {.hResource = resource,
          .Format = format,
          .Dimension = ViewDimension::Texture2D,
          .Texture = {.Slices = {.MipSlice = 0, .FirstSlice = 0, .SliceCount = 1}}};
}

UnorderedAccessViewDesc TypedBufferUav(D3D10DDI_HRESOURCE resource, Format format,
                                       uint32_t elements) {
  return {.hResource = resource,
          .Format = format,
          .Dimension = ViewDimension::Buffer,
          .Buffer = {.Elements = {.FirstElement = 0, .NumElements = elements}}};
}

UnorderedAccessViewDesc RawBufferView(D3D10DDI_HRESOURCE resource, uint32_t size) {
  UnorderedAccessViewDesc view =
      TypedBufferUav(resource, Format::R32Typeless, size / sizeof(uint32_t));
  view.Buffer.Flags = BufferViewFlags::Raw;
  return view;
}

D3D12DDI_GPU_DESCRIPTOR_HANDLE SliceTable(D3D12DDI_GPU_DESCRIPTOR_HANDLE start, uint32_t slice,
                                          uint32_t slotsPerSlice, uint32_t descriptorSize) {
  return {start.Value + uint64_t{slice} * slotsPerSlice * descriptorSize};
}

FilterViews::FilterViews(const ImageFilterDdiClient& client, D3D12DDI_HDESCRIPTORHEAP heap,
                         uint32_t slotsPerSlice, bool creating)
    : m_client(client), m_slotsPerSlice(slotsPerSlice) {
  if (!creating || !Created(heap)) return;
  m_start = client.Call(DeviceDdi::GetCPUDescriptorHandleForHeapStart, heap);
  m_descriptorSize =
      client.Call(DeviceDdi::GetDescriptorSizeInBytes, DescriptorHeapType::CbvSrvUav);
}

D3D12DDI_CPU_DESCRIPTOR_HANDLE FilterViews::At(uint32_t slice, uint32_t slot) const {
  return {m_start.Address + (uint64_t{slice} * m_slotsPerSlice + slot) * m_descriptorSize};
}

void FilterViews::Write(uint32_t slice, uint32_t slot, const ShaderResourceViewDesc& view) const {
  if (m_start) m_client.Call(DeviceDdi::CreateShaderResourceView, &view, At(slice, slot));
}

void FilterViews::Write(uint32_t slice, uint32_t slot, const UnorderedAccessViewDesc& view) const {
  if (m_start) m_client.Call(DeviceDdi::CreateUnorderedAccessView, &view, At(slice, slot));
}

void FilterViews::Copy(uint32_t slice, uint32_t slot, D3D12DDI_CPU_DESCRIPTOR_HANDLE from) const {
  if (m_start) {
    m_client.Call(DeviceDdi::CopyDescriptorsSimple, 1u, At(slice, slot), from,
                  DescriptorHeapType::CbvSrvUav);
  }
}

}  // namespace TORVA
