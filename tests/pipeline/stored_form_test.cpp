// The bytes in which records leave the process, which later runs must still be able to read.

#include <gmock/gmock.h>

#include <string_view>

#include "base/stage_hash.h"
#include "pipeline/cache/blob.h"
#include "tests/support/stage_records.h"

namespace TORVA::test {
namespace {

// Pins the stored bytes of stage records and of whole compile records, together with the hash
// values, by comparing them with expected data laid out by hand. A RecordFiller fills a record and
// returns the bytes its payload should have; Joined puts such pieces in stored order, and
// PayloadOf or WriteBlob supplies the real bytes. Reading goes the other way, through a
// BoundedReader that must end with nothing left over. ReadBack does this for blobs, so each blob
// test that calls it also covers truncated input. The filler owns the arrays that the records
// point to and must live until the last comparison.
template <class T>
MutableBytes MutableBytesOf(T& object) {
  return std::as_writable_bytes(std::span(&object, 1));
}

ByteVector Joined(std::initializer_list<Bytes> pieces) {
  ByteVector joined;
  for (const Bytes piece : pieces) Append(joined, piece);
  return joined;
}

ByteVector PayloadOf(ConstStageRecord record, uint64_t outsideLength = 0) {
  return Flatten([&](auto& writer) { WritePayload(writer, record, outsideLength); });
}

// Also shows that the blob cut at any length is refused, and changes nothing.
CompileRecord ReadBack(CompileKind kind, const ByteVector& blob) {
  CompileRecord record(kind);
  // The stored form of the fresh record is the reference for the check below that failed reads
  // left no trace.
  const ByteVector untouched = WriteBlob(record);
  for (size_t length = 0; length < blob.size(); ++length) {
    BoundedReader cut(Bytes(blob).first(length));
    EXPECT_THROW(ReadBlob(cut, record), Exception) << length;
  }
  // The same record went through each failed read, so a partial change from any cut length, 0
  // included, would show here.
  EXPECT_EQ(WriteBlob(record), untouched);
  EXPECT_TRUE(record.LoadedArrays.IsEmpty());

  BoundedReader reader(blob);
  ReadBlob(reader, record);
  EXPECT_EQ(reader.Remaining(), 0u);
  return record;
}

TEST(StageHash, MatchesKnownAnswers) {
  StageHash hash;
  hash.MixWords({});
  // Mixing in no bytes gives a fixed value that is not zero, and the zero word added next still
  // changes it.
  EXPECT_EQ(hash.Value(), 0x71374491B5C0FBCFu);
  hash.AddWord(0);
  EXPECT_EQ(hash.Value(), 0x8E38A71BDC12D2FFu);

  // Read as a little-endian word, "abcd" is 0x64636261. HashWords over the five bytes equals the
  // hash of that one word, so the fifth byte has no effect there, while MixWords over the same
  // bytes has its own fixed value.
  StageHash withTail, word;
  withTail.MixWords(BytesAt("abcde", 5));
  word.AddWord(0x64636261);
  EXPECT_EQ(withTail.Value(), 0xEFC17BBF68B26FCAu);
  EXPECT_EQ(HashWords(BytesAt("abcde", 5)), word.Value());
}

TEST(Payload, EveryStageIsStoredInItsFixedOrderAndComesBackWithItsOwnArrays) {
  constexpr uint64_t Outside = RecordFiller::OutsideLength;
  for (const StoredForm& form : StoredForms()) {
    const StageInfo& stage = StageInfoOf(form.Stage);
    SCOPED_TRACE(stage.Name);
    // The buffers and the offsets below rest on this size, so a mismatch ends the test before they
    // are used.
    ASSERT_EQ(stage.Format.Size, form.Size);
    ByteVector readBytes(form.Size), expectedContents;
    const StageRecord read(stage, readBytes.data());
    // Holds the arrays that ClonePayload makes for the read record, so it has to outlive the
    // comparison after the inner block.
    RecordArrays arrays;
    {
      ByteVector bytes(form.Size);
      const StageRecord record(stage, bytes.data());
      RecordFiller filler;
      const ByteVector stored = filler.Fill(record);
      EXPECT_EQ(static_cast<void*>(&record.Info().Handle), &bytes[form.Handle]);
      EXPECT_EQ(PayloadOf(record, Outside), stored);
      EXPECT_EQ(PayloadSize(record, Outside), stored.size());

      BoundedReader reader(stored);
      ClonePayload(reader, read, arrays, Outside);
      EXPECT_EQ(reader.Remaining(), 0u);
      // Taken while the source is alive. The source bytes, the filler and the stored payload end
      // with this block, so a read record that still pointed into them would fail the comparison
      // that follows.
      expectedContents = Contents(record, Outside);
    }
    EXPECT_EQ(Contents(read, Outside), expectedContents);
    // Candidates come back just for the forms whose last array has elements of 39 bytes.
    EXPECT_EQ(read.Info().Candidates.View().empty(), form.Arrays.back().ElementSize != 39);
  }
}

TEST(Payload, ANullArrayIsStoredAsZerosAndAnEmptyOneComesBackNull) {
  const std::byte code[] = {std::byte{7}, std::byte{8}};
  PixelRecord record{};
  record.Kernels[0] = {nullptr, 3};
  record.Kernels[1] = {code, 0};
  record.Kernels[2] = {code, 2};
  const ByteVector stored = PayloadOf(record);
  // The record's own bytes come first, pointers included. The null array of length 3 then adds
  // three zero bytes, the empty one adds nothing, and the last adds its two bytes.
  EXPECT_EQ(stored, Joined({BytesOf(record), ByteVector(3), code}));

  PixelRecord read{};
  RecordArrays arrays;
  BoundedReader reader(stored);
  ClonePayload(reader, read, arrays);
  // The stored record still holds the address of code here, so reading has to replace it with null
  // and not keep a pointer from the writing process.
  EXPECT_TRUE(read.Kernels[1].Data == nullptr);
  EXPECT_THAT(read.Kernels[2].View(), testing::ElementsAreArray(code));
}

TEST(Blob, AGraphicsPipelineStoresPlaceholdersForItsAbsentStages) {
  CompileRecord record(CompileKind::GraphicsPipeline);
  GraphicsRecords& stages = record.Graphics();
  RecordFiller filler;
  stages.Vertex.UrbAllocation = {{1, 2, 3}};
  stages.Vertex.UrbOutputSize = 9;
  const ByteVector domain = filler.Fill(stages.Domain);
  // This one field is enough for the geometry stage to be stored as a whole record and not as a
  // placeholder.
  stages.Geometry.HasStreamOutput = 1;
  const ByteVector pixel = filler.Fill(stages.Pixel);
  const ByteVector mesh = filler.Fill(stages.Mesh);

  const uint32_t header[] = {0, 0, 3, 4, 0, 1, 3, 4, 5, 0, 3};
  // The vertex stage has only its URB fields set, so it counts as absent. Its allocation 1, 2, 3
  // is kept, but the output size 9 appears nowhere in the blob.
  const uint32_t placeholders[] = {1, 2, 3, 0, 0, 0};
  const ByteVector blob = WriteBlob(record);
  EXPECT_EQ(blob, Joined({BytesOf(header), BytesOf(placeholders), domain, BytesOf(stages.Geometry),
                          pixel, mesh}));

  CompileRecord read = ReadBack(record.Kind, blob);
  EXPECT_EQ(Joined({BytesOf(read.Sizes)}), Joined({BytesOf(header)}));
  // The output size was not stored, so the source gives it up before the stages are compared.
  stages.Vertex.UrbOutputSize = 0;
  for (const StageInfo& stage : GraphicsStages) {
    EXPECT_EQ(Contents({stage, read.Graphics()}), Contents({stage, stages})) << stage.Name;
  }
}

TEST(Blob, AComputeProgramComesBackWithoutItsCompilerHandle) {
  for (const CompileKind kind : {CompileKind::ComputePipeline, CompileKind::PatchProgram}) {
    CompileRecord record(kind);
    // An empty record takes 8 bytes for the length of the static constants and 392 for the compute
    // record.
    EXPECT_EQ(WriteBlob(record).size(), 400u);
    RecordFiller filler;
    ComputeRecord& compute = record.Compute().Record;
    const ByteVector stored = filler.Fill(compute);
    const uint64_t length = record.StaticConstantsSize = RecordFiller::OutsideLength;
    const ByteVector blob = WriteBlob(record);
    EXPECT_EQ(blob, Joined({BytesOf(length), stored}));

    CompileRecord read = ReadBack(kind, blob);
    EXPECT_EQ(read.StaticConstantsSize, length);
    // The handle does not survive a read, so it is cleared in the source to make the two
    // comparable.
    compute.Info.Handle = {};
    EXPECT_EQ(Contents(read.Compute().Record, length), Contents(compute, length));
  }
}

TEST(Blob, AKernelStoresItsLayoutAndExtrasButNoCandidates) {
  CompileRecord record(CompileKind::Kernel);
  // With no arrays this is 392 bytes of program record, 4 of token size, 121 of layout and 16 of
  // extras.
  EXPECT_EQ(WriteBlob(record).size(), 533u);
  CompiledKernel& kernel = record.Kernel();
  RecordFiller filler;
  const ByteVector program =
      filler.Fill(MutableBytesOf(kernel.Program.Record),
                  {{266, 274, 4, 1}, {346, 354, 8, 1}, {278, 286, 4, 1}, {299, 307, 4, 12}});
  const ByteVector layout = filler.Fill(MutableBytesOf(kernel.Layout), {{8, 32, 8, 1}});
  const ByteVector& tokens = filler.NewArray(10);
  const ByteVector& surfaces = filler.NewArray(5);
  kernel.Program.PatchTokens = {tokens.data(), 10};
  kernel.Extras = {0x200000001, 3, {surfaces.data(), 5}};

  // The first extras field, 0x200000001, is stored low half first as 1 and 2. The 3 follows, and
  // then the 5, which is the size of the surfaces.
  const uint32_t tokenSize = 10, extras[] = {1, 2, 3, 5};
  const ByteVector blob = WriteBlob(record);
  // The fixed part of the layout stands between the fixed part of the program and the program's
  // arrays, so neither structure is contiguous in the blob.
  EXPECT_EQ(blob, Joined({Bytes(program).first(392), BytesOf(tokenSize), tokens,
                          Bytes(layout).first(121), Bytes(program).subspan(392),
                          Bytes(layout).subspan(121), BytesOf(extras), surfaces}));

  CompileRecord loaded = ReadBack(record.Kind, blob);
  const CompiledKernel& read = loaded.Kernel();
  // The blob carries no candidates, so the source drops its own before the comparison.
  kernel.Program.Record.Info.Candidates = {};
  EXPECT_EQ(Contents(read.Program.Record, 5), Contents(kernel.Program.Record, 5));
  EXPECT_EQ(Joined({read.Program.PatchTokens.View(), BytesAt(read.Layout.Offsets, 3),
                    BytesAt(&read.Extras, 12), read.Extras.Surfaces.View()}),
            Joined({tokens, Bytes(layout).subspan(121), BytesAt(extras, 12), surfaces}));
  EXPECT_TRUE(read.Layout.Offsets != kernel.Layout.Offsets);
}

TEST(Blob, NamedEntriesKeepTheirNamesAndArrays) {
  CompileRecord record(CompileKind::NamedEntries);
  EXPECT_TRUE(ReadBack(record.Kind, WriteBlob(record)).NamedEntries().Entries.Data == nullptr);

  RecordFiller filler;
  NamedEntry entries[] = {{"first"}, {""}};
  const ByteVector body =
      filler.Fill(MutableBytesOf(entries[0].Body),
                  {{48, 56, 4, 12}, {64, 72, 4, 16}, {80, 88, 4, 1}, {120, 140, 4, 1}});
  const ByteVector &code = filler.NewArray(6), &data = filler.NewArray(2);
  record.NamedEntries() = {{code.data(), 6}, {data.data(), 2}, {entries, 2}};

  // Name sizes count the terminator, so "first" takes 6 and the empty name 1. The second entry
  // ends the blob with that one zero byte and 360 zero bytes of body.
  const uint64_t nameSizes[] = {6, 1};
  ByteVector blob = WriteBlob(record);
  EXPECT_EQ(blob, Joined({BytesOf(record.NamedEntries()), code, data, BytesOf(nameSizes[0]),
                          BytesOf("first"), body, BytesOf(nameSizes[1]), ByteVector(1 + 360)}));

  CompileRecord loaded = ReadBack(record.Kind, blob);
  const NamedEntryCollection& read = loaded.NamedEntries();
  ASSERT_EQ(read.Entries.View().size(), 2u);
  const NamedEntry& first = read.Entries.Data[0];
  EXPECT_STREQ(+first.Name, "first");
  EXPECT_EQ(Joined({read.Code.View(), read.Data.View(), std::as_bytes(first.Body.Constants.View()),
                    std::as_bytes(first.Body.Bindings.View()), first.Body.Code.View(),
                    BytesAt(first.Body.Data, first.Body.DataSize)}),
            Joined({code, data, Bytes(body).subspan(360)}));

  // The offset passes 48 bytes of collection, 6 + 2 of code and data, 8 of name size and the five
  // letters.
  blob[48 + 8 + 8 + 5] = std::byte{'!'};  // The first name's terminator.
  BoundedReader unterminated(blob);
  EXPECT_THROW(ReadBlob(unterminated, loaded), Exception);
}

}  // namespace
}  // namespace TORVA::test
