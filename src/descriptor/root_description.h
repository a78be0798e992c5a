// A root signature's own copy of the application's description, always in the version 1.1 form.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/memory.h"
#include "platform/ddi/root_signature.h"

namespace TORVA {

class RootDescription : Immovable {
 public:
  explicit RootDescription(const RootSignatureDesc& desc);
  explicit RootDescription(const RootSignatureDesc_0001& desc);

  std::span<const RootParameter> Parameters() const { return m_parameters; }
  std::span<const StaticSampler> Samplers() const { return m_samplers; }
  RootSignatureDesc Desc() const;

  // Covers the description as it was given, so the two versions of one signature can differ. The
  // signature's flags are left out. Shader-cache keys depend on this value.
  uint64_t Hash() const { return m_hash; }

 private:
  std::vector<RootParameter> m_parameters;
  std::vector<DescriptorRange> m_ranges;  // Of all tables, in order. The parameters point here.
  std::vector<StaticSampler> m_samplers;
  uint32_t m_flags;
  uint64_t m_hash;
};

}  // namespace TORVA
