// A metacommand created, initialised and executed through the DDIs on the simulated GPU, with a
// buffer of exactly the reported size behind each binding.

#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ml/metacommand/catalogue.h"
#include "ml/metacommand/parameters.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/resource.h"
#include "tests/support/host_allocations.h"
#include "tests/support/recording.h"

namespace TORVA::test {

// Creates a metacommand through the DDIs, in a handle of the private size that the driver asks
// for, and destroys it.
template <class Record>
void CreateAndDestroy(TestDevice& device, const Guid& id, const Record& record) {
  std::vector<uint64_t> memory(
      (device.Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, &record, sizeof record) + 7) / 8);
  const D3D12DDI_HMETACOMMAND handle{reinterpret_cast<DdiHandleArea*>(memory.data())};
  device.Check(DeviceDdi::CreateMetaCommand, id, 1, &record, sizeof record, handle, nullptr);
  device.Check(DeviceDdi::DestroyMetaCommand, handle);
}

class MetaCommandRun {
 public:
  template <class Record>
  MetaCommandRun(const Guid& id, const Record& record, const DeviceSetup& setup = {})
      : Recording(setup),
        m_id(id),
        m_kind(*KindFromGuid(id)),
        m_memory(
            (Device().Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, &record, sizeof record) +
             7) /
            8),
        m_heap(Device(), DescriptorHeapType::CbvSrvUav, 64) {
    Result = Device().Call(DeviceDdi::CreateMetaCommand, id, 1, &record, sizeof record, Handle(),
                           nullptr);
  }
  ~MetaCommandRun() { Device().Call(DeviceDdi::DestroyMetaCommand, Handle()); }

  TestDevice& Device() { return Recording.Device; }
  const sim::DescriptorHeap& Heap() const { return m_heap; }
  D3D12DDI_HMETACOMMAND Handle() { return {reinterpret_cast<DdiHandleArea*>(m_memory.data())}; }

  uint64_t RequiredSize(MetaCommandStage stage, uint32_t index) {
    uint64_t size = 0;
    Device().Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(Handle(), stage, index, &size);
    return size;
  }

  // The buffers of the execution's bindings, of their reported sizes. Bindings of size 0 get none.
  void CreateBuffers() {
    const uint32_t count = BindingCount(MetaCommandStage::Execution);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = RequiredSize(MetaCommandStage::Execution, i);
      if (size == 0) {
        m_buffers.emplace_back();
        continue;
      }
      m_buffers.emplace_back(std::make_unique<sim::Resource>(
          sim::Buffer(Device(), size, ResourceFlags::UnorderedAccess)));
      m_heap.Write(i,
                   sim::BufferUavDesc(*m_buffers.back(), Format::R32Typeless,
                                      {0, static_cast<uint32_t>(size / 4)}, BufferViewFlags::Raw));
    }
  }

  MutableBytes Bytes(uint32_t binding) { return m_buffers.at(binding)->Map(); }
  template <class T>
  void Fill(uint32_t binding, const std::vector<T>& values) {
    const MutableBytes bytes = Bytes(binding);
    ASSERT_GE(bytes.size(), values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), values.size() * sizeof(T));
  }
  template <class T>
  std::vector<T> Read(uint32_t binding, size_t count) {
    std::vector<T> values(count);
    std::memcpy(values.data(), Bytes(binding).data(), count * sizeof(T));
    return values;
  }

  // The handles of the execution's bindings in the order of a stage's table: execution positions.
  std::vector<uint64_t> Handles(std::initializer_list<int> executionBindings) {
    std::vector<uint64_t> handles;
    for (const int binding : executionBindings) {
      handles.push_back(binding >= 0 && m_buffers.at(binding) ? m_heap.Gpu(binding).Value : 0);
    }
    return handles;
  }
  std::vector<uint64_t> ExecutionHandles() {
    std::vector<uint64_t> handles;
    for (uint32_t i = 0; i < m_buffers.size(); ++i) {
      handles.push_back(m_buffers[i] ? m_heap.Gpu(i).Value : 0);
    }
    return handles;
  }

  void Initialize(const std::vector<uint64_t>& handles) {
    Recording.List.SetHeaps({m_heap});
    Recording.List.Check(ListDdi::InitializeMetaCommand, Handle(), handles.data(),
                         handles.size() * sizeof(uint64_t));
  }
  void Execute(const std::vector<uint64_t>& handles) {
    Recording.List.SetHeaps({m_heap});
    Recording.List.Check(ListDdi::ExecuteMetaCommand, Handle(), handles.data(),
                         handles.size() * sizeof(uint64_t));
  }
  void Execute() { Execute(ExecutionHandles()); }

  // Records `count` executions, resets the list and records them again, and answers the host
  // allocations of all but the first of the second recording, which finds the chunks that the
  // first one grew.
  size_t AllocationsOfWarmExecutions(int count) {
    CreateBuffers();
    const std::vector<uint64_t> handles = ExecutionHandles();
    sim::CommandList& list = Recording.List;
    for (int i = 0; i < count; ++i) Execute(handles);
    list.Close();
    list.Reset();
    list.Pool().Reset();
    Execute(handles);
    const HostAllocationWatch watch;
    for (int i = 1; i < count; ++i) {
      list.Check(ListDdi::ExecuteMetaCommand, Handle(), handles.data(),
                 handles.size() * sizeof(uint64_t));
    }
    return watch.Count();
  }

  // Records `count` executions on this list and as many on a second one at the same time, and
  // answers the dispatches that the second one recorded.
  uint32_t DispatchesOfASecondListAtOnce(int count) {
    CreateBuffers();
    const std::vector<uint64_t> handles = ExecutionHandles();
    sim::CommandList other(Device());
    std::thread second([&] {
      for (int i = 0; i < count; ++i) {
        other.Check(ListDdi::ExecuteMetaCommand, Handle(), handles.data(),
                    handles.size() * sizeof(uint64_t));
      }
    });
    for (int i = 0; i < count; ++i) Execute(handles);
    second.join();
    return other.Driver().Work.Dispatches;
  }

  // Runs what was recorded on the GPU.
  sim::Trace Run() { return Recording.Execute(); }

  test::Recording Recording;
  HRESULT Result = E_FAIL;

 private:
  uint32_t BindingCount(MetaCommandStage stage) const {
    return static_cast<uint32_t>(MetaCommandParameters(m_kind, stage)->size());
  }

  Guid m_id;
  MetaCommandKind m_kind;
  std::vector<uint64_t> m_memory;
  sim::DescriptorHeap m_heap;
  std::vector<std::unique_ptr<sim::Resource>> m_buffers;
};

}  // namespace TORVA::test
