// The commands that the command streamer of every engine executes itself: register loads and
// stores, arithmetic, predication, memory writes and the chaining of batch buffers.
//
// `remap` asks for the register of the engine that runs the command (see `IsRemappable`).
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"
#include "hw/registers.h"

namespace TORVA::hw {

struct Noop : Command<1, 0x00000000> {
  static constexpr std::string_view Name = "MI_NOOP";
  static constexpr Field<0, 22> WriteIdentification{};
  static constexpr Field<0, 21, 0> Identification{};
};

struct BatchBufferEnd : Command<1, 0x05000000> {
  static constexpr std::string_view Name = "MI_BATCH_BUFFER_END";
};

struct BatchBufferStart : Command<3, 0x18800101> {
  static constexpr std::string_view Name = "MI_BATCH_BUFFER_START";
  static constexpr Field<0, 22> SecondLevel{};  // a call: the batch's end returns here
  static constexpr Field<0, 8> PerProcessAddress{};
  static constexpr AddressField<1, 2> Address{};

  constexpr BatchBufferStart() = default;
  constexpr explicit BatchBufferStart(uint64_t address, bool secondLevel = false) {
    Set(SecondLevel, secondLevel);
    Set(Address, address);
  }
};

enum class Prefetch : uint32_t { Enable = 0, Disable = 1 };

// Stops or resumes the fetching of commands ahead of execution.
struct ArbCheck : Command<1, 0x02800100> {
  static constexpr std::string_view Name = "MI_ARB_CHECK";
  static constexpr Field<0, 0, 0, Prefetch> Mode{};

  constexpr ArbCheck() = default;
  constexpr explicit ArbCheck(Prefetch mode) { Set(Mode, mode); }
};

// Names the protected session of the commands that follow.
struct SetAppId : Command<1, 0x07000000> {
  static constexpr std::string_view Name = "MI_SET_APPID";
  static constexpr Field<0, 6, 0> Id{};

  constexpr SetAppId() = default;
  constexpr explicit SetAppId(uint32_t id) { Set(Id, id); }
};

template <size_t Dword>
struct RegisterField : OffsetField<Dword, 2, 22> {
  static constexpr void Write(uint32_t* dwords, Register reg) {
    OffsetField<Dword, 2, 22>::Write(dwords, static_cast<uint32_t>(reg));
  }
  static constexpr Register Read(const uint32_t* dwords) {
    return static_cast<Register>(OffsetField<Dword, 2, 22>::Read(dwords));
  }
};

struct LoadRegisterImm : Command<3, 0x11000001> {
  static constexpr std::string_view Name = "MI_LOAD_REGISTER_IMM";
  static constexpr Field<0, 17> Remap{};
  static constexpr RegisterField<1> Target{};
  static constexpr DwordField<2> Value{};

  constexpr LoadRegisterImm() = default;
  constexpr LoadRegisterImm(Register target, uint32_t value, bool remap = false) {
    Set(Remap, remap);
    Set(Target, target);
    Set(Value, value);
  }
};

struct LoadRegisterMem : Command<4, 0x14800002> {
  static constexpr std::string_view Name = "MI_LOAD_REGISTER_MEM";
  static constexpr Field<0, 21> Asynchronous{};
  static constexpr Field<0, 17> Remap{};
  static constexpr RegisterField<1> Target{};
  static constexpr AddressField<2, 2> Address{};

  constexpr LoadRegisterMem() = default;
  constexpr LoadRegisterMem(Register target, uint64_t address, bool remap = false) {
    Set(Remap, remap);
    Set(Target, target);
    Set(Address, address);
  }
};

struct LoadRegisterReg : Command<3, 0x15000001> {
  static constexpr std::string_view Name = "MI_LOAD_REGISTER_REG";
  static constexpr Field<0, 17> RemapTarget{};
  static constexpr Field<0, 16> RemapSource{};
  static constexpr RegisterField<1> Source{};
  static constexpr RegisterField<2> Target{};

  constexpr LoadRegisterReg() = default;
  constexpr LoadRegisterReg(Register source, Register target, bool remap = false) {
    Set(RemapSource, remap);
    Set(RemapTarget, remap);
    Set(Source, source);
    Set(Target, target);
  }
};

struct StoreRegisterMem : Command<4, 0x12000002> {
  static constexpr std::string_view Name = "MI_STORE_REGISTER_MEM";
  static constexpr Field<0, 17> Remap{};
  static constexpr RegisterField<1> Source{};
  static constexpr AddressField<2, 2> Address{};

  constexpr StoreRegisterMem() = default;
  constexpr StoreRegisterMem(Register source, uint64_t address, bool remap = false) {
    Set(Remap, remap);
    Set(Source, source);
    Set(Address, address);
  }
};

// Stores its entries at consecutive dwords of memory.
struct StoreDataImm : VariableCommand<3, 0x10000000, uint32_t, 10> {
  static constexpr std::string_view Name = "MI_STORE_DATA_IMM";
  static constexpr Field<0, 21> Qword{};
  static constexpr AddressField<1, 2> Address{};
  static constexpr QwordField<1, 2> RawAddress{};  // the same place, without sign extension

  using VariableCommand::VariableCommand;
};

// The store of one dword in the command's own four dwords.
struct UnpaddedStoreDword : WithEntries<StoreDataImm, 1> {
  constexpr UnpaddedStoreDword() = default;
  constexpr UnpaddedStoreDword(uint64_t address, uint32_t value) {
    Set(Address, address);
    Entries[0] = value;
  }
};

// The store of one dword followed by a no-operation: five dwords, as most writers of a single
// word lay it out.
struct StoreDword {
  UnpaddedStoreDword Store;
  Noop Padding;

  constexpr StoreDword() = default;
  constexpr StoreDword(uint64_t address, uint32_t value) : Store(address, value) {}
};

struct StoreQword : WithEntries<StoreDataImm, 2> {
  constexpr StoreQword(uint64_t address, uint64_t value) {
    Set(Qword);
    Set(RawAddress, address);
    Entries[0] = static_cast<uint32_t>(value);
    Entries[1] = static_cast<uint32_t>(value >> 32);
  }
};

// Copies one dword.
struct CopyMemMem : Command<5, 0x17000003> {
  static constexpr std::string_view Name = "MI_COPY_MEM_MEM";
  static constexpr AddressField<1, 2> Destination{};
  static constexpr AddressField<3, 2> Source{};

  constexpr CopyMemMem() = default;
  constexpr CopyMemMem(uint64_t destination, uint64_t source) {
    Set(Destination, destination);
    Set(Source, source);
  }
};

enum class AtomicOp : uint32_t { Move32 = 0x04, Add32 = 0x07, Move64 = 0x24, Add64 = 0x27 };
enum class AtomicSize : uint32_t { Dword = 0, Qword = 1 };

struct Atomic : Command<11, 0x17800009> {
  static constexpr std::string_view Name = "MI_ATOMIC";
  static constexpr Field<0, 21> PostSync{};
  static constexpr Field<0, 20, 19, AtomicSize> DataSize{};
  static constexpr Field<0, 18> InlineData{};  // else the operand is GPR0
  static constexpr Field<0, 17> CsStall{};
  static constexpr Field<0, 16> ReturnData{};  // the old value goes to Register::AtomicReturn
  static constexpr Field<0, 15, 8, AtomicOp> Operation{};
  static constexpr Address48Field<1, 2> Address{};
  static constexpr QwordField<3> Operand{};

  constexpr Atomic() = default;
  constexpr Atomic(AtomicOp operation, uint64_t address) {
    const bool wide = operation == AtomicOp::Move64 || operation == AtomicOp::Add64;
    Set(DataSize, wide ? AtomicSize::Qword : AtomicSize::Dword);
    Set(Operation, operation);
    Set(Address, address);
  }
};

enum class AluOp : uint32_t {
  Load = 0x080,
  Subtract = 0x101,
  Or = 0x103,
  Store = 0x180,
  StoreInverted = 0x580,
};

// Values below GprCount name the general-purpose registers: see `AluGpr`.
enum class AluOperand : uint32_t {
  SourceA = 0x20,
  SourceB = 0x21,
  Accumulator = 0x31,
  Carry = 0x33
};

constexpr AluOperand AluGpr(uint32_t index) { return static_cast<AluOperand>(index); }

struct AluInstruction : State<1> {
  static constexpr Field<0, 31, 20, AluOp> Operation{};
  static constexpr Field<0, 19, 10, AluOperand> Target{};
  static constexpr Field<0, 9, 0, AluOperand> Source{};

  constexpr AluInstruction() = default;
  constexpr explicit AluInstruction(AluOp operation, AluOperand target = {},
                                    AluOperand source = {}) {
    Set(Operation, operation);
    Set(Target, target);
    Set(Source, source);
  }
};

struct Math : VariableCommand<1, 0x0D000000, AluInstruction> {
  static constexpr std::string_view Name = "MI_MATH";

  using VariableCommand::VariableCommand;
};

// GPR result = GPR a (operation) GPR b.
struct Calculate : WithEntries<Math, 4> {
  constexpr Calculate(uint32_t result, uint32_t a, AluOp operation, uint32_t b) {
    Entries[0] = AluInstruction(AluOp::Load, AluOperand::SourceA, AluGpr(a));
    Entries[1] = AluInstruction(AluOp::Load, AluOperand::SourceB, AluGpr(b));
    Entries[2] = AluInstruction(operation);
    Entries[3] = AluInstruction(AluOp::Store, AluGpr(result), AluOperand::Accumulator);
  }
};

// GPR result = non-zero when GPR a >= GPR b, else 0.
struct CompareAtLeast : Calculate {
  constexpr CompareAtLeast(uint32_t result, uint32_t a, uint32_t b)
      : Calculate(result, a, AluOp::Subtract, b) {
    Entries[3] = AluInstruction(AluOp::StoreInverted, AluGpr(result), AluOperand::Carry);
  }
};

// When the predicate's result is true, comparing its two source registers.
enum class PredicateWhen : uint32_t { Equal = 2, Different = 3 };

struct Predicate : Command<1, 0x06000002> {
  static constexpr std::string_view Name = "MI_PREDICATE";
  static constexpr Field<0, 7, 6, PredicateWhen> Condition{};

  constexpr Predicate() = default;
  constexpr explicit Predicate(PredicateWhen condition) { Set(Condition, condition); }
};

enum class SkipCommands : uint32_t { Never = 0, WhenResultClear = 3 };

// Puts all the commands up to the next MI_SET_PREDICATE under the predicate's result.
struct SetPredicate : Command<1, 0x00800000> {
  static constexpr std::string_view Name = "MI_SET_PREDICATE";
  static constexpr Field<0, 3, 0, SkipCommands> Skip{};

  constexpr SetPredicate() = default;
  constexpr explicit SetPredicate(SkipCommands skip) { Set(Skip, skip); }
};

// What a flush writes to memory once it has completed.
enum class PostSync : uint32_t {
  None = 0,
  WriteImmediate = 1,
  WriteDepthCount = 2,
  WriteTimestamp = 3
};

// The copy engine's flush.
struct FlushDw : Command<5, 0x13000003, 6> {
  static constexpr std::string_view Name = "MI_FLUSH_DW";
  static constexpr Field<0, 18> InvalidateTlb{};
  static constexpr Field<0, 15, 14, PostSync> PostSyncOperation{};
  static constexpr Address48Field<1, 2> Address{};
  static constexpr QwordField<3> ImmediateData{};
};

}  // namespace TORVA::hw
