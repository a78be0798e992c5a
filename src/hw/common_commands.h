// The commands that the 3D and the compute pipeline share: flushes, the choice between the two, and
// the base addresses to which their states are relative.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/flags.h"
#include "hw/command.h"
#include "hw/mi_commands.h"

namespace TORVA::hw {

// The flags of PIPE_CONTROL. Bits 31:0 lie in its dword 1, bits 63:32 in its header.
enum class Pipe : uint64_t {
  None = 0,
  DepthCacheFlush = 1u << 0,
  PixelScoreboardStall = 1u << 1,
  StateCacheInvalidate = 1u << 2,
  ConstantCacheInvalidate = 1u << 3,
  VfCacheInvalidate = 1u << 4,
  DcFlush = 1u << 5,
  PipeControlFlush = 1u << 7,
  TextureCacheInvalidate = 1u << 10,
  RenderTargetCacheFlush = 1u << 12,
  DepthStall = 1u << 13,
  MediaStateClear = 1u << 16,
  TlbInvalidate = 1u << 18,
  CsStall = 1u << 20,
  ProtectedMemoryEnable = 1u << 22,
  CopySourceFlush = 1u << 25,
  ProtectedMemoryDisable = 1u << 27,
  TileCacheFlush = 1u << 28,
  CommandCacheInvalidate = 1u << 29,
  FastClearFlush = 1u << 30,
  HdcPipelineFlush = uint64_t{1} << (32 + 9),
  ReadOnlyCacheInvalidate = uint64_t{1} << (32 + 10),
};
TORVA_FLAG_OPERATORS(Pipe);

struct PipeControl : Command<6, 0x7A000004> {
  static constexpr std::string_view Name = "PIPE_CONTROL";
  static constexpr Field<1, 15, 14, PostSync> PostSyncOperation{};
  static constexpr AddressField<2, 2> Address{};
  static constexpr QwordField<4> ImmediateData{};

  constexpr PipeControl() = default;
  constexpr explicit PipeControl(Pipe flags) { Add(flags); }
  constexpr PipeControl(Pipe flags, PostSync operation, uint64_t address, uint64_t data = 0) {
    Add(flags);
    Set(PostSyncOperation, operation);
    Set(Address, address);
    Set(ImmediateData, data);
  }

  constexpr void Add(Pipe flags) {
    Dwords[0] |= High32(ToUnderlying(flags));
    Dwords[1] |= Low32(ToUnderlying(flags));
  }
  constexpr Pipe Flags() const {
    return static_cast<Pipe>(uint64_t{Dwords[0] & ~Header} << 32 |
                             (Dwords[1] & ~PostSyncOperation.Mask));
  }
  constexpr bool Has(Pipe flags) const { return HasAll(Flags(), flags); }
};

enum class Pipeline : uint32_t { Render = 0, Gpgpu = 2 };

// The preset unmasks the selection and the sampler's clock gate, and enables that gate.
struct PipelineSelect : Command<1, 0x69041310> {
  static constexpr std::string_view Name = "PIPELINE_SELECT";
  static constexpr Field<0, 15> ExtraMask{};
  static constexpr Field<0, 1, 0, Pipeline> Selection{};

  constexpr PipelineSelect() = default;
  constexpr explicit PipelineSelect(Pipeline pipeline) { Set(Selection, pipeline); }
};

// The fields of one base address of STATE_BASE_ADDRESS, and of one size limit. Either takes effect
// only when its Modify bit is set.
template <size_t Dword>
struct BaseAddressFields {
  static constexpr Field<Dword, 0> Modify{};
  static constexpr Field<Dword, 10, 4> Mocs{};
  static constexpr AddressField<Dword, 12> Address{};
};

template <size_t Dword>
struct BaseSizeFields {
  static constexpr Field<Dword, 0> Modify{};
  static constexpr OffsetField<Dword, 12> Bytes{};
};

// `Set(sba.SurfaceState.Mocs, mocs)`, `SetBase(sba.SurfaceState, address)`.
struct StateBaseAddress : Command<22, 0x61010014> {
  static constexpr std::string_view Name = "STATE_BASE_ADDRESS";
  static constexpr BaseAddressFields<1> GeneralState{};
  static constexpr Field<3, 22, 16> StatelessMocs{};
  static constexpr BaseAddressFields<4> SurfaceState{};
  static constexpr BaseAddressFields<6> DynamicState{};
  static constexpr BaseAddressFields<8> IndirectObject{};
  static constexpr BaseAddressFields<10> Instruction{};
  static constexpr BaseSizeFields<12> GeneralStateSize{};
  static constexpr BaseSizeFields<13> DynamicStateSize{};
  static constexpr BaseSizeFields<14> IndirectObjectSize{};
  static constexpr BaseSizeFields<15> InstructionSize{};
  static constexpr BaseAddressFields<16> BindlessSurfaces{};
  static constexpr Field<18, 31, 12> BindlessSurfaceCountMinus1{};
  static constexpr BaseAddressFields<19> BindlessSamplers{};
  static constexpr OffsetField<21, 12> BindlessSamplerBytes{};

  template <size_t Dword>
  constexpr void SetBase(const BaseAddressFields<Dword>& base, uint64_t address) {
    Set(base.Modify);
    Set(base.Address, address);
  }

  template <size_t Dword>
  constexpr void SetSize(const BaseSizeFields<Dword>& size, uint64_t bytes) {
    Set(size.Modify);
    Set(size.Bytes, bytes);
  }
};

struct BindingTablePoolAlloc : Command<4, 0x79190002> {
  static constexpr std::string_view Name = "3DSTATE_BINDING_TABLE_POOL_ALLOC";
  static constexpr Field<1, 6, 0> Mocs{};
  static constexpr Field<1, 11> Enable{};
  static constexpr AddressField<1, 12> Address{};
  static constexpr OffsetField<3, 12> Bytes{};

  constexpr BindingTablePoolAlloc() = default;
  constexpr BindingTablePoolAlloc(uint64_t address, uint64_t bytes, uint32_t mocs) {
    Set(Mocs, mocs);
    Set(Enable);
    Set(Address, address);
    Set(Bytes, bytes);
  }
};

// Where the compiler's system routine lies.
struct SystemRoutine : Command<3, 0x61020001> {
  static constexpr std::string_view Name = "STATE_SYSTEM_ROUTINE";
  static constexpr QwordField<1, 4> Address{};
};

// Where a queue's context keeps its scratch memory.
struct ContextScratch : Command<3, 0x61040001> {
  static constexpr std::string_view Name = "STATE_CONTEXT_SCRATCH";
  static constexpr QwordField<1, 12> Address{};
};

// The fixed mode with which every queue's context starts.
struct ContextMode : Command<2, 0x61050000> {
  static constexpr std::string_view Name = "STATE_CONTEXT_MODE";
  static constexpr DwordField<1> Mode{};

  constexpr ContextMode() { Set(Mode, 0x03980110); }
};

}  // namespace TORVA::hw
