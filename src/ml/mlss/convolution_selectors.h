// The convolution selectors, as rows of one table each family: the direct kernels (Winograd,
// gemm-like, blocked outputs) and the GEMM-based kernels over the im2col expansion. A row names
// the kernel's registry id, what the selector accepts beyond the entry's masks, and the layout
// masks of its binding records.

#pragma once

#include <cstdint>

#include "ml/mlss/selectors.h"

namespace MLSS {

enum class DirectConvolution : uint32_t { Winograd, GemmLikeFromHash, Bfyx };

class DirectConvolutionSelector : public ConvolutionShaderSelector {
 public:
  DirectConvolutionSelector(const EntryMasks* masks, DirectConvolution kind)
      : ConvolutionShaderSelector(masks), m_kind(kind) {}

  std::unique_ptr<ShaderHolder> CreateShader(const ConvolutionRequest& request,
                                             const LibraryOptions& options) const override;
  bool IsSupported(const ConvolutionRequest& request, const RequestMasks& requestMasks,
                   const LibraryOptions& options) const override;
  void DescribeBindings(const ConvolutionQueryView& view, const RequestMasks& requestMasks,
                        BindingResult& result, std::span<uint32_t> claimed,
                        const TORVA::AdapterInfo* adapterInfo,
                        const LibraryOptions& options) const override;

 private:
  DirectConvolution m_kind;
};

template <DirectConvolution Kind>
class DirectConvolutionSelectorOf : public DirectConvolutionSelector {
 public:
  explicit DirectConvolutionSelectorOf(const EntryMasks* masks)
      : DirectConvolutionSelector(masks, Kind) {}
};

using ConvolutionWinogradShaderSelector = DirectConvolutionSelectorOf<DirectConvolution::Winograd>;
using ConvolutionShaderSelectorGemmLikeFromHash =
    DirectConvolutionSelectorOf<DirectConvolution::GemmLikeFromHash>;
using ConvolutionShaderSelectorBFYX_OS_OYX_OSV16 =
    DirectConvolutionSelectorOf<DirectConvolution::Bfyx>;

// The GEMM-based convolutions by their kernel's registry id.
class GemmBasedSelector : public GemmbasedConvolutionSelector {
 public:
  GemmBasedSelector(const EntryMasks* masks, uint32_t id)
      : GemmbasedConvolutionSelector(masks), m_id(id) {}

  std::unique_ptr<ShaderHolder> CreateShader(const GemmRequest& gemm,
                                             const ConvolutionRequest& convolution,
                                             const LibraryOptions& options) const override;
  bool IsSupported(const GemmRequest& gemm, const RequestMasks& requestMasks,
                   const ConvolutionRequest& convolution,
                   const LibraryOptions& options) const override;
  void DescribeBindings(const GemmQueryView& view, const RequestMasks& requestMasks,
                        BindingResult& result, std::span<uint32_t> claimed,
                        const TORVA::AdapterInfo* adapterInfo,
                        const LibraryOptions& options) const override;

 private:
  // Whether the kernel suits weights that are kept (static), and the product's shape.
  bool Accepts(bool keptWeights, uint32_t m, uint32_t n, uint32_t k,
               const LibraryOptions& options) const;

  uint32_t m_id;
};

template <uint32_t Id>
class GemmBasedSelectorOf : public GemmBasedSelector {
 public:
  explicit GemmBasedSelectorOf(const EntryMasks* masks) : GemmBasedSelector(masks, Id) {}
};

using GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector = GemmBasedSelectorOf<15>;
using GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector = GemmBasedSelectorOf<14>;
using GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector = GemmBasedSelectorOf<13>;
using GemmbasedConvolutionGenericNNspSelector = GemmBasedSelectorOf<8>;
using GemmbasedConvolutionGenericNNSelector = GemmBasedSelectorOf<7>;

// The shape rules of the tiled kernels 13, 14 and 15 for a product of m x k by k x n.
bool TiledShapeAccepts(uint32_t id, uint32_t m, uint32_t n, uint32_t k);

}  // namespace MLSS
