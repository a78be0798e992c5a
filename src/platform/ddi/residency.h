// The runtime's records for paging the driver's objects in and out.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/handles.h"

namespace TORVA {

enum class HandleType : uint32_t {
  CommandQueue = 19,
  CommandAllocator = 20,
  PipelineState = 21,
  CommandList = 22,
  Fence = 23,
  DescriptorHeap = 24,
  Heap = 25,
  QueryHeap = 27,
  CommandSignature = 28,
  VideoDecoder = 30,
  VideoProcessor = 32,
  Resource = 34,
  VideoDecoderHeap = 39,
  CommandPool = 40,
  VideoMotionEstimator = 47,
  VideoMotionVectorHeap = 48,
  VideoExtensionCommand = 49,
};

// Whether objects of this type are the video sibling's.
constexpr bool IsVideoHandleType(HandleType type) {
  using enum HandleType;
  return type == VideoDecoder || type == VideoProcessor || type == VideoDecoderHeap ||
         type == VideoMotionEstimator || type == VideoMotionVectorHeap ||
         type == VideoExtensionCommand;
}

struct Pageable {
  DdiHandleArea* Area = nullptr;
  HandleType Type{};
};
static_assert(sizeof(Pageable) == 16);

struct MakeResidentArgs {
  uint32_t AdapterCount = 1;
  const uint64_t* pPagingQueue = nullptr;
  uint32_t Count = 0;
  const Pageable* pObjects = nullptr;
  uint32_t Flags = 0;
  uint64_t* pPagingFenceValue = nullptr;  // Out.
  uint32_t Pending = 0;                   // Out: 1 when that fence must be waited for.
};
static_assert(offsetof(MakeResidentArgs, pPagingQueue) == 8 &&
              offsetof(MakeResidentArgs, Pending) == 48);

struct ReclaimResourcesArgs {
  uint32_t AdapterCount = 1;
  const uint64_t* pPagingQueue = nullptr;
  uint32_t Count = 0;
  const Pageable* pObjects = nullptr;
  uint32_t* pDiscarded = nullptr;         // Out, optional: one for each object.
  uint64_t* pPagingFenceValue = nullptr;  // Out.
  uint32_t Pending = 0;                   // Out: 1 when that fence must be waited for.
};
static_assert(offsetof(ReclaimResourcesArgs, pDiscarded) == 32 &&
              offsetof(ReclaimResourcesArgs, Pending) == 48);

struct EvictArgs {
  uint32_t Count = 0;
  const Pageable* pObjects = nullptr;
  uint32_t Flags = 0;
};

struct OfferResourcesArgs {
  uint32_t Count = 0;
  const Pageable* pObjects = nullptr;
  uint32_t Priority = 0;
};

}  // namespace TORVA
