/*
 * Records direct dispatches: checks the bound pipeline state, brings the constant data up to date,
 * and writes a walker that points to them. Constant data is one block of dynamic memory with root
 * arguments, driver constants and static constants in turn, and is written anew only when
 * ConstantDataIsStale finds a reason. FlushComputeRootArguments leaves the block's address and
 * size in list.Dispatch, where EmitWalker picks them up, so it must run first. A pending load of
 * the descriptor table must also come before the walker, which names its descriptor by index.
 */
#include "draw/dispatch.h"

#include <algorithm>
#include <cstring>

#include "commandlist/stage_constant_upload.h"
#include "draw/compute_bindings.h"
#include "draw/pipeline_binding.h"
#include "draw/root_arguments.h"
#include "draw/shader_variants.h"
#include "pipeline/kernel_report.h"

namespace TORVA {
namespace {

constexpr uint32_t ConstantDataAlignment = 64;

// Besides changed arguments and bindings that await preparation, a move of the resource heap makes
// the data stale. That is found by reading the base address back from the last block, which is
// possible only if the kernel has a slot for it and driver constants were written.
bool ConstantDataIsStale(const CommandList& list, const ComputeKernel& kernel) {
  if (list.ComputeArguments.Dirty) return true;
  if (kernel.Bindings.Prepare && !list.Compute.BindingsPrepared) return true;
  const ConstantSlot heapBase = kernel.Constants.HeapBase;
  const std::byte* const last = list.Dispatch.DriverConstants;
  return heapBase && last &&
         LoadUnaligned<GpuAddress>(last + heapBase.Offset) != list.Heaps.ResourceBase();
}

[[gnu::noinline]] void WriteDriverConstants(const CommandList& list, std::byte* block,
                                            const StageConstants& constants) {
  // Cleared first, because the stores below fill single slots and dynamic memory may hold old data
  // between them.
  ZeroConstantUnits(block, constants.Size());
  StoreConstant(block, constants.DataAddress, constants.UploadedData);
  StoreConstant(block, constants.StaticSamplers,
                FirstStaticSampler(list.ComputeArguments.Signature));
  StoreConstant(block, constants.HeapBase, list.Heaps.ResourceBase());
}

// `root` is the list's root arguments, or a form of them that the kernel has asked for.
void WriteConstantData(CommandList& list, const ComputeKernel& kernel, Bytes root) {
  // A root signature that is larger than the kernel's own leaves less room for what follows.
  const uint64_t driverSize = kernel.Constants.Size();
  const uint64_t fixedSize = RootBlockSize(list.ComputeArguments.Signature) + driverSize;
  // Taking the larger size first keeps the subtraction from wrapping. A kernel with 256 bytes of
  // constant data, 64 of root arguments and 32 for the driver leaves 256 - 96 = 160 for static
  // constants; if the first two parts took 300, it would leave 0.
  const uint64_t staticSize = std::max<uint64_t>(kernel.ConstantDataSize, fixedSize) - fixedSize;
  // Counts the root arguments as passed, which preparation may have lengthened. If the 64 bytes
  // above became 96, the sum is 96 + 32 + 160 = 288, rounded up to 320.
  const uint64_t size = AlignUp(root.size() + driverSize + staticSize, ConstantDataAlignment);

  const StreamPosition data =
      list.Streams.DynamicMemory.ReserveAligned(size, ConstantDataAlignment);
  std::byte* const driverConstants = data.Cpu + root.size();
  list.Dispatch.ConstantData = data.GpuVa;
  list.Dispatch.ConstantDataSize = Low32(size);
  // Null tells ConstantDataIsStale that there is no base address to read back.
  list.Dispatch.DriverConstants = driverSize != 0 ? driverConstants : nullptr;

  CopyConstantUnits(data.Cpu, root.data(), root.size());
  if (driverSize != 0) WriteDriverConstants(list, driverConstants, kernel.Constants);
  // Static constants that do not fit are cut off at the end.
  std::copy_n(kernel.StaticConstants.data(), std::min(kernel.StaticConstants.size(), staticSize),
              driverConstants + driverSize);
}

[[gnu::cold]] void ReportDispatch(CommandList& list, const PipelineState& pipeline) {
  const ToolInterface& tool = list.GetAdapter().ExecutionHook;
  const ReportedCall call{pipeline.Id, list.Desc().ToolId, list.Work.CallIndex};
  if (tool.NotifyDispatch) tool.NotifyDispatch(list.GetDevice(), call);
  if (!tool.OverrideKernel) return;

  const uint64_t reportId = KernelReportId(pipeline.Id, KernelSlot::Compute);
  // The tool may put another kernel in the current descriptor, so this has to happen before the
  // walker that uses it is written.
  const uint32_t kernel = tool.OverrideKernel(list.GetDevice(), reportId, call);
  if (kernel != ToolInterface::KeepKernel)
    list.Compute.CurrentDescriptor().Set(hw::InterfaceDescriptor::KernelStart, kernel);
}

void EmitDispatch(CommandList& list, const ComputePipelineState& pipeline, uint32_t groupsX,
                  uint32_t groupsY, uint32_t groupsZ) {
  EmitPendingDescriptorLoad(list);
  if (list.GetAdapter().ExecutionHook.Enabled) ReportDispatch(list, pipeline);

  // Such a kernel has its X and Y axes exchanged: a dispatch of 8, 2, 1 groups is written as 2, 8,
  // 1.
  if (pipeline.Kernel.DispatchAlongY) std::swap(groupsX, groupsY);
  hw::GpgpuWalker& walker = EmitWalker(list, pipeline.Kernel);
  walker.Set(walker.GroupsX, groupsX);
  walker.Set(walker.GroupsY, groupsY);
  walker.Set(walker.GroupsZ, groupsZ);
}

}  // namespace

void Dispatch(CommandList& list, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) {
  // Comes before the tests, so pending barriers are written even if the dispatch is dropped.
  list.FlushBarrierBatch();
  PipelineState* const bound = list.Pipeline.Bound;
  if (groupsX == 0 || groupsY == 0 || groupsZ == 0 || !bound || !bound->IsCompute() ||
      bound->AsCompute().Kernel.HasNoShader) [[unlikely]] {
    return;
  }
  PipelineState& variant = ResolveShaderVariant(list, *bound);
  if (&variant != bound) [[unlikely]]
    ResolvePipelineState(list, variant);
  // Read from the list again, because resolving a variant can change what is bound.
  const ComputePipelineState& pipeline = list.Pipeline.Bound->AsCompute();

  list.SelectPipeline(PipelineKind::Compute);
  ++list.Work.Dispatches;
  if (pipeline.NeedsEndOfWorkFlush) [[unlikely]]
    list.Submission.EndOfWorkFlushDue = true;
  list.EnsurePipelineState();
  list.Dispatch.IsIndirect = false;
  FlushComputeRootArguments(list, pipeline.Kernel);
  EmitDispatch(list, pipeline, groupsX, groupsY, groupsZ);
  // Raised last, so that a tool told of this dispatch gets its own index and not the next one.
  ++list.Work.CallIndex;
}

void FlushComputeRootArguments(CommandList& list, const ComputeKernel& kernel) {
  if (!ConstantDataIsStale(list, kernel)) return;
  RootArguments& arguments = list.ComputeArguments;
  Bytes root(arguments.Block.Cpu, RootBlockSize(arguments.Signature));
  // The prepared form replaces the plain root block for the copy alone; the list's arguments keep
  // what the application set.
  if (kernel.Bindings.Prepare) [[unlikely]]
    root = PrepareComputeBindings(list, kernel);
  WriteConstantData(list, kernel, root);
  arguments.Dirty = false;
}

void EmitPendingDescriptorLoad(CommandList& list) {
  const ComputeState& state = list.Compute;
  if (state.DescriptorLoadPending) [[unlikely]] {
    // The second operand is a count: with the current descriptor at index 4, descriptors 0 to 4
    // are loaded, which makes five.
    list.Batch(PipelineKind::Compute)
        .Emit<hw::InterfaceDescriptorLoad>(state.DescriptorTable.GpuVa, state.DescriptorIndex + 1);
  }
}

hw::GpgpuWalker& EmitWalker(CommandList& list, const ComputeKernel& kernel) {
  // A reference, so that the list remembers where its last walker lies.
  StreamPosition& place = list.Dispatch.LastWalker;
  place = list.Batch(PipelineKind::Compute).ReserveAligned(sizeof(hw::GpgpuWalker), 1);
  // From here on PrepareComputeBindings must not change this descriptor in place, and flushes the
  // compute state first.
  list.Compute.DescriptorInUse = true;

  // Starts as a copy of the walker built with the kernel, so the fields not set here come from
  // there. The predicate bit lets the application's predication skip the dispatch.
  auto& walker = *new (place.Cpu) hw::GpgpuWalker(kernel.Walker);
  walker.Set(walker.PredicateEnable);
  walker.Set(walker.IndirectParameters, false);
  walker.Set(walker.DescriptorIndex, list.Compute.DescriptorIndex);
  walker.Set(walker.IndirectDataBytes, list.Dispatch.ConstantDataSize);
  walker.Set(walker.IndirectDataOffset, list.Dispatch.ConstantData);
  return walker;
}

}  // namespace TORVA
