/*
 * Builds the driver's adapter object in the runtime's handle and fills DDI tables for the
 * negotiated version. Construction decodes the adapter record, binds the libraries to it, and then
 * brings the record and its decoded form back into step.
 */
#include "adapter/adapter.h"

#include "adapter/shader_compiler.h"
#include "ddi/tables.h"
#include "ml/mlss/kernel_library.h"

namespace TORVA {
namespace {

// Answers the address of a 64-bit word, not its value: index 2 is 16 bytes into the object. A null
// area or object gives null.
void* WordOfObject(const DdiHandleArea* area, size_t index) {
  return area && area->Object ? static_cast<uint64_t*>(area->Object) + index : nullptr;
}

}  // namespace

Adapter& Adapter::Create(D3D12DDI_HADAPTER handle, const OpenAdapterArgs& args,
                         const AdapterInfoRecord& record, const AdapterConfig& config) {
  return CreateObject<Adapter>(handle, args, record, config);
}

Adapter::Adapter(D3D12DDI_HADAPTER handle, const OpenAdapterArgs& args,
                 const AdapterInfoRecord& record, const AdapterConfig& config)
    : DdiObject(handle),
      InfoRecord(record),
      Info(record.Decode()),
      RuntimeAdapterData(args.RuntimeAdapterData),
      Settings(config.Settings),
      Libraries(config.Libraries),
      AilFeatures(Info, config.SelectFeatures),
      ExecutionHook(config.Tool),
      CompilerRecordA(InfoRecord, Info, OptionBytes),
      CompilerRecordB(InfoRecord, Info, OptionBytes),
      Rlm(Libraries.Layout, InfoRecord, Info),
      MlKernels(std::make_unique<MlKernelLibrary>()),
      ShaderHashSet(config.CacheExcludedShaders),
      SubObjectAEnabled(Settings.SubObjectASetting != 0),
      SubObjectBEnabled(Settings.SubObjectBSetting != 0) {
  // Created in the body because the compiler takes the adapter itself, whose other members are
  // initialized by now.
  Compiler = std::make_shared<ShaderCompiler>(*this);

  // The layout library may have written to the blocks that it was handed.
  Info = InfoRecord.Decode();
  Info.AdapterHandle = reinterpret_cast<uintptr_t>(args.hRTAdapter);
  InfoRecord.Encode(Info);
}

// Defined here because the header only declares the class that MlKernels owns.
Adapter::~Adapter() = default;

void Adapter::FillDdiTable(DdiTableType type, void* table, uint64_t sizeInBytes,
                           CommandListTableVariant variant, RuntimeHandle runtimeTable) {
  // Comes first, so that a refused table throws before the runtime's name for it is stored.
  FillTable(type, Version(), table, sizeInBytes, variant);
  if (type == DdiTableType::CommandList) {
    const bool direct = variant == CommandListTableVariant::Direct;
    (direct ? RuntimeCommandListTable : RuntimeBundleTable) = runtimeTable;
  }
}

void* Adapter::GetAccessorTableEntry1(const DdiHandleArea* area) { return WordOfObject(area, 1); }

void* Adapter::GetAccessorTableEntry2(const DdiHandleArea* area) { return WordOfObject(area, 2); }

}  // namespace TORVA
