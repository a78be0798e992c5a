/*
 * Joins the lists of a submission by rewriting the slot at the end of each, and repeats the
 * changes in the GPU's copies where lists are shadowed. PlanChain decides on the jumps, WriteLink
 * writes them, and SubmissionTail records the GPU stores. The plan must exist before links are
 * written, and the tail is closed after the last store.
 */
#include "queue/list_chain.h"

#include "base/bytes.h"

namespace TORVA {

void PlanChain(std::span<ChainedList> chain) {
  // All counts are cleared before any is raised, since a list may occur twice. The chain A, B, A
  // gives A 2 and B 1, so only B may jump onward.
  for (const ChainedList& link : chain) link.List->Submission.Occurrences = 0;
  for (const ChainedList& link : chain) ++link.List->Submission.Occurrences;

  for (size_t next = 1; next < chain.size(); ++next) {
    CommandList& list = *chain[next - 1].List;
    // A list that runs twice has still only one slot, which cannot lead to two places.
    chain[next - 1].JumpsToNext =
        list.Submission.Occurrences == 1 &&
        SameEngineClass(list.History().back().Kind, chain[next].List->History().front().Kind);
  }
}

void WriteLink(const ChainedList& link, const ChainedList* next, SubmissionTail& tail) {
  bool& mayJump = link.List->Submission.MayJumpOnward;
  Segment& last = link.List->History().back();
  if (link.JumpsToNext) {
    const Segment& target = next->List->History().front();
    mayJump = true;
    last.LinkTo(target);
    last.FlushesAtEnd |= target.FlushesAtEnd;
  } else if (mayJump) {
    // The slot may still hold a jump from an earlier submission, which would lead into a list that
    // does not follow now.
    last.Unlink();
  }
  if (next || mayJump) tail.PatchChainSlot(last);
}

SubmissionTail::SubmissionTail(CommandList& first)
    : m_first(first),
      m_shadowed(first.Info().Features.LocalMemory),
      m_segment(Segment::Open(first.Streams.Placed, PipelineKind::Graphics)) {}

void SubmissionTail::PatchChainSlot(const Segment& segment) {
  if (!m_shadowed) return;
  for (size_t i = 0; i < hw::BatchBufferStart::DwordCount; ++i)
    UploadDword(segment.SlotPosition(), i);
}

void SubmissionTail::UploadMarkerState(const MarkerStateRecord& markers) {
  if (!m_shadowed) return;
  for (size_t i = 0; i < hw::StoreRegisterMem::DwordCount; ++i) {
    for (const auto& store : markers.BeginStores) UploadDword(store.Position, i);
  }
  for (size_t i = 0; i < hw::PipeControl::DwordCount; ++i)
    UploadDword(markers.EndCommand.Position, i);
}

void SubmissionTail::UploadDword(const StreamPosition& command, size_t index) {
  const size_t offset = index * sizeof(uint32_t);
  // The value is read from the shadow at this moment, so the shadow must be final before its store
  // is recorded.
  m_segment.Stream->Emit<hw::StoreDword>(command.GpuVa + offset,
                                         LoadUnaligned<uint32_t>(command.Cpu + offset));
}

std::optional<Segment> SubmissionTail::CloseSubmissionTail() {
  ChunkList& stream = *m_segment.Stream;
  // No memory means that no store was recorded, and the submission starts with the first list
  // itself.
  if (!stream.Current().CpuBase) return std::nullopt;

  // What the command streamer has fetched ahead may predate the stores.
  stream.Emit<hw::ArbCheck>(hw::Prefetch::Disable);
  stream.Emit<hw::ArbCheck>(hw::Prefetch::Enable);
  m_segment.Close();
  m_segment.LinkTo(m_first.History().front());
  return m_segment;
}

}  // namespace TORVA
