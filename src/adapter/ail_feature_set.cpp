/*
 * Builds the workaround set: the caller's selection runs first, and the marker it may leave behind
 * then decides whether the layering settings are added on top.
 */
#include "adapter/ail_feature_set.h"

#include "base/bits.h"

namespace TORVA {

AilFeatureSet::AilFeatureSet(const AdapterInfo& info, const AilFeatureSelection& select)
    : m_info(info) {
  if (select) select(*this);
  if (AilD3D9on12.Marker) ApplyD3D9on12Layering();
}

// What every application needs that reaches the driver through that translation layer.
void AilFeatureSet::ApplyD3D9on12Layering() {
  constexpr int64_t MinLocalMemoryBalance = -200 * int64_t{MiB};
  // The limit is inclusive: balances of -150 and -200 MiB pass, -250 MiB does not.
  if (m_info.IsFamilyA() && m_info.LocalMemoryBalance >= MinLocalMemoryBalance) {
    AilEnableUploadHeapLocalMemory.Enable();
  }
  AilAllocationFlagsOverride.Enable();
  AilEnableAlternativeFloatingPointMode.VertexMarker = true;
  AilEnableAlternativeFloatingPointMode.PixelMarker = true;
  AilCompilerOptions |= AilCompilerOption::D3D9on12;
}

}  // namespace TORVA
