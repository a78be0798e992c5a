/*
 * Decides which caches a barrier must flush or invalidate and what must stall, from how a resource
 * was used before and how it is used next. State transitions look up each pair of single states in
 * tables that UsageTransitionWork fills at compile time. Access barriers instead combine rows of
 * AccessTable and take their stall from the scope that follows. When there is a resource, both
 * paths go on to AddResourceRules for what depends on its format, auxiliary data and UAV clears or
 * on the adapter. The functions keep no state between calls and record no commands.
 */
#include "commandlist/barrier/cache_work.h"

#include <array>
#include <bit>

#include "commandlist/barrier/resource_states.h"
#include "commandlist/cache_usage.h"

namespace TORVA {
namespace {

// What lies in these must be written back whoever comes next. The other written caches are shared
// by most usages.
constexpr Cache PrivateWriteCaches =
    Cache::RenderTarget | Cache::Depth | Cache::DataPort | Cache::Compression | Cache::OtherWrites;
constexpr Cache SharedCaches = Cache::Tile | Cache::Data;

// The common state may be followed by any usage, even one on another engine.
constexpr FlushWork WorkIntoCommonState(Cache source) {
  constexpr Cache AnyReader = SharedCaches | Cache::Depth | Cache::VertexFetch | Cache::Texture |
                              Cache::ShaderReads | Cache::L3ReadOnly;
  // A source that wrote through none of the flushed caches leaves nothing to hand over. Otherwise
  // its written caches are flushed and every cache in AnyReader is added, since the next usage is
  // not known yet.
  if (!HasAny(source, FlushedCaches)) return {};
  return {.Caches = (source & FlushedCaches) | AnyReader,
          .Stalls = Stall::CommandStreamer,
          .Stages = FlushStages::Output};
}

// Splits on whether the destination writes. If it does, what the source left in its caches is
// pushed out and its reads are waited for. If it only reads, its own caches join the work as well,
// so that it cannot hit stale lines.
constexpr FlushWork UsageTransitionWork(CacheUsage from, CacheUsage to, bool vertexFetchUsesL3) {
  using enum CacheUsage;
  if (from == None) return {};
  const CacheUsageTraits source = TraitsOf(from, vertexFetchUsesL3);
  if (to == None) return WorkIntoCommonState(source.Caches);
  const CacheUsageTraits destination = TraitsOf(to, vertexFetchUsesL3);
  const bool bypassesShared = HasAny(destination.Caches, UncachedDestinations);

  FlushWork work;
  bool waits = false;
  if (HasAny(destination.Caches, FlushedCaches)) {
    const Cache used =
        source.Caches | FlagsIf(to == CopySourceAndDest, TraitsOf(CopySource, false).Caches);
    work.Caches = used & (PrivateWriteCaches |
                          FlagsIf(bypassesShared, SharedCaches | Cache::FixedFunctionWrites));
    // The new writes must not overtake the old reads.
    waits = HasAny(source.Caches, InvalidatedCaches);
    work.Stalls =
        FlagsIf(from == NonPixelShaderRead && to == ComputeUnorderedAccess, Stall::CommandStreamer);
  } else {
    // From ComputeUnorderedAccess to IndirectArgument, for example, this gives the caches of
    // IndirectArgument, the private write caches of the source, Data because the source is
    // unordered, and Tile because of the destination. Shared caches of the source are added only
    // for a destination that bypasses them.
    work.Caches =
        destination.Caches | (source.Caches & PrivateWriteCaches) |
        FlagsIf(bypassesShared, source.Caches & ~destination.Caches & SharedCaches) |
        FlagsIf(from == ComputeUnorderedAccess || from == PixelUnorderedAccess, Cache::Data) |
        FlagsIf(to == IndirectArgument, Cache::Tile);
  }
  // A wait is reason enough by itself: a read followed by a write may have no cache to flush, yet
  // it still needs the source's stage and the destination's stall. With neither, both are left
  // out.
  if (waits || work.Caches != Cache{}) {
    work.Stages = source.Stage;
    work.Stalls |= destination.StallBefore;
  }
  return work;
}

// The work between each two single states, worked out at compile time. That between two sets of
// states is the union of their pairs'.
class StatePairTable {
  // The states that have a usage lie side by side, but for one.
  static constexpr uint32_t AdjacentStates =
      std::bit_width(ToUnderlying(ResourceStates::ResolveSource));
  // With ResolveSource at 0x2000, as in Direct3D 12, AdjacentStates is 14. Bits 0 to 13 then index
  // themselves, the shading rate source takes index 14 and the common state column 15, so the
  // table has 15 rows and 16 columns.
  static constexpr uint32_t ShadingRateIndex = AdjacentStates;
  static constexpr uint32_t CommonColumn = ShadingRateIndex + 1;

  template <class Visit>
  static constexpr void ForEachState(ResourceStates states, Visit visit) {
    // Higher states, apart from the shading rate source, are masked off here. They are never
    // visited and so contribute no work of their own.
    const uint32_t adjacent = ToUnderlying(states) & ((1u << AdjacentStates) - 1);
    const uint32_t shadingRate = HasAny(states, ResourceStates::ShadingRateSource);
    ForEachSetBit(adjacent | shadingRate << ShadingRateIndex, visit);
  }

 public:
  constexpr explicit StatePairTable(bool vertexFetchUsesL3) {
    for (const StateUsage& from : StateUsages) {
      ForEachState(from.States, [&](uint32_t row) {
        // Merged rather than assigned, so that a state listed under several usages gathers the
        // work of all of them.
        m_work[row][CommonColumn].Merge(
            UsageTransitionWork(from.Usage, CacheUsage::None, vertexFetchUsesL3));
        for (const StateUsage& to : StateUsages) {
          const FlushWork work = UsageTransitionWork(from.Usage, to.Usage, vertexFetchUsesL3);
          ForEachState(to.States, [&](uint32_t column) { m_work[row][column].Merge(work); });
        }
      });
    }
  }

  FlushWork Between(ResourceStates before, ResourceStates after) const {
    FlushWork work;
    ForEachState(before, [&](uint32_t row) {
      // The common state has no bit set, so ForEachState would visit no column for it. Its work
      // has to be fetched from the extra column by name.
      if (after == ResourceStates::Common) work.Merge(m_work[row][CommonColumn]);
      ForEachState(after, [&](uint32_t column) { work.Merge(m_work[row][column]); });
    });
    return work;
  }

 private:
  std::array<std::array<FlushWork, CommonColumn + 1>, CommonColumn> m_work{};
};

constexpr StatePairTable OrdinaryStatePairs(false);
constexpr StatePairTable FamilyAStatePairs(true);

// What depends on the resource or the adapter, in both kinds of barrier.
inline void AddResourceRules(FlushWork& work, const Adapter& adapter, const Resource& resource,
                             ResourceStates before, ResourceStates after) {
  using enum ResourceStates;
  // A cache added by these rules brings a command streamer stall with it, whatever stall the pair
  // asked for.
  const auto add = [&](Cache cache) {
    work.Caches |= cache;
    work.Stalls |= Stall::CommandStreamer;
  };
  if (HasAny(before, UnorderedAccess) && HasAny(after, CopyDest) &&
      adapter.AilFeatures.AilFlushDataOnUavToCopyDest.IsEnabled()) {
    add(Cache::Data);
  }
  // Applies only to a resource that has had UAV clears, and only if one side is unordered access.
  // CopyDest to UnorderedAccess qualifies, while CopyDest to CopySource does not.
  if (HasAny(before, UnorderedAccess | CopyDest | ResolveDest) &&
      HasAny(before | after, UnorderedAccess) && resource.UavClearCount != 0) {
    add(Cache::Compression);
    work.Reasons |= FlushReason::General;
  }
  if (HasAny(before | after, StateGroup::ColorWrites) && resource.Has(AuxMask::Compression) &&
      HasOwnDepthCompression(resource.Desc.Format)) {
    add(Cache::Tile);
  }
  if (HasAny(after, VertexAndConstantBuffer)) add(Cache::Constant);
}

// One row ties an access bit to the resource state that allows it and to the caches it goes
// through. A row without caches still contributes its state.
struct AccessTraits {
  BarrierAccess Access;
  ResourceStates States;
  Cache Caches{};
};

constexpr Cache UnorderedCaches = Cache::DataPort | Cache::OtherWrites;

constexpr auto AccessTable = [] {
  using A = BarrierAccess;
  using S = ResourceStates;
  return std::to_array<AccessTraits>({
      {A::VertexBuffer, S::VertexAndConstantBuffer, Cache::VertexFetch | Cache::L3ReadOnly},
      {A::ConstantBuffer, S::VertexAndConstantBuffer, Cache::Constant | Cache::L3ReadOnly},
      {A::IndexBuffer, S::IndexBuffer, Cache::VertexFetch | Cache::L3ReadOnly},
      {A::RenderTarget, S::RenderTarget, Cache::RenderTarget},
      {A::UnorderedAccess, S::UnorderedAccess, UnorderedCaches},
      {A::DepthStencilWrite, S::DepthWrite, Cache::Depth},
      {A::DepthStencilRead, S::DepthRead, Cache::Depth},
      {A::ShaderResource, S::ShaderResource, Cache::Texture},
      {A::StreamOutput, S::StreamOut},
      {A::IndirectArgument, S::IndirectArgument},
      {A::CopyDest, S::CopyDest, Cache::RenderTarget},
      {A::CopySource, S::CopySource, Cache::Texture},
      {A::ResolveDest, S::ResolveDest, Cache::RenderTarget},
      {A::ResolveSource, S::ResolveSource, Cache::Texture},
      {A::AccelerationStructureRead, S::AccelerationStructure, UnorderedCaches},
      {A::AccelerationStructureWrite, S::AccelerationStructure, UnorderedCaches},
      {A::ShadingRateSource, S::ShadingRateSource, Cache::Depth},
      {A::VideoDecodeRead, S::VideoDecodeRead},
      {A::VideoDecodeWrite, S::VideoDecodeWrite},
      {A::VideoProcessRead, S::VideoProcessRead},
      {A::VideoProcessWrite, S::VideoProcessWrite},
      {A::VideoEncodeRead, S::VideoEncodeRead},
      {A::VideoEncodeWrite, S::VideoEncodeWrite},
  });
}();

// Takes the union of the rows whose bit is set: RenderTarget with CopySource gives both states and
// the RenderTarget and Texture caches. Bits without a row add nothing, but stay in Access for
// later tests.
constexpr AccessTraits CombinedTraits(BarrierAccess access) {
  AccessTraits combined{access, ResourceStates::Common};
  for (const AccessTraits& row : AccessTable) {
    if (!HasAny(access, row.Access)) continue;
    combined.States |= row.States;
    combined.Caches |= row.Caches;
  }
  return combined;
}

// Common has no bits to match against the table, so it is replaced by every access except
// NoAccess. Callers that skip this step get no rows for it.
constexpr BarrierAccess Spelled(BarrierAccess access) {
  return access == BarrierAccess::Common ? ~BarrierAccess::NoAccess : access;
}

// The earliest stage of the scope decides how far the work before it must have come.
constexpr Stall DestinationStall(BarrierSync sync) {
  using enum BarrierSync;
  constexpr BarrierSync BeforeRasterizer =
      All | Draw | IndexInput | VertexShading | ComputeShading | RayTracing | ExecuteIndirect |
      AllShading | NonPixelShading | EmitPostbuildInfo | VideoDecode | VideoProcess | VideoEncode |
      BuildAccelerationStructure | CopyAccelerationStructure;
  // The tests run from the earliest stage to the latest, and the first match wins. A scope of Draw
  // and PixelShading therefore stalls at the command streamer, and one of DepthStencil and
  // PixelShading before the depth test.
  if (HasAny(sync, BeforeRasterizer)) return Stall::CommandStreamer;
  if (HasAny(sync, DepthStencil)) return Stall::BeforeDepthTest;
  return FlagsIf(HasAny(sync, PixelShading | RenderTarget | Copy | Resolve),
                 Stall::PixelScoreboard);
}

}  // namespace

FlushWork TransitionCacheWork(const Adapter& adapter, const Resource& resource,
                              ResourceStates before, ResourceStates after) {
  // Leaving the common state needs no work, and the resource rules are skipped along with it.
  if (before == ResourceStates::Common) return {};
  const StatePairTable& pairs = adapter.Info.IsFamilyA() ? FamilyAStatePairs : OrdinaryStatePairs;
  FlushWork work = pairs.Between(before, after);
  // Must come before AddResourceRules, which may add General to the reasons; assigned afterwards,
  // it would wipe that out.
  work.Reasons = FlushReason::Transition;
  AddResourceRules(work, adapter, resource, before, after);
  return work;
}

FlushWork ComputeBarrierMask(const Adapter& adapter, const Resource* resource,
                             BarrierSync syncAfter, BarrierAccess before, BarrierAccess after) {
  const AccessTraits from = CombinedTraits(Spelled(before));
  const AccessTraits to = CombinedTraits(Spelled(after));
  // RenderTarget to CopyDest flushes nothing here, because both use the RenderTarget cache.
  // UnorderedAccess to UnorderedAccess keeps DataPort and OtherWrites despite the match, and
  // Unaffected and Depth as well. The stall is kept even when no cache remains.
  const Cache used = from.Caches | FlagsIf(HasAny(from.Access, BarrierAccess::UnorderedAccess),
                                           Cache::Unaffected | Cache::Depth);

  // A cache that both sides go through keeps them coherent, unless its writes are unordered.
  FlushWork work{.Caches = used & (~to.Caches | UnorderedCaches),
                 .Stalls = DestinationStall(syncAfter),
                 .Reasons = FlushReason::Transition};
  if (resource) {
    // Unlike states, accesses tell vertex buffers from constant buffers.
    const ResourceStates states = StatesOf(to.Access & ~BarrierAccess::VertexBuffer);
    AddResourceRules(work, adapter, *resource, from.States, states);
  }
  return work;
}

ResourceStates StatesOf(BarrierAccess access) { return CombinedTraits(access).States; }

}  // namespace TORVA
