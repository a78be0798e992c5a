#include "pipeline/cache/stored_checks.h"

#include <algorithm>
#include <span>

#include "base/bits.h"
#include "descriptor/root_signature.h"
#include "device/device.h"
#include "hw/compute_commands.h"
#include "hw/raster_commands.h"
#include "hw/stage_commands.h"
#include "hw/vertex_commands.h"
#include "pipeline/graphics/stage_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/stage_constants.h"

namespace TORVA {
namespace {

void Refuse(bool holds) { Require(holds, E_FAIL); }

// A pre-encoded command whose header is not the one that the driver encodes would reach the GPU as
// an unknown command, or as one of another length.
template <class Command, size_t N>
Command CheckedCommand(const CommandImage<N>& image) {
  Refuse(image.Dwords[0] == Command::Header);
  return image.template As<Command>();
}

// A stage's scratch block is the one of its per-thread size code, which gives each thread 2^code
// KiB.
void CheckScratchSize(uint32_t sizeCode, uint32_t bytesPerThread, uint64_t threads) {
  CheckScratch(sizeCode, bytesPerThread, threads);
  Refuse(bytesPerThread <= (uint64_t{KiB} << sizeCode));
}

template <class Command>
void CheckScratchOf(const Device& device, const KernelInfo& info, const Command& command) {
  if (info.ScratchSize == 0 && info.SpillSize == 0) return;
  CheckScratchSize(command.Get(command.PerThreadScratch), info.ScratchSize,
                   ScratchThreadsOf(device.Info(), command));
}

template <class Command, size_t N>
void CheckStageCommand(const Device& device, const KernelInfo& info, const CommandImage<N>& image) {
  CheckScratchOf(device, info, CheckedCommand<Command>(image));
}

// The entries of a stage's URB region must have a size that its command can give. `unitsPerEntry`
// is how many of the record's units make one of the command's.
template <class Record>
void CheckUrbOutput(const Record& record, uint32_t unitsPerEntry) {
  constexpr uint64_t LargestEntry = hw::UrbAlloc::EntrySizeMinus1.Max + uint64_t{1};
  Refuse(record.UrbOutputSize <= LargestEntry * unitsPerEntry);
}

void CheckStreamOutput(const GeometryRecord& record) {
  if (!record.HasStreamOutput) return;
  CheckedCommand<hw::StreamOut>(record.Streamout);
  const auto list = record.SoDeclList.As<hw::WithEntries<hw::SoDeclList, hw::MaxSoDeclEntries>>();
  const uint32_t length = list.Get(list.Length) + hw::LengthBias;
  Refuse(hw::SoDeclList::Matches(list.Dwords[0]) && length >= hw::SoDeclList::DwordCount &&
         (length - hw::SoDeclList::DwordCount) % hw::SoDeclList::EntryDwords == 0 &&
         list.EntryCount() <= hw::MaxSoDeclEntries);
}

// Each draw writes an address into the root parameter that the vertex stage names.
void CheckDriverRootSlot(const VertexRecord& record, const RootSignature* root) {
  if (!record.HasDriverRootSlot) return;
  Refuse(root && record.DriverRootSlot < root->ParameterOffsets().size());
  const uint64_t offset = root->ParameterOffsets()[record.DriverRootSlot];
  Refuse(offset + sizeof(GpuAddress) <=
         AlignUp(root->RootArgumentSize(), DriverConstants::BlockSize));
}

void CheckCommands(const Device& device, ConstStageRecord stored, const RootSignature* root) {
  const KernelInfo& info = stored.Info();
  switch (stored.Stage().Stage) {
    case ShaderStage::Vertex: {
      const auto& record = stored.As<VertexRecord>();
      CheckStageCommand<hw::Vs>(device, info, record.Vs);
      CheckedCommand<hw::VfSgvs>(record.VfSgvs);
      CheckUrbOutput(record, 2);
      CheckDriverRootSlot(record, root);
      for (uint32_t view = 0; view < 3; ++view) {
        ResolveConstant(record.Constants, record.ViewConstants, sizeof(uint32_t), view);
      }
      return;
    }
    case ShaderStage::Hull: {
      const auto& record = stored.As<HullRecord>();
      CheckStageCommand<hw::Hs>(device, info, record.Hs);
      CheckedCommand<hw::Te>(record.Te);
      return CheckUrbOutput(record, 2);
    }
    case ShaderStage::Domain: {
      const auto& record = stored.As<DomainRecord>();
      CheckStageCommand<hw::Ds>(device, info, record.Ds);
      return CheckUrbOutput(record, 2);
    }
    case ShaderStage::Geometry: {
      const auto& record = stored.As<GeometryRecord>();
      CheckStageCommand<hw::Gs>(device, info, record.Gs);
      CheckUrbOutput(record, 1);
      return CheckStreamOutput(record);
    }
    case ShaderStage::Pixel: {
      const auto& record = stored.As<PixelRecord>();
      CheckStageCommand<hw::Ps>(device, info, record.Ps);
      CheckedCommand<hw::PsExtra>(record.PsExtra);
      CheckedCommand<hw::Wm>(record.Wm);
      CheckedCommand<hw::Sbe>(record.Sbe);
      return;
    }
    // The GPU has no stage that runs them, so only their kernels and constants are used.
    case ShaderStage::Amplification:
    case ShaderStage::Mesh: return;
    case ShaderStage::Compute: break;
  }
  Refuse(false);
}

// Each constant that the stage asks for must lie in its block, which a draw pushes with a read
// length in the stage's constants command.
void CheckConstants(ConstStageRecord record) {
  using ReadLength = decltype(hw::Constants::ReadLength)::Element;
  Refuse(record.Constants().BlockCount <= ReadLength::Max);
  StageConstants(record, 0);
}

}  // namespace

void CheckStoredStage(const Device& device, ConstStageRecord record, const RootSignature* root) {
  const auto kernels = record.Kernels();
  Refuse(std::ranges::any_of(kernels, [](const KernelCode& kernel) { return kernel.Count != 0; }));
  CheckCommands(device, record, root);
  CheckConstants(record);
}

void CheckStoredKernel(const Device& device, const ComputeRecord& record) {
  Refuse(record.Kernel.Count != 0);
  const auto vfe = CheckedCommand<hw::MediaVfeState>(record.VfeState);
  CheckedCommand<hw::GpgpuWalker>(record.Walker);
  // A dispatch gives the walker the length of all of it.
  Refuse(record.ConstantDataSize <= hw::GpgpuWalker::IndirectDataBytes.Max);
  if (record.Info.ScratchSize != 0) {
    CheckScratchSize(vfe.Get(vfe.PerThreadScratch), record.Info.ScratchSize,
                     device.Info().Topology.ScratchThreadCapacity());
  }
  CheckConstants(record);
}

void CheckStoredBuild(const CompiledKernel& kernel) {
  const ComputeRecord& record = kernel.Program.Record;
  Refuse(record.Kernel.Count != 0 && record.ConstantDataSize != 0);
  CheckedCommand<hw::MediaVfeState>(record.VfeState);
  CheckedCommand<hw::GpgpuWalker>(record.Walker);
  Refuse(record.ConstantDataSize <= hw::GpgpuWalker::IndirectDataBytes.Max);
  const RootLayout& layout = kernel.Layout;
  Refuse(layout.ParameterCount <= layout.OffsetsSize / sizeof(uint64_t));
}

void CheckStoredBuildOf(const CompileRecord& loaded) {
  CheckStoredBuild(std::get<CompiledKernel>(loaded.Output));
}

}  // namespace TORVA
