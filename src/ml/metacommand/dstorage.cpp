/*
 * Tells the runtime how large the four buffers of a storage execution must be, and records that
 * execution as a single compute dispatch. The constructor refuses a format or version it does not
 * support, then builds the kernel and stores the sizes for the largest stream count. Execute works
 * the sizes out again for the actual count, so a smaller batch may bring smaller control and
 * scratch buffers.
 */
#include "ml/metacommand/dstorage.h"

#include "base/exception.h"
#include "ml/metacommand/dstorage_kernel.h"
#include "ml/metacommand/recording.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t InputBytes = 128ull << 20, OutputBytes = 256ull << 20;
constexpr uint64_t ControlBytesPerStream = 8, ControlHeaderBytes = 4, ScratchBytesPerStream = 4;

// An address as the GPU takes it: its 48 bits, sign-extended.
GpuAddress Canonical(GpuAddress address) {
  // The left shift drops the top 16 bits, and the signed right shift fills them with copies of bit
  // 47: 0x0000800000000000 becomes 0xFFFF800000000000.
  return static_cast<GpuAddress>(static_cast<int64_t>(address << 16) >> 16);
}

}  // namespace

// The first two sizes do not depend on the count. For 10 streams the control buffer needs 8 * 10 +
// 4 = 84 bytes and the scratch buffer 40.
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
  // Leaves the kernel null and all four sizes 0; Execute then accepts only a count of 0.
  if (desc.MaxStreams == 0) return;
  m_kernel = std::make_unique<DStorageKernel>(device, m_memory);
  m_requiredSizes = DStorageRequiredSizes(desc.MaxStreams);
}

MetaCommandDStorageCustom::~MetaCommandDStorageCustom() = default;

RequiredSize MetaCommandDStorageCustom::RequiredParameterSize(MetaCommandStage stage,
                                                              uint32_t index) const {
  if (stage != MetaCommandStage::Execution) return std::nullopt;
  if (index >= m_requiredSizes.size()) Refuse("No such parameter");
  return m_requiredSizes[index];
}

void MetaCommandDStorageCustom::Execute(CommandList& list, Bytes parameters) const {
  const auto execution = BoundedReader(parameters).ReadAt<DStorageExecution>(0);
  const uint64_t streams = execution.StreamCount;
  if (streams == 0) return;
  const std::array<uint64_t, 4> needed = DStorageRequiredSizes(streams);
  // The input and output sizes need only be nonzero, while the control and scratch sizes are
  // measured against the count.
  const bool valid = streams <= Desc.MaxStreams && execution.InputBuffer &&
                     execution.InputBufferSize && execution.OutputBuffer &&
                     execution.OutputBufferSize && execution.ControlBuffer &&
                     execution.ScratchBuffer && execution.ControlBufferSize >= needed[2] &&
                     execution.ScratchBufferSize >= needed[3];
  if (!valid) Throw(E_INVALIDARG);

  // An object without streams refused every count but 0 above, so this one has its kernel.
  const DStorageKernel& kernel = *m_kernel;
  MetaCommandRecorder recorder(list, kernel.Select);
  // The input, no second input, the control, the output and the scratch buffer.
  const GpuAddress addresses[] = {
      Canonical(execution.InputBuffer), 0, Canonical(execution.ControlBuffer),
      Canonical(execution.OutputBuffer), Canonical(execution.ScratchBuffer)};
  recorder.Dispatch({kernel.Compute, kernel.Upload, kernel.Layout, kernel.KernelId},
                    {{}, addresses, {}}, {kernel.ThreadGroups(), 1, 1});
}

}  // namespace TORVA
