/*
 * Keeps border colours in GPU memory and finds a colour added before by its bits, not its value,
 * so 0.0 and -0.0 get separate entries.
 */
#include "device/border_color_table.h"

#include <bit>

#include "base/bytes.h"

namespace TORVA {

BorderColorTable::BorderColorTable(Device& device)
    : m_pool(device, BorderColorPoolPolicy), m_chunks(m_pool, {.MaximumSize = 8 * MiB}) {
  for (uint32_t channels = 0; channels < 16; ++channels) {
    // Bit n of the counter is channel n: 5 gives 1, 0, 1, 0.
    const auto level = [&](unsigned channel) { return TestBit(channels, channel) ? 1.0f : 0.0f; };
    Append({level(0), level(1), level(2), level(3)});
  }
}

uint64_t BorderColorTable::FindOrAdd(const Color& color) {
  const auto bits = std::bit_cast<ColorBits>(color);
  std::scoped_lock lock(m_chunks.Mutex());
  auto known = m_offsets.find(bits);
  if (known == m_offsets.end()) known = m_offsets.emplace(bits, Append(color)).first;
  return known->second;
}

// The caller holds the chunk list's mutex, except in the constructor, where no other thread has
// the table yet.
uint64_t BorderColorTable::Append(const Color& color) {
  constexpr uint64_t ColorAlignment = 64;
  const StreamPosition place = m_chunks.ReserveAligned(sizeof(color), ColorAlignment);
  StoreUnaligned(place.Cpu, color);
  return place.GpuVa;
}

}  // namespace TORVA
