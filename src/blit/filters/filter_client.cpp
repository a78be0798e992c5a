#include "blit/filters/filter_client.h"

#include <limits>

#include "base/exception.h"

namespace TORVA {
namespace {

template <class Table>
void FillTable(const SubObjectSetup& setup, DdiTableType type, Table& table,
               RuntimeHandle runtimeTable) {
  RequireOk(setup.FillDdiTable(setup.hAdapter, type, table.Entries.data(), sizeof(table.Entries),
                               CommandListTableVariant::Direct, runtimeTable));
}

}  // namespace

ImageFilterDdiClient::ImageFilterDdiClient(const SubObjectSetup& setup)
    : hDevice(setup.hDevice),
      hRTDevice(setup.hRTDevice),
      KernelThunkTable(setup.KernelThunkTable),
      m_paging(setup.Paging),
      m_syncObject(setup.PagingSyncObject) {
  Require(setup.FillDdiTable, E_FAIL);
  FillTable(setup, DdiTableType::DeviceCore, m_device, nullptr);
  FillTable(setup, DdiTableType::CommandList, m_list, setup.RuntimeCommandListTable);
}

bool ImageFilterDdiClient::HasTypedUnorderedAccess(Format format) const {
  FormatSupport support{};
  Call(DeviceDdi::CheckFormatSupport, format, &support);
  constexpr FormatSupport Both = FormatSupport::UavRead | FormatSupport::UavWrite;
  return (support & Both) == Both;
}

void ImageFilterDdiClient::MakeResident(std::span<const Pageable> objects) const {
  const uint64_t pagingQueue = m_paging->Handle;
  uint64_t fenceValue = 0;
  MakeResidentArgs args{.pPagingQueue = &pagingQueue,
                        .Count = static_cast<uint32_t>(objects.size()),
                        .pObjects = objects.data(),
                        .pPagingFenceValue = &fenceValue};
  if (Call(DeviceDdi::MakeResident, &args) == E_PENDING && m_waitingAllowed) {
    const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{
        .ObjectCount = 1, .ObjectHandleArray = &m_syncObject, .FenceValueArray = &fenceValue};
    (*KernelThunkTable)[KernelCallback::WaitFromCpu](hRTDevice, &wait);
  }
}

void ImageFilterDdiClient::Evict(std::span<const Pageable> objects) const {
  const EvictArgs args{.Count = static_cast<uint32_t>(objects.size()), .pObjects = objects.data()};
  Call(DeviceDdi::Evict, &args);
}

void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HROOTSIGNATURE& handle) {
  if (Created(handle)) client.Call(DeviceDdi::DestroyRootSignature, handle);
  handle = {};
}

void DestroyFilterObject(const ImageFilterDdiClient& client, FilterProgram& program) {
  if (Created(program.PipelineState))
    client.Call(DeviceDdi::DestroyPipelineState, program.PipelineState);
  if (Created(program.Shader)) client.Call(DeviceDdi::DestroyShader, program.Shader);
  program = {};
}

void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HDESCRIPTORHEAP& handle) {
  if (Created(handle)) client.Call(DeviceDdi::DestroyDescriptorHeap, handle);
  handle = {};
}

void DestroyFilterObject(const ImageFilterDdiClient& client, D3D12DDI_HCOMMANDSIGNATURE& handle) {
  if (Created(handle)) client.Call(DeviceDdi::DestroyCommandSignature, handle);
  handle = {};
}

void DestroyFilterObject(const ImageFilterDdiClient& client, FilterResource& resource) {
  if (Created(resource.Heap) || Created(resource.Resource))
    client.Call(DeviceDdi::DestroyHeapAndResource, resource.Heap, resource.Resource);
  resource = {};
}

StaticSampler FilterSampler() {
  return {.Rules = {.Filter = {},
                    .AddressU = AddressMode::Clamp,
                    .AddressV = AddressMode::Clamp,
                    .AddressW = AddressMode::Clamp,
                    .MipLODBias = 0,
                    .MaxAnisotropy = 1,
                    .Comparison = ComparisonFunc::Never},
          .BorderColor = StaticBorderColor::TransparentBlack,
          .MinLOD = -std::numeric_limits<float>::max(),
          .MaxLOD = std::numeric_limits<float>::max(),
          .ShaderRegister = 0,
          .RegisterSpace = 0,
          .Visibility = ShaderVisibility::All};
}

Format FilterUnorderedAccessFormat(const ImageFilterDdiClient& client, Format format) {
  switch (format) {
    case Format::R10G10B10A2Unorm:
      return client.HasTypedUnorderedAccess(format) ? format : Format::R32Uint;
    case Format::R8G8B8A8UnormSrgb: return Format::R8G8B8A8Unorm;
    case Format::B8G8R8X8Unorm:
    case Format::B8G8R8A8UnormSrgb: return Format::B8G8R8A8Unorm;
    default: return format;
  }
}

ResourceBarrierRecord Transition(D3D10DDI_HRESOURCE resource, uint32_t subresource,
                                 ResourceStates before, ResourceStates after) {
  ResourceBarrierRecord record;
  record.Type = ResourceBarrierType::Transition;
  record.Transition = {resource, subresource, before, after};
  return record;
}

ResourceBarrierRecord UavBarrier(D3D10DDI_HRESOURCE resource) {
  ResourceBarrierRecord record;
  record.Type = ResourceBarrierType::Uav;
  record.Transition.hResource = resource;
  return record;
}

}  // namespace TORVA
