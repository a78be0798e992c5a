/*
 * Turns barrier records into cache flushes, invalidations and surface resolves. ResourceBarrier
 * and ResourceBarrier_V1 take the records that name states before and after, while ApplyBarrier
 * takes those that name sync scopes and accesses. For state transitions the cache work is either
 * emitted at once or merged into the batch, as the list's UsesImmediateBarriers says; ApplyBarrier
 * merges its own. Texture and state transitions then meet in ApplySurfaceBarrier, which gets the
 * states on both sides.
 */
#include "commandlist/barrier/barrier_batch.h"

#include "commandlist/barrier/cache_work.h"
#include "commandlist/barrier/surface_barrier.h"
#include "device/pending_extension.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {

void BarrierBatch::ResourceBarrier_V1(std::span<const ResourceBarrierRecord_Ddi12_2> records) {
  if (m_list.CurrentKind() == PipelineKind::CopyEngine) return;
  for (const AnyRecord& record : records) {
    if (record.Type == ResourceBarrierType::Aliasing) {
      Emit({.InvalidateReads = true, .FlushWrites = true});
    } else {
      ApplyRecord(record, &record == &records.back());
    }
  }
}

void BarrierBatch::ResourceBarrier(std::span<const ResourceBarrierRecord> records) {
  if (m_list.IsCopyList()) return;
  // Runs over the records before any is applied, so it also sees transitions that are skipped
  // below and the first halves of split ones.
  if (m_list.Indirect.Enabled) CollectIndirectArgumentResources(records);
  for (const ResourceBarrierRecord& record : records) {
    if (record.Type == ResourceBarrierType::AuxState) {
      ApplyAuxStateBarrier(record);
    } else if (!IsSkippedDepthRead(record)) {
      ApplyRecord(record, &record == &records.back());
    }
  }
}

void BarrierBatch::CollectIndirectArgumentResources(
    std::span<const ResourceBarrierRecord> records) {
  for (const ResourceBarrierRecord& record : records) {
    if (record.Type != ResourceBarrierType::Transition) continue;
    const ResourceTransition& transition = record.Transition;
    const Resource& resource = Required(transition.hResource);
    // Either side counts: a resource that leaves the IndirectArgument state is collected as well
    // as one that enters it.
    if (HasAny(transition.Before | transition.After, ResourceStates::IndirectArgument))
      m_list.Indirect.ArgumentResources.insert(&resource);
  }
}

// One application issues this transition for depth buffers that it does not go on to read.
bool BarrierBatch::IsSkippedDepthRead(const AnyRecord& record) const {
  const ResourceTransition& transition = record.Transition;
  // The states are compared for equality, so a transition whose After holds a further state
  // besides ShaderResource is still applied. A skipped one gets neither cache work nor a surface
  // barrier.
  if (!m_list.GetAdapter().AilFeatures.VazAruroVidazide.IsEnabled() ||
      record.Type != ResourceBarrierType::Transition ||
      transition.Before != ResourceStates::DepthWrite ||
      transition.After != ResourceStates::ShaderResource) {
    return false;
  }
  const Resource& resource = Required(transition.hResource);
  const ResourceDescription& desc = resource.Desc;
  return desc.Dimension == ResourceDimension::Texture2D &&
         desc.Format == Format::R32G8X24Typeless && desc.IsMultisampled() && resource.IsPlaced();
}

inline void BarrierBatch::ApplyRecord(const AnyRecord& record, bool isLast) {
  // Taken before the flags are looked at, so the split flags have no effect on a UAV barrier.
  if (record.Type == ResourceBarrierType::Uav) return EmitUavBarrier();
  // All the work of a split barrier falls to its second half.
  if (record.Type == ResourceBarrierType::Transition &&
      !HasAny(record.Flags, ResourceBarrierFlags::BeginOnly)) {
    ApplyStateChange(record.Transition, isLast);
  }
}

inline void BarrierBatch::ApplyStateChange(const ResourceTransition& transition, bool isLast) {
  const auto& [hResource, subresource, before, after] = transition;
  Resource& resource = Required(hResource);

  // Through the vendor extension, an application asks that the transitions of a call do nothing.
  if (PendingExtension::Find(ExtensionFunction::Barriers, ExtensionFunction::Barriers2)) {
    // The request has to last through the whole call; cleared any sooner, it would let the
    // remaining transitions through.
    if (isLast) PendingExtension::Clear();
    return;
  }

  // This decides only how the cache work is delivered; the surface barrier below follows on both
  // routes.
  if (m_list.UsesImmediateBarriers()) {
    Emit(BuildTransitionFlushRequest(resource, before, after, m_list.IsComputeByDefault()));
  } else {
    Merge(TransitionCacheWork(m_list.GetAdapter(), resource, before, after));
  }
  ApplySurfaceBarrier(m_list, resource, subresource, before, after);
}

void BarrierBatch::EmitUavBarrier() {
  // The record's resource plays no part here: the barrier is requested for the list as a whole.
  if (m_list.UsesImmediateBarriers()) return Emit({.UavBarrier = true});
  m_list.RequestFlush({FlushPreset::UavBarrier});
}

// Its first half ends the old resource's use of the memory, and its second begins the new one's.
void BarrierBatch::ApplyAuxStateBarrier(const AnyRecord& record) {
  const Resource* resource = record.Transition.hResource.ObjectOrNull();
  // BeginOnly gives a flush alone, EndOnly an invalidation alone, and a record with neither flag
  // gives both.
  const bool flushes = !HasAny(record.Flags, ResourceBarrierFlags::EndOnly);
  const bool invalidates = !HasAny(record.Flags, ResourceBarrierFlags::BeginOnly);
  if (m_list.UsesImmediateBarriers()) {
    Emit({.Subject = resource, .InvalidateReads = invalidates, .FullRenderFlush = flushes});
  } else {
    if (flushes) Merge(FlushPreset::FlushAll);
    if (invalidates) Merge(FlushPreset::InvalidateAll);
  }
  // The record may name no resource; the cache work above is then all it does.
  if (resource) ResolveForAuxStateBarrier(*resource, record.Flags);
}

void BarrierBatch::ResolveForAuxStateBarrier(const Resource& resource, ResourceBarrierFlags flags) {
  TransitionWork work;
  // Each resolve belongs to one half: colour is resolved at BeginOnly, while the old resource
  // still has the memory, and HiZ at EndOnly, once the new one's use begins.
  work.HizResolve = HasAny(flags, ResourceBarrierFlags::EndOnly) && resource.Has(AuxMask::HiZ);
  if (HasAny(flags, ResourceBarrierFlags::BeginOnly) && resource.AuxCapable &&
      resource.Main.LayoutResource->Has(InfoFlags::RenderCompressed)) {
    work.Color = {.Compression = resource.Has(AuxMask::Compression),
                  .FastClear = resource.Has(AuxMask::ColorCompression)};
  }
  ApplyTransition(m_list, resource, /*subresource=*/0, work);
}

void BarrierBatch::ApplyBarrier(const BarrierRecord& record) {
  switch (record.Type) {
    case BarrierType::Global: return MergeBarrierMask(record, nullptr);
    case BarrierType::Buffer: return MergeBarrierMask(record, &Required(record.hBuffer));
    case BarrierType::Texture: return ApplyTextureBarrier(record);
    case BarrierType::AuxState:
      Require(record.hTexture);
      // This case goes by the type alone: the record's sync scopes and accesses do not narrow the
      // work.
      Merge(FlushPreset::FlushAll);
      Merge(FlushPreset::InvalidateAll);
  }
}

void BarrierBatch::MergeBarrierMask(const BarrierRecord& record, const Resource* resource) {
  // A SyncAfter of Split marks the first half of a split barrier; its cache work waits for the
  // second half, which names the real scope.
  if (HasAny(record.SyncAfter, BarrierSync::Split)) return;
  Merge(ComputeBarrierMask(m_list.GetAdapter(), resource, record.SyncAfter, record.AccessBefore,
                           record.AccessAfter));
}

void BarrierBatch::ApplyTextureBarrier(const BarrierRecord& record) {
  Resource& texture = Required(record.hTexture);
  // With a MipCount of 0, IndexOrFirstMip is a subresource index, so 5 means subresource 5. With
  // any other count it is the first mip of a range, and the barrier is applied to all
  // subresources.
  const uint32_t subresource = record.MipCount == 0 ? record.IndexOrFirstMip : AllSubresources;
  MergeBarrierMask(record, &texture);
  if (HasAny(record.Flags, TextureBarrierFlags::Discard)) {
    const DiscardRegion region{.FirstSubresource = subresource, .NumSubresources = 1};
    // A null region stands for the whole texture. The discard is recorded after the cache work is
    // merged and before the surface barrier.
    m_list.GetAdapter().InternalCommandListFuncs[ListDdi::DiscardResource](
        m_list.Handle(), record.hTexture, subresource == AllSubresources ? nullptr : &region);
  }
  // The accesses are translated into resource states so that this path can share
  // ApplySurfaceBarrier with ApplyStateChange.
  ApplySurfaceBarrier(m_list, texture, subresource, StatesOf(record.AccessBefore),
                      StatesOf(record.AccessAfter));
}

}  // namespace TORVA
