/*
 * Fills two buffers during device construction: the constant page with its two colours, and the
 * system routine's buffer with code obtained from the compiler. Once the code is in place, the
 * announce commands receive its GPU address.
 */
#include "device/start_up_blocks.h"

#include "base/bytes.h"
#include "device/device.h"
#include "device/memory/fast_memcpy.h"

namespace TORVA {

ConstantPage::ConstantPage(Device& device)
    : m_pool(device, PlacedPoolPolicy(RlmUsage::ConstantPage)), m_buffer(m_pool, 8 * KiB) {
  StoreUnaligned(m_buffer.CpuBase + ZerosOffset, std::array{0.0f, 0.0f, 0.0f, 0.0f});
  StoreUnaligned(m_buffer.CpuBase + OnesOffset, std::array{1.0f, 1.0f, 1.0f, 1.0f});
}

SystemRoutine::SystemRoutine(Device& device)
    : m_buffer(device.GeneralPool, 12 * KiB), m_code(nullptr, {&device.Compiler()}) {
  if (!device.Info().UsesSystemRoutine()) return;

  // The code belongs to the compiler, and m_code hands it back through the same table.
  m_code.reset(device.Compiler().Call(&CompilerTable::GetSystemRoutine,
                                      SystemRoutineKind::ContextSwitch, Low32(m_buffer.Limit)));
  Require(m_code && m_code->Size <= m_buffer.Limit, E_FAIL);

  constexpr uint32_t PrefetchMargin = 512;
  if (m_code->Data) FastMemcpy(m_buffer.CpuBase, m_code->Data, m_code->Size);
  // The margin behind the code counts as used too: 3000 bytes of code give 3512.
  m_buffer.Used = m_code->Size + PrefetchMargin;

  Announce.Flush.Add(hw::Pipe::CsStall | hw::Pipe::RenderTargetCacheFlush);
  Announce.Routine.Set(Announce.Routine.Address, m_buffer.Record.GpuVa);
}

// Runs inside destructors, where an exception that got out would end the program; Guard stops it.
void SystemRoutine::ReleaseCode::operator()(const SystemRoutineCode* code) const {
  Guard([&] { Compiler->Call(&CompilerTable::ReleaseSystemRoutine, code); });
}

}  // namespace TORVA
