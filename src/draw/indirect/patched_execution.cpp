// The template path of ExecuteIndirect. The list writes empty command slots into its template
// stream, each beginning with a batch end; the signature's patch program fills the slots on the
// GPU, and the list then calls the template as a second-level batch, which returns at the first
// slot that the program left empty. In batching mode the patch programs of a group of calls run
// from one place of the batch, ahead of the group's first template.

#include <algorithm>
#include <cstring>

#include "commandlist/compute_commands.h"
#include "commandlist/internal_dispatch.h"
#include "commandlist/pipeline_packets.h"
#include "commandlist/stage_constant_upload.h"
#include "device/memory/pool_buffer.h"
#include "draw/draw.h"
#include "draw/indirect/execute_indirect.h"
#include "draw/root_arguments.h"
#include "platform/patch_parameters.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

using PatchProgram = CommandSignature::PatchProgram;

// Used to round up a kernel's constant data size and to align the region reserved for a dispatch's
// commands: 100 bytes of data take a stride of 128.
constexpr uint32_t CommandDataAlignment = 64;
constexpr uint32_t RootBlockAlignment = 32;
constexpr uint32_t PatchBufferAlignment = 64;

constexpr FlushRequest StallForPatchProgram{FlushPreset::BeforeComputeState,
                                            PipeControls<hw::Pipe::CsStall>};
// The patch program writes the slots through the data cache, so this flush and its stall come
// between the program and the jump; without them the GPU could still read the slots as empty.
constexpr FlushRequest FlushAfterPatchProgram{
    FlushPreset::AfterIndirectPatch,
    PipeControls<hw::Pipe::CsStall, hw::Pipe::DcFlush | hw::Pipe::CsStall>};

// The stages of a draw program, by their bits in a stage mask.
constexpr ShaderStage PatchStages[PatchStageCount] = {ShaderStage::Vertex, ShaderStage::Hull,
                                                      ShaderStage::Domain, ShaderStage::Geometry,
                                                      ShaderStage::Pixel};
constexpr uint32_t VertexAndPixelStages =
    StageBit(ShaderStage::Vertex) | StageBit(ShaderStage::Pixel);
constexpr uint32_t ClassicStages = VertexAndPixelStages | StageBit(ShaderStage::Geometry) |
                                   StageBit(ShaderStage::Hull) | StageBit(ShaderStage::Domain) |
                                   StageBit(ShaderStage::Amplification);

// The working set of one call, filled in steps by ExecuteIndirectPatched. What a kind of call does
// not use stays zero, such as InheritedRoot for a mesh dispatch.
struct PatchCall {
  const PatchProgram& Program;
  bool FirstOfGroup;
  GpuAddress Arguments;
  GpuAddress Count;
  GpuAddress InheritedRoot;
  GpuAddress Commands;    // the first slot
  GpuAddress JumpTarget;  // the first slot, or the check ahead of it
  // For a dispatch GpuVa counts from CommandDataBase; for a draw it is a full address and the base
  // stays 0, so the sum of the two is right for both.
  StreamPosition CommandData;
  // Dispatches' constant data lies in the window from which walkers count their offsets.
  GpuAddress CommandDataBase = 0;
  uint32_t CommandDataStride = 0;
  StreamPosition PatchBuffer;
};

bool IsDispatch(const IndirectArguments& call) { return call.Signature.Dispatch; }

uint32_t KernelDataStride(const ComputeKernel& kernel) {
  return AlignUp(kernel.ConstantDataSize, CommandDataAlignment);
}

// Each command copies the constant data in force, which a root signature larger than the kernel's
// own makes longer than the kernel's.
uint32_t DispatchDataStride(const CommandList& list, const ComputeKernel& kernel) {
  return std::max(KernelDataStride(kernel), list.Dispatch.ConstantDataSize);
}

// Picks the number of the signature's program. A dispatch takes 1 if its kernel dispatches along
// Y, else 0. A draw with root arguments takes 2 if the present and previous stages together are
// exactly vertex and pixel, else 0. It also moves PreviousStages on, so it must run once per
// executed call: a second run would compare the stages with themselves.
uint32_t ChooseVariant(CommandList& list, const IndirectArguments& call) {
  const CommandSignature& signature = call.Signature;
  if (signature.Dispatch) return list.Pipeline.Bound->AsCompute().Kernel.DispatchAlongY ? 1 : 0;
  if (signature.RayDispatch || !signature.RootArguments) return 0;
  StageConstantState& stages = list.StageConstants;
  // After a draw with hull and domain stages, a vertex and pixel draw still finds their bits in
  // the union and gets 0; the next call with the same stages gets 2.
  const uint32_t mask = stages.PreviousStages | stages.Stages;
  stages.PreviousStages = stages.Stages;
  if ((mask & ClassicStages) != VertexAndPixelStages) return 0;
  return TestBit(mask, ToUnderlying(ShaderStage::Mesh)) ? 0 : 2;
}

// In batching mode, counts the call into the open group or opens a new one. A group's programs run
// ahead of its first template, so a call that joins has its arguments read that early; one whose
// argument or count buffer is in ArgumentResources starts a new group instead.
void TrackIndirectCall(CommandList& list, const IndirectArguments& call) {
  IndirectBatch& batch = list.Indirect;
  if (!batch.Enabled) return;
  const bool dependent = batch.ArgumentResources.contains(&call.Arguments) ||
                         (call.Count && batch.ArgumentResources.contains(call.Count));
  if (dependent || batch.Groups.empty()) batch.OpenGroup(list.Streams.IndirectPatches);
  IndirectBatch::Group& group = batch.Groups.back();
  if (IsDispatch(call)) {
    ++group.ComputeCalls;
    group.ComputeCommands += call.MaxCommandCount;
  } else {
    ++group.GraphicsCalls;
    group.GraphicsCommands += call.MaxCommandCount;
  }
}

// Writes the slots, and answers where the template begins and where the list jumps into it.
void BuildCommandTemplate(CommandList& list, const IndirectArguments& call, PatchCall& patch) {
  ChunkList& templates = list.Streams.Templates;
  const uint64_t stride = patch.Program.TemplateSize;
  const uint64_t bytes = stride * call.MaxCommandCount;
  templates.EnsureRoom(bytes + sizeof(hw::ArbCheck) + sizeof(hw::BatchBufferEnd));
  // Taken after EnsureRoom, which may move the stream, and ahead of the check, so that a group's
  // first jump passes through the check while later ones land on their first slot.
  patch.JumpTarget = templates.Position().GpuVa;
  if (patch.FirstOfGroup) templates.Emit<hw::ArbCheck>();

  const StreamPosition slots = templates.Position();
  std::byte* const place = templates.Advance(bytes);
  std::memset(place, 0, bytes);
  // With a stride of 256 and three commands, batch ends stand at 0, 256 and 512. If the program
  // fills two slots, the template returns at 512.
  for (uint64_t offset = 0; offset < bytes; offset += stride)
    new (place + offset) hw::BatchBufferEnd();
  // Returns to the list when the program has filled every slot, at 768 in that example, or when
  // MaxCommandCount is 0 and there are no slots.
  templates.Emit<hw::BatchBufferEnd>();
  patch.Commands = slots.GpuVa;
}

void EmitPatchWalker(CommandList& list, ChunkList& stream, PipelineKind flushKind,
                     const PatchCall& patch, uint64_t groups) {
  list.RequestFlush(StallForPatchProgram, stream, flushKind);
  const PatchProgram& program = patch.Program;
  // The four commands get their room together, so that the position noted for LastWalker below is
  // the one at which the walker lands.
  stream.EnsureRoom(sizeof(hw::MediaVfeState) + sizeof(hw::MediaStateFlush) +
                    sizeof(hw::InterfaceDescriptorLoad) + sizeof(hw::GpgpuWalker));
  stream.Emit<hw::MediaVfeState>(program.VfeState);
  stream.Emit<hw::MediaStateFlush>(program.StateFlush);
  stream.Emit<hw::InterfaceDescriptorLoad>(program.DescriptorLoad);
  list.Dispatch.LastWalker = stream.Position();
  auto& walker = stream.Emit<hw::GpgpuWalker>(program.Walker);
  if (program.DispatchAlongY()) {
    walker.Set(walker.GroupsY, Low32(groups));
  } else {
    walker.Set(walker.GroupsX, Low32(groups));
  }
  // GpuVa counts from the base of the dynamic state window, as it does for a dispatch's command
  // data, so it serves directly as the walker's offset. The buffer is filled later, by
  // FillPatchParameters.
  walker.Set(walker.IndirectDataOffset, patch.PatchBuffer.GpuVa);
}

void EmitPatchDispatch(CommandList& list, const IndirectArguments& call, const PatchCall& patch) {
  const uint64_t width = CommandSignature::PatchGroupWidth;
  // Rounds up in 64 bits, so that a count near the 32-bit limit does not wrap. For a width of 16,
  // 33 commands take (33 + 15) / 16 = 3 groups, and 0 commands take none.
  const uint64_t groups = (uint64_t{call.MaxCommandCount} + width - 1) / width;
  const bool leaves3D = list.CurrentKind() == PipelineKind::Graphics;
  IndirectBatch& batch = list.Indirect;
  // On a compute engine a dispatch's patch program waits on the compute work before it.
  const PipelineKind flushKind = list.IsComputeByDefault() && IsDispatch(call)
                                     ? PipelineKind::Compute
                                     : PipelineKind::Graphics;

  if (patch.FirstOfGroup) {
    SaveBlitRegisters(list);
    if (leaves3D) list.Mode.WritePipelineSelect(call.Signature.PipelineSelect, list.Batch());
    if (batch.Enabled) batch.FirstKernel = &patch.Program;
  }
  EmitPatchWalker(list, batch.Enabled ? list.Streams.IndirectPatches : list.Batch(), flushKind,
                  patch, groups);
  if (batch.Enabled) {
    // Stays set once two programs in a row differ: calls with A, A and B set it at the third.
    batch.MixedKernels |= batch.LastKernel && batch.LastKernel != &patch.Program;
    batch.LastKernel = &patch.Program;
    // Later calls of a group add just their walker. The first call has already written the flush
    // and the register restore, and it reserves the programs' place ahead of that flush, so that
    // the flush covers the later programs too.
    if (!patch.FirstOfGroup) return;
    batch.ReserveCall(list.Batch());
  }
  if (leaves3D) list.Mode.WriteGraphicsPipelineSelect(list.Batch());
  list.RequestFlush(FlushAfterPatchProgram);
  RestoreBlitRegisters(list);
}

void EmitTemplateJump(CommandList& list, const IndirectArguments& call, const PatchCall& patch) {
  if (IsDispatch(call)) {
    // The patch program has replaced the compute state.
    list.SelectPipeline(PipelineKind::Compute);
    PipelineState& pipeline = *list.Pipeline.Bound;
    const ComputeKernel& kernel = pipeline.AsCompute().Kernel;
    // Set before FlushComputeState, because what the list remembers of the compute state no longer
    // matches the hardware.
    list.Compute.Rebuild = true;
    list.Mode.WritePipelineSelect(pipeline.Select, list.Batch());
    FlushComputeState(list, list.Compute, kernel, kernel.KernelStartOffset);
    list.ComputeArguments.Dirty = true;
  }
  ChunkList& batch = list.Batch();
  batch.EnsureRoom(sizeof(hw::ArbCheck) + sizeof(hw::BatchBufferStart));
  // The slots are written by the GPU shortly before the jump. Commands fetched ahead of the patch
  // program would be the empty slots, so prefetch is turned off before a group enters its first
  // template.
  if (patch.FirstOfGroup) batch.Emit<hw::ArbCheck>(hw::Prefetch::Disable);
  auto& jump = batch.Emit<hw::BatchBufferStart>(call.Signature.BatchStart);
  jump.Set(jump.Address, patch.JumpTarget);
}

// Stores the low dword first and needs room for two dwords at the pointer, which is why the
// per-stage arrays keep stage s at 2 * s and 2 * s + 1.
void StoreAddress(uint32_t* low, GpuAddress address) {
  const GpuAddress canonical = hw::CanonicalAddress(address);
  low[0] = Low32(canonical);
  low[1] = High32(canonical);
}

void FillDrawParameters(CommandList& list, PatchParameters& parameters, const PatchCall& patch) {
  const GraphicsPipelineState* const pipeline = BoundGraphicsPipeline(list);
  const RootArguments& root = list.GraphicsArguments;
  const uint32_t active = list.StageConstants.Stages;
  // Counted in constant units: with units of 32 bytes a stride of 96 gives 3, stored below as 3 <<
  // 16. Mesh and ray dispatches have a stride of 0 here.
  const uint32_t rootLength = patch.CommandDataStride / ConstantUnitBytes;
  for (uint32_t s = 0; s < PatchStageCount; ++s) {
    const ShaderStage stage = PatchStages[s];
    StageConstantSlot& slot = list.StageConstants[stage];
    parameters.SlotLength[s] = slot.Length;
    if (slot.Length != 0) {
      StoreAddress(&parameters.SlotAddress[2 * s], slot.Block.GpuVa);
      slot.Consumed = true;
    }
    if (active & StageBit(stage)) parameters.RootBufferLength[s] = rootLength << 16;
    if (!pipeline) continue;

    // The first promoted view is the one that the program may take from the command.
    const StageConstants& constants = pipeline->Stages.ConstantsOf(ConstantStages[s].Command);
    const RootBufferPromotion& promotion = constants.Promotions[0];
    // The view's whole address must lie in the root block: in a block of 64 bytes, offset 56
    // passes and 60 does not. This keeps the load below within the block.
    if (!constants.HasPromotions || promotion.ReadLength == 0 ||
        promotion.RootOffset + sizeof(GpuAddress) > RootBlockSize(root.Signature)) {
      parameters.SlotAndPromotionLengths[s] = slot.Length;
      continue;
    }
    parameters.PromotionPatchIndex[s] = patch.Program.PatchIndexOf(promotion.RootOffset);
    parameters.PromotionReadLength[s] = promotion.ReadLength;
    parameters.PromotionOffset[s] = promotion.AddedOffset;
    StoreAddress(&parameters.PromotionAddress[2 * s],
                 LoadUnaligned<GpuAddress>(root.Block.Cpu + promotion.RootOffset));
    // The read length goes in the upper half and the slot length in the lower, which must fit in
    // 16 bits: 4 and 2 give 0x00040002.
    parameters.SlotAndPromotionLengths[s] = promotion.ReadLength << 16 | slot.Length;
  }
  // The program reads the block when the batch runs: it must not change in place.
  list.GraphicsArguments.Consumed = true;
}

void FillDispatchParameters(CommandList& list, PatchParameters& parameters,
                            const PatchCall& patch) {
  const ComputeKernel& kernel = list.Pipeline.Bound->AsCompute().Kernel;
  const hw::GpgpuWalker& walker = kernel.Walker;
  // A stride that is just the kernel's rounded size gives the exact size, another one gives the
  // stride itself: for 100 bytes of kernel data, a stride of 128 gives 100 and one of 192 gives
  // 192.
  parameters.WalkerDataLength = patch.CommandDataStride == KernelDataStride(kernel)
                                    ? kernel.ConstantDataSize
                                    : patch.CommandDataStride;
  parameters.WalkerThreadShape = walker.Get(walker.ThreadShape);
  parameters.WalkerRightMask = walker.Get(walker.RightExecutionMask);
  parameters.WalkerBottomMask = walker.Get(walker.BottomExecutionMask);
}

void FillPatchParameters(CommandList& list, const IndirectArguments& call, const PatchCall& patch) {
  const CommandSignature& signature = call.Signature;
  const PatchProgram& program = patch.Program;
  const uint32_t size = program.ConstantDataSize();
  std::byte* const buffer = patch.PatchBuffer.Cpu;
  std::memset(buffer, 0, size);

  const uint64_t* const offsets = signature.BindingLayout().Offsets;
  const auto address = [&](PatchArgument argument, GpuAddress value) {
    StoreUnaligned(buffer + offsets[ToUnderlying(argument)], hw::CanonicalAddress(value));
  };
  address(PatchArgument::Arguments, patch.Arguments);
  address(PatchArgument::Count, patch.Count);
  address(PatchArgument::InheritedRoot, patch.InheritedRoot);
  address(PatchArgument::Commands, patch.Commands);
  // The program is given a full address, so the window base is added. CommandDataLow below goes
  // without the base, since walkers state their data as an offset in the window.
  address(PatchArgument::CommandData, patch.CommandDataBase + patch.CommandData.GpuVa);

  PatchParameters parameters{};
  parameters.UseCountBuffer = call.Count != nullptr;
  parameters.MaxCommandCount = call.MaxCommandCount;
  StoreAddress(&parameters.CommandDataLow, patch.CommandData.GpuVa);
  parameters.CommandDataStride = IsDispatch(call) ? patch.CommandDataStride : 0;
  parameters.OmitBatchEnd = 1;
  for (int32_t& index : parameters.PromotionPatchIndex) index = 0;
  parameters.RayMode = signature.RayDispatch;
  if (IsDispatch(call)) {
    FillDispatchParameters(list, parameters, patch);
  } else {
    FillDrawParameters(list, parameters, patch);
  }
  StoreUnaligned(buffer + offsets[ToUnderlying(PatchArgument::Parameters)], parameters);

  // The data behind the root arguments, which ends with the patch buffer.
  const uint64_t start = AlignUp(signature.BindingLayout().BlockSize, RootBlockAlignment);
  const Bytes data = program.StaticConstants();
  // A block of 100 bytes puts start at 128; with a buffer of 256 bytes and 200 bytes of constants,
  // 128 are copied. Testing start first keeps size - start from wrapping.
  if (!data.empty() && start < size)
    std::memcpy(buffer + start, data.data(), std::min<uint64_t>(size - start, data.size()));
}

}  // namespace

// Records one call in a fixed order: reserve the memory, write the patch program, write the jump,
// fill the patch buffer. The memory comes first because the recorded commands hold its addresses,
// while the buffer's contents matter only when the batch runs. If the chosen variant has no
// program, nothing is recorded.
void ExecuteIndirectPatched(CommandList& list, const IndirectArguments& call) {
  const CommandSignature& signature = call.Signature;
  const PatchProgram& program = signature.Program(ChooseVariant(list, call));
  if (!program.Present) return;
  TrackIndirectCall(list, call);

  const bool dispatch = IsDispatch(call);
  // IsFirstOfGroup is asked after TrackIndirectCall, which may just have opened the group.
  PatchCall patch{.Program = program, .FirstOfGroup = list.Indirect.IsFirstOfGroup()};
  patch.Arguments = call.Arguments.Address() + call.ArgumentOffset;
  patch.Count = call.Count ? call.Count->Address() + call.CountOffset : 0;
  if (dispatch) {
    patch.CommandDataBase = WindowOf(list.GetDevice(), PoolMemory::DynamicState).Base;
    patch.InheritedRoot = patch.CommandDataBase + list.Dispatch.ConstantData;
  } else if (!signature.MeshDispatch) {
    patch.InheritedRoot = list.GraphicsArguments.Block.GpuVa;
  }
  BuildCommandTemplate(list, call, patch);

  if (dispatch) {
    patch.CommandDataStride = DispatchDataStride(list, list.Pipeline.Bound->AsCompute().Kernel);
    // The product is taken in 64 bits: a stride of 256 and 16,777,216 commands make 2^32, which
    // would be 0 in 32 bits.
    patch.CommandData = list.Streams.DynamicMemory.ReserveAligned(
        uint64_t{patch.CommandDataStride} * call.MaxCommandCount, CommandDataAlignment);
  } else if (!signature.MeshDispatch && !signature.RayDispatch) {
    patch.CommandDataStride = signature.RootArgumentStride;
    patch.CommandData = list.Streams.RootArguments.ReserveAligned(
        uint64_t{patch.CommandDataStride} * call.MaxCommandCount, RootBlockAlignment);
  }
  patch.PatchBuffer =
      list.Streams.DynamicMemory.ReserveAligned(program.ConstantDataSize(), PatchBufferAlignment);

  EmitPatchDispatch(list, call, patch);
  if (!dispatch) ApplyTopologyWorkaround(list);
  EmitTemplateJump(list, call, patch);
  FillPatchParameters(list, call, patch);
}

// Repeats the whole call for the active views if the bound graphics pipeline state replays its
// views: three active views record three templates and three patch programs. A view's constants
// are prepared just before the run that uses them, and not at all if the signature has root
// arguments. Other calls run once.
void ExecuteIndirectPerView(CommandList& list, const IndirectArguments& call) {
  const GraphicsPipelineState* const pipeline =
      call.Signature.Dispatch ? nullptr : BoundGraphicsPipeline(list);
  if (!pipeline || !pipeline->Views.Replays()) return ExecuteIndirectPatched(list, call);

  const bool rootArguments = call.Signature.RootArguments;
  const ActiveViews active(list, pipeline->Views);
  if (!rootArguments) PrepareFirstViewConstants(list, *pipeline, active);
  ExecuteIndirectPatched(list, call);
  for (uint32_t view = 1; view < active.Count; ++view) {
    if (!rootArguments) PrepareViewConstants(list, *pipeline, active, view);
    ExecuteIndirectPatched(list, call);
  }
}

}  // namespace TORVA
