// ResolveQueryData: from the snapshots in a query heap to the application's results. The command
// streamer computes each result in its registers; many occlusion or timestamp queries are resolved
// by a compute kernel instead, 32 queries to a thread group.

#include <array>

#include "commandlist/compute_commands.h"
#include "commandlist/internal_dispatch.h"
#include "draw/query/queries.h"
#include "draw/query/query_layout.h"
#include "hw/common_commands.h"
#include "hw/mi_commands.h"
#include "pipeline/pipeline_state.h"
#include "resource/query_heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

using hw::Pipe;
using hw::Register;

// Occlusion and timestamp resolves compare their count with this: 19 queries still go through the
// command streamer, 20 go to the kernel. The other query types do not look at it.
constexpr uint32_t KernelQueryThreshold = 20;
// The kernel's parameters, its declared group size and the rounding of the group count in
// DispatchResolveKernel use this one value, so a change reaches them together.
constexpr uint32_t QueriesPerGroup = 32;

constexpr Pipe CopyFlush = Pipe::PipeControlFlush | Pipe::CsStall;
// Counts may still sit in the depth, data or render-target caches, so resolves of binary
// occlusion, statistics and stream output flush these and stall before the command streamer reads
// a snapshot.
constexpr Pipe CountersFlush = Pipe::DepthCacheFlush | Pipe::DcFlush |
                               Pipe::RenderTargetCacheFlush | Pipe::DepthStall | Pipe::CsStall;

// Where the binary-occlusion block keeps the application's predicate meanwhile.
constexpr Register SavedPredicate = hw::Gpr(3);

// Both addresses already include the first query's index and the application's offset, so handlers
// count from 0 and add slot and result sizes of their own type.
struct ResolveRange {
  GpuAddress Source;       // The slot of the first query.
  GpuAddress Destination;  // Its result.
  uint32_t Count;
};

using ResolveHandler = void (*)(CommandList& list, QueryType type, const ResolveRange& range);

// The kernels that resolve many queries of a type at once, in the device's query-resolve module.
// Both take the first slot, the first result and the number of queries.
enum class ResolveKernel : uint32_t { OcclusionDifference = 0, TimestampCopy = 1 };

// The order is that of the argument list in DispatchResolveKernel: source address, destination
// address, then one 32-bit constant for the count. Changing one without the other hands the kernel
// the wrong arguments.
constexpr RootParameter ResolveParameters[] = {
    {.ParameterType = RootParameterType::ShaderResourceView, .Descriptor = {}},
    {.ParameterType = RootParameterType::UnorderedAccessView, .Descriptor = {}},
    {.ParameterType = RootParameterType::Constants, .Constants = {.Num32BitValues = 1}}};

constexpr Program ResolveCode(ResolveKernel kernel) {
  return Program({.Operation = ProgramOperation::ResolveQueries,
                  .Parameters = {static_cast<uint32_t>(kernel), QueriesPerGroup}},
                 {.UnorderedAccess = true, .GroupSize = {QueriesPerGroup}});
}

// Indexed by the value of ResolveKernel, so the entries must stand in the order of that enum. The
// same value serves as KernelIndex in the module.
constexpr std::array ResolveCodes{ResolveCode(ResolveKernel::OcclusionDifference),
                                  ResolveCode(ResolveKernel::TimestampCopy)};

constexpr InternalComputeProgram ResolveProgram(ResolveKernel kernel) {
  const uint32_t index = static_cast<uint32_t>(kernel);
  return {.Code = ResolveCodes[index],
          .Parameters = ResolveParameters,
          .KernelIndex = index,
          .RequiresCompiledKernel = true};
}

// Runs one kernel over the whole range from whichever pipeline is current, then undoes what it
// changed: the saved registers first, the pipeline selection next, and the application's compute
// header last. The caller has already emitted the flush that makes the snapshots readable.
void DispatchResolveKernel(CommandList& list, ResolveKernel kernel, const ResolveRange& range) {
  ComputePreamble& module = list.GetDevice().QueryResolveModule;
  const bool fromOtherPipeline = list.CurrentKind() != PipelineKind::Compute;
  if (fromOtherPipeline) list.Mode.WritePipelineSelect(module.PipelineSelect, list.Batch());

  SaveBlitRegisters(list);
  const GpuAddress source = hw::CanonicalAddress(range.Source);
  const GpuAddress destination = hw::CanonicalAddress(range.Destination);
  // The group count is rounded up: 33 queries give (33 + 31) / 32 = 2 groups, and 20 give 1. The
  // last group can be partly filled, so the exact count goes along as the third argument.
  DispatchInternalKernel(list, module, ResolveProgram(kernel),
                         (range.Count + QueriesPerGroup - 1) / QueriesPerGroup,
                         {BytesOf(source), BytesOf(destination), BytesOf(range.Count)});
  RestoreBlitRegisters(list);

  if (fromOtherPipeline) list.Mode.WriteGraphicsPipelineSelect(list.Batch());
  // The resolve replaced the compute state that the application's dispatches had in force.
  PipelineState* const compute = list.Current().Compute;
  // If no header has been written for the application's compute state, nothing of it was replaced,
  // and there is nothing to put back.
  if (compute && list.Compute.HeaderWritten)
    EmitComputeStateHeader(list, list.Batch(), compute->AsCompute().Kernel);
}

// Result := end - begin, in 64 bits.
void EmitDifference64(ChunkList& batch, GpuAddress begin, GpuAddress end, GpuAddress result) {
  // Register loads and stores move 32 bits, so each 64-bit value takes two, the high half from 4
  // bytes further on. General registers 0 to 2 are overwritten; register 3, which holds the saved
  // predicate elsewhere, is left alone.
  batch.Emit<hw::LoadRegisterMem>(hw::Gpr(0), begin);
  batch.Emit<hw::LoadRegisterMem>(hw::HighHalf(hw::Gpr(0)), begin + 4);
  batch.Emit<hw::LoadRegisterMem>(hw::Gpr(1), end);
  batch.Emit<hw::LoadRegisterMem>(hw::HighHalf(hw::Gpr(1)), end + 4);
  // Register 2 receives register 1 minus register 0, that is, end minus begin. With 100 at begin
  // and 130 at end the result is 30.
  batch.Emit<hw::Calculate>(2, 1, hw::AluOp::Subtract, 0);
  batch.Emit<hw::StoreRegisterMem>(hw::Gpr(2), result);
  batch.Emit<hw::StoreRegisterMem>(hw::HighHalf(hw::Gpr(2)), result + 4);
}

// Result := 1 when end and begin differ, else 0, in 64 bits. It takes the predicate's registers.
void EmitBinaryOcclusionResult(ChunkList& batch, GpuAddress begin, GpuAddress end,
                               GpuAddress result) {
  batch.Emit<hw::LoadRegisterMem>(Register::PredicateSource0, end);
  batch.Emit<hw::LoadRegisterMem>(hw::HighHalf(Register::PredicateSource0), end + 4);
  batch.Emit<hw::LoadRegisterMem>(Register::PredicateSource1, begin);
  batch.Emit<hw::LoadRegisterMem>(hw::HighHalf(Register::PredicateSource1), begin + 4);
  batch.Emit<hw::Predicate>(hw::PredicateWhen::Different);
  // The predicate result fills only the low 32 bits of the 64-bit result, so the high half has to
  // be written as 0 separately.
  batch.Emit<hw::StoreDword>(result + 4, 0);
  batch.Emit<hw::StoreRegisterMem>(Register::PredicateResult, result);
}

// A slot is 16 bytes, with the begin count at 0 and the end count at 8, and a result is 8 bytes.
// Query 3 of the range is therefore read at 48 and 56 and written at 24.
void ResolveOcclusion(CommandList& list, QueryType type, const ResolveRange& range) {
  const QuerySlotLayout layout = SlotLayoutOf(type);
  list.Emit<hw::PipeControl>(CopyFlush);
  if (range.Count < KernelQueryThreshold) {
    for (uint32_t i = 0; i < range.Count; ++i) {
      const GpuAddress slot = range.Source + uint64_t{layout.SlotSize} * i;
      EmitDifference64(list.Batch(), slot, slot + layout.EndOffset,
                       range.Destination + uint64_t{layout.ResultSize} * i);
    }
  } else {
    DispatchResolveKernel(list, ResolveKernel::OcclusionDifference, range);
  }
  // SnapshotOcclusion raises this flag under the same workaround.
  if (list.Workarounds().TracksOcclusionQueries()) list.Draw.OcclusionQueryActive = false;
}

// Takes the command streamer for every count, since neither kernel yields a 0 or 1 for a pair of
// snapshots.
void ResolveBinaryOcclusion(CommandList& list, QueryType type, const ResolveRange& range) {
  const QuerySlotLayout layout = SlotLayoutOf(type);
  const bool remap = list.Workarounds().RemapRegisters;
  list.Emit<hw::PipeControl>(CountersFlush);
  for (uint32_t i = 0; i < range.Count; ++i) {
    const GpuAddress slot = range.Source + uint64_t{layout.SlotSize} * i;
    ChunkList& batch = list.Batch();
    // EmitBinaryOcclusionResult overwrites the predicate result register, which may hold the
    // application's own predicate. The copies between it and SavedPredicate therefore enclose the
    // work of each query.
    batch.Emit<hw::LoadRegisterReg>(Register::PredicateResult, SavedPredicate, remap);
    EmitBinaryOcclusionResult(batch, slot, slot + layout.EndOffset,
                              range.Destination + uint64_t{layout.ResultSize} * i);
    batch.Emit<hw::LoadRegisterReg>(SavedPredicate, Register::PredicateResult, remap);
  }
}

// A timestamp slot holds a single value, so resolving is a plain copy without subtraction. Copy
// lists stay with the command streamer whatever the count, because the kernel needs a compute
// dispatch.
void ResolveTimestamps(CommandList& list, QueryType type, const ResolveRange& range) {
  if (range.Count >= KernelQueryThreshold && !list.IsCopyList()) {
    list.Emit<hw::PipeControl>(CopyFlush);
    return DispatchResolveKernel(list, ResolveKernel::TimestampCopy, range);
  }
  const PipelineKind kind = list.CurrentKind();
  if (kind == PipelineKind::CopyEngine || kind == PipelineKind::None)
    list.SelectPipeline(PipelineKind::Graphics);
  list.Emit<hw::PipeControl>(CopyFlush);
  const QuerySlotLayout layout = SlotLayoutOf(type);
  for (uint32_t i = 0; i < range.Count; ++i) {
    const GpuAddress slot = range.Source + uint64_t{layout.SlotSize} * i;
    const GpuAddress result = range.Destination + uint64_t{layout.ResultSize} * i;
    // One such copy moves 32 bits, so an 8-byte timestamp takes two.
    list.Emit<hw::CopyMemMem>(result, slot);
    list.Emit<hw::CopyMemMem>(result + 4, slot + 4);
  }
}

// The counters lie at the same offsets in a snapshot and in the result, apart from the
// pixel-shader count. For PipelineStatistics, query 2 begins at 384, ends at 480 and has its
// result at 176, because a slot is 192 bytes but a result is 88.
void ResolveStatistics(CommandList& list, QueryType type, const ResolveRange& range) {
  const QuerySlotLayout layout = SlotLayoutOf(type);
  list.Emit<hw::PipeControl>(CountersFlush);
  for (uint32_t i = 0; i < range.Count; ++i) {
    const GpuAddress begin = range.Source + uint64_t{layout.SlotSize} * i;
    const GpuAddress end = begin + layout.EndOffset;
    const GpuAddress result = range.Destination + uint64_t{layout.ResultSize} * i;
    for (const StatisticsCounter& counter : CountersOf(type)) {
      // Such pixel shaders are counted by the other counter.
      const uint32_t offset = counter.Offset == PsInvocationsOffset && list.Pipeline.RunsPerSample
                                  ? layout.ExtraCounter
                                  : counter.Offset;
      // Only the place that is read changes with the chosen counter. The result is stored at
      // counter.Offset, so the pixel-shader count stays at 56 in the application's structure.
      EmitDifference64(list.Batch(), begin + offset, end + offset, result + counter.Offset);
    }
  }
}

// Each snapshot holds two 64-bit counters, at 0 and 8, in the order in which SnapshotStreamOutput
// stores them. The end snapshot starts at 16, so the second result is the value at 24 minus the
// value at 8.
void ResolveStreamOutput(CommandList& list, QueryType type, const ResolveRange& range) {
  const QuerySlotLayout layout = SlotLayoutOf(type);
  list.Emit<hw::PipeControl>(CountersFlush);
  for (uint32_t i = 0; i < range.Count; ++i) {
    const GpuAddress begin = range.Source + uint64_t{layout.SlotSize} * i;
    const GpuAddress result = range.Destination + uint64_t{layout.ResultSize} * i;
    for (const uint32_t offset : {0u, 8u})
      EmitDifference64(list.Batch(), begin + offset, begin + layout.EndOffset + offset,
                       result + offset);
  }
}

void ResolveNothing(CommandList&, QueryType, const ResolveRange&) {}

// Indexed by the numeric query type, so the order is fixed. Type 9 has no handler, and
// ResolveQueryData rejects it before the table is read.
constexpr std::array<ResolveHandler, 11> ResolveHandlers{
    ResolveOcclusion,    ResolveBinaryOcclusion,
    ResolveTimestamps,   ResolveStatistics,
    ResolveStreamOutput, ResolveStreamOutput,
    ResolveStreamOutput, ResolveStreamOutput,
    ResolveNothing,      nullptr,
    ResolveStatistics};

}  // namespace

void ResolveQueryData(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t start,
                      uint32_t count, const Resource& destination, uint64_t destinationOffset) {
  // This check also guards the table index below: an unknown type has an empty slot layout and is
  // refused before it can reach past the eleven entries or call the null one.
  Require(IsQueryType(type), E_INVALIDARG);
  ++list.Work.Queries;
  // Barriers that are still batched must be in the list ahead of the commands that read the heap
  // and write the destination.
  list.FlushBarrierBatch();
  if (list.CurrentKind() == PipelineKind::None) list.SelectPipeline(list.DefaultKind());
  // The slot size is widened to 64 bits before the multiplication, so a large start index cannot
  // wrap. Starting at query 3 of an occlusion heap adds 48 bytes.
  const ResolveRange range{
      .Source = heap.Memory().GpuVa + uint64_t{SlotLayoutOf(type).SlotSize} * start,
      .Destination = destination.Address() + destinationOffset,
      .Count = count};
  ResolveHandlers[static_cast<uint32_t>(type)](list, type, range);
}

}  // namespace TORVA
