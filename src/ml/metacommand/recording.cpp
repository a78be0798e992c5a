/*
 * Turns kernel plans into uploaded kernels and records their dispatches into a command list. A
 * slot's constructor builds its kernel, from the cache or by compiling, uploads it and then
 * gathers what the compute state takes from the upload. A recorder's constructor switches the list
 * to the metacommand pipeline, so it has to run before any dispatch. Each dispatch then writes an
 * argument block, flushes the compute state, adds the barrier if asked, and appends a walker that
 * points at the block and at the current descriptor.
 */
#include "ml/metacommand/recording.h"

#include <algorithm>
#include <cstring>

#include "adapter/adapter.h"
#include "commandlist/command_list.h"
#include "commandlist/compute_commands.h"
#include "commandlist/flush_request.h"
#include "device/pipeline_select.h"
#include "ml/metacommand/tensor_copy.h"

namespace TORVA {
namespace {

constexpr uint64_t ArgumentAlignment = 64;
constexpr uint32_t RegisterBytes = 32;

// The source, its hash, the group counts and the argument words are set first, because both the
// cache lookup and the compiler are handed the kernel itself. Only a cache miss compiles; the
// upload follows either way.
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

// Valid only after the upload, whose results it copies. The static constants are a view into the
// kernel's program, so the kernel must outlive the result.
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
  // Assigned here and not in the initialiser list, since the upload that it reads is filled by the
  // build above.
  Compute = ComputeKernelOf(Kernel);
}

MetaCommandRecorder::MetaCommandRecorder(CommandList& list, const PipelineSelectCommands& select)
    : m_list(list) {
  list.SelectPipeline(PipelineKind::MetaCommand);
  list.Mode.WritePipelineSelect(select.Select, list.Batch());
  list.Submission.RunsMetaCommands = true;
}

// Layout slots are taken in order: one for each value, one for each address, then a single one for
// all the words. With 2 values, 1 address and 5 words, the values use slots 0 and 1, the address
// slot 2, and the 20 bytes of words start at the offset of slot 3.
GpuAddress MetaCommandRecorder::WriteArguments(const DispatchedKernel& kernel,
                                               const KernelArguments& arguments) {
  const KernelUpload& upload = kernel.Upload;
  const RootLayout& layout = kernel.Layout;
  const uint32_t size = upload.ConstantDataSize;
  const StreamPosition block = m_list.Streams.DynamicMemory.ReserveAligned(size, ArgumentAlignment);
  // Gaps between the arguments, and the places of addresses that are skipped, thus read as zero.
  std::memset(block.Cpu, 0, size);

  // Every value and address, and the first word, have an offset of their own; the words follow
  // one another.
  const size_t values = arguments.Values.size(), addresses = arguments.Addresses.size();
  const std::span<const uint32_t> words = arguments.Words;
  const uint64_t slots = values + addresses + (words.empty() ? 0 : 1);
  Require(layout.Offsets && layout.ParameterCount >= slots, E_FAIL);
  const auto place = [&](size_t slot, uint64_t bytes) {
    const uint64_t offset = layout.Offsets[slot];
    // Comparing with what is left after the offset cannot wrap. In a block of 96 bytes, an 8-byte
    // address at offset 92 fails, as only 4 bytes remain.
    Require(offset <= size && bytes <= size - offset, E_FAIL);
    return block.Cpu + offset;
  };
  for (size_t i = 0; i < values; ++i) {
    StoreUnaligned(place(i, sizeof(uint32_t)), arguments.Values[i] << KernelUpload::ArgumentShift);
  }
  for (size_t i = 0; i < addresses; ++i) {
    // A skipped address still keeps its slot, so those after it do not move.
    if (arguments.Addresses[i] != 0) {
      StoreUnaligned(place(values + i, sizeof(GpuAddress)), arguments.Addresses[i]);
    }
  }
  if (!words.empty()) {
    std::memcpy(place(values + addresses, words.size_bytes()), words.data(), words.size_bytes());
  }
  // The static constants start after the cross-thread registers: with a read length of 3 they
  // begin at byte 96, and a block of 192 bytes takes at most 96 bytes of them. The test below also
  // keeps the subtraction from wrapping.
  const uint32_t perThread = RegisterBytes * upload.CrossThreadReadLength;
  const Bytes constants = kernel.Compute.StaticConstants;
  if (perThread < size) {
    std::memcpy(block.Cpu + perThread, constants.data(),
                std::min<size_t>(constants.size(), size - perThread));
  }
  return block.GpuVa;
}

// A performance tool hears of the dispatch, and may give it another kernel.
void MetaCommandRecorder::ReportDispatch(uint64_t kernelId) {
  const ToolInterface& tool = m_list.GetAdapter().ExecutionHook;
  const ReportedCall call{kernelId, m_list.Desc().ToolId, m_list.Work.CallIndex++};
  if (tool.NotifyDispatch) tool.NotifyDispatch(m_list.GetDevice(), call);
  if (!tool.OverrideKernel) return;
  const uint32_t start = tool.OverrideKernel(m_list.GetDevice(), kernelId * 16 + 8, call);
  // The override changes the current descriptor, so this has to run after the state flush and
  // before the walker that names that descriptor.
  if (start != ToolInterface::KeepKernel) {
    m_list.MetaCommandCompute.CurrentDescriptor().Set(hw::InterfaceDescriptor::KernelStart, start);
  }
}

void MetaCommandRecorder::Dispatch(const DispatchedKernel& kernel, const KernelArguments& arguments,
                                   const std::array<uint32_t, 3>& groups, bool barrier) {
  const GpuAddress block = WriteArguments(kernel, arguments);
  ComputeState& state = m_list.MetaCommandCompute;
  FlushComputeState(m_list, state, kernel.Compute, 0);
  if (m_list.GetAdapter().ExecutionHook.Enabled) [[unlikely]]
    ReportDispatch(kernel.KernelId);
  ChunkList& batch = m_list.Batch(PipelineKind::MetaCommand);
  if (barrier) {
    // Where the workaround applies, a stall of its own goes ahead of the flush.
    if (m_list.Workarounds().StallBeforeFlush) WritePipeControl(batch, hw::Pipe::CsStall);
    WritePipeControl(batch, hw::Pipe::HdcPipelineFlush | hw::Pipe::CsStall);
  }

  const StreamPosition place = batch.ReserveAligned(sizeof(hw::GpgpuWalker), 1);
  // The prebuilt walker is copied whole into the batch, and only the fields that differ between
  // dispatches are set in the copy.
  auto& walker = *new (place.Cpu) hw::GpgpuWalker(kernel.Compute.Walker);
  walker.Set(walker.DescriptorIndex, state.DescriptorIndex);
  walker.Set(walker.IndirectDataOffset, block);
  walker.Set(walker.GroupsX, groups[0]);
  walker.Set(walker.GroupsY, groups[1]);
  walker.Set(walker.GroupsZ, groups[2]);
  state.DescriptorInUse = true;
}

void CopyIntoPersistent(MetaCommandRecorder& recorder, const MlKernelSlot& copy,
                        const MetaCommandTensorDesc& tensor, uint32_t binding, uint32_t persistent,
                        uint32_t destination) {
  // Arguments and group counts are planned anew for this tensor and destination; the slot lends
  // only its kernel, and its own plan is not used.
  const KernelPlan plan = PlanTensorCopy(tensor, destination);
  const uint32_t values[] = {binding, persistent};
  recorder.Dispatch(copy, values, plan.Arguments, plan.ThreadGroups);
}

}  // namespace TORVA
