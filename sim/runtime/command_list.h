// The runtime's side of command lists and of what they record against.
//
//   CommandList list(device);
//   list.Check(ListDdi::SetMarker, 7);
//   list.Close();

#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ddi/command_list_ddis.h"
#include "sim/runtime/device.h"
#include "sim/runtime/object.h"

namespace TORVA::sim {

// A command allocator up to interface 12.30; from 12.40 on, a pool and a recorder that targets it.
class CommandPool {
 public:
  explicit CommandPool(Device& device, QueueFlags queue = QueueFlags::Graphics);

  Device& Owner() const { return *m_device; }

  // Tells the driver that the GPU has finished with all that was recorded here.
  void Reset();

  Object<TORVA::CommandAllocator> Allocator;
  Object<TORVA::CommandPool> Pool;
  Object<TORVA::CommandRecorder> Recorder;

 private:
  Device* m_device;
};

struct ListOptions {
  QueueFlags Queue = QueueFlags::Graphics;
  CommandListType Type = CommandListType::Direct;
  MarkerTracking Markers = MarkerTracking::None;
  uint64_t ToolId = 0;
  bool BeginsRecording = true;  // Otherwise it is created without a pool, and waits for Reset.
};

class CommandList : Immovable {
 public:
  // The first has a pool of its own. Both throw the driver's failure.
  explicit CommandList(Device& device, const ListOptions& options = {});
  explicit CommandList(CommandPool& pool, const ListOptions& options = {});
  // An error that nobody has taken is a violation.
  ~CommandList();

  static void InstallCallbacks(Device& device);

  Device& Owner() const { return m_pool.Owner(); }
  CommandPool& Pool() const { return m_pool; }
  D3D12DDI_HCOMMANDLIST Handle() const { return m_object.Handle(); }
  operator D3D12DDI_HCOMMANDLIST() const { return Handle(); }
  RuntimeHandle RuntimeName() { return this; }

  // For tests, which know the driver's types. Each reset may replace the object.
  TORVA::CommandList& Driver() const { return m_object.Driver(); }

  // The table that the driver chose for this list.
  const CommandListFuncs& Funcs() const { return *m_funcs; }

  // Calls a command-list DDI with the arguments that follow the handle.
  template <class... Params>
  void Call(Slot<void(D3D12DDI_HCOMMANDLIST, Params...)> slot,
            std::type_identity_t<Params>... args) {
    CallDriver(Funcs()[slot], Handle(), args...);
  }

  // The same, but a failure that the driver reports is thrown.
  template <class... Params>
  void Check(Slot<void(D3D12DDI_HCOMMANDLIST, Params...)> slot,
             std::type_identity_t<Params>... args) {
    Call(slot, args...);
    ThrowReportedError();
  }

  void Close() { Check(ListDdi::CloseCommandList); }
  void Reset() { Reset(m_pool); }
  void Reset(CommandPool& pool);
  void SetMarker(uint64_t marker) { Check(ListDdi::SetMarker, marker); }

  void SetPipeline(D3D12DDI_HPIPELINESTATE pipeline) { Check(ListDdi::SetPipelineState, pipeline); }
  void SetGraphicsRoot(D3D12DDI_HROOTSIGNATURE root) {
    Check(ListDdi::SetGraphicsRootSignature, root);
  }
  void SetComputeRoot(D3D12DDI_HROOTSIGNATURE root) {
    Check(ListDdi::SetComputeRootSignature, root);
  }
  void SetGraphicsConstant(uint32_t parameter, uint32_t value, uint32_t index = 0) {
    Check(ListDdi::SetGraphicsRoot32BitConstant, parameter, value, index);
  }
  void SetComputeConstant(uint32_t parameter, uint32_t value, uint32_t index = 0) {
    Check(ListDdi::SetComputeRoot32BitConstant, parameter, value, index);
  }
  void SetGraphicsTable(uint32_t parameter, D3D12DDI_GPU_DESCRIPTOR_HANDLE start) {
    Check(ListDdi::SetGraphicsRootDescriptorTable, parameter, start);
  }
  void SetComputeTable(uint32_t parameter, D3D12DDI_GPU_DESCRIPTOR_HANDLE start) {
    Check(ListDdi::SetComputeRootDescriptorTable, parameter, start);
  }
  void Draw(uint32_t vertices = 3, uint32_t instances = 1) {
    Check(ListDdi::DrawInstanced, vertices, instances, 0, 0);
  }
  void DrawIndexed(uint32_t indices = 3, uint32_t instances = 1) {
    Check(ListDdi::DrawIndexedInstanced, indices, instances, 0, 0, 0);
  }
  void Dispatch(uint32_t x = 1, uint32_t y = 1, uint32_t z = 1) {
    Check(ListDdi::Dispatch, x, y, z);
  }

  void SetTopology(PrimitiveTopology topology) { Check(ListDdi::IaSetTopology, topology); }
  void SetIndexBuffer(const IndexBufferView& view) { Check(ListDdi::IASetIndexBuffer, &view); }
  void SetVertexBuffers(const std::vector<VertexBufferView>& views, uint32_t startSlot = 0) {
    Check(ListDdi::IASetVertexBuffers, startSlot, views.size(), views.data());
  }
  void SetViewports(const std::vector<Viewport>& viewports) {
    Check(ListDdi::RsSetViewports, viewports.size(), viewports.data());
  }
  void SetScissors(const std::vector<Rect>& rects) {
    Check(ListDdi::RsSetScissorRects, rects.size(), rects.data());
  }
  void SetTargets(const std::vector<D3D12DDI_CPU_DESCRIPTOR_HANDLE>& renderTargets,
                  D3D12DDI_CPU_DESCRIPTOR_HANDLE depthStencil = {}) {
    Check(ListDdi::OMSetRenderTargets, renderTargets.size(), renderTargets.data(), false,
          depthStencil ? &depthStencil : nullptr);
  }
  void SetHeaps(const std::vector<D3D12DDI_HDESCRIPTORHEAP>& heaps) {
    Check(ListDdi::SetDescriptorHeaps, heaps.size(), heaps.data());
  }
  void ExecuteBundle(const CommandList& bundle) { Check(ListDdi::ExecuteBundle, bundle); }

  // What the driver has reported through the list's error callback since the last time.
  std::vector<HRESULT> TakeErrors() { return std::exchange(m_errors, {}); }
  // Takes the first error, if there is one, and throws it.
  void ThrowReportedError();

  ListOptions Options;  // Each reset passes on the tool id and the markers that it finds here.

 private:
  void Create();

  std::optional<CommandPool> m_ownPool;
  CommandPool& m_pool;
  const CommandListFuncs* m_funcs = nullptr;
  std::vector<HRESULT> m_errors;
  Object<TORVA::CommandList> m_object;
};

}  // namespace TORVA::sim
