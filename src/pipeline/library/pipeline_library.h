// A pipeline library: the pipeline states that an application stored in an earlier run, and those
// that it adds now to store them in the next. The library reads its blob where the application
// keeps it, and checks the blob's table and every stored entry's header against its size when it
// is created.
//
// It takes no lock: the runtime does not use one library from two threads at once.

#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/bytes.h"
#include "pipeline/shader/shader.h"
#include "platform/ddi/object.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

class Adapter;
class PipelineState;

class PipelineLibrary : public DdiObject<PipelineLibrary> {
 public:
  // A blob whose count, table or entry headers leave it is E_INVALIDARG.
  PipelineLibrary(D3D12DDI_HPIPELINELIBRARY handle, const PipelineLibraryArgs& args);

  // The first pipeline state added under an index stays.
  void Add(uint64_t index, D3D12DDI_HPIPELINESTATE pipeline);
  // A pipeline state created from the library takes its index, whatever it held before.
  void Name(uint64_t index, D3D12DDI_HPIPELINESTATE pipeline);

  // The entry that the blob holds for the index, from its first byte to the end of the blob. Only
  // the blob's own indices have one, and not those whose table entry names no pipeline state.
  std::optional<Bytes> StoredEntry(uint64_t index) const;
  // Where the stored entry keeps the record of a shader of that stage, when it has one.
  std::optional<StoredStageRecord> StoredRecord(uint64_t index, ShaderStage stage) const;

  // What SerializeLibrary needs. An added index that is missing, or that names no pipeline state,
  // is E_INVALIDARG.
  uint64_t SerializedSize(const Adapter& adapter) const;
  // Writes no more than SerializedSize bytes at `blob`. Answers where the writing ended.
  std::byte* Serialize(const Adapter& adapter, std::byte* blob);

 private:
  struct Entry {
    uint64_t HandleWord;  // The runtime's handle of the pipeline state, as it gave it.
    uint64_t DataOffset;
  };

  bool LoadsEntries(const Adapter& adapter) const;
  PipelineState& AddedPipeline(uint64_t index) const;

  Bytes m_blob;
  Bytes m_data;  // The blob's data area.
  uint32_t m_loadedCount = 0;
  std::unordered_map<uint64_t, Entry> m_entries;
};

// How long the stored entry of a pipeline state may be, and the writing of one.
uint64_t ReservedEntrySize(const PipelineState& pipeline);
// Answers the bytes written, which are no more than the reservation.
uint64_t WriteEntry(const PipelineState& pipeline, MutableBytes to);

}  // namespace TORVA
