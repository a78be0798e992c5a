/*
 * Builds a device and takes it apart. The member initialisers do most of the set-up, from the
 * runtime's callbacks through the address space and the pools to the caches. The constructor body
 * then registers with the layout library, creates the sub-objects and, if a setting asks for it,
 * probes context creation. The destructor body undoes the registration and frees fences and loose
 * buffers while the members still exist; these then go in reverse order.
 */
#include "device/device.h"

#include <unistd.h>

#include <utility>

#include "adapter/shader_compiler.h"
#include "device/internal_memory.h"
#include "device/layout_command_callbacks.h"
#include "pipeline/cache/stage_cache.h"
#include "pipeline/profile/shader_report.h"
#include "queue/command_queue.h"

namespace TORVA {
namespace {

// GPU mapping wins where the adapter offers both modes. An adapter with neither counts as
// host-backed here and is refused by the constructor's Require.
DeviceMode ModeOf(const AdapterInfo& info) {
  return info.Features.GpuMappedMode ? DeviceMode::GpuMapped : DeviceMode::HostBacked;
}

std::unique_ptr<HostBackedHeaps> CreateHostBackedHeaps(DeviceMode mode) {
  return mode == DeviceMode::HostBacked ? std::make_unique<HostBackedHeaps>() : nullptr;
}

}  // namespace

Device& Device::Create(D3D12DDI_HDEVICE handle, Adapter& adapter, const CreateDeviceArgs& args) {
  return CreateObject<Device>(handle, adapter, args);
}

Device::Device(D3D12DDI_HDEVICE handle, Adapter& adapter, const CreateDeviceArgs& args)
    : DdiObject(handle),
      m_adapter(adapter),
      m_compiler(*adapter.Compiler),
      Version{args.Interface, args.Version},
      Flags(args.Flags),
      ResolvesAsCopies(adapter.Settings.ResolvesAsCopies),
      Mode(ModeOf(adapter.Info)),
      HostHeaps(CreateHostBackedHeaps(Mode)),
      Callbacks(args),
      PagingQueue(Callbacks),
      AddressSpace(*this),
      KernelHeap(*this, KernelHeapPolicy),
      GeneralPool(*this, GeneralPoolPolicy),
      LooseAllocations(GeneralPool),
      CpuVisiblePool(*this, CpuVisiblePoolPolicy),
      GpuOnlyPool(*this, GpuOnlyPoolPolicy),
      ConstantPage(*this),
      SystemRoutine(*this),
      BorderColors(*this),
      RootSignatureMemory(*this),
      InternalMemory(std::make_unique<TORVA::InternalMemory>(*this)),
      QueryResolveModule(*this),
      SubObjects(adapter),
      CompiledKernelMaps(m_compiler),
      StageOwners(*this),
      StageCache(std::make_unique<TORVA::StageCache>()),
      TaskQueue(*this),
      Profiling(Version.Interface < Interface12_60 || adapter.AilFeatures.AilD3D9on12.Marker),
      TileCallback(CommandQueue::SubmissionCallback) {
  Require(Info().Features.GpuMappedMode || Info().Features.HostBackedMode);

  LayoutCallbacks = Layout().RegisterCommandCallbacks(LayoutCommandCallbacks::Table);
  // From here on a throw has to undo the registration explicitly, since the destructor does not
  // run for a device whose constructor fails.
  ScopeExit undo([&] { DetachFromLayoutLibrary(); });
  SubObjects.Create(*this);
  if (adapter.AilFeatures.AilDummyPageBacking.IsEnabled()) ProbeContextCreation();
  undo.Dismiss();
}

Device::~Device() {
  DetachFromLayoutLibrary();
  ReleaseQueueSyncObjects();
  LooseAllocations.Clear();
  // Done ahead of the address space's own destructor, which runs only after the pools declared
  // below it are gone.
  AddressSpace.WithdrawCallbackAddresses();
}

// Lets the kernel-mode driver set its dummy pages up before any queue exists.
void Device::ProbeContextCreation() const {
  ContextPrivateData privateData{.ProcessId = static_cast<uint32_t>(getpid()),
                                 .DummyPageBacking = true};
  D3DDDICB_CREATECONTEXTVIRTUAL create{
      .EngineAffinity = 1,
      .Flags = ContextFlags::NullRendering |
               FlagsIf(Info().Features.HardwareQueues, ContextFlags::HardwareQueues),
      .pPrivateDriverData = &privateData,
      .PrivateDriverDataSize = sizeof(privateData)};
  // The call fills in hContext, which is needed only to destroy the context again. A failure of
  // either call makes the device's construction fail.
  RequireOk(Callbacks.Kernel(KernelCallback::CreateContextVirtual, &create));

  const D3DDDICB_DESTROYCONTEXT destroy{create.hContext};
  RequireOk(Callbacks.Kernel(KernelCallback::DestroyContext, &destroy));
}

void Device::DetachFromLayoutLibrary() noexcept {
  // The filters go first, because destroying their resources needs the page-table manager.
  SubObjects.Destroy();
  Layout().UnregisterCommandCallbacks(std::exchange(LayoutCallbacks, nullptr));
}

void Device::ReleaseQueueSyncObjects() noexcept {
  ExecutionHookState& hook = m_adapter.ExecutionHook;
  // The hook belongs to the adapter. Its mutex is held until the map is empty, so that no other
  // holder finds a fence already destroyed.
  std::scoped_lock lock(hook.Mutex);
  for (const auto& [queue, fence] : hook.Fences) {
    const D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT destroy{fence.SyncObject};
    if (fence.SyncObject) Callbacks.Kernel(KernelCallback::DestroySynchronizationObject, &destroy);
  }
  hook.Fences.clear();
}

}  // namespace TORVA
