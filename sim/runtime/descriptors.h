// Descriptor heaps and the views in them. Failures are thrown.
//
//   DescriptorHeap targets(device, DescriptorHeapType::RenderTarget, 1);
//   const auto target = targets.Write(0, RtvDesc(texture));

#pragma once

#include <cstdint>
#include <optional>

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/sampler.h"
#include "platform/ddi/views.h"
#include "sim/runtime/object.h"
#include "sim/runtime/resource.h"

namespace TORVA::sim {

// What a view of a texture may choose. Left alone, it has the resource's format and all of its
// slices; one that samples has all mips and one that writes has mip 0.
struct ViewChoice {
  std::optional<TORVA::Format> Format;
  uint32_t Mip = 0;
  uint32_t FirstSlice = 0;
  std::optional<uint32_t> SliceCount;
  uint32_t Plane = 0;
};

ShaderResourceViewDesc SrvDesc(const Resource& texture, const ViewChoice& choice = {});
UnorderedAccessViewDesc UavDesc(const Resource& texture, const ViewChoice& choice = {});
RenderTargetViewDesc RtvDesc(const Resource& texture, const ViewChoice& choice = {});
DepthStencilViewDesc DsvDesc(const Resource& texture, const ViewChoice& choice = {});

ShaderResourceViewDesc BufferSrvDesc(const Resource& buffer, Format format, BufferElements elements,
                                     BufferViewFlags flags = {});
UnorderedAccessViewDesc BufferUavDesc(const Resource& buffer, Format format,
                                      BufferElements elements, BufferViewFlags flags = {});

// Trilinear, wrapping, over all mips.
inline constexpr SamplerDesc DefaultSampler{
    .Rules = {.Filter = {FilterType::Linear, FilterType::Linear, FilterType::Linear},
              .AddressU = AddressMode::Wrap,
              .AddressV = AddressMode::Wrap,
              .AddressW = AddressMode::Wrap},
    .MaxLOD = 1000.0f};

class DescriptorHeap : public Object<TORVA::DescriptorHeap> {
 public:
  using CpuHandle = D3D12DDI_CPU_DESCRIPTOR_HANDLE;

  // A heap of views or samplers is shader-visible and resident.
  DescriptorHeap(Device& device, DescriptorHeapType type, uint32_t count);
  DescriptorHeap(Device& device, const CreateDescriptorHeapArgs& args);

  CpuHandle Cpu(uint32_t index) const { return {m_cpuStart.Address + size_t{index} * m_stride}; }
  D3D12DDI_GPU_DESCRIPTOR_HANDLE Gpu(uint32_t index) const {
    return {m_gpuStart.Value + uint64_t{index} * m_stride};
  }

  // Each answers the descriptor that it wrote.
  CpuHandle Write(uint32_t index, const ConstantBufferViewDesc& view) const;
  CpuHandle Write(uint32_t index, const ShaderResourceViewDesc& view) const;
  CpuHandle Write(uint32_t index, const UnorderedAccessViewDesc& view) const;
  CpuHandle Write(uint32_t index, const RenderTargetViewDesc& view) const;
  CpuHandle Write(uint32_t index, const DepthStencilViewDesc& view) const;
  CpuHandle Write(uint32_t index, const SamplerDesc& sampler) const;

 private:
  template <class Ddi, class Args>
  CpuHandle WriteWith(Ddi ddi, uint32_t index, const Args& args) const {
    Owner().Check(ddi, &args, Cpu(index));
    return Cpu(index);
  }

  uint32_t m_stride;
  CpuHandle m_cpuStart;
  D3D12DDI_GPU_DESCRIPTOR_HANDLE m_gpuStart;
};

}  // namespace TORVA::sim
