/*
 * Executes the commands that move single values, calculate on registers and write after flushes.
 * Execute sends the two commands with a variable number of entries to functions that read those
 * entries, and lets PerformOneOf pick the Perform overload for the rest. Results pass from one
 * command to the next through the engine's registers and memory; the arithmetic unit's own
 * operands last for one command. A command of a type not listed is passed over without a fault.
 */
#include "sim/gpu/command_streamer.h"

#include <map>

namespace TORVA::sim {
namespace {

using hw::Register;

// The two clocks are not kept in the register file but computed when read, and either half can be
// asked for. Register copies and stores to memory go through here; the arithmetic, the predicate
// and the atomics read the file directly.
uint32_t ReadRegister(const Engine& engine, Register source) {
  for (const Register clock : {Register::Timestamp, Register::BlitterTimestamp}) {
    if (source == clock) return Low32(engine.Clock());
    if (source == hw::HighHalf(clock)) return High32(engine.Clock());
  }
  return engine.Registers.Get(source);
}

void Perform(Engine& engine, const hw::LoadRegisterImm& load) {
  engine.Registers.Set(load.Get(load.Target), load.Get(load.Value));
}

void Perform(Engine& engine, const hw::LoadRegisterMem& load) {
  engine.Registers.Set(load.Get(load.Target), engine.Read<uint32_t>(load.Get(load.Address)));
}

void Perform(Engine& engine, const hw::LoadRegisterReg& load) {
  engine.Registers.Set(load.Get(load.Target), ReadRegister(engine, load.Get(load.Source)));
}

void Perform(Engine& engine, const hw::StoreRegisterMem& store) {
  engine.Write(store.Get(store.Address), ReadRegister(engine, store.Get(store.Source)));
}

void Perform(Engine& engine, const hw::CopyMemMem& copy) {
  engine.Write(copy.Get(copy.Destination), engine.Read<uint32_t>(copy.Get(copy.Source)));
}

void Perform(Engine& engine, const hw::Predicate& predicate) {
  RegisterFile& registers = engine.Registers;
  const bool equal =
      registers.Get64(Register::PredicateSource0) == registers.Get64(Register::PredicateSource1);
  // The result is 1 when the comparison agrees with the condition: equal sources under Equal, or
  // different sources under the other condition, where false == false.
  registers.Set(Register::PredicateResult,
                equal == (predicate.Get(predicate.Condition) == hw::PredicateWhen::Equal));
}

// Value sets the width of the memory access. The sum is formed in 64 bits and cut to that width,
// so a 32-bit add of 1 to 0xFFFFFFFF stores 0 and does not touch the next word.
template <class Value>
void PerformAtomic(Engine& engine, const hw::Atomic& atomic, bool adds) {
  const GpuAddress address = atomic.Get(atomic.Address);
  const uint64_t operand = atomic.Get(atomic.InlineData) ? atomic.Get(atomic.Operand)
                                                         : engine.Registers.Get64(Register::Gpr0);
  const Value old = engine.Read<Value>(address);
  engine.Write(address, static_cast<Value>(adds ? old + operand : operand));
  // Returns the value from before the operation. A 32-bit one is widened with zeros, so the upper
  // half of the register pair is cleared.
  if (atomic.Get(atomic.ReturnData)) engine.Registers.Set64(Register::AtomicReturn, old);
}

void Perform(Engine& engine, const hw::Atomic& atomic) {
  switch (atomic.Get(atomic.Operation)) {
    case hw::AtomicOp::Move32: return PerformAtomic<uint32_t>(engine, atomic, false);
    case hw::AtomicOp::Add32: return PerformAtomic<uint32_t>(engine, atomic, true);
    case hw::AtomicOp::Move64: return PerformAtomic<uint64_t>(engine, atomic, false);
    case hw::AtomicOp::Add64: return PerformAtomic<uint64_t>(engine, atomic, true);
  }
  // Reached only by an operation that is none of the cases above, as each of them returns.
  throw GpuFault("unknown atomic operation", atomic.Get(atomic.Address));
}

// Serves both kinds of flush, which name these fields alike. The depth count and the clock are
// taken at the moment the command executes.
template <class Flush>
void PerformPostSync(Engine& engine, const Flush& flush) {
  const GpuAddress address = flush.Get(flush.Address);
  switch (flush.Get(flush.PostSyncOperation)) {
    case hw::PostSync::None: return;
    case hw::PostSync::WriteImmediate: return engine.Write(address, flush.Get(flush.ImmediateData));
    case hw::PostSync::WriteDepthCount: return engine.Write(address, engine.DepthCount);
    case hw::PostSync::WriteTimestamp: return engine.Write(address, engine.Clock());
  }
}

void Perform(Engine& engine, const hw::PipeControl& flush) { PerformPostSync(engine, flush); }
void Perform(Engine& engine, const hw::FlushDw& flush) { PerformPostSync(engine, flush); }

void StoreData(Engine& engine, const TracedCommand& store) {
  const std::vector<uint32_t> data = store.Entries<hw::StoreDataImm>();
  // The span only views the entries, so they are kept in a local until the write is done.
  engine.WriteBytes(store.As<hw::StoreDataImm>().Get(hw::StoreDataImm::Address),
                    std::as_bytes(std::span(data)));
}

void RunAlu(RegisterFile& registers, const TracedCommand& math) {
  using enum hw::AluOperand;
  // Operand numbers below GprCount name general registers; the others name the unit's own
  // operands, which a load or store cannot use as its register.
  const auto gpr = [&](hw::AluOperand operand) {
    if (ToUnderlying(operand) >= hw::GprCount) throw GpuFault("no such register", math.Address);
    return hw::Gpr(ToUnderlying(operand));
  };

  // Starts empty for each command, so nothing carries over from an earlier one. An operand that
  // was never set reads as 0, because the map creates it so.
  std::map<hw::AluOperand, uint64_t> alu;
  for (const hw::AluInstruction& step : math.Entries<hw::Math>()) {
    const hw::AluOperand target = step.Get(step.Target), source = step.Get(step.Source);
    switch (step.Get(step.Operation)) {
      case hw::AluOp::Load: alu[target] = registers.Get64(gpr(source)); break;
      case hw::AluOp::Or: alu[Accumulator] = alu[SourceA] | alu[SourceB]; break;
      case hw::AluOp::Subtract:
        alu[Accumulator] = alu[SourceA] - alu[SourceB];
        // The carry is a mask, not a single bit: 3 - 5 sets all 64 bits, 5 - 3 gives 0. A program
        // can thus store it, or its inverse, and combine it with Or. Or itself leaves the carry as
        // it was.
        alu[Carry] = alu[SourceA] < alu[SourceB] ? ~uint64_t{0} : 0;
        break;
      case hw::AluOp::Store: registers.Set64(gpr(target), alu[source]); break;
      case hw::AluOp::StoreInverted: registers.Set64(gpr(target), ~alu[source]); break;
      default: throw GpuFault("unknown arithmetic operation", math.Address);
    }
  }
}

// Tests the command against each listed type in turn and performs it where it matches. A new
// command needs a Perform overload and a place in the list in Execute.
template <class... Commands>
void PerformOneOf(Engine& engine, const TracedCommand& command) {
  ((command.Is<Commands>() ? Perform(engine, command.As<Commands>()) : void()), ...);
}

}  // namespace

void CommandStreamer::Execute(Engine& engine, TracedCommand& command) {
  if (command.Is<hw::StoreDataImm>()) return StoreData(engine, command);
  if (command.Is<hw::Math>()) return RunAlu(engine.Registers, command);
  PerformOneOf<hw::LoadRegisterImm, hw::LoadRegisterMem, hw::LoadRegisterReg, hw::StoreRegisterMem,
               hw::CopyMemMem, hw::Predicate, hw::Atomic, hw::PipeControl, hw::FlushDw>(engine,
                                                                                        command);
}

}  // namespace TORVA::sim
