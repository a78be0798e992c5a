// The stand-in for the video sibling. It has no work of its own: a test says which entries it
// offers, and the sibling hands those to the driver. Calls are counted and failed as "OpenDxva12"
// and "VideoFillDdiTable".

#pragma once

#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "platform/video_sibling.h"

namespace TORVA::sim {

// While one exists, the sibling offers what it holds. Otherwise it offers empty tables.
class VideoSibling : Immovable {
 public:
  static constexpr DdiTableType VideoTable{4};

  struct FillRequest {
    D3D12DDI_HADAPTER Adapter;
    DdiTableType Type;
    uint64_t SizeInBytes;
    CommandListTableVariant Variant;
    RuntimeHandle RuntimeTable;
  };

  VideoSibling();
  ~VideoSibling();

  // Makes the driver load the sibling, as the runtime does once it has a device of 12.30 or later.
  static HRESULT Load(const AdapterFuncs& driver, D3D12DDI_HADAPTER hAdapter);

  // What every slot of a video table gets.
  static void VideoEntry();

  // Null slots are left as the driver passed them. FillDdiTable is set from the start.
  VideoAdapterFuncs AdapterEntries;
  DeviceFuncs DeviceEntries;

  DdiVersion OpenedVersion;
  std::vector<FillRequest> FillRequests;
};

}  // namespace TORVA::sim
