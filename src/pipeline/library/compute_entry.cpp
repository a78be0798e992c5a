// The stored entry of a compute pipeline state: a header with its buffer sizes, then its compute
// record in the flat form of the shader cache.

#include "pipeline/cache/payload.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/library/library_entries.h"

namespace TORVA {
namespace {

constexpr uint64_t DriverConstantEntrySize = sizeof(DriverConstantEntry);
constexpr uint64_t CandidateSize = sizeof(SpecializationCandidate);

ComputeEntryHeader HeaderOf(const ComputePipelineState& pipeline) {
  const ComputeCompileState& state = pipeline.CompileState;
  const ComputeRecord& record = state.Record();
  ComputeEntryHeader header{};
  header.Kind = EntryKind::Compute;
  header.Mode = pipeline.Mode;
  header.RecordOffset = EntryHeaderSize;
  header.KernelBytes = state.Sizes.Kernels;
  header.DataBytes = state.Sizes.Data;
  header.ConstantDataSize = record.ConstantDataSize;
  header.StaticConstantsSize = state.StaticConstantsSize();
  header.GpuOnlyDataBytes = state.Sizes.GpuOnlyData;
  header.TwoGpuOnlyBuffers = state.Sizes.TwoGpuOnlyBuffers;
  header.NoKernel = record.Kernel.Data == nullptr;
  header.KeySeed = PipelineState::KeySeed;
  return header;
}

}  // namespace

template <class Writer>
void WriteComputeEntry(Writer& writer, const ComputePipelineState& pipeline) {
  const ComputeEntryHeader header = HeaderOf(pipeline);
  writer.Write(header);
  WritePayload(writer, ConstStageRecord(pipeline.CompileState.Record()),
               header.StaticConstantsSize);
}

template void WriteComputeEntry(BoundedWriter&, const ComputePipelineState&);
template void WriteComputeEntry(SizeCounter&, const ComputePipelineState&);

uint64_t ComputeEntryBound(const ComputePipelineState& pipeline) {
  const ComputeCompileState& state = pipeline.CompileState;
  const ComputeRecord& record = state.Record();
  return EntryHeaderSize + sizeof(ComputeRecord) + record.Kernel.View().size() + state.Sizes.Data +
         state.StaticConstantsSize() +
         DriverConstantEntrySize * record.Constants.Table.View().size() +
         CandidateSize * record.Info.Candidates.View().size();
}

}  // namespace TORVA
