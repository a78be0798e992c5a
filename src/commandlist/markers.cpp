/*
 * Records the timestamp commands of a marker-tracking list and hands out the slots they write to.
 * BeginRegion must come first, then the markers, then EndRegion, after which CollectMarkerSlots
 * can report the chunks. Each chunk starts with a header that counts its slots.
 */
#include "commandlist/markers.h"

#include <iterator>

namespace TORVA {

void MarkerBuffers::Add(const MemoryChunk& chunk, uint32_t sequence) {
  SlotHeaderOf(chunk).Sequence = sequence;
  // The three must stay equally long, whichever of them cannot grow.
  const size_t count = Sizes.size();
  // Sizes grows last, so its length counts the complete entries. If an earlier Add threw halfway,
  // this drops what it left behind.
  Handles.resize(count);
  Addresses.resize(count);
  Handles.push_back(chunk.Record.Handle);
  Addresses.push_back(chunk.CpuBase);
  Sizes.push_back(Low32(chunk.Capacity()));
}

void MarkerBuffers::Clear() {
  Handles.clear();
  Addresses.clear();
  Sizes.clear();
}

void MarkerStateRecord::BeginRegion(MarkerTracking mode) {
  m_mode = mode;
  AdvanceChunk(0);
  m_regionStart = m_regionEnd = m_slots.CurrentIterator();
  if (!StoresRegisters()) {
    WriteTimestamp(TakeSlot());
    return;
  }
  // The register form takes three slots up front. Begin and end commands are kept so that they can
  // be switched later, while the third timestamp's command is not kept and stays as recorded.
  BeginStores = StoreTimestampRegister(TakeSlot());
  EndSlot = TakeSlot();
  StoreTimestampRegister(TakeSlot());
}

// Takes one slot, or two in the register form, but adds a single id. With MarkerBase 100, the
// value 0x0000000500000007 sets ListId 5 and adds id 107.
void MarkerStateRecord::EmitMarker(uint64_t value) {
  WriteTimestamp(TakeSlot());
  if (StoresRegisters()) StoreTimestampRegister(TakeSlot());
  ListId = High32(value);
  SlotIds.push_back(Low32(value) + MarkerBase);
}

void MarkerStateRecord::EndRegion() {
  if (StoresRegisters()) {
    // Lowered before FirstHeader is copied, so that the copy has the final count when the region
    // fits in one chunk.
    --SlotHeaderOf(m_slots.Current()).SlotCount;
    EndCommand = WriteTimestamp(EndSlot);
    FirstHeader = SlotHeaderOf(*m_regionStart);
  }
  m_regionEnd = m_slots.CurrentIterator();
}

void MarkerStateRecord::CollectMarkerSlots(MarkerBuffers& buffers, uint32_t sequence) const {
  // m_regionEnd is the last chunk of the region and not one past it, hence std::next. Before
  // EndRegion it still equals the first chunk.
  for (auto chunk = m_regionStart; chunk != std::next(m_regionEnd); ++chunk) {
    buffers.Add(*chunk, sequence);
  }
}

void MarkerStateRecord::AdvanceChunk(uint64_t bytes) {
  m_slots.Grow(bytes);
  // SlotHeaderOf looks for the header at the chunk's base, so it must be placed before any slot is
  // taken.
  new (m_slots.Advance(sizeof(MarkerSlotHeader))) MarkerSlotHeader{};
}

GpuAddress MarkerStateRecord::TakeSlot() {
  if (!m_slots.HasRoom(SlotSize)) AdvanceChunk(SlotSize);
  const GpuAddress slot = m_slots.Position().GpuVa;
  m_slots.Advance(SlotSize);
  ++SlotHeaderOf(m_slots.Current()).SlotCount;
  return slot;
}

SwitchableCommand<hw::PipeControl> MarkerStateRecord::WriteTimestamp(GpuAddress slot) {
  const hw::PipeControl command(hw::Pipe::None, hw::PostSync::WriteTimestamp, slot);
  m_batch.EnsureRoom(2 * sizeof command);
  const StreamPosition position = m_batch.Position();
  m_batch.Emit<hw::PipeControl>(command);
  return {position, command};
}

// The 64-bit timestamp is stored in two halves, the low one at the slot and the high one 4 bytes
// behind it.
std::array<SwitchableCommand<hw::StoreRegisterMem>, 2> MarkerStateRecord::StoreTimestampRegister(
    GpuAddress slot) {
  return {StoreRegister(hw::Register::Timestamp, slot),
          StoreRegister(hw::HighHalf(hw::Register::Timestamp), slot + sizeof(uint32_t))};
}

SwitchableCommand<hw::StoreRegisterMem> MarkerStateRecord::StoreRegister(hw::Register source,
                                                                         GpuAddress address) {
  const hw::StoreRegisterMem command(source, address, m_workarounds.RemapRegisters);
  // Room for both commands is made at once, so the load stays right behind its store in the same
  // chunk and the noted position is where the store lands.
  m_batch.EnsureRoom(sizeof command + sizeof(hw::LoadRegisterMem));
  const StreamPosition position = m_batch.Position();
  m_batch.Emit<hw::StoreRegisterMem>(command);
  if (m_workarounds.LoadBesideRegisterStore) {
    m_batch.Emit<hw::LoadRegisterMem>(hw::Register::StoreReadBack, address);
  }
  return {position, command};
}

}  // namespace TORVA
