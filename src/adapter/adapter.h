// The driver's object for one opened GPU. It lives from OpenAdapter to CloseAdapter, and every
// device reads its members directly.
//
// It has no lock. What a DDI can change after the adapter was opened is atomic or carries its own
// mutex; everything else is constant.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "adapter/adapter_config.h"
#include "adapter/ail_feature_set.h"
#include "adapter/dynamic_library.h"
#include "adapter/execution_hook.h"
#include "adapter/layout_binding.h"
#include "adapter/optional_libraries.h"
#include "platform/adapter_info.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/object.h"
#include "platform/ddi/tables.h"
#include "platform/video_sibling.h"

namespace TORVA {

class MlKernelLibrary;
class ShaderCompiler;

// Lets the holder of a device description reach driver objects and call the device-core DDIs.
struct AdapterVersionTable {
  using Accessor = void* (*)(const DdiHandleArea*);

  const void* Reserved;
  Accessor SecondWordOf;
  Accessor ThirdWordOf;
  // For 12.30 to 12.80. Only the newest version that the GPU allows has a table.
  std::array<const DeviceFuncs*, 6> DeviceTables;
};
static_assert(sizeof(AdapterVersionTable) == 72);

class Adapter : public DdiObject<Adapter> {
 public:
  // Constructs an adapter into the handle.
  static Adapter& Create(D3D12DDI_HADAPTER handle, const OpenAdapterArgs& args,
                         const AdapterInfoRecord& record, const AdapterConfig& config);

  Adapter(D3D12DDI_HADAPTER handle, const OpenAdapterArgs& args, const AdapterInfoRecord& record,
          const AdapterConfig& config);
  ~Adapter();

  // What the latest CreateDevice negotiated. Zero before the first.
  DdiVersion Version() const {
    return DdiVersion::Unpack(m_version.load(std::memory_order_relaxed));
  }
  void SetVersion(DdiVersion version) {
    m_version.store(version.Packed(), std::memory_order_relaxed);
  }

  bool IsCompressionEnabled() const {
    return Info.Features.Compression && !AilFeatures.AilDisableEndToEndCompression.IsEnabled();
  }

  LayoutContext& Layout() const { return Rlm.Context(); }
  uint32_t CacheControl(CachePolicy policy) const { return Rlm.CacheControl(policy); }

  // Fills one of the driver's own tables for the negotiated version, or throws E_INVALIDARG.
  void FillDdiTable(DdiTableType type, void* table, uint64_t sizeInBytes,
                    CommandListTableVariant variant, RuntimeHandle runtimeTable);

  static void* GetAccessorTableEntry1(const DdiHandleArea* area);
  static void* GetAccessorTableEntry2(const DdiHandleArea* area);

  // For the libraries, which are handed blocks of it. The driver reads Info.
  AdapterInfoRecord InfoRecord;
  AdapterInfo Info;
  // Constructed last, but destroyed after everything that may hold the compiler's output.
  std::shared_ptr<ShaderCompiler> Compiler;
  const uint64_t RuntimeAdapterData;
  const AdapterSettings Settings;
  const LibraryNames Libraries;
  AilFeatureSet AilFeatures;
  ExecutionHookState ExecutionHook;
  const CompilerOptionBytes OptionBytes{};
  OpenClFrontEnd CompilerRecordA;
  OpenClFrontEnd CompilerRecordB;
  LayoutBinding Rlm;
  // Releases the machine-learning kernel library's global state when the adapter goes.
  const std::unique_ptr<MlKernelLibrary> MlKernels;
  AssemblerBinding Assembler;
  // Compute shaders, by the hash of their bytecode, that bypass the shader cache.
  const std::unordered_set<uint64_t> ShaderHashSet;

  // Whether devices carry the adaptive and the simple image filter.
  const bool SubObjectAEnabled;
  const bool SubObjectBEnabled;
  // How those filters fill their own tables. Null when there are none.
  decltype(AdapterDdi::FillDdiTable)::Function SiblingFillDdiTable = nullptr;

  // Set once the runtime has asked about progress markers: queues then track them.
  std::atomic<bool> ExecutionFlag = false;
  // Copied into compile inputs.
  std::atomic<bool> CapsFlag = false;

  // The runtime's names for the latest direct and bundle tables that it had filled.
  std::atomic<RuntimeHandle> RuntimeCommandListTable = nullptr;
  std::atomic<RuntimeHandle> RuntimeBundleTable = nullptr;

  // Through these the driver calls its own DDIs, in the forms of 12.70 and 12.20 whatever the
  // runtime negotiates.
  CommandListFuncs InternalCommandListFuncs;
  DeviceFuncs InternalDeviceFuncs;

  DeviceFuncs OwnDeviceFuncs;  // The table that VersionTable points to.
  AdapterVersionTable VersionTable{};
  // Published by each device's option context, and called by the option DDIs.
  SharedTable<DeviceOptionFuncs> OptionHooks;

  // The video sibling, which adapter/video_sibling.h loads and unloads.
  SharedDeviceFuncs SiblingDeviceFuncs;
  SharedTable<VideoAdapterFuncs> SiblingAdapterFuncs;
  DynamicLibrary SiblingLibrary;
  int32_t SiblingRefCount = 0;

 private:
  std::atomic<uint64_t> m_version = 0;
};

}  // namespace TORVA
