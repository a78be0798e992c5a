// The context's operations on reserved resources. Tile mappings become one request to the driver
// for each run of tiles that is contiguous on both sides.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "sim/layout/library.h"

namespace TORVA::sim::layout {
namespace {

using TileNumbers = std::vector<uint32_t>;

uint32_t TileCountOf(const Layout& layout) { return Low32(layout.Size() / TileSize); }

// Appends the numbers of a region's tiles. False if the region leaves the resource.
bool ListTiles(const Layout& layout, const TiledResourceCoordinate& start,
               const TileRegionSize& size, TileNumbers& tiles) {
  const TileCounts& counts = layout.Geometry.Tiles;
  const Extent& grid = counts.FirstMip;
  const uint32_t slice = start.Subresource / layout.MipCount();
  const bool inTail = start.Subresource % layout.MipCount() != 0 || counts.BeforeTail == 0;
  const bool volume = layout.Type() == RlmResourceType::Texture3D;
  // The slices of a box are depth slices of a volume, and array slices of anything else.
  const uint32_t sliceStep = volume ? grid.Width * grid.Height : counts.PerArraySlice;
  const uint64_t first = uint64_t{slice} * counts.PerArraySlice + (inTail ? counts.BeforeTail : 0) +
                         (uint64_t{start.Z} * grid.Height + start.Y) * grid.Width + start.X;

  const Extent box =
      size.UseBox ? Extent{size.Width, size.Height, size.Depth} : Extent{size.NumTiles};
  if (size.UseBox && (inTail || uint64_t{start.X} + box.Width > grid.Width ||
                      uint64_t{start.Y} + box.Height > grid.Height)) {
    return false;
  }
  for (uint64_t z = 0; z < box.Depth; ++z) {
    for (uint64_t y = 0; y < box.Height; ++y) {
      const uint64_t row = first + z * sliceStep + y * grid.Width;
      if (row + box.Width > TileCountOf(layout)) return false;
      for (uint32_t x = 0; x < box.Width; ++x) tiles.push_back(Low32(row + x));
    }
  }
  return true;
}

std::optional<TileNumbers> ListRegions(const RlmTileUpdate& update) {
  const Layout& layout = LayoutOf(update.Layout);
  const TileRegionSize implied{update.RegionStarts ? 1 : TileCountOf(layout)};
  TileNumbers tiles;
  for (uint32_t i = 0; i < update.RegionCount; ++i) {
    if (!ListTiles(layout, update.RegionStarts ? update.RegionStarts[i] : TiledResourceCoordinate{},
                   update.RegionSizes ? update.RegionSizes[i] : implied, tiles)) {
      return std::nullopt;
    }
  }
  return tiles;
}

// How many of the leading tiles have consecutive numbers.
uint32_t RunLength(std::span<const uint32_t> tiles) {
  uint32_t length = 1;
  while (length < tiles.size() && tiles[length] == tiles[0] + length) ++length;
  return length;
}

uint64_t TileBytes(uint32_t tiles) { return uint64_t{tiles} * TileSize; }

class Requests {
 public:
  Requests(const RlmTileClient& client, const RlmTileQueue& target)
      : m_client(client), m_target(target) {}

  bool Map(const Layout& layout, uint32_t tile, uint32_t count, KernelHandle heap,
           uint32_t heapTile) {
    return Send({.Operation = RlmTileRequest::Code::Map,
                 .Map = {.Allocation = heap,
                         .AllocationOffset = TileBytes(heapTile),
                         .ResourceAddress = layout.ReservedAddress(),
                         .ResourceSize = layout.Size(),
                         .Offset = TileBytes(tile),
                         .Size = TileBytes(count),
                         .ExtraValue = layout.DriverProtection()}});
  }

  bool Unmap(const Layout& layout, uint32_t tile, uint32_t count) {
    return Send({.Operation = RlmTileRequest::Code::Unmap,
                 .Unmap = {.Address = layout.ReservedAddress() + TileBytes(tile),
                           .Size = TileBytes(count)}});
  }

  bool Copy(GpuAddress destination, GpuAddress source, uint32_t count) {
    return Send({.Operation = RlmTileRequest::Code::Copy,
                 .Copy = {.Source = source, .Size = TileBytes(count), .Destination = destination}});
  }

 private:
  bool Send(RlmTileRequest request) {
    request.Kind = RlmTileRequest::LayoutLibraryKind;
    request.SubKind = RlmTileRequest::TileMappingSubKind;
    request.Queue = m_target.Queue;
    const RlmTileCallbackContext context{m_client.Device, &request, sizeof request};
    return CallDriver(m_client.Callback, m_client.AdapterHandle, &context,
                      m_target.UpdateBuffers) == S_OK;
  }

  RlmTileClient m_client;
  RlmTileQueue m_target;
};

bool ApplyRange(Requests& requests, const RlmTileUpdate& update, uint32_t range,
                std::span<const uint32_t> tiles) {
  const Layout& layout = LayoutOf(update.Layout);
  const TileRangeKind kind = update.RangeKinds ? update.RangeKinds[range] : TileRangeKind::Mapped;
  if (kind == TileRangeKind::Skip) return true;
  if (kind != TileRangeKind::Null && update.HeapCount == 0) return false;

  uint32_t heapTile = update.HeapRangeStarts ? update.HeapRangeStarts[range] : 0;
  while (!tiles.empty()) {
    const uint32_t count = kind == TileRangeKind::ReuseSingleTile ? 1 : RunLength(tiles);
    if (!(kind == TileRangeKind::Null
              ? requests.Unmap(layout, tiles[0], count)
              : requests.Map(layout, tiles[0], count, update.Heaps[0].Allocation, heapTile))) {
      return false;
    }
    if (kind == TileRangeKind::Mapped) heapTile += count;
    tiles = tiles.subspan(count);
  }
  return true;
}

RlmStatus UpdateTiles(LayoutContext*, uint64_t adapter, void* device, uint32_t,
                      const RlmTileUpdate* update, RlmPageTableManager*, RlmTileCallback callback) {
  StandInCall call("RlmUpdateTileMappings");
  if (call.Fails() || update->Layout->ReservedAddress() == 0) return RlmStatus::Refused;
  const std::optional<TileNumbers> tiles = ListRegions(*update);
  if (!tiles) return RlmStatus::Refused;

  Requests requests({adapter, device, callback}, update->Target);
  std::span<const uint32_t> rest = *tiles;
  for (uint32_t range = 0; range < update->RangeCount; ++range) {
    const size_t count = update->RangeTileCounts ? update->RangeTileCounts[range] : rest.size();
    if (count > rest.size() || !ApplyRange(requests, *update, range, rest.first(count))) {
      return RlmStatus::Refused;
    }
    rest = rest.subspan(count);
  }
  return RlmStatus::Done;
}

RlmStatus CopyTiles(LayoutContext*, uint64_t adapter, void* device, uint32_t,
                    const RlmTileCopy* copy, RlmPageTableManager*, RlmTileCallback callback) {
  StandInCall call("RlmCopyTileMappings");
  const Layout& destination = LayoutOf(copy->Destination);
  const Layout& source = LayoutOf(copy->Source);
  TileNumbers to, from;
  if (call.Fails() || destination.ReservedAddress() == 0 || source.ReservedAddress() == 0 ||
      !ListTiles(destination, *copy->DestinationStart, *copy->RegionSize, to) ||
      !ListTiles(source, *copy->SourceStart, *copy->RegionSize, from)) {
    return RlmStatus::Refused;
  }

  Requests requests({adapter, device, callback}, copy->Target);
  for (size_t i = 0; i < to.size();) {
    const uint32_t count =
        std::min(RunLength(std::span(to).subspan(i)), RunLength(std::span(from).subspan(i)));
    if (!requests.Copy(destination.ReservedAddress() + TileBytes(to[i]),
                       source.ReservedAddress() + TileBytes(from[i]), count)) {
      return RlmStatus::Refused;
    }
    i += count;
  }
  return RlmStatus::Done;
}

bool ReserveLayoutAddresses(LayoutContext* self, uint64_t, void*, RlmReservation* block,
                            RlmReservation*, RlmLayout* reserved, RlmTileCallback, void*) {
  StandInCall call("RlmReserveAddresses");
  Residence& memory = LayoutOf(reserved).Memory;
  const AddressSpace* space = ContextOf(self).FindSpace(block->PagingQueue);
  if (call.Fails() || !space ||
      !Expect(reserved->Has(UsageFlags::Reserved) && memory.ReservedAddress == 0,
              "addresses reserved twice, or for a layout that is not a reserved one")) {
    return false;
  }
  D3DDDI_RESERVEGPUVIRTUALADDRESS range{
      .hPagingQueue = block->PagingQueue,
      .BaseAddress = memory.Placement.Fixed ? memory.Placement.Address : 0,
      .MinimumAddress = space->TiledBase(),
      .MaximumAddress = space->TiledLimit(),
      .Size = reserved->Size(),
      .Type = ReservationType::Zero};
  if (Failed(space->Reserve(range))) return false;
  memory.ReservedAddress = range.VirtualAddress;
  return true;
}

void ReleaseLayoutAddresses(LayoutContext* self, uint64_t, void*, RlmReservation* block,
                            const void*, RlmLayout* reserved, double, RlmTileCallback, void*) {
  StandInCall call("RlmReleaseAddresses", CallKind::Releasing);
  const GpuAddress address = std::exchange(LayoutOf(reserved).Memory.ReservedAddress, 0);
  const AddressSpace* space = ContextOf(self).FindSpace(block->PagingQueue);
  if (space && address != 0) space->Free(address, reserved->Size());
  call.ThrowIfFails();
}

}  // namespace

void AddTileOperations(LayoutContextSlots::Table& table) {
  using Op = LayoutContextSlots;
  table.Set(Op::ReserveAddresses, ReserveLayoutAddresses);
  table.Set(Op::ReleaseAddresses, ReleaseLayoutAddresses);
  table.Set(Op::UpdateTileMappings, UpdateTiles);
  table.Set(Op::CopyTileMappings, CopyTiles);
  table.Set(Op::AuxiliaryTableSize, [](LayoutContext*, const RlmLayout* layout) {
    constexpr uint32_t BytesPerTile = 256;
    return DivideRoundingUp(layout->Size(), TileSize) * BytesPerTile;
  });
}

}  // namespace TORVA::sim::layout
