// The arguments of Present, and the records in which the driver tells the runtime what to show and
// behind which work.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/callbacks.h"
#include "platform/ddi/handles.h"
#include "platform/submission.h"

namespace TORVA {

struct PresentSource {
  D3D10DDI_HRESOURCE hResource{};
  uint32_t Subresource = 0;
};
static_assert(sizeof(PresentSource) == 16);

struct PresentArgs {
  const PresentSource* Sources = nullptr;
  uint32_t SourceCount = 0;
  D3D10DDI_HRESOURCE hDestination{};  // May be null.
};

// How many further GPUs a present can name. This driver names none.
inline constexpr uint32_t MaxBroadcastCount = 64;

struct PresentOutput_Ddi12_2 {
  KernelHandle Source;
  KernelHandle Destination;
  ContextHandle Context;
  uint32_t BroadcastCount;
  ContextHandle BroadcastContexts[MaxBroadcastCount];
  KernelHandle BroadcastSources[MaxBroadcastCount];
  KernelHandle BroadcastDestinations[MaxBroadcastCount];
  uint32_t AddedGpuWork;  // The list must run before the source is shown.
  uint32_t Reserved;
};
static_assert(offsetof(PresentOutput_Ddi12_2, BroadcastCount) == 16 &&
              offsetof(PresentOutput_Ddi12_2, AddedGpuWork) == 1048 &&
              sizeof(PresentOutput_Ddi12_2) == 1056);

struct PresentOutput_Ddi12_20 : PresentOutput_Ddi12_2 {
  uint32_t LaterReserved[2];
};
static_assert(sizeof(PresentOutput_Ddi12_20) == 1064);

// The newest version has three records, which go on beyond what is declared of them.
struct PresentOutput {
  KernelHandle Source;
  KernelHandle BroadcastSources[MaxBroadcastCount];
  KernelHandle Destination;
  KernelHandle BroadcastDestinations[MaxBroadcastCount];
  uint32_t AddedGpuWork;
};
static_assert(offsetof(PresentOutput, Destination) == 260 &&
              offsetof(PresentOutput, AddedGpuWork) == 520);

struct PresentContexts {
  ContextHandle Context;
  uint32_t BroadcastCount;
};

struct PresentHardwareQueues {
  uint32_t Count;
  HardwareQueueHandle First;
};

}  // namespace TORVA
