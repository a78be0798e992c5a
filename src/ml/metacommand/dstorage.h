// The storage metacommand, which runs one of the driver's own kernels over a batch of compressed
// streams in four GPU buffers.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ml/metacommand/metacommand.h"

namespace TORVA {

// The creation record of the versioned form; the other form has only its stream count.
struct DStorageDesc {
  static constexpr uint64_t SupportedVersion = 1, SupportedFormat = 1;

  uint64_t Version;
  uint64_t Format;
  uint64_t MaxStreams;
  uint64_t Flags;
};

// What an execution names, as the runtime passes it. The versioned form adds a status buffer,
// which the recording does not read.
struct DStorageExecution {
  GpuAddress InputBuffer;
  uint64_t InputBufferSize;
  GpuAddress OutputBuffer;
  uint64_t OutputBufferSize;
  GpuAddress ControlBuffer;
  uint64_t ControlBufferSize;
  GpuAddress ScratchBuffer;
  uint64_t ScratchBufferSize;
  uint64_t StreamCount;
};
static_assert(sizeof(DStorageExecution) == 72);

// The buffer sizes that an execution of `streams` streams needs, in the order of its bindings.
std::array<uint64_t, 4> DStorageRequiredSizes(uint64_t streams);

class DStorageKernel;

class MetaCommandDStorageCustom final : public MetaCommand {
 public:
  MetaCommandDStorageCustom(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                            const DStorageDesc& desc);
  ~MetaCommandDStorageCustom() override;

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  // Null for an object without streams.
  const DStorageKernel* Kernel() const { return m_kernel.get(); }

  const DStorageDesc Desc;
  const uint32_t Mode;  // 1 when the format is one that the kernel decodes.

 private:
  std::array<uint64_t, 4> m_requiredSizes{};
  // Built when the object takes streams. Its shader and root signature live in the head's memory.
  std::unique_ptr<DStorageKernel> m_kernel;
};

}  // namespace TORVA
