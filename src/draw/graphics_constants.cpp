/*
 * Keeps the constants that graphics stages read up to date and writes the commands that point to
 * them. The root arguments are one block shared by the stages, while each stage has a driver block
 * in list.StageConstants. A block that a recorded command uses is marked as consumed, and the
 * refresh functions then upload a new one rather than change what earlier draws read.
 * EmitStageConstants ties this together: it marks the blocks as consumed and writes one command
 * for each stage that has, or has just lost, a shader.
 */
#include "draw/graphics_constants.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "commandlist/stage_constant_upload.h"
#include "draw/root_arguments.h"

namespace TORVA {
namespace {

enum ConstantBuffer : uint32_t { RootArgumentBuffer = 0, DriverConstantBuffer = 1 };

// Indexed by promotion: the first two have buffers 2 and 3 to themselves, and the last two take
// the places of the driver constants and the root arguments.
constexpr uint32_t PromotedBuffers[RootBufferPromotionCount] = {2, 3, DriverConstantBuffer,
                                                                RootArgumentBuffer};

// The five commands lie in one chunk, with two dwords to spare.
constexpr uint32_t StageConstantsRoom = hw::StageCount * sizeof(hw::Constants) + sizeof(uint64_t);

std::array<uint32_t, 3> ViewConstantValues(ActiveViews active) {
  return {active.Count, active.Indices, 0};
}

// Inlined into the construction of a command, this leaves one store for each dword.
[[gnu::always_inline]] inline void AddConstantBuffer(hw::Constants& command, uint32_t buffer,
                                                     GpuAddress address, uint32_t length) {
  // In a command just built the length is still empty, so the OR stores it as it is.
  command.Set(command.ReadLength[buffer], command.Get(command.ReadLength[buffer]) | length);
  command.Set(command.Buffer[buffer], address);
}

[[gnu::noinline]] void AddPromotedBuffers(hw::Constants& command, const RootArguments& root,
                                          const StageConstants& constants) {
  const uint64_t rootSize = RootBlockSize(root.Signature);
  for (size_t i = 0; i < RootBufferPromotionCount; ++i) {
    const RootBufferPromotion& promotion = constants.Promotions[i];
    // The address must lie wholly within the root block: of 32 bytes, offset 24 will do, as 24 + 8
    // = 32, but offset 28 will not. This matters when the bound signature is shorter than the one
    // the promotion was made for.
    if (promotion.ReadLength == 0 || promotion.RootOffset + sizeof(GpuAddress) > rootSize) continue;
    // A null root view is passed over, so that the added offset cannot turn it into an address
    // that looks real.
    if (const auto view = LoadUnaligned<GpuAddress>(root.Block.Cpu + promotion.RootOffset)) {
      AddConstantBuffer(command, PromotedBuffers[i], view + promotion.AddedOffset,
                        promotion.ReadLength);
    }
  }
}

// What the commands of all stages have in common.
struct SharedConstants {
  uint32_t CacheControl;
  uint32_t RootLength;
  GpuAddress RootAddress;
};

[[gnu::always_inline]] inline void FillStageConstants(hw::Constants& command,
                                                      const SharedConstants& shared,
                                                      StageConstantSlot& slot) {
  command.Set(command.Mocs, shared.CacheControl);
  AddConstantBuffer(command, RootArgumentBuffer, shared.RootAddress, shared.RootLength);
  // A stage without driver constants reads root arguments alone, and has no block to mark.
  if (slot.Length == 0) return;
  AddConstantBuffer(command, DriverConstantBuffer, slot.Block.GpuVa, slot.Length);
  // The command now points to the block, so a later change of its values needs a new block.
  slot.Consumed = true;
}

}  // namespace

ActiveViews::ActiveViews(const CommandList& list, const ViewInstancingState& views) {
  // The limit keeps the shift below 32 bits.
  constexpr uint32_t AllViews = 0xF, MaxPackedViews = 32 / IndexBits;
  const uint32_t mask = views.UsesListMask() ? list.Draw.ViewInstanceMask : AllViews;
  for (uint32_t view = 0; view < std::min(views.Desc.Count, MaxPackedViews); ++view) {
    // Packs the active views closely, the first in the lowest bits. With three views and mask 101
    // in binary, view 0 takes place 0 and view 2 place 1, so Count is 2 and Indices is 2 <<
    // IndexBits.
    if (TestBit(mask, view)) Indices |= view << IndexBits * Count++;
  }
}

void StoreViewConstants(CommandList& list, const ViewInstancingState& views, ActiveViews active) {
  // Writes into the block in place, so it must not hold other views' values that an earlier draw
  // still needs; RefreshViewConstants sees to that.
  std::byte* const block = list.StageConstants[ShaderStage::Vertex].Block.Cpu;
  const auto values = ViewConstantValues(active);
  for (size_t i = 0; i < values.size(); ++i) StoreConstant(block, views.Constants[i], values[i]);
}

void RefreshViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          ActiveViews active) {
  if (active.Count == 0 || !pipeline.Views.Constants.front()) return;

  StageConstantSlot& slot = list.StageConstants[ShaderStage::Vertex];
  std::array<uint32_t, 3> stored;
  std::ranges::transform(pipeline.Views.Constants, stored.begin(), [&](ConstantSlot constant) {
    return LoadUnaligned<uint32_t>(slot.Block.Cpu + constant.Offset);
  });
  // The first value is the count of views, and a count of 0 is never stored, so 0 here means that
  // no draw has filled the block yet and it can be written in place.
  const bool neverWritten = stored.front() == 0;
  if (neverWritten || stored == ViewConstantValues(active)) return;
  // Earlier draws read other views from this block, so it is treated as used up before the upload,
  // even if no command has marked it.
  slot.Consumed = true;
  UploadStageConstants(list, pipeline, VertexConstants);
}

void RefreshHeapBaseConstants(CommandList& list, const GraphicsPipelineState& pipeline) {
  const GpuAddress base = list.Heaps.ResourceBase();
  std::optional<bool> heapChanged;  // Blocks that draws have used all hold the same address.
  for (const ConstantStage stage : ConstantStages) {
    const ConstantSlot constant = pipeline.Stages.ConstantsOf(stage.Command).HeapBase;
    if (!constant) continue;

    const StageConstantSlot& slot = list.StageConstants[stage.Shader];
    if (slot.Consumed) {
      // Found out at the first consumed block and kept for the rest, which saves reading each one
      // back.
      if (!heapChanged)
        heapChanged = LoadUnaligned<GpuAddress>(slot.Block.Cpu + constant.Offset) != base;
      if (*heapChanged) UploadStageConstants(list, pipeline, stage);
    }
    // The slot is a reference into the list, so after an upload this writes to the new block and
    // not to the one that draws have used.
    if (list.GraphicsArguments.Dirty) StoreConstant(slot.Block.Cpu, constant, base);
  }
}

void EmitStageConstants(CommandList& list, const GraphicsPipelineState& pipeline) {
  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  // Reserved once for the largest case, so that the Advance calls below need no test of their own.
  batch.EnsureRoom(StageConstantsRoom);

  RootArguments& root = list.GraphicsArguments;
  root.Dirty = false;
  root.Consumed = true;
  const auto rootLength = static_cast<uint32_t>(RootBlockSize(root.Signature) / ConstantUnitBytes);
  // Without root arguments the address is 0 as well as the length, so no command points to a block
  // that it does not read.
  const SharedConstants shared{list.GetAdapter().CacheControl(CachePolicy::ConstantBuffer),
                               rootLength, rootLength != 0 ? root.Block.GpuVa : 0};

  // A stage that has just lost its shader gets an empty command, once.
  StageConstantState& state = list.StageConstants;
  const uint32_t active = state.Stages;
  // Say vertex, hull and pixel were active last time, and now vertex and pixel are. The hull stage
  // is still in the union and gets its empty command; next time it is in neither set and gets
  // none.
  const uint32_t sent = active | std::exchange(state.PreviousStages, active);
#pragma GCC unroll 5
  for (const ConstantStage stage : ConstantStages) {
    if (!(sent & StageBit(stage.Shader))) continue;
    auto& command = *new (batch.Advance(sizeof(hw::Constants))) hw::Constants(stage.Command);
    // The command stays as constructed, with no buffers, which takes the old ones from the stage.
    if (!(active & StageBit(stage.Shader))) continue;

    FillStageConstants(command, shared, state[stage.Shader]);
    const StageConstants& constants = pipeline.Stages.ConstantsOf(stage.Command);
    // Comes after FillStageConstants, because a promotion may replace the root or driver buffer
    // address that was set there.
    if (constants.HasPromotions) AddPromotedBuffers(command, root, constants);
  }
}

}  // namespace TORVA
