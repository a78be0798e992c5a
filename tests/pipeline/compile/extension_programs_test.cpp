/*
 * Sends extension records that carry replacement shader programs and checks that the next
 * pipelines use them in place of the application's. ProgramsCall lays out the record and its
 * containers byte by byte, the channel leaves it pending, and the creation of a pipeline then
 * reads it. The simulated compiler puts the identity of the program at the start of each kernel,
 * which tells which chunk was chosen. One test covers the choice, the other the records that must
 * be refused.
 */
#include <gtest/gtest.h>

#include "pipeline/compile/dxbc_container.h"
#include "sim/compiler/compiler.h"
#include "sim/runtime/extension.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

// A container with a chunk of each code, chunk n holding program 100 + n, at an odd place.
struct Container {
  std::vector<std::string> Codes;
  // Can be overridden to build something that has the layout of a container but not its mark.
  uint32_t Magic = FourCharacterCode("DXBC");
};

// Where the table of programs begins in the call. An entry has 16 bytes for each slot: a 64-bit
// offset, then a 64-bit size.
constexpr uint64_t ProgramsAt = 56;

struct Carried {
  size_t Slot;
  Container Program;
};

sim::ExtensionCall ProgramsCall(uint32_t function, const std::vector<Carried>& programs) {
  // The older form of the record is longer.
  sim::ExtensionCall call(function, function == 2 ? 312 : 136);
  // The first container starts at byte 353, behind the longer of the two records, so one layout
  // serves both.
  size_t at = 32 + 320 + 1;
  for (const auto& [slot, container] : programs) {
    // The mark is at the start of the container and the number of chunks at byte 28. The chunk
    // offsets follow from byte 32, and the first chunk starts at 64, which leaves room for eight
    // offsets.
    call.Set(at, container.Magic).Set(at + 28, uint32_t(container.Codes.size()));
    uint32_t offset = 64;
    for (uint32_t i = 0; i < container.Codes.size(); ++i, offset += 8 + sizeof(Program)) {
      // A chunk is its four character code, its size and then the program. The identity also
      // counts the slot, so chunk 2 of the pixel slot holds 100 + 2 + 10 * 1 = 112.
      call.Set(at + 32 + 4 * i, offset)
          .SetBytes(at + offset, BytesAt(container.Codes[i].data(), 4))
          .Set(at + offset + 4, uint32_t{sizeof(Program)})
          .Set(at + offset + 8, Program(100 + i + 10 * slot));
    }
    // Offsets in the table count from byte 32 of the call, not from its start.
    call.Set(ProgramsAt + 16 * slot, uint64_t{at - 32})
        .Set(ProgramsAt + 16 * slot + 8, uint64_t{offset});
    at += offset + 3;
  }
  return call;
}

uint32_t IdentityOf(const std::byte* kernel) {
  return LoadUnaligned<ProgramRecord>(kernel).Identity;
}

// The order of the table in the record, which is not that of the pipeline: domain comes before
// hull.
enum Slot : size_t { Vertex, Pixel, Domain, Hull, Geometry };

TEST(ExtensionPrograms, ReplaceTheStagesThatTheRecordCarries) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  const sim::ExtensionChannel channel(bench.Device);
  const size_t liveShaders = sim::Compiler::LiveShaders();
  for (const uint32_t function : {2u, 10000u}) {
    // The expected program is 112, the SHDR chunk, although SHEX chunks stand before and behind
    // it.
    ASSERT_EQ(channel.Send(ProgramsCall(function, {{Pixel, {{"DXIL", "SHEX", "SHDR", "SHEX"}}}})),
              S_OK);
    // The record stays pending, and unchanged, so that a second pipeline gets the same.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const sim::GraphicsPipeline pipeline = bench.Graphics();
      const PipelineCompileContext& context = GraphicsOf(pipeline).Context;
      EXPECT_EQ(context.ReplacedStages, StageBit(ShaderStage::Pixel));
      EXPECT_EQ(IdentityOf(context.Records().Pixel.Kernels[0].Data), 112u);
      EXPECT_EQ(IdentityOf(context.Records().Vertex.Kernel.Data), 1u);
      EXPECT_TRUE(PendingExtension::Current());
    }
    // The shaders made from the replacement programs must be destroyed along with their pipelines.
    EXPECT_EQ(sim::Compiler::LiveShaders(), liveShaders);
  }
  // A replaced pixel stage keeps the whole pipeline out of the cache, the unchanged vertex stage
  // too.
  EXPECT_TRUE(cache.Values.empty());

  // Of two SHEX chunks the last is taken (101), SHEX wins over a later DXIL (130), and DXIL serves
  // when it is alone (140). Byte 136, just behind the five table entries, is what sets
  // ExtensionFlag.
  ASSERT_EQ(channel.Send(ProgramsCall(10000, {{Vertex, {{"SHEX", "SHEX"}}},
                                              {Geometry, {{"DXIL"}}},
                                              {Hull, {{"SHEX", "DXIL"}}},
                                              {Domain, {{"SHEX"}}}})
                             .Set(136, uint8_t{1})),
            S_OK);
  const sim::GraphicsPipeline pipeline =
      bench.Graphics({.Hull = Program(3), .Domain = Program(4), .Geometry = Program(5)});
  const PipelineCompileContext& context = GraphicsOf(pipeline).Context;
  EXPECT_EQ(context.ReplacedStages, StageBit(ShaderStage::Vertex) | StageBit(ShaderStage::Hull) |
                                        StageBit(ShaderStage::Domain) |
                                        StageBit(ShaderStage::Geometry));
  EXPECT_EQ(IdentityOf(context.Records().Vertex.Kernel.Data), 101u);
  EXPECT_EQ(IdentityOf(context.Records().Hull.Kernel.Data), 130u);
  EXPECT_EQ(IdentityOf(context.Records().Domain.Kernel.Data), 120u);
  EXPECT_EQ(IdentityOf(context.Records().Geometry.Kernel.Data), 140u);
  // No pixel program is carried this time, so the application's own is used.
  EXPECT_EQ(IdentityOf(context.Records().Pixel.Kernels[0].Data), 2u);
  EXPECT_TRUE(context.Input.Flags.ExtensionFlag);
}

TEST(ExtensionPrograms, RefuseAProgramThatIsNoContainerOrLeavesTheHeap) {
  PipelineBench bench;
  const sim::ExtensionChannel channel(bench.Device);
  const size_t liveShaders = sim::Compiler::LiveShaders();
  // In turn: no chunk with a program, a wrong mark, a good program before a bad one, a size and an
  // offset that leave the heap, and 1000 chunks, whose offsets alone would need 4000 bytes. In the
  // third case the vertex shader may already exist when the pixel program is refused, and the
  // count of live shaders shows that it is destroyed.
  const sim::ExtensionCall calls[] = {
      ProgramsCall(10000, {{Pixel, {{"ISGN"}}}}),
      ProgramsCall(10000, {{Pixel, {{"SHEX"}, FourCharacterCode("DXBD")}}}),
      ProgramsCall(10000, {{Vertex, {{"SHEX"}}}, {Pixel, {{"ISGN"}}}}),
      ProgramsCall(10000, {{Pixel, {{"SHEX"}}}}).Set(ProgramsAt + 16 * Pixel + 8, uint64_t{4096}),
      ProgramsCall(10000, {{Pixel, {{"SHEX"}}}}).Set(ProgramsAt + 16 * Pixel, uint64_t{5000}),
      ProgramsCall(2, {{Pixel, {{"SHEX"}}}}).Set(32 + 320 + 1 + 28, uint32_t{1000}),
  };
  for (const sim::ExtensionCall& call : calls) {
    // Sending succeeds even for a bad record. The refusal comes when a pipeline is created.
    ASSERT_EQ(channel.Send(call), S_OK);
    EXPECT_EQ(Guard([&] { bench.Graphics(); }), E_INVALIDARG) << &call - calls;
    EXPECT_EQ(sim::Compiler::LiveShaders(), liveShaders);
  }
  // An error of the compiler comes through as E_FAIL, distinct from the E_INVALIDARG of a
  // malformed program.
  sim::Calls::Fail("CreatePixelShader");
  channel.Send(ProgramsCall(10000, {{Pixel, {{"SHEX"}}}}));
  EXPECT_EQ(Guard([&] { bench.Graphics(); }), E_FAIL);
}

}  // namespace
}  // namespace TORVA::test
