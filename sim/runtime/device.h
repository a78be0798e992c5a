// The runtime's side of a device: it creates the driver's device, serves its callbacks and holds
// its DDI tables. Any thread may call through it.

#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/ddi/device_ddis.h"
#include "platform/ddi/small_table_ddis.h"
#include "sim/runtime/adapter.h"
#include "sim/runtime/kernel_objects.h"
#include "sim/runtime/private_memory.h"
#include "sim/runtime/scheduler.h"
#include "sim/runtime/video_memory.h"

namespace TORVA::sim {

class ShaderCache;

class Device : Immovable {
 public:
  // Throws the driver's result if it refuses.
  explicit Device(const Adapter& adapter, DdiVersion version = NewestDdiVersion);
  // Cancels the background work that is left. An error that nobody has taken is a violation.
  ~Device();

  const Adapter& Owner() const { return m_adapter; }
  DdiVersion Version() const { return m_version; }
  D3D12DDI_HDEVICE Handle() const { return {m_privateMemory.Area()}; }

  // The handle by which the driver names this device to the runtime, and the way back.
  RuntimeHandle RuntimeName() { return this; }
  static Device& Named(RuntimeHandle name) { return *static_cast<Device*>(name); }

  // A device-core DDI, wherever this version's table has it.
  template <class Signature>
  Signature* Entry(Slot<Signature> slot) const {
    return Funcs[Slot<Signature>{DeviceTablePosition(slot.Position, m_version)}];
  }

  // Calls a device-core DDI with the arguments that follow the handle.
  template <class Result, class... Params>
  Result Call(Slot<Result(D3D12DDI_HDEVICE, Params...)> slot,
              std::type_identity_t<Params>... args) const {
    return CallDriver(Entry(slot), Handle(), args...);
  }

  // One of the slots that only interface 12.2 has, which keep their own positions.
  template <class Result, class... Params>
  Result CallLegacy(Slot<Result(D3D12DDI_HDEVICE, Params...)> slot,
                    std::type_identity_t<Params>... args) const {
    return CallDriver(Funcs[slot], Handle(), args...);
  }

  // The same, but a failure is thrown, whether the DDI returns it or reports it.
  template <class Result, class... Params>
  Result Check(Slot<Result(D3D12DDI_HDEVICE, Params...)> slot,
               std::type_identity_t<Params>... args) {
    if constexpr (std::is_void_v<Result>) {
      Call(slot, args...);
      ThrowReportedError();
    } else {
      const Result result = Call(slot, args...);
      ThrowReportedError();
      if constexpr (std::is_same_v<Result, HRESULT>) ThrowIfFailed(result);
      return result;
    }
  }

  template <class... Params>
  HRESULT CallOption(Slot<HRESULT(D3D12DDI_HDEVICE, Params...)> slot,
                     std::type_identity_t<Params>... args) const {
    return CallDriver(OptionFuncs[slot], Handle(), args...);
  }

  // What the driver has reported through the error callback since the last time.
  std::vector<HRESULT> TakeErrors();
  // Takes the first error that was reported on this thread, if there is one, and throws it.
  void ThrowReportedError();

  // The memory at a GPU address. Throws std::out_of_range unless all of it lies in one mapping.
  std::span<std::byte> MemoryAt(GpuAddress address, size_t size) const;

  // Both serve the driver's requests for background work on this thread until none is left, or
  // `most` were served, and answer how many there were.
  size_t RunBackgroundWork(size_t most = SIZE_MAX) {
    return ServeBackgroundWork(&BackgroundWork::Run, most);
  }
  size_t CancelBackgroundWork() { return ServeBackgroundWork(&BackgroundWork::Cancel); }

  VideoMemory Memory;
  KernelObjects Kernel;
  Scheduler Gpu{Memory, Kernel};
  ShaderCache* Cache = nullptr;  // Set by ShaderCache::Install.
  // Every paging request answers E_PENDING, as a busy paging queue would. Set it before the
  // driver's threads use the device.
  bool DefersPaging = false;

  // The driver reads these at every call, so a test may replace an entry.
  CoreLayerCallbacks CoreCallbacks;
  D3DDDI_DEVICECALLBACKS KernelCallbacks;

  // The driver names each of the two command-list tables by its address here.
  DeviceFuncs Funcs;
  CommandListFuncs ListFuncs;
  CommandListFuncs BundleFuncs;
  CommandQueueFuncs QueueFuncs;
  DeviceOptionFuncs OptionFuncs;

 private:
  struct ReportedError {
    HRESULT Result;
    std::thread::id Thread;
  };

  struct BackgroundWork {
    BackgroundCallback* Run;
    BackgroundCallback* Cancel;
    void* Context;
  };

  void InstallOwnCallbacks();
  void FillTables();
  size_t ServeBackgroundWork(BackgroundCallback* BackgroundWork::*function, size_t most = SIZE_MAX);

  const Adapter& m_adapter;
  const DdiVersion m_version;
  PrivateMemory m_privateMemory;

  std::mutex m_mutex;  // Guards the two lists.
  std::vector<ReportedError> m_errors;
  std::deque<BackgroundWork> m_backgroundWork;
};

}  // namespace TORVA::sim
