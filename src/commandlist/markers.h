// The GPU timestamps of a list that tracks markers: one when its work begins, one at each marker
// and, in the register-store form, one when it ends. They land in slots of the list's marker
// stream, which a queue numbers and reports to the kernel-mode driver. The list owns the record.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "device/memory/chunk_list.h"
#include "hw/common_commands.h"
#include "platform/adapter_info.h"
#include "platform/ddi/command_list.h"
#include "platform/submission.h"

namespace TORVA {

// A recorded command that each submission either keeps or turns into no-ops.
template <class Command>
struct SwitchableCommand {
  void Write(const Command& command) const { StoreUnaligned(Position.Cpu, command); }
  void Enable(bool enabled) const {
    Command command = Recorded;
    if (!enabled) hw::Blank(command);
    Write(command);
  }

  StreamPosition Position;
  Command Recorded;
};

// Chunks of marker streams, in the forms in which the kernel-mode driver takes them.
struct MarkerBuffers {
  // Also stamps the chunk with the submission's number.
  void Add(const MemoryChunk& chunk, uint32_t sequence);
  void Clear();

  std::vector<KernelHandle> Handles;
  std::vector<const void*> Addresses;
  std::vector<uint32_t> Sizes;
};

inline MarkerSlotHeader& SlotHeaderOf(const MemoryChunk& chunk) {
  return *reinterpret_cast<MarkerSlotHeader*>(chunk.CpuBase);
}

class MarkerStateRecord {
 public:
  static constexpr uint32_t SlotSize = sizeof(uint64_t);

  MarkerStateRecord(ChunkList& batch, ChunkList& slots, const AdapterWorkarounds& workarounds)
      : m_batch(batch), m_slots(slots), m_workarounds(workarounds) {}

  void BeginRegion(MarkerTracking mode);
  void EmitMarker(uint64_t value);
  void EndRegion();

  bool StoresRegisters() const { return HasAny(m_mode, MarkerTracking::RegisterStores); }
  uint32_t LastSlotId() const { return SlotIds.empty() ? 0 : SlotIds.back(); }

  MemoryChunk& FirstChunk() const { return *m_regionStart; }
  // Adds every chunk that holds slots of the region.
  void CollectMarkerSlots(MarkerBuffers& buffers, uint32_t sequence) const;

  uint32_t ListId = 0;
  std::vector<uint32_t> SlotIds;  // One for each marker.
  uint32_t MarkerBase = 0;        // Added to the ids of the markers that a bundle replays.

  // Only the register-store form has these. They bracket a whole submission, and not each list.
  std::array<SwitchableCommand<hw::StoreRegisterMem>, 2> BeginStores;
  SwitchableCommand<hw::PipeControl> EndCommand;
  GpuAddress EndSlot = 0;
  MarkerSlotHeader FirstHeader{};  // As recording left it.

  MarkerBuffers Reported;  // Collected by queues that report each list on its own.

 private:
  void AdvanceChunk(uint64_t bytes);
  GpuAddress TakeSlot();
  SwitchableCommand<hw::PipeControl> WriteTimestamp(GpuAddress slot);
  std::array<SwitchableCommand<hw::StoreRegisterMem>, 2> StoreTimestampRegister(GpuAddress slot);
  SwitchableCommand<hw::StoreRegisterMem> StoreRegister(hw::Register source, GpuAddress address);

  ChunkList& m_batch;
  ChunkList& m_slots;
  const AdapterWorkarounds& m_workarounds;
  MarkerTracking m_mode = MarkerTracking::None;
  ChunkList::Iterator m_regionStart;
  ChunkList::Iterator m_regionEnd;
};

}  // namespace TORVA
