// The layout objects of one plan, from their creation until a resource takes them over or the
// query that made them ends.

#pragma once

#include <cstdint>

#include "resource/layout_plan.h"

namespace TORVA {

class PlannedLayouts {
 public:
  // Stops at the first layout that the library refuses.
  PlannedLayouts(LayoutContext& library, const RlmLayoutPlan& plan);

  bool IsComplete() const { return m_complete; }

  // Null for a surface that is absent or lies inside the main one.
  RlmLayout* Own(SurfaceRole role) const { return m_layouts[role].get(); }
  RlmLayout* Release(SurfaceRole role) { return m_layouts[role].release(); }

  // Fills in the sizes, alignments and layout code, and answers where in the resource's memory
  // each auxiliary surface with a layout of its own begins.
  PerSurface<uint64_t> Arrange(const ResourceDescription& description,
                               ResourceAllocation& allocation) const;

 private:
  uint64_t StandardSwizzleSize() const;
  uint32_t AuxiliaryAlignment() const;

  PerSurface<OwnedLayout> m_layouts;
  AuxMask m_mask;
  bool m_complete = false;
};

}  // namespace TORVA
