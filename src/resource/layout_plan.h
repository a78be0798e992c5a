// Decides which surfaces a resource gets and how each is described to the layout library. Planning
// is a pure function of the description, so creation and the allocation query cannot disagree.

#pragma once

#include <array>
#include <cstdint>

#include "resource/compression_rules.h"
#include "resource/resource.h"

namespace TORVA {

enum class SurfaceRole : uint8_t {
  Main,
  SecondPlane,
  ThirdPlane,
  HiZ,
  Stencil,
  MultisampleControl,
  CompressionControl,
  ClearColor,
};

// In the order in which their layout objects are created.
inline constexpr std::array AllSurfaceRoles{SurfaceRole::Main,
                                            SurfaceRole::SecondPlane,
                                            SurfaceRole::ThirdPlane,
                                            SurfaceRole::HiZ,
                                            SurfaceRole::Stencil,
                                            SurfaceRole::MultisampleControl,
                                            SurfaceRole::CompressionControl,
                                            SurfaceRole::ClearColor};

template <class T>
struct PerSurface {
  std::array<T, AllSurfaceRoles.size()> Values{};

  T& operator[](SurfaceRole role) { return Values[ToUnderlying(role)]; }
  const T& operator[](SurfaceRole role) const { return Values[ToUnderlying(role)]; }
};

struct PlannedSurface {
  enum class Home : uint8_t { Absent, OwnLayout, InsideMain };

  Home Where = Home::Absent;
  RlmCreateRecord Record;  // Only for a surface with a layout of its own.
};

struct RlmLayoutPlan {
  PerSurface<PlannedSurface> Surfaces;
  uint32_t ExtraPlaneCount = 0;
  AuxMask Mask{};
  bool HiZCompressed = false;
};

enum class PlanPurpose { Creation, SizeQuery };

RlmLayoutPlan PlanLayout(const ResourceDescription& description, const LayoutOptions& options,
                         const LayoutRules& rules, PlanPurpose purpose);

// The layout that the runtime is told of, from the flags that the library ended up with. When they
// name no tiling at all, it is `otherwise`.
TextureLayout LayoutCodeOf(const RlmFlags& flags, const ResourceDescription& description,
                           ResourceDimension dimension, TextureLayout otherwise);

// Sets the layout together with the markers that follow from it.
void SetLayoutCode(ResourceAllocation& allocation, TextureLayout code);

RlmResourceType RlmResourceTypeOf(const ResourceDescription& description);
uint32_t RlmFormatOf(const ResourceDescription& description);

}  // namespace TORVA
