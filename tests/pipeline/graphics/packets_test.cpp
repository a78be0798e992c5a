/*
 * Builds graphics pipelines on a simulated device and compares the commands recorded for them with
 * literal lists. Each test makes a PipelineBench, asks it for a pipeline and decodes a packet set
 * into a trace, either the complete set or one added under a key with an EmissionMask. Order is
 * checked through command headers, contents through whole dwords. The sets of a pipeline are kept
 * in its state under their keys, so one test adds many of them and then reads the earlier ones
 * again.
 */
#include <gmock/gmock.h>

#include "tests/support/pipelines.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Keeps the upper half of each command's first dword, so 0x78090001 becomes 0x7809 and the length
// in the lower half is dropped. Two traces then compare equal when the same commands stand in the
// same places, whatever values they carry.
Words HeadersOf(const sim::Trace& trace) {
  Words headers;
  for (const sim::TracedCommand& command : trace) headers.push_back(command.Dwords[0] >> 16);
  return headers;
}

TEST(PacketSets, APipelineOfNothingHasEveryDefault) {
  PipelineBench bench;
  const auto empty = bench.Graphics(
      {.Vertex = {}, .Pixel = {}, .Rasterizer = {}, .Blend = {}, .DepthStencil = {}});
  const std::vector<Words> expected{{0x78090001, 0x02000000, 0x22230000},
                                    {0x78490001, 0, 0},
                                    {0x780C0200, 0},
                                    {0x78100007, 0, 0, 0, 0, 0, 0x800, 0, 0x10000},
                                    {0x784A0000, 0},
                                    {0x78550003, ~0u, ~0u, ~0u, ~0u},
                                    {0x680B0001},
                                    {0x781B0007, 0, 0x20000000, 0, 0, 0, 0, 0x800, 0},
                                    {0x781C0003, 0, 0x427C0000, 0x42800000, 0},
                                    {0x781D0009, 0, 0, 0, 0, 0, 0x800, 0x400, 0, 0, 0},
                                    {0x78110008, 0, 0, 0, 0, 0, 0x20000, 0x408, 0, 0},
                                    {0x781E0003, 0x02000000, 0, 0, 0},
                                    {0x7820000A, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0},
                                    {0x78140000, 0x80000280},
                                    {0x784F0000, 0},
                                    {0x781F0004, 0x820, 0, 0, ~0u, ~0u},
                                    {0x78510009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {0x78580001, 0x01002000, 0x0DF80DF8},
                                    {0x78590001, 0x04809000, 0},
                                    {0x785A0001, 0x04809000, 0},
                                    {0x785B0001, 0x04809000, 0},
                                    {0x786C0004, 0, 0, 0, 0, 0},
                                    {0x78120002, 0x00040000, 0x40000001, 0x0003FFE0},
                                    {0x78500003, 0x00210000, 0, 0, 0},
                                    {0x78130002, 0, 0x00020000, 0x02004808},
                                    {0x780D0000, 0},
                                    {0x78180000, 0xFFFF},
                                    {0x784D0000, 0x01084280}};
  EXPECT_EQ(CompleteSet(empty).Commands(), expected);
  // The 0x784E command is not in the list above, so its words are read from the pipeline state
  // instead of the decoded set.
  EXPECT_THAT(WordsOf(GraphicsOf(empty).DepthStencil.WmDepthStencil),
              ElementsAre(0x784E0002, 0, 0, 0));

  // Whichever way the stages are compiled, they take the same places.
  const Words order = HeadersOf(CompleteSet(empty));
  sim::GraphicsPipelineDesc tessellated = AllStages();
  // Stream output would add a command and shift all that follow, so it is taken out before the
  // order is compared.
  tessellated.Output.reset();
  EXPECT_EQ(HeadersOf(CompleteSet(bench.Graphics())), order);
  EXPECT_EQ(HeadersOf(CompleteSet(bench.Graphics(tessellated))), order);
  tessellated.Geometry.reset();
  EXPECT_EQ(HeadersOf(CompleteSet(bench.Graphics(tessellated))), order);
  EXPECT_EQ(HeadersOf(CompleteSet(bench.Graphics(MeshStages()))), order);

  // Stream output adds its declarations after 3DSTATE_STREAMOUT.
  Words withOutput = order;
  // Index 11 of the order is 0x781E and index 12 is 0x7820, so inserting at 12 puts 0x7917 between
  // them.
  withOutput.insert(withOutput.begin() + 12, 0x7917);
  EXPECT_EQ(HeadersOf(CompleteSet(bench.Graphics(AllStages()))), withOutput);
}

TEST(PacketSets, StreamOutputWorkaroundsAndMasksAddAndRemoveCommands) {
  PipelineBench bench({.Info = InfoWith([](AdapterInfo& info) {
                         info.Workarounds.StallAfterStreamOutDeclarations = true;
                         info.Workarounds.ReprogramUrb = true;
                       })});
  sim::GraphicsPipelineDesc desc = AllStages();
  desc.Samples = {4, SampleDescription::CenterPattern};
  const auto pipeline = bench.Graphics(desc);
  const sim::Trace set = CompleteSet(pipeline);
  // The eleven commands before 0x781E are left out. The URB commands 0x7858 to 0x785B appear twice
  // here, first in another order and followed by 0x7A00, then in the usual order.
  EXPECT_EQ(HeadersOf(set.Slice(11)),
            (Words{0x781E, 0x7917, 0x7A00, 0x7820, 0x7814, 0x784F, 0x781F, 0x7851, 0x7858,
                   0x785A, 0x785B, 0x7859, 0x7A00, 0x7858, 0x7859, 0x785A, 0x785B, 0x786C,
                   0x7812, 0x7850, 0x7813, 0x780D, 0x791C, 0x7818, 0x784D}));
  EXPECT_THAT(set[13].Dwords, ElementsAre(0x7A000004, 0x100000, 0, 0, 0, 0));
  EXPECT_THAT(set[19].Dwords, ElementsAre(0x78580001, 0, 0x100));
  EXPECT_THAT(set[23].Dwords, ElementsAre(0x7A000204, 0, 0, 0, 0, 0));
  EXPECT_EQ(set.First<hw::SamplePattern>().Dwords[8], 0x00888888u);

  // AddPacketSet hands back the existing set when a key is already in use, so each mask needs a
  // key of its own.
  uint64_t key = 2;
  const auto missing = [&](const EmissionMask& mask) {
    return set.size() - DecodeSet(GraphicsOf(pipeline).AddPacketSet(key++, mask)).size();
  };
  // Three mask fields drop four commands, so the count is not simply one command for each field.
  EXPECT_EQ(missing({.Instancing = 1, .Te = true, .SoDeclList = true}), 4u);
  EXPECT_EQ(missing({.Urb = 0b1011}), 0u);
  // Bit 2 alone drops five commands and the other three bits together drop none. All four bits
  // drop nine, the length of both URB passes with the 0x7A00 between them: 4 + 1 + 4.
  EXPECT_EQ(missing({.Urb = 0b0100}), 5u);
  EXPECT_EQ(missing({.Urb = 0b1111}), 9u);
}

TEST(PacketSets, FinishedSetsStayAsTheyAreWhileTheStreamGrows) {
  PipelineBench bench;
  const auto pipeline = bench.Graphics({.Samples = {1, SampleDescription::CenterPattern}});
  GraphicsPipelineState& state = GraphicsOf(pipeline);
  // Copied before the 98 further sets are added, so that it shows the contents from before the
  // stream grew.
  const Words complete = CompleteSet(pipeline).Dwords();
  for (uint64_t key = 2; key < 100; ++key) state.AddPacketSet(key, {});

  size_t split = 0;
  // Goes from key 0 straight to 2, because this test adds nothing under key 1.
  for (uint64_t key = 0; key < 100; key += key == 0 ? 2 : 1) {
    const PacketSet& set = *state.Packets.Find(key);
    // Adding under a used key must return the same object and ignore the new mask. The next check
    // would fail if the mask had removed a command.
    EXPECT_EQ(&state.AddPacketSet(key, {.Vs = true}), &set);
    EXPECT_EQ(DecodeSet(set).Dwords(), complete);
    const Bytes padding = set.Pieces[0].WithPadding.subspan(set.Pieces[0].Commands.size());
    // A set lies in two pieces exactly when its first piece leaves 24 bytes or more of padding.
    // What is left over must be zero, since old bytes there could be read as commands.
    EXPECT_EQ(padding.size() >= 24, set.Pieces.size() == 2);
    EXPECT_THAT(CopyOf(padding), testing::Each(std::byte{0}));
    split += set.Pieces.size() - 1;
  }
  EXPECT_EQ(split, 28u);
  EXPECT_EQ(state.Packets.Find(100), nullptr);
}

TEST(PacketSets, EveryInterfaceVersionGivesTheSamePackets) {
  sim::GraphicsPipelineDesc desc = AllStages();
  // Values away from the defaults, so that a version that loses part of the description shows up
  // as a difference.
  desc.RenderTargets = {Format::R8G8Unorm, Format::R32Float};
  desc.Samples = {4, 0};
  desc.SampleMask = 5;
  desc.StripCut = StripCutValue::Index16;
  const auto packets = [&](DdiVersion version) {
    PipelineBench bench({.Version = version});
    return std::pair(CompleteSet(bench.Graphics(desc)).Dwords(),
                     WordsOf(ComputeOf(bench.Compute()).Kernel.InterfaceDescriptor));
  };
  const auto newest = packets(NewestDdiVersion);
  for (uint32_t interface : {Interface12_2, Interface12_10, Interface12_20, Interface12_30,
                             Interface12_60, Interface12_70}) {
    EXPECT_EQ(packets({interface}), newest) << std::hex << interface;
  }
}

}  // namespace
}  // namespace TORVA::test
