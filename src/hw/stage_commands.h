// The programmable stages of the 3D pipeline, with their constants, binding tables and share of the
// URB, and stream output. The shader compiler fills most fields of a stage's command; a command
// starts as the state of a stage that is switched off.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hw/command.h"

namespace TORVA::hw {

// Lays out the commands that give the programmable stages their kernels, scratch space, constants,
// binding tables and URB regions, and then those of stream output. Where stages differ, each has
// its own struct; where they share a layout, one CommandFamily lists a header for each stage.
// Those header lists and the Names beside them follow the order of this enum, so reordering it
// means reordering them all. The headers can't be computed from the stage, because Constants, for
// example, has 0x7816 for Geometry after 0x781A for Domain. Fields ending in Minus1 hold one less
// than the count they stand for.
enum class Stage : uint32_t { Vertex, Hull, Domain, Geometry, Pixel };
constexpr uint32_t StageCount = 5;

// A kernel's offset from the instruction base.
template <size_t Dword>
using KernelField = QwordField<Dword, 6>;

// The parameter is the dword where the scratch fields begin, since stages place them differently:
// Vs uses dwords 4 and 5, Hs 5 and 6.
template <size_t Dword>
struct ScratchFields {
  static constexpr Field<Dword, 3, 0> PerThreadScratch{};
  // The base starts at bit 10, so scratch memory is 1 KiB aligned and PerThreadScratch can share
  // the dword.
  static constexpr OffsetField<Dword, 10> ScratchBase{};
  static constexpr DwordField<Dword + 1> ScratchBaseHigh{};
};

struct Vs : Command<9, 0x78100007>, ScratchFields<4> {
  static constexpr std::string_view Name = "3DSTATE_VS";
  static constexpr KernelField<1> KernelStart{};
  static constexpr Field<3, 16> AlternateFloatMode{};
  static constexpr Field<6, 16, 11> UrbReadLength{};
  static constexpr Field<7, 0> Enable{};
  static constexpr Field<7, 31, 22> MaxThreadsMinus1{};
  static constexpr Field<8, 20, 16> OutputLength{};
  static constexpr Field<8, 26, 21> OutputReadOffset{};

  constexpr Vs() {
    Set(UrbReadLength, 1);
    Set(OutputLength, 1);
  }
};

struct Hs : Command<9, 0x781B0007>, ScratchFields<5> {
  static constexpr std::string_view Name = "3DSTATE_HS";
  static constexpr Field<2, 16, 8> MaxThreadsMinus1{};
  static constexpr Field<2, 29> Statistics{};
  static constexpr Field<2, 31> Enable{};
  static constexpr KernelField<3> KernelStart{};
  static constexpr Field<7, 16, 11> UrbReadLength{};
};

struct Te : Command<5, 0x781C0003> {
  static constexpr std::string_view Name = "3DSTATE_TE";
  static constexpr Field<1, 0> Enable{};
  static constexpr FloatField<2> MaxOddFactor{};
  static constexpr FloatField<3> MaxEvenFactor{};

  constexpr Te() {
    // The two limits differ because the largest odd tessellation factor below the overall limit of
    // 64 is 63.
    Set(MaxOddFactor, 63.0f);
    Set(MaxEvenFactor, 64.0f);
  }
};

// Zero is neither mode, so a domain stage that is switched on has to have its dispatch mode
// written.
enum class DomainDispatch : uint32_t { SinglePatch = 1, DualPatch = 2 };

struct Ds : Command<11, 0x781D0009>, ScratchFields<4> {
  static constexpr std::string_view Name = "3DSTATE_DS";
  static constexpr KernelField<1> KernelStart{};
  static constexpr Field<6, 17, 11> UrbReadLength{};
  static constexpr Field<7, 0> Enable{};
  static constexpr Field<7, 4, 3, DomainDispatch> DispatchMode{};
  static constexpr Field<7, 10> Statistics{};
  static constexpr Field<7, 30, 21> MaxThreadsMinus1{};
  // A second kernel, apart from KernelStart, for running two patches at once.
  static constexpr KernelField<9> DualPatchKernelStart{};
};

struct Gs : Command<10, 0x78110008>, ScratchFields<4> {
  static constexpr std::string_view Name = "3DSTATE_GS";
  static constexpr KernelField<1> KernelStart{};
  static constexpr Field<6, 22, 17> OutputTopology{};  // a Topology
  static constexpr Field<7, 0> Enable{};
  static constexpr Field<7, 3> DiscardAdjacency{};
  static constexpr Field<7, 10> Statistics{};
  static constexpr Field<8, 8, 0> MaxThreadsMinus1{};

  constexpr Gs() {
    Set(OutputTopology, 1);
    Set(DiscardAdjacency);
  }
};

enum class ResolveType : uint32_t { None = 0, Partial = 1, FastClear = 2, Full = 3 };

struct Ps : Command<12, 0x7820000A>, ScratchFields<4> {
  static constexpr std::string_view Name = "3DSTATE_PS";
  static constexpr KernelField<1> KernelStart{};
  static constexpr Field<3, 16> AlternateFloatMode{};
  static constexpr Field<3, 25, 18> BindingTableEntries{};
  static constexpr Field<3, 26> RetainDenormals{};
  static constexpr Field<3, 31> SingleProgramFlow{};
  // It overlaps the three flags, so writing it replaces all of them. The value 5 equals Dispatch8
  // and Dispatch32 set with Dispatch16 clear.
  static constexpr Field<6, 2, 0> DispatchEnables{};  // the three below, as one value
  static constexpr Field<6, 0> Dispatch8{};
  static constexpr Field<6, 1> Dispatch16{};
  static constexpr Field<6, 2> Dispatch32{};
  static constexpr Field<6, 7, 6, ResolveType> Resolve{};
  static constexpr Field<6, 8> FastClear{};
  static constexpr Field<6, 9> EarlyTests{};
  static constexpr Field<6, 10> WideDispatch{};  // internal kernels set it with Dispatch32
  static constexpr Field<6, 19, 12> ResolveTargetIndex{};
  static constexpr Field<6, 21> OrderIndependent{};
  static constexpr Field<6, 31, 23> MaxThreadsMinus1{};
  static constexpr Field<7, 22, 16> RegisterStart{};
  // With KernelStart, this gives room for three kernels, as many as there are dispatch widths.
  static constexpr KernelField<8> KernelStart1{};
  static constexpr KernelField<10> KernelStart2{};
};

struct PsExtra : Command<2, 0x784F0000> {
  static constexpr std::string_view Name = "3DSTATE_PS_EXTRA";
  static constexpr Field<1, 2> HasUav{};
  static constexpr Field<1, 5> ComputesStencil{};
  static constexpr Field<1, 6> PerSample{};
  static constexpr Field<1, 8> AttributeEnable{};
  static constexpr Field<1, 9> ShortKernel{};
  static constexpr Field<1, 27, 26> ComputedDepthMode{};
  static constexpr Field<1, 28> KillsPixels{};
  static constexpr Field<1, 30> NoRenderTargetWrite{};
  static constexpr Field<1, 31> Valid{};
};

// The buffers from which a stage's constants are pushed.
struct Constants
    : CommandFamily<11, Stage, 0x78150009, 0x78190009, 0x781A0009, 0x78160009, 0x78170009> {
  static constexpr std::array<std::string_view, StageCount> Names{
      "3DSTATE_CONSTANT_VS", "3DSTATE_CONSTANT_HS", "3DSTATE_CONSTANT_DS", "3DSTATE_CONSTANT_GS",
      "3DSTATE_CONSTANT_PS"};
  static constexpr size_t BufferCount = 4;
  // This field lies in the header dword, above the length byte, so dword 0 is not the same for
  // every command of a stage.
  static constexpr Field<0, 14, 8> Mocs{};
  // The lengths take 16 bits each, in dwords 1 and 2. Pushing 256 bytes from a buffer is a length
  // of 8.
  static constexpr FieldArray<1, 16, BufferCount> ReadLength{};  // in units of 32 bytes
  // Four 48-bit addresses of two dwords each fill dwords 3 to 10. They start at bit 5, so a buffer
  // must be 32-byte aligned.
  static constexpr Address48Array<3, BufferCount, 5> Buffer{};

  using CommandFamily::CommandFamily;
};

struct PushConstantAlloc
    : CommandFamily<2, Stage, 0x79120000, 0x79130000, 0x79140000, 0x79150000, 0x79160000> {
  static constexpr std::array<std::string_view, StageCount> Names{
      "3DSTATE_PUSH_CONSTANT_ALLOC_VS", "3DSTATE_PUSH_CONSTANT_ALLOC_HS",
      "3DSTATE_PUSH_CONSTANT_ALLOC_DS", "3DSTATE_PUSH_CONSTANT_ALLOC_GS",
      "3DSTATE_PUSH_CONSTANT_ALLOC_PS"};
  // The size has six bits and the offset five, so a stage can be given at most 63 KB, starting no
  // further than 31 KB.
  static constexpr Field<1, 5, 0> SizeInKb{};
  static constexpr Field<1, 20, 16> OffsetInKb{};

  using CommandFamily::CommandFamily;
};

// A binding table is a 64-byte aligned run of 16-bit entries in the binding-table pool, each the
// offset of a surface state divided by 64.
struct BindingTablePointers
    : CommandFamily<2, Stage, 0x78260000, 0x78270000, 0x78280000, 0x78290000, 0x782A0000> {
  static constexpr std::array<std::string_view, StageCount> Names{
      "3DSTATE_BINDING_TABLE_POINTERS_VS", "3DSTATE_BINDING_TABLE_POINTERS_HS",
      "3DSTATE_BINDING_TABLE_POINTERS_DS", "3DSTATE_BINDING_TABLE_POINTERS_GS",
      "3DSTATE_BINDING_TABLE_POINTERS_PS"};
  static constexpr uint32_t TableAlignment = 64;
  static constexpr Field<1, 15, 5> TableIndex{};  // the table's offset in the pool, divided by 64

  using CommandFamily::CommandFamily;

  // Offset 4672 becomes index 73, and TableOffset turns it back into 4672. An offset that is not a
  // multiple of 64 is rounded down, so 100 would come back as 64. The index has 11 bits, so tables
  // must lie in the first 128 KiB of the pool.
  constexpr void SetTableOffset(uint64_t offset) { Set(TableIndex, offset / TableAlignment); }
  constexpr uint32_t TableOffset() const { return Get(TableIndex) * TableAlignment; }
};

// A stage's region of the URB. The pixel stage has none. Start and count are each stated twice.
struct UrbAlloc : CommandFamily<3, Stage, 0x78580001, 0x78590001, 0x785A0001, 0x785B0001> {
  // Four names match the four headers. Stage::Pixel comes last in the enum, so it is the one
  // without an entry and must not be used here.
  static constexpr std::array<std::string_view, 4> Names{
      "3DSTATE_URB_ALLOC_VS", "3DSTATE_URB_ALLOC_HS", "3DSTATE_URB_ALLOC_DS",
      "3DSTATE_URB_ALLOC_GS"};
  static constexpr Field<1, 9, 0> EntrySizeMinus1{};  // in units of 64 bytes
  static constexpr Field<1, 17, 10> StartChunk{};
  static constexpr Field<1, 28, 21> SecondStartChunk{};
  static constexpr Field<2, 15, 0> EntryCount{};
  static constexpr Field<2, 31, 16> SecondEntryCount{};

  using CommandFamily::CommandFamily;

  // Writes both copies of the start, so that they can't drift apart. Eight bits limit the chunk to
  // 255.
  constexpr void SetStart(uint32_t chunk) {
    Set(StartChunk, chunk);
    Set(SecondStartChunk, chunk);
  }
  // The size is in units of 64 bytes and must be from 1 to 1024: a size of 0 would wrap round in
  // the subtraction. For 4 units and 640 entries, the fields hold 3, 640 and 640.
  constexpr void SetEntries(uint32_t size, uint32_t count) {
    Set(EntrySizeMinus1, size - 1);
    Set(EntryCount, count);
    Set(SecondEntryCount, count);
  }
};

constexpr uint32_t StreamCount = 4;
constexpr uint32_t SoBufferCount = 4;
constexpr uint32_t MaxSoDeclEntries = 128;

enum class ForceRendering : uint32_t { Normal = 0, On = 3 };

struct StreamOut : Command<5, 0x781E0003> {
  static constexpr std::string_view Name = "3DSTATE_STREAMOUT";
  static constexpr Field<1, 24, 23, ForceRendering> Force{};
  static constexpr Field<1, 25> Statistics{};
  static constexpr Field<1, 28, 27> RenderStream{};
  static constexpr Field<1, 30> RenderingDisable{};
  static constexpr Field<1, 31> Enable{};
  // Each stream has one byte of dword 2, with the length in its low five bits and the offset in
  // bit 5. Stream 2 uses bits 20:16 and bit 21.
  static constexpr FieldArray<2, 5, StreamCount, 8> ReadLengthMinus1{};
  static constexpr FieldArray<2, 1, StreamCount, 8, 5> ReadOffset{};
  // Two pitches share a dword, so buffers 0 and 1 are in dword 3 and buffers 2 and 3 in dword 4.
  static constexpr FieldArray<3, 12, SoBufferCount, 16> BufferPitch{};
};

// One output of each of the four streams.
struct SoDeclEntry : State<2> {
  // Each stream has 16 bits of the entry. For stream 1, mask 0xF, register 2 and slot 1 make
  // 0x102F, in bits 31:16 of dword 0. Since one entry serves all four streams, the list is as long
  // as the longest stream needs.
  static constexpr FieldArray<0, 4, StreamCount, 16, 0> ComponentMask{};
  static constexpr FieldArray<0, 6, StreamCount, 16, 4> RegisterIndex{};
  static constexpr FieldArray<0, 1, StreamCount, 16, 11> Hole{};
  static constexpr FieldArray<0, 2, StreamCount, 16, 12> BufferSlot{};
};

// The header's length bits are zero because the length depends on the entries. With
// MaxSoDeclEntries the command has 3 + 2 * 128 = 259 dwords, and that less two, 257, needs nine
// bits.
struct SoDeclList : VariableCommand<3, 0x79170000, SoDeclEntry, 9> {
  static constexpr std::string_view Name = "3DSTATE_SO_DECL_LIST";
  static constexpr FieldArray<1, 4, StreamCount> BufferMask{};
  // Tells how many of the shared entries count for each stream, as shorter streams end before the
  // list does.
  static constexpr FieldArray<2, 8, StreamCount> DeclCount{};

  using VariableCommand::VariableCommand;
};

struct SoBuffer : CommandFamily<8, uint32_t, 0x78600006, 0x78610006, 0x78620006, 0x78630006> {
  static constexpr std::array<std::string_view, SoBufferCount> Names{
      "3DSTATE_SO_BUFFER_0", "3DSTATE_SO_BUFFER_1", "3DSTATE_SO_BUFFER_2", "3DSTATE_SO_BUFFER_3"};
  static constexpr Field<1, 20> UseOffsetAddress{};
  static constexpr Field<1, 21> WriteStreamOffset{};
  static constexpr Field<1, 28, 22> Mocs{};
  static constexpr Field<1, 31> Enable{};
  static constexpr Address48Field<2, 2> Address{};
  // A buffer of 4096 bytes is 1024 dwords and is stored as 1023. A size of zero has no encoding,
  // so a missing buffer is expressed by leaving Enable clear.
  static constexpr Field<4, 29, 0> SizeInDwordsMinus1{};
  static constexpr Address48Field<5, 2> OffsetAddress{};
  static constexpr DwordField<7> StreamOffset{};
  // As the StreamOffset, this value makes the hardware load the offset from OffsetAddress instead
  // of starting at a given one.
  static constexpr uint32_t OffsetFromMemory = 0xFFFFFFFF;

  using CommandFamily::CommandFamily;
};

}  // namespace TORVA::hw
