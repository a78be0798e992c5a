// The barriers of one DDI call. Each record takes effect as it is applied, in order, so those ahead
// of one that fails stay applied. The object lasts no longer than the call, and with it goes the
// memory of which flushes have been written.

#pragma once

#include <span>

#include "commandlist/barrier/immediate_flush.h"
#include "commandlist/command_list.h"
#include "platform/ddi/barrier.h"

namespace TORVA {

class BarrierBatch {
 public:
  explicit BarrierBatch(CommandList& list) : m_list(list) {}

  // A transition without a resource is E_INVALIDARG, unless it only begins.
  void ResourceBarrier_V1(std::span<const ResourceBarrierRecord_Ddi12_2> records);
  void ResourceBarrier(std::span<const ResourceBarrierRecord> records);

  // Any record but a global one is E_INVALIDARG without its resource.
  void ApplyBarrier(const BarrierRecord& record);

 private:
  using AnyRecord = ResourceBarrierRecord_Ddi12_2;

  void CollectIndirectArgumentResources(std::span<const ResourceBarrierRecord> records);
  bool IsSkippedDepthRead(const AnyRecord& record) const;
  void ApplyRecord(const AnyRecord& record, bool isLast);
  void ApplyStateChange(const ResourceTransition& transition, bool isLast);
  void EmitUavBarrier();
  void ApplyAuxStateBarrier(const AnyRecord& record);
  void ResolveForAuxStateBarrier(const Resource& resource, ResourceBarrierFlags flags);

  void MergeBarrierMask(const BarrierRecord& record, const Resource* resource);
  void ApplyTextureBarrier(const BarrierRecord& record);

  void Merge(const FlushWork& work) { m_list.Coherency.Merge(m_list.CurrentKind(), work); }
  void Emit(const BarrierFlushRequest& request) {
    EmitBarrierFlushSequence(m_flushState, m_list, request);
  }

  CommandList& m_list;
  BarrierFlushState m_flushState;
};

}  // namespace TORVA
