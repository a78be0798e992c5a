// The GEMM and GEMV selectors, as rows of one table: each names its kernel's registry id, the
// shape that its shader is given, and what it accepts beyond the entry's masks.

#pragma once

#include <cstdint>

#include "ml/mlss/selectors.h"

namespace MLSS {

// The values index the table in gemm_selectors.cpp, so a new kernel has to be inserted at the same
// position in both. The registry ids beside them follow no order and come from that table.
enum class GemmKernel : uint32_t {
  GemvTransposed16x2,  // Id 16.
  GemvPlain1x64,       // Id 17.
  GemvPlain1x64Half,   // Id 18.
  GemmNNsp,            // Id 8.
  GemmNN,              // Id 7.
  GemmNN4x4x8,         // Id 12.
  GemmTN,              // Id 10.
  GemmTT,              // Id 11.
};

// The kernel value is the one thing that tells these selectors apart; the methods branch on it
// instead of being overridden for each kernel.
class GemmTableSelector : public GemmShaderSelector {
 public:
  GemmTableSelector(const EntryMasks* masks, GemmKernel kernel)
      : GemmShaderSelector(masks), m_kernel(kernel) {}

  std::unique_ptr<ShaderHolder> CreateShader(const GemmRequest& request,
                                             const LibraryOptions& options) const override;
  bool IsSupported(const GemmRequest& request, const RequestMasks& requestMasks,
                   const LibraryOptions& options) const override;
  void DescribeBindings(const GemmQueryView& view, const RequestMasks& requestMasks,
                        BindingResult& result, std::span<uint32_t> claimed,
                        const TORVA::AdapterInfo* adapterInfo,
                        const LibraryOptions& options) const override;

  uint32_t RegistryId() const;
  // Gives sizes in the terms of the chosen kernel, which for a swapped GEMV are those of B and not
  // of A. It assumes a request that IsSupported accepts and doesn't check it.
  GemmDispatchShape ShapeOf(const GemmRequest& request) const;

 private:
  GemmKernel m_kernel;
};

// Makes a distinct type of each kernel value, constructible from the masks alone, while the
// behaviour stays in the base class.
template <GemmKernel Kernel>
class GemmSelectorOf : public GemmTableSelector {
 public:
  explicit GemmSelectorOf(const EntryMasks* masks) : GemmTableSelector(masks, Kernel) {}
};

using GemvGenericTSubgroup16x2FFShaderSelector = GemmSelectorOf<GemmKernel::GemvTransposed16x2>;
using GemvGenericNSubgroup1x64FFShaderSelector = GemmSelectorOf<GemmKernel::GemvPlain1x64>;
using GemvGenericNSubgroup1x64HHShaderSelector = GemmSelectorOf<GemmKernel::GemvPlain1x64Half>;
using GemmGenericNNspShaderSelector = GemmSelectorOf<GemmKernel::GemmNNsp>;
using GemmGenericNNShaderSelector = GemmSelectorOf<GemmKernel::GemmNN>;
using GemmGenericNN_4x4x8_ShaderSelector = GemmSelectorOf<GemmKernel::GemmNN4x4x8>;
using GemmGenericTNShaderSelector = GemmSelectorOf<GemmKernel::GemmTN>;
using GemmGenericTTShaderSelector = GemmSelectorOf<GemmKernel::GemmTT>;

}  // namespace MLSS
