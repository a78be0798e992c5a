// The runtime's side of a command queue. The simulated GPU has run the work when a call returns.
//
//   CommandQueue queue(device);
//   const Trace trace = queue.Execute(list);

#pragma once

#include <span>
#include <type_traits>
#include <vector>

#include "sim/runtime/command_list.h"
#include "sim/runtime/resource.h"

namespace TORVA::sim {

class CommandQueue : Immovable {
 public:
  // Throws the driver's failure.
  explicit CommandQueue(Device& device, QueueFlags queue = QueueFlags::Graphics,
                        QueueCreationFlags creation = QueueCreationFlags::None);

  Device& Owner() const { return m_object.Owner(); }
  D3D12DDI_HCOMMANDQUEUE Handle() const { return m_object.Handle(); }
  // For tests, which know the driver's types.
  TORVA::CommandQueue& Driver() const { return m_object.Driver(); }

  // Calls a queue DDI with the arguments that follow the handle, and throws what it reports.
  template <class... Params>
  void Check(Slot<void(D3D12DDI_HCOMMANDQUEUE, Params...)> slot,
             std::type_identity_t<Params>... args) {
    CallDriver(Owner().QueueFuncs[slot], Handle(), args...);
    Operations = Owner().Gpu.TakeLog();
    Owner().ThrowReportedError();
  }

  // Executes closed lists in one call, and answers the commands that ran.
  Trace ExecuteAll(std::span<const D3D12DDI_HCOMMANDLIST> lists);
  template <class... More>
  Trace Execute(const CommandList& list, const More&... more) {
    return ExecuteAll(std::vector{list.Handle(), more.Handle()...});
  }

  // Backs every tile of a reserved resource with a heap, from one of the heap's tiles on.
  void MapTiles(const Resource& reserved, const Resource& heap, uint32_t firstHeapTile = 0) {
    Check(QueueDdi::UpdateTileMappings, reserved, 1, nullptr, nullptr, heap.HeapHandle(), 1,
          nullptr, &firstHeapTile, nullptr, 0);
  }

  // The commands of the latest call that ran, and those that a predicate held back.
  Trace Ran() const { return Collect(&BatchResult::Ran); }
  Trace Skipped() const { return Collect(&BatchResult::Skipped); }

  // The engine that took the latest submission, which at first is the last one to be set up.
  Engine& LastEngine() const { return Owner().Gpu.EngineOf(m_lastContext); }

  // What the latest call, or else the queue's creation, asked of the GPU.
  std::vector<GpuOperation> Operations;

 private:
  Trace Collect(Trace BatchResult::*part) const;
  void NoteLastContext();

  Object<TORVA::CommandQueue> m_object;
  ContextHandle m_lastContext = 0;
};

}  // namespace TORVA::sim
