// The register loops of ExecuteIndirect. Each command slot loads its argument record into the
// registers that a draw or walker with indirect parameters reads. With a count buffer, every slot
// is also put under a predicate that the command streamer computes from the count, so that slots
// at or beyond the count do nothing; the application's own predicate gates them as well.

#include "commandlist/pipeline_packets.h"
#include "commandlist/stage_constant_upload.h"
#include "draw/dispatch.h"
#include "draw/draw.h"
#include "draw/graphics_constants.h"
#include "draw/indirect/execute_indirect.h"
#include "hw/vertex_commands.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

using hw::Register;

// CompareAtLeast names its registers by number, 5, 0 and 1, so these constants and its literals
// have to change together. SavedPredicate lies outside the comparison, because it must survive
// from the first slot to the last.
constexpr Register Count = hw::Gpr(0);
constexpr Register SlotNumber = hw::Gpr(1);
constexpr Register SlotIsCounted = hw::Gpr(5);
constexpr Register SavedPredicate = hw::Gpr(6);

// A slot's commands are kept in one chunk, so that no chain command falls under its predicate.
constexpr uint32_t DispatchSlotRoom = 256;
constexpr uint32_t DrawSlotRoom = 512;
// What each view that a slot replays adds to it: stage constants and a draw.
constexpr uint32_t ReplayedViewRoom =
    hw::StageCount * sizeof(hw::Constants) + 8 + sizeof(hw::Primitive);

ChunkList& DrawBatch(CommandList& list) { return list.Batch(PipelineKind::Graphics); }

bool Remaps(const CommandList& list) { return list.Workarounds().RemapRegisters; }

// The slot is widened to 64 bits before the multiplication, so a large stride times a large slot
// number cannot wrap. With an argument offset of 64 and a stride of 20, slot 3 is read 124 bytes
// into the buffer.
GpuAddress RecordAddress(const IndirectArguments& call, uint32_t slot) {
  return call.Arguments.Address() + call.ArgumentOffset +
         uint64_t{call.Signature.ByteStride} * slot;
}

// An asynchronous load lets the command streamer go on before the value has arrived. The callers
// therefore make the last load of each group synchronous.
void LoadRegisterMem(CommandList& list, ChunkList& batch, Register target, GpuAddress address,
                     bool asynchronous) {
  auto& load = batch.Emit<hw::LoadRegisterMem>(target, address, Remaps(list));
  load.Set(load.Asynchronous, asynchronous);
}

// The source comes first here, while the load helpers take their target first.
void CopyRegister(CommandList& list, ChunkList& batch, Register source, Register target) {
  batch.Emit<hw::LoadRegisterReg>(source, target, Remaps(list));
}

void LoadRegisterImm64(CommandList& list, ChunkList& batch, Register target, uint64_t value) {
  const bool remap = Remaps(list) && hw::IsRemappable(target);
  batch.Emit<hw::LoadRegisterImm>(target, Low32(value), remap);
  batch.Emit<hw::LoadRegisterImm>(hw::HighHalf(target), High32(value), remap);
}

// The count in the buffer has 32 bits but the comparison takes 64, so the upper half is cleared; a
// stale value there would make every slot look counted. The load is synchronous because the
// comparison depends on it.
void LoadIndirectCount(CommandList& list, ChunkList& batch, GpuAddress address) {
  LoadRegisterMem(list, batch, Count, address, false);
  batch.Emit<hw::LoadRegisterImm>(hw::HighHalf(Count), 0u, Remaps(list));
}

// From here on the slot's commands are skipped unless the count exceeds its number.
void EmitCountPredicate(CommandList& list, ChunkList& batch, uint32_t slot) {
  // "Count at least slot + 1" is the same as "count above slot". With a count of 2, slot 1
  // compares 2 with 2 and runs, while slot 2 compares 2 with 3 and is skipped. The sum is taken in
  // 64 bits, so it cannot wrap.
  LoadRegisterImm64(list, batch, SlotNumber, uint64_t{slot} + 1);
  batch.Emit<hw::CompareAtLeast>(5, 0, 1);
  CopyRegister(list, batch, SlotIsCounted, Register::PredicateResult);
  // This has to follow the copy, since it acts on what the result register holds. The skipping
  // lasts until the caller emits SkipCommands::Never.
  batch.Emit<hw::SetPredicate>(hw::SkipCommands::WhenResultClear);
}

// An indexed record has five dwords and a plain one four: the base vertex comes before the start
// instance, which moves from byte 12 to byte 16. For indexed draws the first and third registers
// take the index count and the start index.
void LoadDrawArguments(CommandList& list, ChunkList& batch, bool indexed, GpuAddress record) {
  LoadRegisterMem(list, batch, Register::DrawVertexCount, record, true);
  LoadRegisterMem(list, batch, Register::DrawInstanceCount, record + 4, true);
  LoadRegisterMem(list, batch, Register::DrawStartVertex, record + 8, true);
  if (indexed) LoadRegisterMem(list, batch, Register::DrawBaseVertex, record + 12, true);
  LoadRegisterMem(list, batch, Register::DrawStartInstance, record + (indexed ? 16 : 12), false);
}

// A kernel that is dispatched along Y has its X and Y group counts exchanged. A record of 8, 2, 1
// then loads X with 2 and Y with 8.
void LoadDispatchDimensions(CommandList& list, ChunkList& batch, bool swap, GpuAddress record) {
  LoadRegisterMem(list, batch, Register::DispatchGroupsX, record + (swap ? 4 : 0), true);
  LoadRegisterMem(list, batch, Register::DispatchGroupsY, record + (swap ? 0 : 4), true);
  LoadRegisterMem(list, batch, Register::DispatchGroupsZ, record + 8, false);
}

// The walker starts as a copy of the kernel's prepared one and takes its group counts from the
// dimension registers, so those must be loaded first. Walkers of the same call share one block of
// constant data.
void EmitIndirectWalker(CommandList& list, const ComputeKernel& kernel) {
  StreamPosition& place = list.Dispatch.LastWalker;
  place = list.Batch(PipelineKind::Compute).ReserveAligned(sizeof(hw::GpgpuWalker), 1);
  list.Compute.DescriptorInUse = true;
  auto& walker = *new (place.Cpu) hw::GpgpuWalker(kernel.Walker);
  walker.Set(walker.PredicateEnable);
  walker.Set(walker.IndirectParameters);
  walker.Set(walker.DescriptorIndex, list.Compute.DescriptorIndex);
  walker.Set(walker.IndirectDataBytes, kernel.ConstantDataSize);
  walker.Set(walker.IndirectDataOffset, list.Dispatch.ConstantData);
}

}  // namespace

void PrepareFirstViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                               const ActiveViews& active) {
  if (!pipeline.Views.Constants.front()) return;
  // The lowest two bits of the packed indices name the first active view.
  const ActiveViews first(1, active.Indices & 3);
  StageConstantSlot& slot = list.StageConstants[ShaderStage::Vertex];
  const ConstantSlot count = pipeline.Views.Constants[0], indices = pipeline.Views.Constants[1];
  // A count of zero means that the block holds no view constants yet, so it can be filled in
  // place. After a replay that ended with view 2, it holds count 1 and index 2; if the next slot
  // starts with view 0, a new block is needed.
  const bool holdsOthers =
      LoadUnaligned<uint32_t>(slot.Block.Cpu + count.Offset) != 0 &&
      (LoadUnaligned<uint32_t>(slot.Block.Cpu + count.Offset) != 1 ||
       LoadUnaligned<uint32_t>(slot.Block.Cpu + indices.Offset) != first.Indices);
  if (holdsOthers) {
    // The values are written by the CPU while draws already recorded may still read the old ones,
    // so the block is given up before anything is stored.
    slot.Consumed = true;
    UploadStageConstants(list, pipeline, VertexConstants);
  }
  StoreViewConstants(list, pipeline.Views, first);
  if (list.GraphicsArguments.Dirty) EmitStageConstants(list, pipeline);
}

void PrepareViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          const ActiveViews& active, uint32_t view) {
  UploadStageConstants(list, pipeline, VertexConstants);
  // The indices are packed in order of activity. With two bits each, active views 0 and 2 pack to
  // 8, and view 1 of the list yields (8 >> 2) & 3 = 2.
  StoreViewConstants(list, pipeline.Views,
                     ActiveViews(1, (active.Indices >> (ActiveViews::IndexBits * view)) & 3));
  if (list.GraphicsArguments.Dirty) EmitStageConstants(list, pipeline);
}

void ReplayDrawPerView(CommandList& list, const GraphicsPipelineState& pipeline,
                       const hw::Primitive& primitive) {
  const ActiveViews active(list, pipeline.Views);
  // The caller has already drawn the first active view, so the replay starts with the second.
  for (uint32_t view = 1; view < active.Count; ++view) {
    PrepareViewConstants(list, pipeline, active, view);
    DrawBatch(list).Emit<hw::Primitive>(primitive);
  }
}

// All slots up to the maximum are recorded, and the GPU decides which of them run. With a maximum
// of 4, a count of 2 runs slots 0 and 1, and a count of 9 still runs only four.
void EmitIndirectDrawLoop(CommandList& list, const IndirectArguments& call) {
  const GraphicsPipelineState* const pipeline = BoundGraphicsPipeline(list);
  const bool replays = pipeline && pipeline->Views.Replays();
  const uint32_t views = replays ? ActiveViews(list, pipeline->Views).Count : 1;
  const uint32_t slotRoom = DrawSlotRoom + ReplayedViewRoom * views;
  ChunkList& batch = DrawBatch(list);

  ApplyTopologyWorkaround(list);
  // The count test overwrites the predicate result, so the application's value is kept aside for
  // the whole loop.
  CopyRegister(list, batch, Register::PredicateResult, SavedPredicate);
  if (call.Count) LoadIndirectCount(list, batch, call.Count->Address() + call.CountOffset);
  for (uint32_t slot = 0; slot < call.MaxCommandCount; ++slot) {
    batch.EnsureRoom(slotRoom);
    // This comes before the count predicate, so that the constants it emits are not skipped with
    // the slot.
    if (replays) PrepareFirstViewConstants(list, *pipeline, ActiveViews(list, pipeline->Views));
    if (call.Count) {
      EmitCountPredicate(list, batch, slot);
      // The count has had its effect by now. The result register gets the application's predicate
      // back, which is what PredicateEnable on the primitive tests.
      CopyRegister(list, batch, SavedPredicate, Register::PredicateResult);
    }
    LoadDrawArguments(list, batch, call.Signature.Indexed, RecordAddress(call, slot));
    if (pipeline) ReemitHullShader(list, *pipeline);
    auto& primitive = batch.Emit<hw::Primitive>();
    primitive.Set(primitive.PredicateEnable);
    primitive.Set(primitive.IndirectParameters);
    primitive.Set(primitive.Indexed, call.Signature.Indexed);
    // The copy is taken after the flags are set, so each replayed draw is predicated too and reads
    // the argument registers that were loaded once for the slot.
    if (replays) ReplayDrawPerView(list, *pipeline, hw::Primitive(primitive));
    // Without this, one skipped slot would also skip the tests of the later slots and the final
    // restore.
    batch.Emit<hw::SetPredicate>(hw::SkipCommands::Never);
  }
  // A skipped slot also skips its own restore and leaves the comparison's result behind, so later
  // commands need this one.
  CopyRegister(list, batch, SavedPredicate, Register::PredicateResult);
  ApplyTopologyWorkaround(list);
}

void EmitIndirectDispatchLoop(CommandList& list, const IndirectArguments& call) {
  const ComputeKernel& kernel = list.Pipeline.Bound->AsCompute().Kernel;
  ChunkList& batch = list.Batch(PipelineKind::Compute);
  // The load is emitted ahead of the loop, outside the predicate of any slot.
  EmitPendingDescriptorLoad(list);
  if (call.Count) {
    LoadIndirectCount(list, batch, call.Count->Address() + call.CountOffset);
    CopyRegister(list, batch, Register::PredicateResult, SavedPredicate);
  }
  for (uint32_t slot = 0; slot < call.MaxCommandCount; ++slot) {
    const GpuAddress record = RecordAddress(call, slot);
    // Without a count the predicate result is never overwritten, so the walker tests the
    // application's value directly. Nothing is saved, and no room is reserved, since no chain
    // command could be skipped.
    if (!call.Count) {
      LoadDispatchDimensions(list, batch, kernel.DispatchAlongY, record);
      EmitIndirectWalker(list, kernel);
      continue;
    }
    batch.EnsureRoom(DispatchSlotRoom);
    EmitCountPredicate(list, batch, slot);
    CopyRegister(list, batch, SavedPredicate, Register::PredicateResult);
    LoadDispatchDimensions(list, batch, kernel.DispatchAlongY, record);
    EmitIndirectWalker(list, kernel);
    batch.Emit<hw::SetPredicate>(hw::SkipCommands::Never);
  }
  if (call.Count) CopyRegister(list, batch, SavedPredicate, Register::PredicateResult);
}

}  // namespace TORVA
