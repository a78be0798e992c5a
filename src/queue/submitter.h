// A queue's way to its engines. The kernel-mode driver takes work either on contexts or on hardware
// queues; both lie behind this interface, which owns the contexts. Nothing here blocks, and every
// failure of the runtime is thrown.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/memory.h"
#include "commandlist/markers.h"
#include "commandlist/segment.h"
#include "platform/ddi/command_queue.h"
#include "platform/submission.h"
#include "queue/engine_plan.h"

namespace TORVA {

class Device;
class RuntimeCallbacks;

// What the kernel-mode driver is told of a submission's timestamps.
struct MarkerLog {
  MarkerLogHead Head{};
  const void* Entries = nullptr;
  const MarkerBuffers* Buffers = nullptr;  // Null when there is nothing to tell.
};

// Commands that run without the CPU's help, from their start to the end of a batch.
struct CommandRun {
  // The length is that of all that the first chunk holds, wherever in it the run starts.
  explicit CommandRun(const Segment& first)
      : Start(first.StartAddress()), Length(Low32(first.StartChunk->Used)) {}

  GpuAddress Start;
  uint32_t Length;
  SubmissionPrivateData PrivateData;
  MarkerLog Markers;
};

class Submitter : Immovable {
 public:
  // Creates the contexts of the plan, in the mode that the adapter asks for.
  static std::unique_ptr<Submitter> Create(Device& device, const EnginePlan& plan,
                                           QueueCreationFlags flags);
  virtual ~Submitter();

  virtual void SignalFromGpu(EngineContext on, KernelHandle fence, uint64_t value) = 0;
  virtual void WaitFromGpu(EngineContext on, KernelHandle fence, uint64_t value) = 0;
  virtual void Submit(EngineContext on, const CommandRun& run) = 0;

  // The context that takes an engine's unprotected work.
  virtual ContextHandle NormalContext(Engine engine) const = 0;
  // Its hardware queue. 0 where work is submitted to contexts.
  virtual HardwareQueueHandle HardwareQueueOf(Engine) const { return 0; }

 protected:
  struct EngineRecord {
    std::array<ContextHandle, 2> Contexts{};
    uint32_t ContextCount = 0;  // Of those that exist.
    uint32_t KernelWord = 0;    // The kernel-mode driver is given its address.
  };

  explicit Submitter(const Device& device);

  // Adds the engine's next context.
  ContextHandle CreateContext(Engine engine, const EnginePlan& plan, QueueCreationFlags creation,
                              ContextFlags flags);

  const Device& m_device;
  const RuntimeCallbacks& m_callbacks;
  PerEngine<EngineRecord> m_engines{};
};

// Address updates are ordered through these in both modes.
HRESULT SignalOnContext(const RuntimeCallbacks& callbacks, ContextHandle context,
                        KernelHandle fence, uint64_t value);
HRESULT WaitOnContext(const RuntimeCallbacks& callbacks, ContextHandle context, KernelHandle fence,
                      uint64_t value);

}  // namespace TORVA
