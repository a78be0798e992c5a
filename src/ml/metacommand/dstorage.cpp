#include "ml/metacommand/dstorage.h"

#include "base/exception.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t InputBytes = 128ull << 20, OutputBytes = 256ull << 20;
constexpr uint64_t ControlBytesPerStream = 8, ControlHeaderBytes = 4, ScratchBytesPerStream = 4;

// Builds the decoding kernel into the object's kernel slot.
[[noreturn]] void BuildShaders() { Throw(E_NOTIMPL); }

}  // namespace

std::array<uint64_t, 4> DStorageRequiredSizes(uint64_t streams) {
  return {InputBytes, OutputBytes, ControlBytesPerStream * streams + ControlHeaderBytes,
          ScratchBytesPerStream * streams};
}

MetaCommandDStorageCustom::MetaCommandDStorageCustom(D3D12DDI_HMETACOMMAND handle, Device& device,
                                                     MetaCommandKind kind, const DStorageDesc& desc)
    : MetaCommand(handle, device, kind),
      Desc(desc),
      Mode(desc.Format == DStorageDesc::SupportedFormat) {
  if (desc.Format != DStorageDesc::SupportedFormat) Refuse("Unsupported format");
  if (desc.Version != DStorageDesc::SupportedVersion) Refuse("Unsupported version");
  if (desc.MaxStreams == 0) return;
  BuildShaders();
}

RequiredSize MetaCommandDStorageCustom::RequiredParameterSize(MetaCommandStage stage,
                                                              uint32_t index) const {
  if (stage != MetaCommandStage::Execution) return std::nullopt;
  if (index >= m_requiredSizes.size()) Refuse("No such parameter");
  return m_requiredSizes[index];
}

void MetaCommandDStorageCustom::Execute(CommandList&, Bytes parameters) const {
  const auto execution = BoundedReader(parameters).ReadAt<DStorageExecution>(0);
  const uint64_t streams = execution.StreamCount;
  if (streams == 0) return;
  const std::array<uint64_t, 4> needed = DStorageRequiredSizes(streams);
  const bool valid = streams <= Desc.MaxStreams && execution.InputBuffer &&
                     execution.InputBufferSize && execution.OutputBuffer &&
                     execution.OutputBufferSize && execution.ControlBuffer &&
                     execution.ScratchBuffer && execution.ControlBufferSize >= needed[2] &&
                     execution.ScratchBufferSize >= needed[3];
  if (!valid) Throw(E_INVALIDARG);
  // Only an object with streams has a kernel to record, and it is not built yet.
  Throw(E_NOTIMPL);
}

}  // namespace TORVA
