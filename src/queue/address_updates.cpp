/*
 * Gathers map, unmap and copy requests in the buffer that each one names, and submits a buffer's
 * requests together as one update. Add submits full buffers before it appends. Flush submits the
 * rest and must end the use, since destruction submits nothing. The shared UpdateFence carries the
 * next fence value from one round to the next.
 */
#include "queue/address_updates.h"

#include <algorithm>
#include <utility>

#include "queue/submitter.h"

namespace TORVA {

void AddressUpdates::Add(const RlmTileRequest& request) {
  using Kind = VirtualAddressOperation::Kind;
  // Makes room first: a buffer that already holds 1024 operations is submitted and emptied here,
  // so Append stays inside its arrays.
  SubmitVirtualAddressUpdates(Capacity);

  if (request.Operation == RlmTileRequest::Code::Map) {
    const RlmTileRequest::MapArgs& map = request.Map;
    // Subtracting keeps Offset + Size from wrapping. With a ResourceSize of 100 and a Size of 40,
    // Offset 60 passes and 61 drops the request without an error.
    if (map.Size > map.ResourceSize || map.Offset > map.ResourceSize - map.Size) return;
    Append(map.Buffer, request.Queue, map.ExtraValue) = {
        .Type = Kind::Map,
        .Map = {map.ResourceAddress + map.Offset, map.Size, map.Allocation, map.AllocationOffset,
                map.Size}};
  } else if (request.Operation == RlmTileRequest::Code::Unmap) {
    VirtualAddressOperation& operation = Append(request.Unmap.Buffer, request.Queue);
    operation.Type = Kind::Unmap;
    operation.Unmap = {request.Unmap.Address, request.Unmap.Size,
                       VirtualAddressOperation::ReadsAsZero};
  } else {
    VirtualAddressOperation& operation = Append(request.Copy.Buffer, request.Queue);
    operation.Type = Kind::Copy;
    operation.Copy = {request.Copy.Source, request.Copy.Size, request.Copy.Destination};
  }
}

VirtualAddressOperation& AddressUpdates::Append(uint64_t index, void* queue, uint64_t extraValue) {
  Require(index < m_buffers.size(), E_FAIL);
  Buffer& buffer = m_buffers[index];
  buffer.ExtraValues[buffer.Count] = extraValue;
  buffer.Queues[buffer.Count] = queue;
  return buffer.Operations[buffer.Count++] = {};
}

void AddressUpdates::SubmitVirtualAddressUpdates(uint32_t minimumCount) {
  const auto isDue = [&](const Buffer& buffer) { return buffer.Count >= minimumCount; };
  if (std::ranges::none_of(m_buffers, isDue)) return;
  Require(m_device.LayoutCallbacks, E_FAIL);

  // Operations that become commands of the queue's own batch are in order without the fence.
  const AdapterInfo& info = m_device.Info();
  const bool fenced =
      !info.Features.TileMappingInBatch || info.Workarounds.FenceBatchedTileMappings;

  // When fenced, with NextValue at 5 and both buffers due, the context signals 5, the updates
  // carry 5 and 6, and the final wait is for 7, which leaves 8 for the next round.
  RequireOk(SignalOnContext(m_device.Callbacks, m_context, m_fence.Handle(), m_fence.NextValue));
  for (Buffer& buffer : m_buffers) {
    if (!isDue(buffer)) continue;
    const VirtualAddressUpdate update{.Context = m_context,
                                      .Fence = m_fence.Handle(),
                                      .OperationCount = std::exchange(buffer.Count, 0),
                                      .Operations = buffer.Operations.data(),
                                      .FenceValue = fenced ? m_fence.NextValue++ : 0,
                                      .ExtraValues = buffer.ExtraValues.data()};
    ThrowIfFailed(m_device.LayoutCallbacks->SubmitUpdates(buffer.Queues.data(), update));
  }
  if (fenced)
    RequireOk(WaitOnContext(m_device.Callbacks, m_context, m_fence.Handle(), m_fence.NextValue++));
}

}  // namespace TORVA
