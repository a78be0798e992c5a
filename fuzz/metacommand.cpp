// Metacommand creation records, and the work that they make the GPU do. The first byte picks the
// metacommand, the second splits the rest into the creation record and the parameter data of an
// initialisation and an execution. A successful creation is asked every size that it answers; each
// binding then gets a buffer of exactly the size that the driver reported for it, in place of the
// word that the input holds there, and the list runs on the simulated GPU, which stops at any
// access outside a buffer. Parameter data left empty reaches the driver as none.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/bits.h"
#include "commandlist/command_list.h"
#include "ddi/adapter/adapter_ddis.h"
#include "fuzz/ledger_audit.h"
#include "ml/metacommand/catalogue.h"
#include "ml/metacommand/dstorage.h"
#include "ml/metacommand/parameters.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/command_list.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/device.h"
#include "sim/runtime/resource.h"

namespace TORVA {
namespace {

// The GPU runs each kernel on a copy of its views, so a view this large would cost more time and
// memory than an input may take; larger ones are recorded but not run. The storage kinds' areas
// are addresses that no kernel copies, and only their reservations are bounded.
constexpr uint64_t MostViewBytes = uint64_t{16} << 20;
constexpr uint64_t MostAreaBytes = uint64_t{1} << 30;
constexpr uint32_t MostDispatches = 256;

// What a run of the target did, told when it ends. Every call counts, also libFuzzer's second call
// with an input whose allocations it checks for leaks.
struct Figures {
  ~Figures() {
    std::fprintf(stderr,
                 "metacommand: %llu calls, %llu created; %llu executed on the GPU, %llu of them "
                 "with kernel dispatches (%llu dispatches; executions with dispatches by kind 0-9:",
                 Calls, Created, Executed, Dispatched, Dispatches);
    for (const unsigned long long count : DispatchedByKind) std::fprintf(stderr, " %llu", count);
    std::fprintf(stderr, "); %llu recorded but too large to run\n", TooLarge);
  }
  unsigned long long Calls = 0, Created = 0, Executed = 0, Dispatched = 0, Dispatches = 0,
                     TooLarge = 0;
  std::array<unsigned long long, 10> DispatchedByKind{};
};
Figures g_figures;

bool IsStorage(MetaCommandKind kind) {
  return kind == MetaCommandKind::DStorage || kind == MetaCommandKind::DStorageStreams;
}

// The buffers of both stages. A binding of one name and size in both shares its buffer, so that
// what the initialisation leaves in the persistent resource is there for the execution.
class Bindings {
 public:
  Bindings(sim::Device& device, D3D12DDI_HMETACOMMAND handle, MetaCommandKind kind)
      : m_device(device), m_handle(handle), m_heap(device, DescriptorHeapType::CbvSrvUav, 64) {
    for (const MetaCommandStage stage :
         {MetaCommandStage::Initialization, MetaCommandStage::Execution}) {
      const auto table = MetaCommandParameters(kind, stage);
      std::vector<int>& positions = m_positions[stage == MetaCommandStage::Execution];
      if (!table) continue;
      // The storage kinds answer by area, whose address and size lead each pair of the table;
      // the others by position in the table.
      const size_t count = IsStorage(kind) && !table->empty() ? 4 : table->size();
      const size_t stride = IsStorage(kind) ? 2 : 1;
      for (uint32_t index = 0; index < count; ++index) {
        positions.push_back(
            Place((*table)[stride * index].Name, Size(stage, index), IsStorage(kind)));
      }
    }
  }

  bool TooLarge() const { return m_tooLarge; }
  const sim::DescriptorHeap& Heap() const { return m_heap; }

  // The input's parameter data with every binding's word replaced; nothing when it is empty.
  std::vector<uint64_t> Parameters(MetaCommandStage stage, Bytes input, bool storage) const {
    if (input.empty()) return {};
    const std::vector<int>& positions = m_positions[stage == MetaCommandStage::Execution];
    // The storage kinds take an address and a size for each of their four areas, and the input's
    // stream count.
    const size_t words = storage ? sizeof(DStorageExecution) / 8 : positions.size();
    std::vector<uint64_t> parameters(std::max(words, (input.size() + 7) / 8));
    std::memcpy(parameters.data(), input.data(), input.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      const Buffer* const buffer = positions[i] < 0 ? nullptr : &m_buffers[positions[i]];
      if (storage) {
        parameters[2 * i] = buffer ? buffer->Resource.Address() : 0;
        parameters[2 * i + 1] = buffer ? buffer->Size : 0;
      } else {
        parameters[i] = buffer ? m_heap.Gpu(positions[i]).Value : 0;
      }
    }
    return parameters;
  }

 private:
  struct Buffer {
    std::wstring_view Name;
    uint64_t Size;
    sim::Resource Resource;
  };

  uint64_t Size(MetaCommandStage stage, uint32_t index) const {
    uint64_t size = 0;
    m_device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(m_handle, stage, index, &size);
    return size;
  }

  // The buffer's position, which is also its descriptor's; -1 for none.
  int Place(std::wstring_view name, uint64_t size, bool storage) {
    if (size == 0) return -1;
    for (size_t i = 0; i < m_buffers.size(); ++i) {
      if (m_buffers[i].Name == name && m_buffers[i].Size == size) return static_cast<int>(i);
    }
    if (size > (storage ? MostAreaBytes : MostViewBytes)) {
      m_tooLarge = true;
      return -1;
    }
    try {
      m_buffers.push_back(
          {name, size, sim::Buffer(m_device, size, ResourceFlags::UnorderedAccess)});
    } catch (const Exception&) {
      // The runtime has no memory for it.
      m_tooLarge = true;
      return -1;
    }
    const int position = static_cast<int>(m_buffers.size() - 1);
    if (!storage) {
      m_heap.Write(position,
                   sim::BufferUavDesc(m_buffers.back().Resource, Format::R32Typeless,
                                      {0, static_cast<uint32_t>(size / 4)}, BufferViewFlags::Raw));
    }
    return position;
  }

  sim::Device& m_device;
  D3D12DDI_HMETACOMMAND m_handle;
  sim::DescriptorHeap m_heap;
  std::vector<Buffer> m_buffers;
  std::vector<int> m_positions[2];  // By stage: initialisation, execution.
  bool m_tooLarge = false;
};

void Record(sim::CommandList& list, auto slot, D3D12DDI_HMETACOMMAND handle,
            const std::vector<uint64_t>& parameters) {
  list.Call(slot, handle, parameters.empty() ? nullptr : parameters.data(),
            parameters.size() * sizeof(uint64_t));
}

// Records the initialisation and the execution, and runs them when they fit.
void RecordAndRun(sim::Device& device, D3D12DDI_HMETACOMMAND handle, MetaCommandKind kind,
                  Bytes input) {
  const Bindings bindings(device, handle, kind);
  sim::CommandList list(device);
  list.SetHeaps({bindings.Heap()});
  Record(list, ListDdi::InitializeMetaCommand, handle,
         bindings.Parameters(MetaCommandStage::Initialization, input, false));
  Record(list, ListDdi::ExecuteMetaCommand, handle,
         bindings.Parameters(MetaCommandStage::Execution, input, IsStorage(kind)));
  list.TakeErrors();
  const uint32_t dispatches = list.Driver().Work.Dispatches;
  if (bindings.TooLarge() || dispatches > MostDispatches) {
    ++g_figures.TooLarge;
    return;
  }
  try {
    list.Close();
    sim::CommandQueue queue(device);
    const sim::WorkTrace work(queue.Execute(list));
    ++g_figures.Executed;
    if (!work.Dispatches.empty()) {
      ++g_figures.Dispatched;
      ++g_figures.DispatchedByKind.at(ToUnderlying(kind));
      g_figures.Dispatches += work.Dispatches.size();
    }
  } catch (const Exception&) {
    // A fault of the GPU is a violation in the ledger, which the audit reports.
  }
}

void CreateAndRun(const Guid& id, Bytes creation, Bytes input) {
  const sim::Adapter adapter(sim::DefaultAdapterInfo(), [](OpenAdapterArgs* args) {
    return DdiAdapter::OpenAdapter(args, {});
  });
  sim::Device device(adapter);
  const uint64_t privateSize =
      device.Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, creation.data(), creation.size());
  std::vector<uint64_t> memory((std::max<uint64_t>(privateSize, 24) + 7) / 8);
  const D3D12DDI_HMETACOMMAND handle{reinterpret_cast<DdiHandleArea*>(memory.data())};
  // Copied, so that a read past the record is a read past an allocation.
  const std::vector<std::byte> record(creation.begin(), creation.end());
  if (device.Call(DeviceDdi::CreateMetaCommand, id, 1, record.data(), record.size(), handle,
                  nullptr) != S_OK) {
    return;
  }
  ++g_figures.Created;
  for (uint32_t stage = 0; stage < 4; ++stage) {
    for (uint32_t index = 0; index < 16; ++index) {
      uint64_t size = 0;
      device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(handle, MetaCommandStage{stage},
                                                                   index, &size);
    }
  }
  // Copied, so that a read past the parameter data is a read past an allocation.
  const std::vector<std::byte> parameters(input.begin(), input.end());
  RecordAndRun(device, handle, *KindFromGuid(id), parameters);
  device.Call(DeviceDdi::DestroyMetaCommand, handle);
  device.TakeErrors();
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ++TORVA::g_figures.Calls;
  if (size < 2) return 0;
  const auto catalogue = TORVA::MetaCommandCatalogue();
  const TORVA::Guid id = catalogue[data[0] % catalogue.size()].Id;
  const TORVA::Bytes rest = TORVA::BytesAt(data + 2, size - 2);
  const size_t split = std::min<size_t>(rest.size(), size_t{data[1]} * 16);
  TORVA::CreateAndRun(id, rest.first(split), rest.subspan(split));
  TORVA::AuditLedger();
  return 0;
}
