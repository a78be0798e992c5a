/*
 * Describes views of textures and buffers, and writes them into descriptor heaps. Whatever a
 * ViewChoice leaves open is filled in from the texture's creation arguments: the format, and the
 * slices that remain after the first. A heap fetches its stride and start handles once, at
 * construction, and the Write overloads pair a description type with its DDI before WriteWith does
 * the rest.
 */
#include "sim/runtime/descriptors.h"

#include <algorithm>

namespace TORVA::sim {
namespace {

// Relies on the resource and view enumerations giving the texture dimensions the same numbers.
ViewDimension DimensionOf(const Resource& texture) {
  return ViewDimension{ToUnderlying(texture.Args().Dimension)};
}

ViewSlices SlicesOf(const Resource& texture, const ViewChoice& choice) {
  uint32_t all = texture.Args().DepthOrArraySize;
  // A 3D texture's depth halves with each mip but not below 1: depth 16 is 4 at mip 2 and 1 at mip
  // 6. An array keeps its size at every mip.
  if (DimensionOf(texture) == ViewDimension::Texture3D) all = std::max(all >> choice.Mip, 1u);
  // Without a count the view runs to the end, so 6 slices from slice 2 on give 4. The first slice
  // must lie within the total, as the subtraction is unsigned.
  return {choice.Mip, choice.FirstSlice, choice.SliceCount.value_or(all - choice.FirstSlice)};
}

template <class Desc>
Desc TextureDesc(const Resource& texture, const ViewChoice& choice) {
  // The values go by position, so a Desc must begin with resource, format and dimension.
  return {texture, choice.Format.value_or(texture.Args().Format), DimensionOf(texture)};
}

template <class Desc>
Desc WritingDesc(const Resource& texture, const ViewChoice& choice) {
  auto desc = TextureDesc<Desc>(texture, choice);
  desc.Texture = {SlicesOf(texture, choice), choice.Plane};
  return desc;
}

// The comparison relies on the order of the types: in D3D12 the view heap and the sampler heap
// come first, and the render-target and depth-stencil heaps after them are not shader-visible.
DescriptorHeapFlags UsualFlags(DescriptorHeapType type) {
  return DescriptorHeapFlags::CpuVisible |
         FlagsIf(type <= DescriptorHeapType::Sampler, DescriptorHeapFlags::ShaderVisible);
}

}  // namespace

ShaderResourceViewDesc SrvDesc(const Resource& texture, const ViewChoice& choice) {
  auto desc = TextureDesc<ShaderResourceViewDesc>(texture, choice);
  desc.ComponentMapping = DefaultComponentMapping;
  const auto [mip, first, count] = SlicesOf(texture, choice);
  // Counts from the chosen mip to the last: 7 levels seen from mip 2 leave 5.
  const uint32_t mips = texture.Args().MipLevels - mip;
  switch (desc.Dimension) {
    case ViewDimension::Texture1D: desc.Tex1D = {mip, first, mips, count}; break;
    // A 3D view has no slice range here, so the choice's slices are not used.
    case ViewDimension::Texture3D: desc.Tex3D = {mip, mips}; break;
    default: desc.Tex2D = {mip, first, mips, count, choice.Plane};
  }
  return desc;
}

UnorderedAccessViewDesc UavDesc(const Resource& texture, const ViewChoice& choice) {
  return WritingDesc<UnorderedAccessViewDesc>(texture, choice);
}

RenderTargetViewDesc RtvDesc(const Resource& texture, const ViewChoice& choice) {
  return WritingDesc<RenderTargetViewDesc>(texture, choice);
}

DepthStencilViewDesc DsvDesc(const Resource& texture, const ViewChoice& choice) {
  auto desc = TextureDesc<DepthStencilViewDesc>(texture, choice);
  desc.Slices = SlicesOf(texture, choice);
  return desc;
}

ShaderResourceViewDesc BufferSrvDesc(const Resource& buffer, Format format, BufferElements elements,
                                     BufferViewFlags flags) {
  return {.hResource = buffer,
          .Format = format,
          .Dimension = ViewDimension::Buffer,
          .ComponentMapping = DefaultComponentMapping,
          .Buffer = {elements, flags}};
}

UnorderedAccessViewDesc BufferUavDesc(const Resource& buffer, Format format,
                                      BufferElements elements, BufferViewFlags flags) {
  return {.hResource = buffer,
          .Format = format,
          .Dimension = ViewDimension::Buffer,
          .Buffer = {.Elements = elements, .Flags = flags}};
}

DescriptorHeap::DescriptorHeap(Device& device, DescriptorHeapType type, uint32_t count)
    : DescriptorHeap(device, {type, count, UsualFlags(type)}) {
  // The delegated constructor has finished, so Handle() is valid. The constructor that takes the
  // arguments directly leaves residency to its caller, whatever flags it is given.
  if (HasAny(UsualFlags(type), DescriptorHeapFlags::ShaderVisible)) {
    MakeResident(device, {Handle().Area, HandleType::DescriptorHeap});
  }
}

// The base is built before the members, so the heap exists by the time its start handles are asked
// for.
DescriptorHeap::DescriptorHeap(Device& device, const CreateDescriptorHeapArgs& args)
    : Object(device, device.Check(DeviceDdi::CalcPrivateDescriptorHeapSize, &args),
             DeviceDdi::DestroyDescriptorHeap,
             [&](auto handle) { device.Check(DeviceDdi::CreateDescriptorHeap, &args, handle); }),
      m_stride(device.Check(DeviceDdi::GetDescriptorSizeInBytes, args.Type)),
      m_cpuStart(device.Check(DeviceDdi::GetCPUDescriptorHandleForHeapStart, Handle())),
      m_gpuStart(device.Check(DeviceDdi::GetGPUDescriptorHandleForHeapStart, Handle())) {}

auto DescriptorHeap::Write(uint32_t index, const ConstantBufferViewDesc& view) const -> CpuHandle {
  return WriteWith(DeviceDdi::CreateConstantBufferView, index, view);
}

auto DescriptorHeap::Write(uint32_t index, const ShaderResourceViewDesc& view) const -> CpuHandle {
  return WriteWith(DeviceDdi::CreateShaderResourceView, index, view);
}

auto DescriptorHeap::Write(uint32_t index, const UnorderedAccessViewDesc& view) const -> CpuHandle {
  return WriteWith(DeviceDdi::CreateUnorderedAccessView, index, view);
}

auto DescriptorHeap::Write(uint32_t index, const RenderTargetViewDesc& view) const -> CpuHandle {
  return WriteWith(DeviceDdi::CreateRenderTargetView, index, view);
}

auto DescriptorHeap::Write(uint32_t index, const DepthStencilViewDesc& view) const -> CpuHandle {
  return WriteWith(DeviceDdi::CreateDepthStencilView, index, view);
}

auto DescriptorHeap::Write(uint32_t index, const SamplerDesc& sampler) const -> CpuHandle {
  // The record holds a pointer to the caller's sampler, which stays alive for the length of this
  // call.
  return WriteWith(DeviceDdi::CreateSampler, index, CreateSamplerArgs{&sampler});
}

}  // namespace TORVA::sim
