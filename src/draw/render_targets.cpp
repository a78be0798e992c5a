// Render targets reach the pixel shader through a binding table, and the depth and stencil buffers
// through the commands that their view holds.

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "commandlist/barrier/depth_resolve.h"
#include "commandlist/dynamic_state_heap.h"
#include "commandlist/pipeline_packets.h"
#include "draw/state_binding.h"
#include "hw/stage_commands.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "resource/clear_color_area.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

using CpuHandle = D3D12DDI_CPU_DESCRIPTOR_HANDLE;

// The memory that the GPU reads as a binding table, so it may hold nothing but entries.
// BindRenderTargets derives the number of entries to allocate from its size. Slots without a
// target keep the entry 0.
struct TargetBindingTable {
  std::array<BindingTableEntry, TargetState::SlotCount> RenderTargets{};
  BindingTableEntry NullTarget = 0;
  BindingTableEntry Spare = 0;
};

// Hides the two ways in which the application can pass its views. With SingleRange, Handles points
// to one handle and the descriptors follow each other in memory, so slot 2 is at Address + 2 *
// Size; otherwise there is one handle for each slot. It owns nothing and must not outlive the
// caller's array.
struct RenderTargetViews {
  RenderTargetViewDescriptor operator[](uint32_t slot) const {
    return LoadDescriptor<RenderTargetViewDescriptor>(
        SingleRange ? CpuHandle{Handles->Address + slot * RenderTargetViewDescriptor::Size}
                    : Handles[slot]);
  }

  const CpuHandle* Handles;
  uint32_t Count;
  bool SingleRange;
};

// Keeps the descriptors' contents, not just their handles, so a later restore does not depend on
// what the application has since written to those descriptors.
void SaveTargets(TargetState& saved, const RenderTargetViews& views, CpuHandle depthStencil) {
  for (uint32_t slot = 0; slot < views.Count; ++slot) saved.RenderTargets[slot] = views[slot];
  // Slots that the previous call used and this one does not are emptied. Going from 4 targets to 1
  // clears slots 1 to 3. The loop needs the old count, so the new one is stored after it.
  for (uint32_t slot = views.Count; slot < saved.RenderTargetCount; ++slot)
    saved.RenderTargets[slot] = {};
  saved.RenderTargetCount = views.Count;
  saved.HasDepthStencil = static_cast<bool>(depthStencil);
  saved.DepthStencil = depthStencil ? LoadDescriptor<DepthStencilViewDescriptor>(depthStencil)
                                    : DepthStencilViewDescriptor{};
}

// For a control bit that the set-up of the device's queues has not loaded.
[[gnu::cold]] void ApplyRenderTargetPreamble(CommandList& list) {
  constexpr uint32_t Bit = hw::PixelBackendControl::RenderTargetPreamble;
  const Device& device = list.GetDevice();
  const bool wanted = device.RenderTargetLayoutFlag || list.Workarounds().LoadRegister7010;
  if (!wanted || (device.PixelBackendControl & Bit)) return;
  // The stall lets earlier pixel work finish before a register that affects it changes. The masked
  // write then touches this one bit and leaves the others as they are.
  list.Emit<hw::PipeControl>(hw::Pipe::CsStall | hw::Pipe::PixelScoreboardStall);
  list.Emit<hw::LoadRegisterImm>(hw::Register::PixelBackendControl, hw::MaskedWrite(Bit, true));
}

// Tells later resolves that there may be something to resolve.
void MarkCompressed(CommandList& list, const Resource& target, GpuAddress clearColorArea) {
  // A resource that had this memory before may still be writing to it.
  if (target.IsPlaced()) list.EnsurePipelineState();
  // The mark is stored by the GPU when it reaches this point of the list, so it keeps its order
  // with other commands that use the area.
  list.Batch(PipelineKind::Graphics)
      .Emit<hw::StoreDword>(clearColorArea + ClearColorArea::Written, 1u);
}

// Applies only to a view that has a clear-color area and uses lossless compression; other views
// write nothing. The first dword of the surface state goes into the area beside the mark.
void MarkRenderTargetClearState(CommandList& list, const RenderTargetViewDescriptor& view) {
  if (view.ClearColorAddress == 0 ||
      view.State.Get(hw::SurfaceState::AuxiliaryMode) != hw::AuxMode::Lossless) {
    return;
  }
  MarkCompressed(list, *view.Target, view.ClearColorAddress);
  list.Batch(PipelineKind::Graphics)
      .Emit<hw::StoreDword>(view.ClearColorAddress + ClearColorArea::Descriptor,
                            view.State.Dwords[0]);
}

// The null surface has to match the sample count of the pipeline state. While no pipeline state is
// bound that count is unknown, and the entry is 0.
BindingTableEntry NullTargetOf(const GraphicsPipelineState* pipeline) {
  return pipeline ? SurfaceStateHeap::NullSurfaceFor(pipeline->Description.Samples.Count) : 0;
}

// Builds a new binding table for each call, since work recorded earlier may still read the
// previous one. Surface states are copied into the list's own stream, the table refers to those
// copies, and the pixel stage is pointed at the table at the end.
void BindRenderTargets(CommandList& list, const RenderTargetViews& views) {
  const StreamPosition place = DynamicStateHeap::AllocateBindingTable(
      list, sizeof(TargetBindingTable) / sizeof(BindingTableEntry));
  if (list.Workarounds().RenderTargetPreamble) ApplyRenderTargetPreamble(list);

  // Members that are not named here are initialized too, so reused stream memory leaves no stale
  // entries in unused slots.
  auto& table =
      *new (place.Cpu) TargetBindingTable{.NullTarget = NullTargetOf(BoundGraphicsPipeline(list))};
  for (uint32_t slot = 0; slot < views.Count; ++slot) {
    const RenderTargetViewDescriptor view = views[slot];
    const StreamPosition state =
        list.Streams.SurfaceStates.ReserveAligned(sizeof view.State, view.State.Alignment);
    StoreUnaligned(state.Cpu, view.State);
    MarkRenderTargetClearState(list, view);
    table.RenderTargets[slot] = BindingTableEntryFor(state);
  }
  // The table has been written, but its null entry depends on the pipeline state. Its address is
  // kept so that the entry can be reached after this call.
  list.Targets.NullTargetEntry = &table.NullTarget;
  list.Targets.NullTargetPending = false;
  list.Batch(PipelineKind::Graphics)
      .Emit<hw::BindingTablePointers>(hw::Stage::Pixel)
      .SetTableOffset(place.Offset);
}

// Only the GPU knows the value of the last fast clear, so it patches the command before running it.
void EmitDepthClearParamsFromMemory(ChunkList& batch, const DepthStencilViewDescriptor& view) {
  // The members are commands that the GPU runs in this order, so their order matters. Prefetching
  // stops, the copy writes the depth into Patched, prefetching resumes, and the batch start jumps
  // to Patched so that it is fetched again. Without that, the GPU could run a copy fetched before
  // the patch, with depth 0.
  struct Patch {
    hw::ArbCheck StopPrefetch{hw::Prefetch::Disable};
    hw::CopyMemMem Copy;
    hw::ArbCheck ResumePrefetch{hw::Prefetch::Enable};
    hw::BatchBufferStart FetchAgain;
    hw::ClearParams Patched{0.0f};
  };
  // Room must be secured before the position is read. If Emit had to move to a new chunk
  // afterwards, the computed address would no longer be that of Patched.
  batch.EnsureRoom(sizeof(Patch));
  const GpuAddress patched = batch.Position().GpuVa + offsetof(Patch, Patched);
  const hw::DepthFormat format = view.Depth.Get(hw::DepthBuffer::Format);

  Patch& patch = batch.Emit<Patch>();
  patch.Copy = {patched + hw::ByteOffsetOf(hw::ClearParams::DepthValue),
                view.ClearValueAddress + ClearColorArea::FloatDepth(format)};
  patch.FetchAgain = hw::BatchBufferStart(patched);
}

// Without a clear value in memory, the optimized clear value of the view is known now and goes
// straight into the command. Otherwise the GPU reads the value, and the view's handle is
// remembered for as long as this view stays bound.
void EmitDepthClearParams(CommandList& list, CpuHandle handle,
                          const DepthStencilViewDescriptor& view) {
  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  if (view.ClearValueAddress == 0) {
    batch.Emit<hw::ClearParams>(view.OptimizedClearValue.DepthStencil.Depth);
    return;
  }
  EmitDepthClearParamsFromMemory(batch, view);
  list.Targets.DepthViewWithClearValue = handle;

  const hw::DepthBuffer& depth = view.Depth;
  // Drawing can leave compressed depth behind only if the view writes depth and has both the
  // hierarchical buffer and compression enabled.
  if (depth.Get(depth.WriteEnable) && depth.Get(depth.HizEnable) && depth.Get(depth.Compression))
    MarkCompressed(list, *view.Target, view.ClearValueAddress);
}

// Some adapters take up the new buffers only once a write to memory has followed them.
void EmitDepthAndStencilBuffers(CommandList& list, const DepthStencilViewDescriptor& view) {
  ChunkList& batch = list.Batch(PipelineKind::Graphics);
  const auto writeToMemory = [&] {
    batch.Emit<hw::PipeControl>(hw::Pipe::None, hw::PostSync::WriteImmediate,
                                list.GetDevice().ConstantPage.ScratchAddress());
  };
  batch.Emit<hw::DepthBuffer>(view.Depth);
  batch.Emit<hw::StencilBuffer>(view.Stencil);
  if (list.Workarounds().WriteAfterDepthState) writeToMemory();
  if (list.Workarounds().WriteOnStencilTypeChange) {
    const hw::SurfaceType type = view.Stencil.Get(hw::StencilBuffer::Type);
    // At the first binding there is no earlier type, and value_or then compares the type with
    // itself, so no write is made.
    if (list.Targets.StencilType.value_or(type) != type) writeToMemory();
    list.Targets.StencilType = type;
  }
}

// A null handle still emits the depth, stencil and hierarchical buffers, from an empty descriptor,
// so that the previous ones do not stay bound. Clear parameters and the D16 mode are skipped, as
// there is no view to take them from.
void BindDepthStencil(CommandList& list, CpuHandle handle) {
  const DepthStencilViewDescriptor view =
      handle ? LoadDescriptor<DepthStencilViewDescriptor>(handle) : DepthStencilViewDescriptor{};
  // Reset first, because EmitDepthClearParams sets it again only for a view whose clear value is
  // in memory.
  list.Targets.DepthViewWithClearValue = {};
  if (handle) EmitDepthClearParams(list, handle, view);
  EmitDepthAndStencilBuffers(list, view);
  if (handle) UpdateD16Mode(list, view);
  list.Batch(PipelineKind::Graphics).Emit<hw::HierDepthBuffer>(view.HierDepth);
}

}  // namespace

// Saves the arguments for a later restore, binds the targets and then updates the restore mask. A
// null array counts as no targets, and a count above the number of slots is cut down to it.
void OMSetRenderTargets(CommandList& list, uint32_t count, const CpuHandle* renderTargets,
                        bool singleRange, const CpuHandle* depthStencil) {
  const RenderTargetViews views{
      renderTargets, renderTargets ? std::min(count, TargetState::SlotCount) : 0, singleRange};
  const CpuHandle depthView = depthStencil ? *depthStencil : CpuHandle{};
  // During a restore the arguments come from this saved state, so saving them again would
  // overwrite the source with itself.
  if (!list.Restore.Restoring) SaveTargets(list.Targets, views, depthView);

  BindRenderTargets(list, views);
  if (list.IsRecordingForApplication()) BindDepthStencil(list, depthView);
  list.Restore.Mask &= ~(RestoreMask::RenderTargets | RestoreMask::DepthStencil);
  list.Restore.Mask |= RestoreMask::Scissors;  // They are clamped to the size of the targets.
}

}  // namespace TORVA
