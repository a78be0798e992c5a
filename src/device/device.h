// The driver's object for one device: all that the objects of that device share.
//
// It has no lock. Members that change carry their own, and the rest are constant once the device
// exists. They are declared in the order of their construction, and may use those above them.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "adapter/adapter.h"
#include "device/address_space.h"
#include "device/border_color_table.h"
#include "device/compute_preamble.h"
#include "device/extension_context.h"
#include "device/heap_mapping_registry.h"
#include "device/kernel_memory.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "device/memory/host_backed_heap.h"
#include "device/own_calls.h"
#include "device/profiling_settings.h"
#include "device/runtime_callbacks.h"
#include "device/shader_cache_callbacks.h"
#include "device/start_up_blocks.h"
#include "device/sub_objects.h"
#include "device/task_queue.h"
#include "hw/surface_state.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/object.h"

namespace TORVA {

class ShaderReport;
class StageCache;
struct InternalMemory;

enum class DeviceMode : uint32_t {
  GpuMapped = 0,   // Allocations are mapped at GPU addresses.
  HostBacked = 1,  // The GPU uses their CPU addresses.
};

// The host memory behind the pools that have a base address, in host-backed mode.
struct HostBackedHeaps {
  static constexpr uint32_t TableRegion = 1;  // Of DynamicState; border colours come before it.

  HostBackedHeap General{0xFFFFF000};
  HostBackedHeap DynamicState{0x800000, 0xFF7FF000};
};

// The sampler states of root signatures. Hold the list's mutex to reserve from it.
struct RootSignatureMemory {
  explicit RootSignatureMemory(Device& device)
      : Pool(device, DynamicStatePoolPolicy), Chunks(Pool, {}) {}

  GpuMemoryPool Pool;
  ChunkList Chunks;
};

// The layout library's kinds of memory for large heaps. Each is made on first use.
struct LargeHeapDescriptors {
  std::mutex Mutex;
  std::array<RlmMemoryDescriptor*, 6> ByKind{};
};

class Device : public DdiObject<Device> {
  Adapter& m_adapter;
  const CompilerTable& m_compiler;

 public:
  // Constructs a device into the handle.
  static Device& Create(D3D12DDI_HDEVICE handle, Adapter& adapter, const CreateDeviceArgs& args);

  Device(D3D12DDI_HDEVICE handle, Adapter& adapter, const CreateDeviceArgs& args);
  ~Device();

  Adapter& GetAdapter() const { return m_adapter; }
  const AdapterInfo& Info() const { return m_adapter.Info; }
  LayoutContext& Layout() const { return m_adapter.Layout(); }
  const CompilerTable& Compiler() const { return m_compiler; }
  bool IsHostBacked() const { return Mode == DeviceMode::HostBacked; }
  bool TracksMappedHeaps() const { return !Profiling.Disabled; }
  RlmTileClient TileClient() { return {Info().AdapterHandle, this, TileCallback}; }

  // Tells the runtime of a failure in a DDI that has no result, unless an OwnCall takes it.
  void ReportError(HRESULT result) const {
    if (!OwnCall::Take(result)) Callbacks.Core(CoreCallback::SetError, result);
  }

  // The device's one buffer for a key, made in the general pool on first use.
  AllocationInfo AcquireKeyedBuffer(uint32_t key, uint64_t size,
                                    std::span<const std::byte> contents = {}) {
    return LooseAllocations.Acquire(key, size, contents);
  }

  const DdiVersion Version;
  const uint32_t Flags;
  const bool ResolvesAsCopies;  // From the adapter's settings.
  HeapMappingRegistry MappedHeaps;
  const DeviceMode Mode;
  const std::unique_ptr<HostBackedHeaps> HostHeaps;  // Null in GPU-mapped mode.
  const RuntimeCallbacks Callbacks;
  const TORVA::PagingQueue PagingQueue;
  TORVA::AddressSpace AddressSpace;

  GpuMemoryPool KernelHeap;   // Scratch space.
  GpuMemoryPool GeneralPool;  // Kernels.
  KeyedBuffers LooseAllocations;
  GpuMemoryPool CpuVisiblePool;  // The constants of pipelines.
  GpuMemoryPool GpuOnlyPool;     // The private data of pipelines.

  const TORVA::ConstantPage ConstantPage;
  const TORVA::SystemRoutine SystemRoutine;
  BorderColorTable BorderColors;
  TORVA::RootSignatureMemory RootSignatureMemory;
  TORVA::ExtensionContext ExtensionContext;
  const std::unique_ptr<TORVA::InternalMemory> InternalMemory;
  ComputePreamble QueryResolveModule;
  TORVA::SubObjects SubObjects;
  TORVA::CompiledKernelMaps CompiledKernelMaps;
  TORVA::StageOwners StageOwners;
  const std::unique_ptr<TORVA::StageCache> StageCache;
  TORVA::TaskQueue TaskQueue;
  ProfilingSettings Profiling;
  // By stage kind; null unless a shader report was asked for. They write their files when they go.
  std::array<std::unique_ptr<ShaderReport>, ShaderStageLimit> ShaderReports;

  // The layout library's page-table manager. Null when it has none.
  RlmPageTableManager* LayoutCallbacks = nullptr;
  // Serves the page-table requests that the library makes for reserved resources.
  const RlmTileCallback TileCallback;
  TORVA::LargeHeapDescriptors LargeHeapDescriptors;

  // Null surfaces, for binding-table entries that name nothing.
  const std::array<hw::SurfaceState, 12> SurfaceDefaults{};

  ShaderCacheCallbackPair OptionData;
  std::atomic<uint32_t> DescriptorHeapCount = 0;  // Gives each heap its id.
  std::atomic<uint32_t> PresentCount = 0;
  std::atomic<bool> MetaCommandsEnumerated = false;  // Lets pipelines compile in the background.
  std::atomic<bool> ExtensionCapsQueried = false;
  std::atomic<uint64_t> ExtensionWord = 0;
  std::atomic<bool> RenderTargetLayoutFlag = false;
  std::atomic<uint32_t> PixelBackendControl = 0;  // What the set-up of queues loaded there.

 private:
  void ProbeContextCreation() const;
  void DetachFromLayoutLibrary() noexcept;
  void ReleaseQueueSyncObjects() noexcept;
};

}  // namespace TORVA
