// What the device's two image filters share. A filter uses the driver as an application would: it
// fills its own copies of the device-core and command-list tables in the 12.50 layout, creates its
// objects through them into handle areas of one block, and records its passes through them into a
// closing list. Its objects are the device's, so the runtime never hears of them.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "base/memory.h"
#include "device/sub_objects.h"
#include "platform/ddi/command_list_ddis.h"
#include "platform/ddi/device_ddis.h"
#include "platform/ddi/tables.h"

namespace TORVA {

inline constexpr DdiVersion FilterInterface{Interface12_50};

class ImageFilterDdiClient {
 public:
  // Throws what FillDdiTable answers.
  explicit ImageFilterDdiClient(const SubObjectSetup& setup);

  template <class Signature, class... Args>
  auto Call(Slot<Signature> ddi, Args... args) const {
    return m_device[ddi](hDevice, args...);
  }
  template <class Signature, class... Args>
  void Record(D3D12DDI_HCOMMANDLIST list, Slot<Signature> ddi, Args... args) const {
    m_list[ddi](list, args...);
  }

  // Whether the adapter reads and writes the format through unordered-access views.
  bool HasTypedUnorderedAccess(Format format) const;

  // Each waits for the paging fence that a pending request names.
  void MakeResident(std::span<const Pageable> objects) const;
  void Evict(std::span<const Pageable> objects) const;

  const D3D12DDI_HDEVICE hDevice;
  const RuntimeHandle hRTDevice;
  const D3DDDI_DEVICECALLBACKS* const KernelThunkTable;

 private:
  FunctionTable<DeviceTableLength(FilterInterface)> m_device;
  FunctionTable<CommandListTableLength(FilterInterface)> m_list;
  const PagingQueue* const m_paging;
  const KernelHandle m_syncObject;  // The device's, which it destroys itself.
  const bool m_waitingAllowed = true;
};

// The handle areas of a filter's objects, or of a resource's record, in one block. A sizing pass
// asks each object's size in order; a creation pass then takes the areas in the same order.
template <size_t Capacity>
class HandleBlock {
 public:
  // Sizing: keeps the size and answers null. Creation: the next area.
  DdiHandleArea* Next(uint64_t size) {
    if (!m_block) {
      if (m_count == Capacity || size == 0) {
        m_failed = true;
      } else {
        m_sizes[m_count++] = AlignUp(size, ObjectAlignment);
      }
      return nullptr;
    }
    if (m_next == m_count) return nullptr;
    std::byte* area = m_block.get() + m_offset;
    m_offset += m_sizes[m_next++];
    return reinterpret_cast<DdiHandleArea*>(area);
  }

  bool Creating() const { return m_block != nullptr; }

  // Ends the sizing pass. False when a size was 0 or the block cannot be had.
  bool Allocate() {
    uint64_t total = 0;
    for (size_t i = 0; i < m_count; ++i) total += m_sizes[i];
    if (m_failed || total == 0) return false;
    const std::align_val_t alignment{ObjectAlignment};
    auto* block = static_cast<std::byte*>(::operator new(total, alignment, std::nothrow));
    if (!block) return false;
    std::fill_n(block, total, std::byte{0});
    m_block = HostBlock(block, {alignment});
    return true;
  }

  void Free() noexcept {
    m_block.reset();
    m_count = m_next = m_offset = 0;
    m_failed = false;
  }

 private:
  std::array<uint64_t, Capacity> m_sizes{};
  size_t m_count = 0;
  size_t m_next = 0;
  uint64_t m_offset = 0;
  bool m_failed = false;
  HostBlock m_block;
};

// Builds a filter in its storage. One that is not ready, or whose building throws, is destroyed
// again.
template <class Filter, class... Args>
bool ConstructFilter(void* storage, const Args&... args) {
  auto* filter = new (storage) Filter(args...);
  bool ready = false;
  try {
    ready = filter->Initialize();
  } catch (...) {
    filter->~Filter();
    throw;
  }
  if (!ready) filter->~Filter();
  return ready;
}

// A committed resource of the filter's, with the heap that stands for it in residency lists.
struct FilterResource {
  D3D12DDI_HHEAP Heap{};
  D3D10DDI_HRESOURCE Resource{};

  Pageable AsPageable() const { return {Heap.Area, HandleType::Heap}; }
};

struct FilterProgram {
  D3D12DDI_HSHADER Shader{};
  D3D12DDI_HPIPELINESTATE PipelineState{};
};

// The steps that both filters take, each in both passes of a `HandleBlock`. A creation that fails
// leaves its handle without an object, which `Created` then reports.
template <size_t Capacity>
class FilterObjects {
 public:
  FilterObjects(const ImageFilterDdiClient& client, HandleBlock<Capacity>& block)
      : m_client(client), m_block(block) {}

  D3D12DDI_HROOTSIGNATURE RootSignature(const RootSignatureDesc& desc) const {
    constexpr uint32_t Version1_1 = 2;
    const CreateRootSignatureArgs args{.Version = Version1_1, .Desc = &desc, .NodeMask = 1};
    const D3D12DDI_HROOTSIGNATURE handle{
        m_block.Next(m_client.Call(DeviceDdi::CalcPrivateRootSignatureSize, &args))};
    if (handle) m_client.Call(DeviceDdi::CreateRootSignature, &args, handle);
    return handle;
  }

  FilterProgram Program(D3D12DDI_HROOTSIGNATURE rootSignature, const uint32_t* code) const {
    const ShaderArgs shader{.RootSignature = rootSignature, .Bytecode = code};
    FilterProgram program{
        .Shader = {m_block.Next(m_client.Call(DeviceDdi::CalcPrivateShaderSize, &shader))}};
    if (program.Shader) m_client.Call(DeviceDdi::CreateComputeShader, &shader, program.Shader);

    const CreatePipelineStateArgs_Ddi12_30 pipeline{
        .Common = {.ComputeShader = program.Shader, .RootSignature = rootSignature}};
    program.PipelineState = {
        m_block.Next(m_client.Call(DeviceDdi::CalcPrivatePipelineStateSize_Ddi12_30, &pipeline))};
    if (program.PipelineState) {
      m_client.Call(DeviceDdi::CreatePipelineState_Ddi12_30, &pipeline, program.PipelineState,
                    RuntimeHandle{});
    }
    return program;
  }

  D3D12DDI_HDESCRIPTORHEAP DescriptorHeap(uint32_t descriptors, DescriptorHeapFlags flags) const {
    const CreateDescriptorHeapArgs args{DescriptorHeapType::CbvSrvUav, descriptors, flags, 0};
    const D3D12DDI_HDESCRIPTORHEAP handle{
        m_block.Next(m_client.Call(DeviceDdi::CalcPrivateDescriptorHeapSize, &args))};
    if (handle) m_client.Call(DeviceDdi::CreateDescriptorHeap, &args, handle);
    return handle;
  }

  // Committed, with unordered access allowed, in the state that `args` names.
  FilterResource Resource(ResourceArgs args) const {
    args.Flags |= ResourceFlags::UnorderedAccess;
    ResourceAllocation allocation;
    m_client.Call(DeviceDdi::CheckResourceAllocationInfo<ResourceArgs>, &args,
                  ResourceOptimizationFlags::None, 0u, 0u, &allocation);
    const HeapArgs heap{
        .ByteSize =
            AlignUp(allocation.ResourceDataSize, std::max(allocation.AdditionalDataAlignment, 1u)) +
            allocation.AdditionalDataSize,
        .Alignment = std::max<uint64_t>(allocation.ResourceDataAlignment, 64 * 1024)};
    HeapAndResourceSizes sizes{};
    if (allocation.ResourceDataSize != 0) {
      sizes = m_client.Call(DeviceDdi::CalcPrivateHeapAndResourceSizes<ResourceArgs>, &heap, &args,
                            ProtectedSessionHandle{});
    }
    FilterResource resource{.Heap = {m_block.Next(sizes.Heap)},
                            .Resource = {m_block.Next(sizes.Resource)}};
    if (resource.Heap && resource.Resource) {
      m_client.Call(DeviceDdi::CreateHeapAndResource<ResourceArgs>, &heap, resource.Heap,
                    RuntimeHandle{resource.Heap.Area}, &args,
                    static_cast<const ClearValue*>(nullptr), ProtectedSessionHandle{},
                    resource.Resource);
    }
    return resource;
  }

  bool Creating() const { return m_block.Creating(); }

 private:
  const ImageFilterDdiClient& m_client;
  HandleBlock<Capacity>& m_block;
};

// Whether a handle that a creation pass filled holds its object.
template <class Handle>
bool Created(Handle handle) {
  return handle.Area && handle.Area->Object;
}
inline bool Created(const FilterResource& resource) {
  return Created(resource.Heap) && Created(resource.Resource);
}
inline bool Created(const FilterProgram& program) {
  return Created(program.Shader) && Created(program.PipelineState);
}

// Each destroys what the handle holds, if anything, and clears the handle.
void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HROOTSIGNATURE& handle);
void DestroyFilterObject(const ImageFilterDdiClient& client, FilterProgram& program);
void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HDESCRIPTORHEAP& handle);
void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HCOMMANDSIGNATURE& handle);
void DestroyFilterObject(const ImageFilterDdiClient& client, FilterResource& resource);

// The static sampler of both filters' root signatures: point sampling, clamped.
StaticSampler FilterSampler();

// The formats through which both filters write a resource.
Format FilterUnorderedAccessFormat(const ImageFilterDdiClient& client, Format format);

// A transition of one subresource.
ResourceBarrierRecord Transition(D3D10DDI_HRESOURCE resource, uint32_t subresource,
                                 ResourceStates before, ResourceStates after);
ResourceBarrierRecord UavBarrier(D3D10DDI_HRESOURCE resource);

}  // namespace TORVA
