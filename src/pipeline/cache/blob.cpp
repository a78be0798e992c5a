#include "pipeline/cache/blob.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

namespace TORVA {
namespace {

// A graphics pipeline.

// The blob's header as words: for each stage in turn, as many as `HeaderWordCount` says.
using GraphicsHeader = std::array<uint32_t, sizeof(KernelSizes) / sizeof(uint32_t)>;

uint32_t HeaderWordCount(const StageInfo& stage) {
  return stage.KernelCount + (stage.Stage == ShaderStage::Geometry);
}

GraphicsHeader HeaderOf(const GraphicsRecords& records) {
  GraphicsHeader header;
  auto word = header.begin();
  for (const StageInfo& stage : GraphicsStages) {
    for (const KernelCode& kernel : ConstStageRecord(stage, records).Kernels()) {
      *word++ = kernel.Count;
    }
    if (stage.Stage == ShaderStage::Geometry) *word++ = records.Geometry.HasStreamOutput;
  }
  return header;
}

template <class Visit>
void ForEachStoredStage(const GraphicsHeader& header, Visit visit) {
  std::span<const uint32_t> words = header;
  for (const StageInfo& stage : GraphicsStages) {
    const bool present = std::ranges::any_of(words.first(HeaderWordCount(stage)), std::identity());
    words = words.subspan(HeaderWordCount(stage));
    visit(stage, present);
  }
}

// An absent stage keeps what precedes its kernel information: its URB allocation, if it has one.
size_t PlaceholderSize(const StageInfo& stage) { return stage.InfoOffset; }

void WriteOutput(auto& writer, const CompileRecord&, const GraphicsRecords& records) {
  const GraphicsHeader header = HeaderOf(records);
  writer.Write(header);
  ForEachStoredStage(header, [&](const StageInfo& stage, bool present) {
    const ConstStageRecord record(stage, records);
    if (present) return WritePayload(writer, record);
    writer.WriteBytes(record.Bytes().first(PlaceholderSize(stage)));
  });
}

void ReadOutput(BoundedReader& reader, CompileRecord& loaded, GraphicsRecords& records) {
  const auto header = reader.Read<GraphicsHeader>();
  loaded.Sizes = std::bit_cast<KernelSizes>(header);
  ForEachStoredStage(header, [&](const StageInfo& stage, bool present) {
    const StageRecord record(stage, records);
    if (present) return ClonePayload(reader, record, loaded.LoadedArrays);
    std::ranges::copy(reader.Take(PlaceholderSize(stage)), record.Bytes().begin());
  });
  // The header says which stages are stored, and their records must say the same.
  Require(HeaderOf(records) == header);
}

// A compute pipeline or a patch program.

void WriteOutput(auto& writer, const CompileRecord& record, const ComputeOutput& output) {
  writer.Write(record.StaticConstantsSize);
  WritePayload(writer, output.Record, record.StaticConstantsSize);
}

void ReadOutput(BoundedReader& reader, CompileRecord& loaded, ComputeOutput& output) {
  loaded.StaticConstantsSize = reader.Read<uint64_t>();
  ClonePayload(reader, output.Record, loaded.LoadedArrays, loaded.StaticConstantsSize);
  output.Record.Info.Handle = {};  // It may be one of another process.
}

// A compiled kernel.

// The compute record's arrays without the last, which holds the candidates.
constexpr auto KernelRecordArrays = [] {
  const auto arrays = StageInfoOf(ShaderStage::Compute).Format.Arrays;
  return arrays.first(arrays.size() - 1);
}();

constexpr size_t StoredExtrasSize = offsetof(KernelExtras, Surfaces);

void WriteCountedArray(auto& writer, RecordArray<std::byte> array) {
  writer.Write(uint32_t{array.Count});
  WriteArray(writer, array.Data, array.Count);
}

RecordArray<std::byte> ReadCountedArray(BoundedReader& reader, RecordArrays& arrays) {
  const auto size = reader.Read<uint32_t>();
  return {arrays.Copy(reader.Take(size)), size};
}

void WriteOutput(auto& writer, const CompileRecord&, const CompiledKernel& kernel) {
  const ComputeRecord& record = kernel.Program.Record;
  writer.Write(record);
  WriteCountedArray(writer, kernel.Program.PatchTokens);
  writer.Write(kernel.Layout);
  WriteArrays(writer, &record, KernelRecordArrays, record.StaticConstants.Count);
  WriteArray(writer, kernel.Layout.Offsets, kernel.Layout.OffsetsSize);
  writer.WriteBytes(BytesAt(&kernel.Extras, StoredExtrasSize));
  WriteCountedArray(writer, kernel.Extras.Surfaces);
}

void ReadOutput(BoundedReader& reader, CompileRecord& loaded, CompiledKernel& kernel) {
  RecordArrays& arrays = loaded.LoadedArrays;
  ComputeRecord& record = kernel.Program.Record;
  record = reader.Read<ComputeRecord>();
  record.Info.Candidates = {};
  kernel.Program.PatchTokens = ReadCountedArray(reader, arrays);
  kernel.Layout = reader.Read<RootLayout>();
  ReadArrays(reader, &record, KernelRecordArrays, arrays, record.StaticConstants.Count);
  kernel.Layout.Offsets =
      reinterpret_cast<const uint64_t*>(arrays.Copy(reader.Take(kernel.Layout.OffsetsSize)));
  std::memcpy(&kernel.Extras, reader.Take(StoredExtrasSize).data(), StoredExtrasSize);
  kernel.Extras.Surfaces = ReadCountedArray(reader, arrays);
}

// A collection of named entries.

constexpr ArrayField CollectionArrays[] = {
    ArrayField::Of<decltype(NamedEntryCollection::Code)>(offsetof(NamedEntryCollection, Code)),
    ArrayField::Of<decltype(NamedEntryCollection::Data)>(offsetof(NamedEntryCollection, Data)),
};

constexpr ArrayField EntryBodyArrays[] = {
    ArrayField::Of<decltype(NamedEntryBody::Constants)>(offsetof(NamedEntryBody, Constants)),
    ArrayField::Of<decltype(NamedEntryBody::Bindings)>(offsetof(NamedEntryBody, Bindings)),
    ArrayField::Of<decltype(NamedEntryBody::Code)>(offsetof(NamedEntryBody, Code)),
};

void WriteOutput(auto& writer, const CompileRecord&, const NamedEntryCollection& collection) {
  writer.Write(collection);
  WriteArrays(writer, &collection, CollectionArrays);
  for (const NamedEntry& entry : collection.Entries.View()) {
    const uint64_t nameSize = std::strlen(entry.Name) + 1;
    writer.Write(nameSize);
    writer.WriteBytes(BytesAt(entry.Name, nameSize));
    writer.Write(entry.Body);
    WriteArrays(writer, &entry.Body, EntryBodyArrays);
    WriteArray(writer, entry.Body.Data, entry.Body.DataSize);
  }
}

NamedEntry ReadNamedEntry(BoundedReader& reader, RecordArrays& arrays) {
  const Bytes name = reader.Take(reader.Read<uint64_t>());
  Require(!name.empty() && name.back() == std::byte{});
  NamedEntry entry{reinterpret_cast<const char*>(arrays.Copy(name)), reader.Read<NamedEntryBody>()};
  ReadArrays(reader, &entry.Body, EntryBodyArrays, arrays);
  entry.Body.Data = arrays.Copy(reader.Take(entry.Body.DataSize));
  return entry;
}

void ReadOutput(BoundedReader& reader, CompileRecord& loaded, NamedEntryCollection& collection) {
  RecordArrays& arrays = loaded.LoadedArrays;
  collection = reader.Read<NamedEntryCollection>();
  ReadArrays(reader, &collection, CollectionArrays, arrays);

  // A stored entry is longer than one in memory, which bounds the allocation by the blob.
  const uint64_t count = collection.Entries.Count;
  Require(count <= reader.Remaining() / sizeof(NamedEntry));
  auto* const entries = reinterpret_cast<NamedEntry*>(arrays.Allocate(count * sizeof(NamedEntry)));
  std::generate_n(entries, count, [&] { return ReadNamedEntry(reader, arrays); });
  collection.Entries.Data = entries;
}

// A kind without outputs.

void WriteOutput(auto&, const CompileRecord&, std::monostate) {}
void ReadOutput(BoundedReader&, CompileRecord&, std::monostate) {}

}  // namespace

std::vector<std::byte> WriteBlob(const CompileRecord& record) {
  return Flatten([&](auto& writer) {
    std::visit([&](const auto& output) { WriteOutput(writer, record, output); }, record.Output);
  });
}

void ReadBlob(BoundedReader& reader, CompileRecord& record,
              const std::function<void(const CompileRecord& loaded)>& check) {
  CompileRecord loaded(record.Kind);
  std::visit([&](auto& output) { ReadOutput(reader, loaded, output); }, loaded.Output);
  if (check) check(loaded);
  record.StaticConstantsSize = loaded.StaticConstantsSize;
  record.Sizes = loaded.Sizes;
  record.Output = loaded.Output;
  record.LoadedArrays = std::move(loaded.LoadedArrays);
}

}  // namespace TORVA
