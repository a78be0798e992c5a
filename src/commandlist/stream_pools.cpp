/*
 * Builds one memory pool for each kind of stream and manages them as a group. The policy chosen
 * for a kind fixes where its memory lies and how it is used; after construction, the kind serves
 * only as an index. Recycling and retiring walk the whole array, while spare chunk nodes pass
 * between successive lists under a lock.
 */
#include "commandlist/stream_pools.h"

#include <utility>

namespace TORVA {
namespace {

// Works on a copy, so the shared policy constants stay as they are.
constexpr PoolPolicy Shadowed(PoolPolicy policy) {
  policy.Shadowed = true;
  return policy;
}

constexpr PoolPolicy PolicyOf(StreamPool pool) {
  using enum StreamPool;
  switch (pool) {
    case Batches: return Shadowed(BatchPoolPolicy).WithTracking();
    case DynamicState: return Shadowed(DynamicStatePoolPolicy).WithTracking();
    case Templates:
    case SpareBatches: return BatchPoolPolicy.WithTracking();
    case Markers:
      return {.Usage = RlmUsage::Marker, .Placement = PoolPlacement::System, .Tracking = true};
    case SurfaceStates:
      return {.Usage = RlmUsage::SurfaceState, .Shadowed = true, .Tracking = true};
    case BindingTables:
      return {.Usage = RlmUsage::BindingTablePool, .Shadowed = true, .Tracking = true};
    case RootArguments:
      return {.Usage = RlmUsage::RootArguments, .Shadowed = true, .Tracking = true};
    case DynamicMemory:
      return WindowPoolPolicy(PoolMemory::DynamicState, RlmUsage::IndirectObjects).WithTracking();
    case Vertices: return {.Usage = RlmUsage::VertexBuffer, .Tracking = true};
    case Placed: return StreamChunkPoolPolicy.WithTracking();
    case BlitDescriptors:
      return {.Usage = RlmUsage::SurfaceState, .DefaultPriority = D3DDDI_ALLOCATIONPRIORITY_NORMAL};
    case CommandData: return PlacedPoolPolicy(RlmUsage::CommandData).WithTracking();
    case SpareCommands: return PlacedPoolPolicy(RlmUsage::BatchBuffer);
    case SpareHostMemory: return HostPoolPolicy.WithTracking();
    // These two take plain host memory, without the tracking that SpareHostMemory adds. They are
    // named so that the switch covers every enumerator.
    case ComputeRootArguments:
    case BlitObjects: break;
  }
  return HostPoolPolicy;
}

// Expands the indices 0 to Count - 1 into one pool each, so that a pool's place in the array
// equals its enumerator: 0 is Batches, 16 is SpareCommands. The subscript operator relies on this.
template <size_t... Pools>
std::array<GpuMemoryPool, StreamPools::Count> MakePools(Device& device,
                                                        std::index_sequence<Pools...>) {
  return {GpuMemoryPool(device, PolicyOf(static_cast<StreamPool>(Pools)))...};
}

}  // namespace

StreamPools::StreamPools(Device& device)
    : m_pools(MakePools(device, std::make_index_sequence<Count>())) {}

void StreamPools::Recycle() noexcept {
  for (GpuMemoryPool& pool : m_pools) {
    // A pool does not know its kind here, so the exception is recognised by its address.
    if (&pool != &(*this)[StreamPool::CommandData]) pool.Recycle();
  }
}

void StreamPools::KeepChunkNodes(size_t stream, ChunkList& list) noexcept {
  // `stream` must be below MaxStreams; it is not checked. The lock covers the whole transfer of
  // nodes.
  std::scoped_lock lock(m_chunkNodesMutex);
  list.GiveSpareNodes(m_chunkNodes[stream]);
}

void StreamPools::LendChunkNodes(size_t stream, ChunkList& list) noexcept {
  std::scoped_lock lock(m_chunkNodesMutex);
  list.TakeSpareNodes(m_chunkNodes[stream]);
}

void StreamPools::Retire() noexcept {
  // Last pool first, the reverse of the order in which they were built.
  for (auto pool = m_pools.rbegin(); pool != m_pools.rend(); ++pool) pool->Retire();
}

}  // namespace TORVA
