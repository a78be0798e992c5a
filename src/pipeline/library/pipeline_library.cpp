/*
 * Stores pipeline states in one blob: a 32-bit count, a table of 16-byte entries, then a data area
 * from which the table's offsets count. Construction checks a given blob and enters its table in
 * m_entries; Add and Name change that map, while lookups of stored entries read the blob itself.
 * To save, Serialize repeats the measuring of SerializedSize, copies the loaded part as it stands
 * and appends the entries from m_loadedCount upward. Added indices therefore have to continue the
 * loaded ones without a gap.
 */
#include "pipeline/library/pipeline_library.h"

#include <algorithm>
#include <cstring>

#include "adapter/adapter.h"
#include "pipeline/cache/payload.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/library/library_entries.h"
#include "pipeline/pipeline_state.h"
#include "pipeline/rebuild.h"

namespace TORVA {
namespace {

// The table starts right behind the count, at byte 4, so its 64-bit words are not aligned to 8
// bytes in an aligned blob. Hence StoreUnaligned.
constexpr uint64_t CountSize = sizeof(uint32_t);

struct TableEntry {
  uint64_t HandleWord;
  uint64_t DataOffset;
};
static_assert(sizeof(TableEntry) == 16);

PipelineState& PipelineOf(uint64_t handleWord) {
  const D3D12DDI_HPIPELINESTATE handle{reinterpret_cast<DdiHandleArea*>(handleWord)};
  return Required(handle.ObjectOrNull());
}

uint64_t WordOf(D3D12DDI_HPIPELINESTATE pipeline) {
  return reinterpret_cast<uintptr_t>(pipeline.Area);
}

// The sizing looks at the replacement that is ready, and marks it to be written in its place.
const PipelineState& SizedPipeline(PipelineState& added) {
  if (added.Mode == CompileMode::Final) return added;
  PipelineState& resolved = ReadyReplacement(added);
  if (resolved.IsGraphics() && resolved.Parent)
    resolved.Parent->Rebuild.SerializesReplacement = true;
  return resolved;
}

}  // namespace

PipelineLibrary::PipelineLibrary(D3D12DDI_HPIPELINELIBRARY handle, const PipelineLibraryArgs& args)
    : DdiObject(handle) {
  if (args.Size == 0 || !args.Blob) return;
  m_blob = BytesAt(args.Blob, args.Size);
  const BoundedReader blob(m_blob);
  const uint32_t count = blob.ReadAt<uint32_t>(0);
  // This has to pass before the count is used any further: it ties the count to the blob's size,
  // so that neither the subspan nor the reserve below works with a number that the blob cannot
  // hold.
  const BoundedReader table(blob.Slice(CountSize, uint64_t{count} * sizeof(TableEntry)));
  m_data = m_blob.subspan(CountSize + table.Size());
  const BoundedReader data(m_data);
  m_entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto entry = table.ReadAt<TableEntry>(i * sizeof(TableEntry));
    // Called only for its check of the offset. A zero handle word marks an index without data,
    // whose offset is not used.
    if (entry.HandleWord != 0) data.Slice(entry.DataOffset, EntryHeaderSize);
    m_entries.emplace(i, Entry{entry.HandleWord, entry.DataOffset});
  }
  m_loadedCount = count;
}

void PipelineLibrary::Add(uint64_t index, D3D12DDI_HPIPELINESTATE pipeline) {
  m_entries.emplace(index, Entry{WordOf(pipeline), 0});
}

void PipelineLibrary::Name(uint64_t index, D3D12DDI_HPIPELINESTATE pipeline) {
  m_entries.try_emplace(index, Entry{0, 0}).first->second.HandleWord = WordOf(pipeline);
}

std::optional<Bytes> PipelineLibrary::StoredEntry(uint64_t index) const {
  if (index >= m_loadedCount) return std::nullopt;
  // Read from the blob's table and not from m_entries, where Name may have replaced the handle
  // word since.
  const auto stored =
      BoundedReader(m_blob.subspan(CountSize)).ReadAt<TableEntry>(index * sizeof(TableEntry));
  if (stored.HandleWord == 0) return std::nullopt;
  return m_data.subspan(stored.DataOffset);
}

std::optional<StoredStageRecord> PipelineLibrary::StoredRecord(uint64_t index,
                                                               ShaderStage stage) const {
  const std::optional<Bytes> entry = StoredEntry(index);
  if (!entry) return std::nullopt;
  const BoundedReader reader(*entry);
  const auto kind = reader.ReadAt<EntryKind>(0);
  if (stage == ShaderStage::Compute) {
    if (kind != EntryKind::Compute) return std::nullopt;
    const auto header = reader.ReadAt<ComputeEntryHeader>(0);
    return StoredStageRecord{*entry, header.RecordOffset, header.StaticConstantsSize};
  }
  // A stage's position in GraphicsEntryStages is also its index in StageOffsets, so both must keep
  // the same order.
  const auto* const position = std::ranges::find(GraphicsEntryStages, stage);
  if (kind != EntryKind::Graphics || position == std::end(GraphicsEntryStages)) return std::nullopt;
  const auto header = reader.ReadAt<GraphicsEntryHeader>(0);
  return StoredStageRecord{*entry, header.StageOffsets[position - GraphicsEntryStages]};
}

bool PipelineLibrary::LoadsEntries(const Adapter& adapter) const {
  return !adapter.AilFeatures.AilDisableLoadingPSOLibrary.IsEnabled();
}

PipelineState& PipelineLibrary::AddedPipeline(uint64_t index) const {
  const auto found = m_entries.find(index);
  Require(found != m_entries.end() && found->second.HandleWord != 0);
  return PipelineOf(found->second.HandleWord);
}

// A loaded blob counts whole, and each further index adds 16 bytes of table and its reservation. A
// 100-byte blob with one entry and one added pipeline gives 100 + 16 = 116 bytes, plus the
// reservation.
uint64_t PipelineLibrary::SerializedSize(const Adapter& adapter) const {
  const uint64_t count = m_entries.size();
  uint64_t size =
      (m_blob.empty() ? CountSize : m_blob.size()) + sizeof(TableEntry) * (count - m_loadedCount);
  if (!LoadsEntries(adapter)) return size;
  for (uint64_t index = m_loadedCount; index < count; ++index) {
    PipelineState& added = AddedPipeline(index);
    SizedPipeline(added);
    size += ReservedEntrySize(added);
  }
  return size;
}

std::byte* PipelineLibrary::Serialize(const Adapter& adapter, std::byte* blob) {
  const uint64_t size = SerializedSize(adapter);
  const MutableBytes out(&Required(blob), size);
  const uint32_t count = uint32_t(m_entries.size());
  StoreUnaligned(out.data(), count);
  const MutableBytes table = out.subspan(CountSize, sizeof(TableEntry) * count);
  const MutableBytes data = out.subspan(CountSize + table.size());

  uint64_t cursor = 0;
  if (!m_blob.empty()) {
    const Bytes loadedTable = m_blob.subspan(CountSize, sizeof(TableEntry) * m_loadedCount);
    std::memcpy(table.data(), loadedTable.data(), loadedTable.size());
    // Offsets count from the start of the data area, so the loaded ones stay right though the
    // table grows. With one loaded and one added entry the area moves from byte 20 to byte 36, and
    // offset 0 still means its first byte.
    std::memcpy(data.data(), m_data.data(), m_data.size());
    cursor = m_data.size();
  }
  for (uint64_t index = m_loadedCount; index < count; ++index) {
    // Stays zero when LoadsEntries says no, and StoredEntry then finds nothing under the index.
    TableEntry written{};
    if (LoadsEntries(adapter)) {
      Entry& entry = m_entries.at(index);
      const PipelineState& added = AddedPipeline(index);
      entry.DataOffset = cursor;
      written = {entry.HandleWord, cursor};
      // Advances by what was written, not by what was reserved, so that the spare room gathers at
      // the end.
      cursor += WriteEntry(added, data.subspan(cursor));
    }
    StoreUnaligned(table.data() + index * sizeof(TableEntry), written);
  }
  // What the entries were given room for and did not take.
  std::memset(data.data() + cursor, 0, data.size() - cursor);
  return data.data() + cursor;
}

template <class Writer>
void WriteAnyEntry(Writer& writer, const PipelineState& pipeline) {
  if (pipeline.IsCompute()) {
    return WriteComputeEntry(writer, static_cast<const ComputePipelineState&>(pipeline));
  }
  WriteGraphicsEntry(writer, static_cast<const GraphicsPipelineState&>(pipeline));
}

uint64_t ReservedEntrySize(const PipelineState& pipeline) {
  SizeCounter counter;
  WriteAnyEntry(counter, pipeline);
  const uint64_t bound =
      pipeline.IsCompute()
          ? ComputeEntryBound(static_cast<const ComputePipelineState&>(pipeline))
          : GraphicsEntryBound(static_cast<const GraphicsPipelineState&>(pipeline));
  return std::max(bound, counter.Size());
}

uint64_t WriteEntry(const PipelineState& pipeline, MutableBytes to) {
  BoundedWriter writer(to);
  WriteAnyEntry(writer, pipeline);
  return to.size() - writer.Remaining();
}

}  // namespace TORVA
