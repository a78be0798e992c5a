// Describes a resource in memory that the layout library owns. The library chooses the flags of
// such a layout itself, so the driver only says what the surface is and predicts the outcome.

#pragma once

#include <optional>

#include "resource/compression_rules.h"
#include "resource/resource.h"

namespace TORVA {

struct LightLayoutOptions {
  bool Presentable = false;
  bool CpuVisible = false;
  const ResourceIdentity* Resource = nullptr;  // Null for a query.
};

struct LightLayoutPlan {
  RlmLightRecord Main;
  std::optional<RlmLightRecord> Stencil;
  AuxMask Mask{};  // Without the stencil, and empty for a query.
};

LightLayoutPlan BuildLightLayoutRecord(const ResourceDescription& description,
                                       const LayoutRules& rules, const LightLayoutOptions& options);

}  // namespace TORVA
