// The catalogue of all commands: from a header dword to the command's name and length, for whoever
// walks a batch buffer. To act on a command, switch on `OpcodeOf(header)` with `T::Opcode` (or test
// `T::Matches(header)`, which also serves families) and read it with `LoadUnaligned<T>`.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/commands.h"

namespace TORVA::hw {

struct CommandInfo {
  std::string_view Name;  // empty for a header that is no command's
  uint32_t Dwords = 0;    // as the header states it
  bool HasValidLength = false;

  constexpr explicit operator bool() const { return !Name.empty(); }
};

namespace detail {

template <class T>
constexpr std::string_view NameOf(uint32_t header) {
  if constexpr (requires { T::Names; }) {
    T command;
    command.Dwords[0] = header;
    return T::Names[static_cast<size_t>(command.Member())];
  } else {
    return T::Name;
  }
}

template <class T>
constexpr CommandInfo Describe(uint32_t header) {
  const uint32_t dwords = T::LengthMask == 0 ? 1 : (header & T::LengthMask) + LengthBias;
  if constexpr (requires { T::EntryDwords; }) {
    const bool wholeEntries =
        dwords >= T::DwordCount && (dwords - T::DwordCount) % T::EntryDwords == 0;
    return {NameOf<T>(header), dwords, wholeEntries};
  } else {
    return {NameOf<T>(header), dwords, dwords == T::DwordCount};
  }
}

template <class... Commands>
struct CommandSet {
  static constexpr CommandInfo Find(uint32_t header) {
    CommandInfo info;
    (void)((Commands::Matches(header) && (info = Describe<Commands>(header))) || ...);
    return info;
  }
};

// clang-format off
using Catalog = CommandSet<
    // The command streamer.
    Noop, BatchBufferEnd, BatchBufferStart, ArbCheck, SetAppId, LoadRegisterImm, LoadRegisterMem,
    LoadRegisterReg, StoreRegisterMem, StoreDataImm, CopyMemMem, Atomic, Math, Predicate,
    SetPredicate, FlushDw,
    // Both pipelines.
    PipeControl, PipelineSelect, StateBaseAddress, BindingTablePoolAlloc, SystemRoutine,
    ContextScratch, ContextMode,
    // Vertex fetch.
    Primitive, VertexBuffers, IndexBuffer, VertexElements, VfInstancing, Vf, VfSgvs, VfSgvs2,
    VfComponentPacking, VfStatistics, VfTopology,
    // Stages.
    Vs, Hs, Te, Ds, Gs, Ps, PsExtra, Constants, PushConstantAlloc, BindingTablePointers, UrbAlloc,
    StreamOut, SoDeclList, SoBuffer,
    // Rasterization.
    PrimitiveReplication, Clip, Sf, Raster, Sbe, SbeSwiz, Wm, Multisample, SampleMask,
    SamplePattern, DrawingRectangle, AaLineParameters, WmReset, Mode3D, SliceTablePointers,
    SubsliceHashTable,
    // Output.
    PsBlend, WmDepthStencil, DepthBounds, DepthBuffer, StencilBuffer, HierDepthBuffer, ClearParams,
    WmHzOp,
    // Pointers into dynamic state.
    ScissorPointers, SfClipViewportPointers, CpsPointers, CcViewportPointers, BlendStatePointers,
    CcStatePointers,
    // Compute.
    MediaVfeState, MediaStateFlush, InterfaceDescriptorLoad, GpgpuWalker,
    // The copy engine.
    FastCopyBlt, SourceCopyBlt, BlockCopyBlt>;
// clang-format on

}  // namespace detail

constexpr CommandInfo FindCommand(uint32_t header) { return detail::Catalog::Find(header); }

}  // namespace TORVA::hw
