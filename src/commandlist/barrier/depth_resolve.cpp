/*
 * Resolves depth, hierarchical depth or stencil data with the WmHzOp command, once for each mip
 * and slice. EmitDepthStencilBuffers selects the blit pipeline, sets the D16 mode and has
 * DepthResolvePass record a prologue, a setup, a block of operations and a closing run. Commands
 * that a mode does not need are blanked in place, so the runs keep their size. Afterwards the list
 * is told to restore its own depth and stencil state. MarkDepthCompressed shares the store of the
 * compression flag, but records no pass.
 */
#include "commandlist/barrier/depth_resolve.h"

#include <new>

#include "commandlist/barrier/surface_range.h"
#include "hw/mi_commands.h"
#include "hw/templates.h"
#include "resource/clear_color_area.h"

namespace TORVA {
namespace {

// Laid directly over batch memory, so the order of the members is the order in which the GPU reads
// the commands: the buffers must precede the operation that uses them, and the flush must follow
// it.
struct DepthOperationRun {
  hw::DepthBuffer Depth;
  hw::StencilBuffer Stencil;
  hw::WmHzOp Operation;
  hw::PipeControl Flush;
};

// Relies on the members of a format family having consecutive values, as in DXGI, so that typeless
// and typed views fall into one range. R32Float lies between R32Typeless and R32Float and gives
// D32Float; a format in none of the ranges gives D16Unorm.
constexpr hw::DepthFormat ResolvedDepthFormat(Format format) {
  if (format >= Format::R24G8Typeless && format <= Format::X24TypelessG8Uint)
    return hw::DepthFormat::D24UnormX8;
  const bool isFloat =
      (format >= Format::R32G8X24Typeless && format <= Format::X32TypelessG8X24Uint) ||
      (format >= Format::R32Typeless && format <= Format::R32Float);
  return isFloat ? hw::DepthFormat::D32Float : hw::DepthFormat::D16Unorm;
}

// A 1D texture is described as a 2D one. Types that are not listed get a null surface.
constexpr hw::SurfaceType ResolvedBufferType(RlmResourceType type) {
  switch (type) {
    case RlmResourceType::Texture1D:
    case RlmResourceType::Texture2D: return hw::SurfaceType::Texture2D;
    case RlmResourceType::Cube: return hw::SurfaceType::Cube;
    default: return hw::SurfaceType::Null;
  }
}

template <class Buffer>
Buffer DescribeResolvedBuffer(const SurfaceRecord& surface, uint32_t mocs,
                              const ResolvedSlice& at) {
  const RlmLayout& layout = *surface.LayoutResource;
  const RlmResourceType type = layout.Type();
  Buffer buffer;
  buffer.Set(buffer.Type, ResolvedBufferType(type));
  buffer.Set(buffer.WriteEnable);
  buffer.Set(buffer.CornerTexelMode, layout.Has(InfoFlags::ExtensionLayout));
  buffer.SetCompressed(layout.Has(InfoFlags::RenderCompressed));
  buffer.Set(buffer.PitchMinus1, layout.Pitch() - 1);
  buffer.Set(buffer.Address, surface.GpuVa);
  buffer.Set(buffer.WidthMinus1, layout.Width() - 1);
  buffer.Set(buffer.HeightMinus1, layout.Height() - 1);
  buffer.Set(buffer.Mocs, mocs);
  buffer.Set(buffer.MinArrayElement, at.Slice);
  buffer.Set(buffer.DepthMinus1,
             (type == RlmResourceType::Texture3D ? layout.Depth() : at.EndSlice - at.Slice) - 1);
  buffer.Set(buffer.MipTailStart, layout.MipTailStart());
  buffer.Set(buffer.QPitchDiv4, layout.QPitch() / 4);
  buffer.Set(buffer.Lod, at.Mip);
  // The extent counts from slice 0, while the depth above counts from the chosen slice. A piece
  // with Slice 3 and EndSlice 4 has a first element of 3, a depth field of 0 and an extent field
  // of 3. Cubes take the largest extent that the field can hold.
  buffer.Set(buffer.ViewExtentMinus1,
             type == RlmResourceType::Cube ? buffer.ViewExtentMinus1.Max : at.EndSlice - 1);
  return buffer;
}

// Holds references to the list's batch, the resource and its main layout, so it must not outlive
// them; it is used as a temporary for one recording. The main layout must exist even if only
// stencil is resolved, since it supplies the range, the mip sizes and the sample count.
class DepthResolvePass {
 public:
  DepthResolvePass(CommandList& list, const Resource& resource, DepthResolve mode, bool partial)
      : m_device(list.GetDevice()),
        m_batch(list.Batch(PipelineKind::Blit)),
        m_resource(resource),
        m_layout(*resource.Main.LayoutResource),
        m_mode(mode),
        m_partial(partial) {}

  void Record(uint32_t subresource) {
    EmitPrologue();
    EmitSetup();

    const SurfaceRange range(m_layout, subresource);
    uint64_t count = 0;
    // The first walk only counts, so that all operations can be reserved as one contiguous block;
    // 3 mips of 2 slices reserve 6 runs. The second walk must visit the same slices, because the
    // pointer advances without any further check for room.
    range([&](const ResolvedSlice&) { ++count; });
    auto* run =
        reinterpret_cast<DepthOperationRun*>(m_batch.Reserve(count * sizeof(DepthOperationRun)));
    range([&](const ResolvedSlice& at) { WriteOperation(*new (run++) DepthOperationRun, at); });

    auto& closing = m_batch.Emit<hw::HizOpTemplate::ClosingRun>(hw::Templates.HizOp.Closing);
    // Counterpart of the prologue, which forces pixel dispatch off only when stencil takes part.
    if (!UsesStencil()) hw::Blank(closing.Wm);
  }

 private:
  // A hierarchical depth resolve counts as depth too, because it needs the depth buffer and the
  // HiZ buffer described together.
  bool UsesDepth() const { return HasAny(m_mode, DepthResolve::Depth | DepthResolve::HiZ); }
  bool UsesStencil() const { return HasAny(m_mode, DepthResolve::Stencil); }
  hw::DepthFormat DepthFormat() const { return ResolvedDepthFormat(m_resource.Desc.Format); }
  uint32_t SamplesLog2() const { return hw::SampleCountCode(m_layout.SampleCount()); }

  uint32_t Mocs(const RlmLayout& layout, RlmUsage usage, RlmUsage whenReserved) const {
    // The choice follows the Reserved flag of the main layout, even when the cache control is
    // asked for the separate HiZ layout.
    return m_device.Layout().CacheControl(m_layout.Has(UsageFlags::Reserved) ? whenReserved : usage,
                                          &layout);
  }

  void EmitPrologue() {
    auto& run = m_batch.Emit<hw::PixelStageOffRun>(hw::Templates.HizOp.Prologue);
    run.Ps.Set(hw::Ps::MaxThreadsMinus1, hw::InternalPixelThreadLimit);
    if (UsesStencil()) run.Wm.Set(hw::Wm::PixelDispatch, hw::ForceDispatch::Off);
  }

  void EmitSetup() {
    using SetupRun = hw::HizOpTemplate::SetupRun;
    // Room has to be ensured before the position is read. If Emit had to move on to new memory
    // instead, the address taken below would no longer be that of the run.
    m_batch.EnsureRoom(sizeof(SetupRun));
    const GpuAddress address = m_batch.Position().GpuVa;
    auto& run = m_batch.Emit<SetupRun>(hw::Templates.HizOp.Setup);

    // With a clear colour area, the clear value is read from it on the GPU, at the place for this
    // depth format. Without one, the optimized clear value given for the resource is written as a
    // constant.
    if (const GpuAddress area = m_resource.ClearColor.GpuVa) {
      run.ClearValue.ReadFrom(area + ClearColorArea::FloatDepth(DepthFormat()), address);
    } else {
      run.ClearValue.UseValue(m_resource.OptimizedClearValue.DepthStencil.Depth);
    }
    if (UsesDepth()) DescribeHiZ(run.HierDepth);
    run.Multisample.Set(hw::Multisample::SamplesLog2, SamplesLog2());
    if (!UsesStencil()) hw::Blank(run.Flush);
  }

  void DescribeHiZ(hw::HierDepthBuffer& buffer) const {
    const SurfaceRecord& hiz = m_resource.Aux.HiZ;
    // With unified auxiliary data, the HiZ pitches are the auxiliary ones of the main layout, and
    // no separate layout is read. Otherwise the HiZ record must have a layout. The address comes
    // from the HiZ record in both cases.
    const bool unified = m_layout.Has(UsageFlags::UnifiedAuxiliary);
    const RlmLayout& layout = unified ? m_layout : *hiz.LayoutResource;
    buffer.Set(buffer.PitchMinus1, (unified ? layout.AuxPitch() : layout.Pitch()) - 1);
    buffer.Set(buffer.QPitchDiv4, (unified ? layout.AuxQPitch() : layout.QPitch()) / 4);
    buffer.Set(buffer.Mocs,
               Mocs(layout, RlmUsage::HierarchicalDepth, RlmUsage::ReservedHierarchicalDepth));
    buffer.Set(buffer.Address, hiz.GpuVa);
  }

  hw::DepthBuffer DescribeDepth(const ResolvedSlice& at) const {
    auto buffer = DescribeResolvedBuffer<hw::DepthBuffer>(
        m_resource.Main, Mocs(m_layout, RlmUsage::Depth, RlmUsage::ReservedDepth), at);
    buffer.Set(buffer.Format, DepthFormat());
    buffer.Set(buffer.HizEnable);
    buffer.Set(buffer.TiledResourceMode, m_layout.TiledResourceMode());
    return buffer;
  }

  hw::StencilBuffer DescribeStencil(const ResolvedSlice& at) const {
    const RlmLayout& layout = *m_resource.Stencil.LayoutResource;
    auto buffer = DescribeResolvedBuffer<hw::StencilBuffer>(
        m_resource.Stencil, m_device.Layout().CacheControl(RlmUsage::Stencil, &layout), at);
    buffer.Set(buffer.TiledResourceMode, layout.StencilTiledResourceMode());
    return buffer;
  }

  void WriteOperation(DepthOperationRun& run, const ResolvedSlice& at) const {
    // Both descriptions are blanked first and then filled as the mode requires, because the run is
    // fresh batch memory and an unused slot must not reach the GPU with undefined contents.
    hw::Blank(run.Depth);
    hw::Blank(run.Stencil);
    if (UsesDepth()) run.Depth = DescribeDepth(at);
    if (UsesStencil()) run.Stencil = DescribeStencil(at);

    hw::WmHzOp& op = run.Operation;
    const bool resolvesDepth = HasAny(m_mode, DepthResolve::Depth);
    // Full and partial depth resolves exclude each other: m_partial picks one, and neither is set
    // unless the mode includes Depth. It has no effect on the HiZ and stencil bits.
    op.Set(op.DepthResolve, resolvesDepth && !m_partial);
    op.Set(op.PartialDepthResolve, resolvesDepth && m_partial);
    op.Set(op.HizResolve, HasAny(m_mode, DepthResolve::HiZ));
    op.Set(op.StencilResolve, UsesStencil());
    op.Set(op.SamplesLog2, SamplesLog2());
    op.Set(op.Right, m_layout.DepthMipWidth(at.Mip));
    op.Set(op.Bottom, m_layout.DepthMipHeight(at.Mip));
    // Sets one bit per sample: 4 samples give 0xF, a single sample gives 1.
    op.Set(op.SampleMask, (1u << m_layout.SampleCount()) - 1);

    // Each operation is followed by its own flush and stall, so its depth writes are out before
    // the next run changes the buffers. The immediate write goes to scratch memory; nothing here
    // reads it back.
    run.Flush =
        hw::PipeControl(hw::Pipe::DepthCacheFlush | hw::Pipe::DepthStall,
                        hw::PostSync::WriteImmediate, m_device.ConstantPage.ScratchAddress());
  }

  const Device& m_device;
  ChunkList& m_batch;
  const Resource& m_resource;
  const RlmLayout& m_layout;
  const DepthResolve m_mode;
  const bool m_partial;
};

// The clears pad this store with a no-operation; the resolve pass writes the bare command.
template <class Store>
void StoreCompressionFlag(CommandList& list, const Resource& resource) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  // A resource without a clear colour area has nowhere to keep the flag, so nothing is recorded.
  if (!area) return;
  // The area may be memory that an aliased resource's writes have yet to reach.
  if (resource.IsPlaced()) list.EnsurePipelineState();
  list.Emit<Store>(area + ClearColorArea::Written, 1u);
}

}  // namespace

void EmitDepthStencilBuffers(CommandList& list, const Resource& resource, uint32_t subresource,
                             DepthResolve mode, bool partial) {
  list.SelectPipeline(PipelineKind::Blit);
  UpdateD16Mode(list, resource.Desc.Format == Format::D16Unorm && resource.Desc.SampleCount == 1);
  DepthResolvePass(list, resource, mode, partial).Record(subresource);

  // The area holds one flag for the whole resource, so it is stored only after a full HiZ resolve
  // of all subresources. Resolving a single mip, or combining HiZ with another mode, leaves it as
  // it was.
  if (subresource == AllSubresources && mode == DepthResolve::HiZ && !partial)
    StoreCompressionFlag<hw::UnpaddedStoreDword>(list, resource);
  // The pass has replaced the depth and stencil buffers that the list had set, so they must be
  // emitted again before later draws rely on them.
  list.Restore.Mask |= RestoreMask::DepthStencil;
}

void MarkDepthCompressed(CommandList& list, const Resource& resource) {
  StoreCompressionFlag<hw::StoreDword>(list, resource);
}

}  // namespace TORVA
