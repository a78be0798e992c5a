/*
 * Pins the encoding of hardware commands and of the surface state to literal dwords. The tests
 * build a command or set single fields and then compare the raw dwords, so a field that moves,
 * spills into a neighbour or loses a preset bit shows up. Several inputs are too wide or
 * misaligned on purpose, to show what gets cut. The catalog tests go the other way, from a header
 * to its name and length, and check that no command's header matches a second command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "hw/catalog.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using namespace hw;

// Bit 47 is set, so sign extension shows in the upper dword, and the three lowest bits are set, so
// alignment shows in the lower one.
constexpr uint64_t HighAddress = 0x8765'4321'0FF7;

TEST(Fields, CutTheValueAndKeepTheirNeighbours) {
  Raster raster;
  // The field has three bits: of 0xFC only the low 100 remains, which is 4 and lands in bit 20. An
  // uncut value would reach up to bit 25.
  raster.Set(raster.ForcedSampleCount, 0xFC);
  raster.Set(raster.FrontCounterClockwise, false);
  raster.Set(raster.DepthBias, -5.0f);
  EXPECT_EQ(WordsOf(raster), (Words{0x78500003, 0x00110000, 0xC0A00000, 0, 0}));
  EXPECT_EQ(raster.Get(raster.ForcedSampleCount), 4u);

  Primitive primitive;
  // The field is signed, so reading it gives -2 back and not 0xFFFFFFFE.
  primitive.Set(primitive.BaseVertex, -2);
  EXPECT_EQ(primitive.Dwords[6], 0xFFFFFFFE);
  EXPECT_EQ(primitive.Get(primitive.BaseVertex), -2);

  StreamOut streamOut;
  // -1 fills the five bits of the field (0x1F00) and must not touch its neighbours. The pitch has
  // twelve bits, so 0x1234 is cut to 0x234.
  streamOut.Set(streamOut.ReadLengthMinus1[1], -1);
  streamOut.Set(streamOut.ReadOffset[3], 1);
  streamOut.Set(streamOut.BufferPitch[3], 0x1234);
  EXPECT_EQ(WordsOf(streamOut), (Words{0x781E0003, 0, 0x20001F00, 0, 0x02340000}));
}

TEST(Fields, ExtendAddressesOnlyWhereTheCommandDoes) {
  // The two low bits are dropped, and bit 47 is copied into the sixteen bits above it. Get()
  // returns the address without that extension.
  EXPECT_EQ(WordsOf(BatchBufferStart(HighAddress)), (Words{0x18800101, 0x43210FF4, 0xFFFF8765}));
  EXPECT_EQ(BatchBufferStart(HighAddress).Get(BatchBufferStart::Address), 0x8765'4321'0FF4u);
  // The extension follows bit 47, which is clear here, and not the upper bits that the caller
  // passed.
  EXPECT_EQ(BatchBufferStart(0xFFFF'7000'0000'0000).Dwords[2], 0x7000u);
  // These commands take 48 bits and leave the rest zero, even when the address comes in already
  // extended.
  EXPECT_EQ(StoreQword(HighAddress, 0).Dwords[2], 0x8765u);
  EXPECT_EQ(Atomic(AtomicOp::Add32, CanonicalAddress(HighAddress)).Dwords[2], 0x8765u);

  StateBaseAddress bases;
  bases.Set(bases.SurfaceState.Mocs, 0x7F);
  // The address is cut to a 4 KiB page, so its low bits 0xFF7 cannot disturb the 0x7F that already
  // sits in bits 4 to 10.
  bases.SetBase(bases.SurfaceState, HighAddress);
  EXPECT_EQ(bases.Dwords[4], 0x432107F1u);
  EXPECT_EQ(bases.Dwords[5], 0xFFFF8765u);
}

TEST(Commands, EncodeTheStreamersOperations) {
  // Passing `true` sets bit 17 of the header, and for LoadRegisterReg bit 16 too, as it names two
  // registers. StoreDword is one dword longer than its header states: the extra zero reads as
  // MI_NOOP, so it takes as much room as StoreQword. CompareAtLeast subtracts and stores the
  // inverted carry flag, so the result is nonzero when nothing was borrowed. HdcPipelineFlush
  // lands in bit 9 of the PipeControl header, while CsStall goes into the next dword.
  const std::pair<Words, Words> cases[] = {
      {WordsOf(LoadRegisterImm(HighHalf(Gpr(15)), 7, true)), {0x11020001, 0x267C, 7}},
      {WordsOf(LoadRegisterReg(Register::PredicateResult, Gpr(4), true)),
       {0x15030001, 0x2418, 0x2620}},
      {WordsOf(LoadRegisterMem(Register::StoreReadBack, 0x1000)), {0x14800002, 0x2650, 0x1000, 0}},
      {WordsOf(StoreRegisterMem(SoStorageNeeded(2), 0x1000, true)),
       {0x12020002, 0x5250, 0x1000, 0}},
      {WordsOf(UnpaddedStoreDword(0x1000, 9)), {0x10000002, 0x1000, 0, 9}},
      {WordsOf(StoreDword(0x1000, 9)), {0x10000002, 0x1000, 0, 9, 0}},
      {WordsOf(StoreQword(0x1000, 0x2'0000'0001)), {0x10200003, 0x1000, 0, 1, 2}},
      {WordsOf(Calculate(2, 1, AluOp::Or, 0)),
       {0x0D000003, 0x08008001, 0x08008400, 0x10300000, 0x18000831}},
      {WordsOf(CompareAtLeast(5, 0, 1)),
       {0x0D000003, 0x08008000, 0x08008401, 0x10100000, 0x58001433}},
      {WordsOf(Predicate(PredicateWhen::Equal)), {0x06000082}},
      {WordsOf(Predicate(PredicateWhen::Different)), {0x060000C2}},
      {WordsOf(SetPredicate(SkipCommands::WhenResultClear)), {0x00800003}},
      {WordsOf(PipelineSelect(Pipeline::Gpgpu)), {0x69041312}},
      {WordsOf(
           PipeControl(Pipe::HdcPipelineFlush | Pipe::CsStall, PostSync::WriteTimestamp, 0x1000)),
       {0x7A000204, 0x0010C000, 0x1000, 0, 0, 0}},
      {WordsOf(Atomic(AtomicOp::Move64, 0x1000)), {0x17882409, 0x1000, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Commands, RemapOnlyTheEnginesOwnRegisters) {
  // The first and the last dword of each of the three ranges; the list below holds their nearest
  // neighbours outside.
  for (uint32_t offset : {0x2000, 0x27FC, 0x4200, 0x420C, 0x4400, 0x441C}) {
    EXPECT_TRUE(IsRemappable(Register{offset})) << offset;
  }
  for (uint32_t offset : {0x1FFC, 0x2800, 0x4210, 0x4420, 0x22358}) {
    EXPECT_FALSE(IsRemappable(Register{offset})) << offset;
  }
}

TEST(Commands, VariableOnesStateTheirLength) {
  uint32_t memory[10];
  // The fill makes a write past the end visible. Two entries of four dwords and the header take
  // nine dwords, or 36 bytes, so the header's length is 7 and the tenth dword must keep its fill.
  std::ranges::fill(memory, 0xEEEEEEEE);
  auto [command, buffers] = ConstructWithEntries<VertexBuffers>(memory, 2);
  buffers[1].Set(VertexBuffer::Slot, 3);
  EXPECT_EQ(command.Bytes(), 36u);
  EXPECT_EQ(WordsOf(memory), (Words{0x78080007, 0x4000, 0, 0, 0, 0x0C004000, 0, 0, 0, 0xEEEEEEEE}));

  WithEntries<SoDeclList, MaxSoDeclEntries> declarations;
  // The length is 0x101 = 257, which means 259 dwords: three fixed ones and two for each of 128
  // entries. With no entries the three remain, and the length drops to 1.
  EXPECT_EQ(declarations.Dwords[0], 0x79170101u);
  declarations.SetEntryCount(0);
  EXPECT_EQ(declarations.Dwords[0], 0x79170001u);
  EXPECT_EQ(declarations.Bytes(), 12u);
}

TEST(Commands, SamplePatternsLieByCount) {
  SamplePattern pattern = SamplePattern::Centered();
  // A changed sample turns its centred byte 0x88 into 0x12, with X in the upper half. Within a
  // count the samples run from the low byte up, but for 8 the dword with samples 4 to 7 comes
  // before the one with 0 to 3. The counts 2 and 1 share the last dword.
  for (auto [count, sample] : {std::pair{16, 5}, {8, 0}, {8, 7}, {4, 1}, {2, 1}, {1, 0}}) {
    pattern.Set(pattern.X[pattern.Slot(count, sample)], 1);
    pattern.Set(pattern.Y[pattern.Slot(count, sample)], 2);
  }
  EXPECT_EQ(WordsOf(pattern), (Words{0x791C0007, 0x88888888, 0x88881288, 0x88888888, 0x88888888,
                                     0x12888888, 0x88888812, 0x88881288, 0x00121288}));
}

TEST(Catalog, NamesAndMeasuresHeaders) {
  struct {
    uint32_t Header;
    std::string_view Name;
    uint32_t Dwords;
    // The length is reported as the header states it, even when it is invalid. 0x78080004 gives
    // six dwords, but vertex buffers need one plus a multiple of four. An unknown header gives an
    // empty name and length 0.
    bool Valid;
  } const cases[] = {
      {0x00412345, "MI_NOOP", 1, true},
      {0x060000C2, "MI_PREDICATE", 1, true},
      {0x69041312, "PIPELINE_SELECT", 1, true},
      {0x13044003, "MI_FLUSH_DW", 5, true},
      {0x10000201, "MI_STORE_DATA_IMM", 515, true},
      {0x54F08808, "XY_SRC_COPY_BLT", 10, true},
      {0x781A7F09, "3DSTATE_CONSTANT_DS", 11, true},
      {0x78630006, "3DSTATE_SO_BUFFER_3", 8, true},
      {0x79170101, "3DSTATE_SO_DECL_LIST", 259, true},
      {0x78080004, "3DSTATE_VERTEX_BUFFERS", 6, false},
      {0x7B000005, "3DPRIMITIVE", 7, false},
      {0xCDCDCDCD, "", 0, false},
  };
  for (const auto& c : cases) {
    const CommandInfo info = FindCommand(c.Header);
    EXPECT_EQ(info.Name, c.Name);
    EXPECT_EQ(info.Dwords, c.Dwords) << c.Name;
    EXPECT_EQ(info.HasValidLength, c.Valid) << c.Name;
  }
}

template <class... Commands>
void ExpectDistinctOpcodes(detail::CommandSet<Commands...>) {
  // Counts how many commands of the set claim the header. The command itself is one of them, so a
  // count of 2 means that two opcodes overlap.
  const auto matches = [](uint32_t header) { return (int{Commands::Matches(header)} + ...); };
  for (uint32_t header : {Commands::Header...}) EXPECT_EQ(matches(header), 1) << std::hex << header;
}

TEST(Catalog, HasNoCommandTwice) { ExpectDistinctOpcodes(detail::Catalog{}); }

TEST(SurfaceStateFields, StartFromThePresets) {
  EXPECT_EQ(WordsOf(SurfaceState()),
            (Words{0xE31D4000, 0x80000000, 0, 0, 0, 0, 0, 0x09770000, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SurfaceState(SurfaceType::Buffer, SurfaceFormat::Raw).Dwords[0], 0x87FD4000);
  EXPECT_EQ(SurfaceState(SurfaceType::Cube).Dwords[0], 0x631D403Fu);
}

TEST(SurfaceStateFields, EncodeAddressesSizesAndSelects) {
  SurfaceState state;
  // The order matters for the check: the enable bit 0x400 shares a dword with the auxiliary
  // address and has to survive the second Set(). The auxiliary address is cut to a page and
  // extended, while the clear address is cut to 64 bytes and is not.
  state.EnableClearAddress(CanonicalAddress(HighAddress));
  state.Set(state.AuxAddress, HighAddress);
  EXPECT_EQ(Words(state.Dwords + 10, state.Dwords + 14),
            (Words{0x43210400, 0xFFFF8765, 0x43210FC0, 0x8765}));

  // The count minus one is split over width (7 bits), height (14 bits) and depth. 0x1FFFFF fills
  // the first two; one entry more gives 0x200000, which clears them and puts 1 into depth at bit
  // 21.
  state.SetBufferEntries(1 << 21);
  EXPECT_EQ(Words(state.Dwords + 2, state.Dwords + 4), (Words{0x3FFF007F, 0}));
  state.SetBufferEntries((1 << 21) + 1);
  EXPECT_EQ(Words(state.Dwords + 2, state.Dwords + 4), (Words{0, 0x00200000}));
  EXPECT_EQ(state.BufferEntries(), 0x200001u);

  // Each component takes three bits, red lowest in the mapping but highest in the selects. Sources
  // 0 to 3 become 4 to 7, 4 (zero) becomes 0 and 5 (one) becomes 1. 0xF0A reads 2, 1, 4, 7 from
  // red on and gives 6, 5, 0, 0: the undefined source 7 counts as zero.
  for (auto [mapping, selects] : {std::pair{0x1688u, 0x977u}, {0xB6D, 0x249}, {0xF0A, 0xD40}}) {
    state.SetComponentMapping(mapping);
    EXPECT_EQ(state.Dwords[7] >> 16, selects);
  }
  // The code counts in 1/256 steps, rounded to the nearest: 0.003 * 256 = 0.77 gives 1. Values
  // above 14 stop at 14 * 256 = 0xE00, and negative values and NaN give 0.
  for (auto [lod, code] : {std::pair{0.5f, 128u}, {0.003f, 1}, {20, 0xE00}, {-1, 0}, {NAN, 0}}) {
    state.SetResourceMinLod(lod);
    EXPECT_EQ(state.Get(state.ResourceMinLod), code) << lod;
  }
}

}  // namespace
}  // namespace TORVA::test
