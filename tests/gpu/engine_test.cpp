// The engine judges other tests by what it leaves in memory, so its own arithmetic is pinned here.

#include "sim/gpu/engine.h"

#include <gmock/gmock.h>

namespace TORVA::test {
namespace {

using hw::Register;

// Commands lie from GPU address 0 on, and data in the upper half of one page.
class EngineTest : public testing::Test {
 protected:
  static constexpr GpuAddress Data = 0x800;

  // Lays the commands end to end from address 0. The comma fold runs left to right, so `next` is
  // the address of the command being written. Memory and registers outlive the call, while a
  // second call overwrites the first batch.
  template <class... Commands>
  sim::BatchResult Run(const Commands&... commands) {
    GpuAddress next = 0;
    ((engine.Write(next, commands), next += sizeof commands), ...);
    engine.Write(next, hw::BatchBufferEnd());
    return engine.Run(0);
  }

  std::array<std::byte, 0x1000> page{};
  uint64_t clock = 0;
  sim::Engine engine{NodeOrdinal::Render,
                     [this](GpuAddress address) {
                       // An address past the page gives an empty span. Without the clamp,
                       // subspan() would get an offset beyond the size, which is undefined.
                       return std::span(page).subspan(std::min(address, page.size()));
                     },
                     clock};
};

TEST_F(EngineTest, MovesAndCombinesValues) {
  hw::Atomic add(hw::AtomicOp::Add64, Data);
  add.Set(add.ReturnData);
  // Register 0 becomes 0xFFFFFFFF - 0xFFFFFFFA = 5, and the atomic adds it to memory, so the sum
  // 0x1'00000004 carries into the upper dword. The old low dword comes back through AtomicReturn
  // and lands at Data + 8. The copy then puts the new low dword, 4, at Data + 12.
  Run(hw::StoreQword(Data, 0xFFFFFFFF), hw::LoadRegisterMem(hw::Gpr(1), Data),
      hw::LoadRegisterImm(hw::Gpr(2), 0xFFFFFFFA), hw::Calculate(0, 1, hw::AluOp::Subtract, 2), add,
      hw::CompareAtLeast(5, 1, 2), hw::CompareAtLeast(6, 2, 1),
      hw::LoadRegisterReg(Register::AtomicReturn, hw::Gpr(7)),
      hw::StoreRegisterMem(hw::Gpr(7), Data + 8), hw::CopyMemMem(Data + 12, Data),
      hw::PipeControl(hw::Pipe::CsStall, hw::PostSync::WriteImmediate, Data + 16, 77));
  EXPECT_THAT((engine.Read<std::array<uint64_t, 3>>(Data)),
              testing::ElementsAre(0x1'00000004, 0x4'FFFFFFFF, 77));
  EXPECT_NE(engine.Registers.Get64(hw::Gpr(5)), 0u);
  EXPECT_EQ(engine.Registers.Get64(hw::Gpr(6)), 0u);

  // The upper half of this register's value selects which lower bits are written. The first load
  // sets bits 0 and 1. The second selects bit 0 alone, so it clears that bit and its 4 is ignored,
  // which leaves 2.
  Run(hw::LoadRegisterImm(Register::RasterControl, 0x00030003),
      hw::LoadRegisterImm(Register::RasterControl, 0x00010004));
  EXPECT_EQ(engine.Registers.Get(Register::RasterControl), 2u);
}

TEST_F(EngineTest, SkipsWhatItsPredicateHoldsBack) {
  hw::Primitive predicated;
  predicated.Set(predicated.PredicateEnable);
  const hw::SetPredicate begin(hw::SkipCommands::WhenResultClear), end(hw::SkipCommands::Never);
  // Leaves the predicate result clear. The first region is already running, so its store of 1
  // lands and only the predicated primitive is held back. The second `begin` finds the result
  // clear and skips the store of 2.
  const hw::Predicate clear(hw::PredicateWhen::Different);

  // A region that has begun to run goes on when the predicate changes inside it.
  const sim::BatchResult result = Run(begin, clear, hw::StoreQword(Data, 1), predicated, end, begin,
                                      hw::StoreQword(Data, 2), end, hw::Noop());
  EXPECT_THAT(result.Skipped.Names(), testing::ElementsAre("3DPRIMITIVE", "MI_STORE_DATA_IMM"));
  EXPECT_EQ(engine.Read<uint64_t>(Data), 1u);
}

TEST_F(EngineTest, FaultsOnWhatWouldHangTheHardware) {
  // The first four bytes fit in the page and the last four do not.
  EXPECT_THROW(Run(hw::StoreQword(page.size() - 4, 0)), sim::GpuFault);
  EXPECT_THROW(Run(hw::FastCopyBlt()), sim::GpuFault);
  // The skip starts and no SetPredicate ends it before the batch end that Run() appends.
  EXPECT_THROW(Run(hw::LoadRegisterImm(Register::PredicateResult, 0),
                   hw::SetPredicate(hw::SkipCommands::WhenResultClear)),
               sim::GpuFault);
}

}  // namespace
}  // namespace TORVA::test
