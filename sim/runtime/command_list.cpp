/*
 * Creates and resets command lists and the memory they record into, over two generations of the
 * DDI: an allocator below interface 12.40, a pool with a recorder from there on. Pool and list
 * make the same version test, so they agree on which handles are filled. The callbacks find a list
 * by its runtime handle, which is its address, and store the function table and the reported
 * errors in it. Errors wait there until Check or TakeErrors takes them.
 */
#include "sim/runtime/command_list.h"

#include <string>

#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

bool HasCommandPools(const Device& device) { return device.Version().Interface >= Interface12_40; }

}  // namespace

// Fills either Allocator alone or both Pool and Recorder; what the version does not use stays
// empty.
CommandPool::CommandPool(Device& device, QueueFlags queue) : m_device(&device) {
  if (!HasCommandPools(device)) {
    CreateCommandAllocatorArgs args{.Queue = queue};
    Allocator = {device, device.Check(DeviceDdi::CalcPrivateCommandAllocatorSize, &args),
                 DeviceDdi::DestroyCommandAllocator, [&](D3D12DDI_HCOMMANDALLOCATOR handle) {
                   // The older record carries the new object's handle, which is not yet known when
                   // the same record goes into the size query.
                   args.hAllocator = handle;
                   device.Check(DeviceDdi::CreateCommandAllocator, &args);
                 }};
    return;
  }

  const CreateCommandPoolArgs poolArgs{};
  Pool = {device, device.Check(DeviceDdi::CalcPrivateCommandPoolSize, &poolArgs),
          DeviceDdi::DestroyCommandPool,
          [&](auto handle) { device.Check(DeviceDdi::CreateCommandPool, &poolArgs, handle); }};
  const CreateCommandRecorderArgs args{.Queue = queue};
  Recorder = {device, device.Check(DeviceDdi::CalcPrivateCommandRecorderSize, &args),
              DeviceDdi::DestroyCommandRecorder,
              [&](auto handle) { device.Check(DeviceDdi::CreateCommandRecorder, &args, handle); }};
  // A list's reset passes the recorder and not the pool, so this link has to be made before any
  // list uses the recorder.
  device.Check(DeviceDdi::CommandRecorderSetCommandPoolAsTarget, Recorder, Pool);
}

void CommandPool::Reset() {
  if (HasCommandPools(*m_device)) {
    m_device->Check(DeviceDdi::ResetCommandPool, Pool);
  } else {
    CallDriver(m_device->Entry(DeviceDdi::ResetCommandAllocator), Allocator.Handle());
  }
}

// m_ownPool is declared ahead of m_pool and so is built first. Create depends on that, because
// Owner() goes through m_pool.
CommandList::CommandList(Device& device, const ListOptions& options)
    : Options(options), m_ownPool(std::in_place, device, options.Queue), m_pool(*m_ownPool) {
  Create();
}

CommandList::CommandList(CommandPool& pool, const ListOptions& options)
    : Options(options), m_pool(pool) {
  Create();
}

// Leftover errors become violations and are not thrown, since an exception that leaves a
// destructor ends the program.
CommandList::~CommandList() {
  for (const HRESULT error : m_errors) {
    Ledger::Violation("a command list reported an error that nobody took: " +
                      std::to_string(error));
  }
}

// The lambdas capture nothing, so the name must be exactly the pointer that RuntimeName() gave
// out. It stays valid because a list cannot move.
void CommandList::InstallCallbacks(Device& device) {
  device.CoreCallbacks.Set(CoreCallback::SetCommandListError,
                           [](RuntimeHandle name, HRESULT result) {
                             const StandInCall call("SetCommandListError", CallKind::Infallible);
                             static_cast<CommandList*>(name)->m_errors.push_back(result);
                           });
  device.CoreCallbacks.Set(
      CoreCallback::SetCommandListDdiTable, [](RuntimeHandle name, RuntimeHandle table) {
        const StandInCall call("SetCommandListDdiTable", CallKind::Infallible);
        static_cast<CommandList*>(name)->m_funcs = static_cast<const CommandListFuncs*>(table);
      });
}

void CommandList::Create() {
  Device& device = Owner();
  if (HasCommandPools(device)) {
    const CreateCommandListArgs args{Options.Type, Options.Queue, Options.ToolId, Options.Markers};
    m_object = {device, device.Check(DeviceDdi::CalcPrivateCommandListSize, &args),
                DeviceDdi::DestroyCommandList, [&](auto handle) {
                  device.Check(DeviceDdi::CreateCommandList, &args, handle, RuntimeName());
                }};
    // The newer creation record names no recorder, so recording begins with a reset. That call
    // goes through m_funcs, which the driver must have set by then.
    if (Options.BeginsRecording) Reset();
    return;
  }

  CreateCommandListArgs_Ddi12_2 args{.hRTList = RuntimeName(),
                                     .Type = Options.Type,
                                     .Queue = Options.Queue,
                                     .ToolId = Options.ToolId,
                                     .Markers = Options.Markers};
  // Otherwise the handle stays empty, and the list gets its allocator from the first Reset.
  if (Options.BeginsRecording) args.hAllocator = m_pool.Allocator;
  m_object = {device, device.Check(DeviceDdi::CalcPrivateCommandListSize_Ddi12_2, &args),
              DeviceDdi::DestroyCommandList, [&](D3D12DDI_HCOMMANDLIST handle) {
                args.hList = handle;
                device.Check(DeviceDdi::CreateCommandList_Ddi12_2, &args);
              }};
}

// The given pool serves this reset alone: m_pool does not change, so a later Reset() without
// arguments returns to the list's first pool.
void CommandList::Reset(CommandPool& pool) {
  if (HasCommandPools(Owner())) {
    const ResetCommandListArgs args{pool.Recorder, Options.ToolId, Options.Markers};
    Check(ListDdi::ResetCommandList, &args);
  } else {
    const ResetCommandListArgs_Ddi12_2 args{pool.Allocator, 0, Options.ToolId, Options.Markers};
    Check(ListDdi::ResetCommandList_Ddi12_2, &args);
  }
}

// Takes the oldest error and leaves the rest. After two reports, one call throws the first, and
// the next Check throws the second even if its own DDI succeeds.
void CommandList::ThrowReportedError() {
  if (m_errors.empty()) return;
  const HRESULT result = m_errors.front();
  m_errors.erase(m_errors.begin());
  Throw(result);
}

}  // namespace TORVA::sim
