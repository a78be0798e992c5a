/*
 * Creates the driver's device inside memory that the runtime owns, then fills the DDI tables
 * through which later calls go. Callbacks must be in place before CreateDevice, because the driver
 * gets pointers to both callback tables there. Two of them are served here: they append reported
 * errors and background work to lists that other methods later drain under the same mutex.
 * Teardown runs in the order cancel, destroy, check for leftover errors.
 */
#include "sim/runtime/device.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/common/ledger.h"
#include "sim/runtime/command_list.h"
#include "sim/runtime/device_callbacks.h"

namespace TORVA::sim {

Device::Device(const Adapter& adapter, DdiVersion version)
    : Memory(!adapter.Info().Features.GpuMappedMode), m_adapter(adapter), m_version(version) {
  InstallOwnCallbacks();
  InstallMemoryCallbacks(*this);
  InstallKernelObjectCallbacks(*this);
  InstallSubmissionCallbacks(*this);
  CommandList::InstallCallbacks(*this);

  CreateDeviceArgs args{.hRTDevice = RuntimeName(),
                        .Interface = version.Interface,
                        .Version = version.VersionWord,
                        .pKTCallbacks = &KernelCallbacks,
                        .p12UMCallbacks = &CoreCallbacks};
  // The same arguments serve both calls. The size query runs before there is a handle; its answer
  // sizes the private memory, and only then can the handle point there.
  m_privateMemory = PrivateMemory(adapter.Call(AdapterDdi::CalcPrivateDeviceSize, &args));
  args.hDrvDevice = Handle();
  const HRESULT result = adapter.Call(AdapterDdi::CreateDevice, &args);
  // This constructor is about to throw, so ~Device will not run and DestroyDevice will not be
  // called for anything left here.
  if (Failed(result) && m_privateMemory.HoldsObject()) {
    Ledger::Violation("a failed CreateDevice left an object in the handle");
  }
  ThrowIfFailed(result);
  FillTables();
}

Device::~Device() {
  // The cancel functions belong to the driver and get its own context, so they must run while its
  // device still exists.
  CancelBackgroundWork();
  CallDriver(m_adapter.Funcs()[AdapterDdi::DestroyDevice], Handle());
  if (m_privateMemory.HoldsObject())
    Ledger::Violation("DestroyDevice left its object in the handle");
  // Read last, so that errors reported during the cancelling and DestroyDevice count too.
  for (const HRESULT error : TakeErrors()) {
    Ledger::Violation("the driver reported an error that nobody took: " + std::to_string(error));
  }
}

void Device::InstallOwnCallbacks() {
  CoreCallbacks.Set(CoreCallback::SetError, [](RuntimeHandle name, HRESULT result) {
    const StandInCall call("SetError", CallKind::Infallible);
    Device& device = Named(name);
    std::scoped_lock lock(device.m_mutex);
    // The thread is kept so that ThrowReportedError can tell one thread's failures from another's.
    device.m_errors.push_back({result, std::this_thread::get_id()});
  });
  CoreCallbacks.Set(
      CoreCallback::QueueBackgroundWork,
      [](RuntimeHandle name, BackgroundCallback* run, BackgroundCallback* cancel, void* context) {
        const StandInCall call("QueueBackgroundWork");
        // A request that is made to fail is not queued, so neither its run nor its cancel function
        // will be called.
        if (call.Fails()) return call.Result();
        Device& device = Named(name);
        std::scoped_lock lock(device.m_mutex);
        device.m_backgroundWork.push_back({run, cancel, context});
        return S_OK;
      });
}

// A version that the driver has no tables for leaves them empty.
void Device::FillTables() {
  // The length counts entries and is turned into bytes for the driver. The table's address goes in
  // twice, as the place to fill and as the last argument, which names the table.
  const auto fill = [&](DdiTableType type, auto& table, size_t length,
                        CommandListTableVariant variant = CommandListTableVariant::Direct) {
    if (length == 0) return;
    const HRESULT result = m_adapter.Call(AdapterDdi::FillDdiTable, type, &table,
                                          length * sizeof(AnyFunction), variant, &table);
    if (result != S_OK) Ledger::Violation("the driver refused to fill a table");
  };
  fill(DdiTableType::DeviceCore, Funcs, DeviceTableLength(m_version));
  fill(DdiTableType::CommandList, ListFuncs, CommandListTableLength(m_version));
  fill(DdiTableType::CommandList, BundleFuncs, CommandListTableLength(m_version),
       CommandListTableVariant::Bundle);
  fill(DdiTableType::CommandQueue, QueueFuncs, QueueFuncs.Entries.size());
  fill(DdiTableType::DeviceOptions, OptionFuncs, OptionFuncs.Entries.size());
}

std::vector<HRESULT> Device::TakeErrors() {
  std::scoped_lock lock(m_mutex);
  std::vector<HRESULT> results;
  for (const ReportedError& error : m_errors) results.push_back(error.Result);
  m_errors.clear();
  return results;
}

// Only one error is taken. With reports from threads A, B and A, a call on A throws the first and
// leaves B's and A's second in the list.
void Device::ThrowReportedError() {
  std::scoped_lock lock(m_mutex);
  const auto error =
      std::ranges::find(m_errors, std::this_thread::get_id(), &ReportedError::Thread);
  if (error == m_errors.end()) return;
  // Copied first, because erasing invalidates the iterator.
  const HRESULT result = error->Result;
  m_errors.erase(error);
  Throw(result);
}

std::span<std::byte> Device::MemoryAt(GpuAddress address, size_t size) const {
  const std::span<std::byte> memory = Memory.Resolve(address);
  // If 64 bytes are left at the address, a size of 64 passes and 65 throws.
  if (memory.size() < size) throw std::out_of_range("the GPU addresses are not mapped");
  return memory.first(size);
}

size_t Device::ServeBackgroundWork(BackgroundCallback* BackgroundWork::*function, size_t most) {
  for (size_t served = 0;; ++served) {
    std::unique_lock lock(m_mutex);
    if (m_backgroundWork.empty() || served == most) return served;
    const BackgroundWork work = m_backgroundWork.front();
    m_backgroundWork.pop_front();
    // Unlocked before the call, because the driver's function may queue more work or report an
    // error, and both lock this mutex. Work queued that way is served by this same loop, up to the
    // limit.
    lock.unlock();
    CallDriver(work.*function, work.Context);
  }
}

}  // namespace TORVA::sim
