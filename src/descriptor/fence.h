// The object behind a fence handle. The runtime signals and waits; the driver only keeps the
// description.

#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "platform/ddi/fence.h"
#include "platform/ddi/object.h"

namespace TORVA {

class Fence : public DdiObject<Fence> {
 public:
  Fence(D3D12DDI_HFENCE handle, const CreateFenceArgs& args)
      : DdiObject(handle), m_records(args.Count) {
    if (args.Records) std::copy_n(args.Records, args.Count, m_records.begin());
    m_perInstance = std::ranges::any_of(m_records, [](const FenceRecord& record) {
      return HasAny(record.Flags, FenceFlags::PerInstance);
    });
  }

  std::span<const FenceRecord> Records() const { return m_records; }
  bool IsPerInstance() const { return m_perInstance; }

 private:
  std::vector<FenceRecord> m_records;
  bool m_perInstance;
};

}  // namespace TORVA
