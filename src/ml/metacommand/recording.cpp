#include "ml/metacommand/recording.h"

#include <algorithm>
#include <cstring>

#include "commandlist/command_list.h"
#include "commandlist/compute_commands.h"
#include "commandlist/flush_request.h"
#include "device/pipeline_select.h"
#include "ml/metacommand/tensor_copy.h"

namespace TORVA {
namespace {

constexpr uint64_t ArgumentAlignment = 64;
constexpr uint32_t RegisterBytes = 32;

void BuildKernel(Device& device, MetaCommandKernel& kernel, const KernelPlan& plan, Bytes key) {
  const MlKernelSource& source = SourceOf(plan.Kernel);
  kernel.Source = BytesAt(source.Text.data(), source.Text.size());
  kernel.SourceHash = source.Hash;
  std::copy(plan.ThreadGroups.begin(), plan.ThreadGroups.end(), kernel.ThreadGroups);
  kernel.ArgumentWords = plan.Arguments;
  if (!FindCachedKernel(device, kernel, key)) {
    CompileKernel(device, kernel, KernelLanguage::OpenCl, plan.Options, key);
  }
  UploadKernels(device, {&kernel});
}

ComputeKernel ComputeKernelOf(const MetaCommandKernel& kernel) {
  const KernelUpload& upload = kernel.Upload;
  return {.ConstantDataSize = upload.ConstantDataSize,
          .StaticConstants = kernel.Program.Record.StaticConstants.View(),
          .VfeState = upload.VfeState,
          .ComputeEngineVfeState = upload.ComputeEngineVfeState,
          .InterfaceDescriptor = upload.Descriptor,
          .Walker = upload.Walker};
}

}  // namespace

MlKernelSlot::MlKernelSlot(Device& device, const KernelPlan& plan, Bytes key)
    : Plan(plan), Kernel(device) {
  BuildKernel(device, Kernel, Plan, key);
  Compute = ComputeKernelOf(Kernel);
}

MetaCommandRecorder::MetaCommandRecorder(CommandList& list, const PipelineSelectCommands& select)
    : m_list(list) {
  list.SelectPipeline(PipelineKind::MetaCommand);
  list.Mode.WritePipelineSelect(select.Select, list.Batch());
  list.Submission.RunsMetaCommands = true;
}

GpuAddress MetaCommandRecorder::WriteArguments(const MlKernelSlot& slot,
                                               std::span<const uint32_t> values,
                                               std::span<const uint32_t> words) {
  const KernelUpload& upload = slot.Kernel.Upload;
  const RootLayout& layout = slot.Kernel.DispatchLayout;
  const uint32_t size = upload.ConstantDataSize;
  const StreamPosition block = m_list.Streams.DynamicMemory.ReserveAligned(size, ArgumentAlignment);
  std::memset(block.Cpu, 0, size);

  // Every value and the first word have an offset of their own; the words follow one another.
  const uint64_t arguments = values.size() + (words.empty() ? 0 : 1);
  Require(layout.Offsets && layout.ParameterCount >= arguments, E_FAIL);
  for (size_t i = 0; i < values.size(); ++i) {
    StoreUnaligned(block.Cpu + layout.Offsets[i], values[i] << KernelUpload::ArgumentShift);
  }
  if (!words.empty()) {
    const uint64_t offset = layout.Offsets[values.size()];
    Require(offset + words.size_bytes() <= size, E_FAIL);
    std::memcpy(block.Cpu + offset, words.data(), words.size_bytes());
  }
  const uint32_t perThread = RegisterBytes * upload.CrossThreadReadLength;
  const Bytes constants = slot.Compute.StaticConstants;
  if (perThread < size) {
    std::memcpy(block.Cpu + perThread, constants.data(),
                std::min<size_t>(constants.size(), size - perThread));
  }
  return block.GpuVa;
}

void MetaCommandRecorder::Dispatch(const MlKernelSlot& slot, std::span<const uint32_t> values,
                                   std::span<const uint32_t> words,
                                   const std::array<uint32_t, 3>& groups, bool barrier) {
  const GpuAddress arguments = WriteArguments(slot, values, words);
  ComputeState& state = m_list.MetaCommandCompute;
  FlushComputeState(m_list, state, slot.Compute, 0);
  ChunkList& batch = m_list.Batch(PipelineKind::MetaCommand);
  if (barrier) WritePipeControl(batch, hw::Pipe::HdcPipelineFlush | hw::Pipe::CsStall);

  const StreamPosition place = batch.ReserveAligned(sizeof(hw::GpgpuWalker), 1);
  auto& walker = *new (place.Cpu) hw::GpgpuWalker(slot.Compute.Walker);
  walker.Set(walker.DescriptorIndex, state.DescriptorIndex);
  walker.Set(walker.IndirectDataOffset, arguments);
  walker.Set(walker.GroupsX, groups[0]);
  walker.Set(walker.GroupsY, groups[1]);
  walker.Set(walker.GroupsZ, groups[2]);
  state.DescriptorInUse = true;
}

void CopyIntoPersistent(MetaCommandRecorder& recorder, const MlKernelSlot& copy,
                        const MetaCommandTensorDesc& tensor, uint32_t binding, uint32_t persistent,
                        uint32_t destination) {
  const KernelPlan plan = PlanTensorCopy(tensor, destination);
  const uint32_t values[] = {binding, persistent};
  recorder.Dispatch(copy, values, plan.Arguments, plan.ThreadGroups);
}

}  // namespace TORVA
