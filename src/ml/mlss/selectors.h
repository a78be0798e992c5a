// The selectors: each stands for one registered kernel and answers whether it can compute a
// request, builds the shader that does, and describes the tensor layouts under which it would
// run for a support query. The factory keeps them in four process-wide lists, in order of
// preference; the entry points walk them (library.h).
//
// A selector holds nothing but a pointer to its registry entry's masks, which outlives it. A null
// pointer skips every mask and layout test.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ml/mlss/options.h"
#include "ml/mlss/request.h"
#include "ml/mlss/shader.h"

namespace MLSS {

using EntryMasks = std::array<uint32_t, 4>;

// The words of the masks, as RequestMasks orders them.
inline constexpr uint32_t BroadcastWord = 0, LayoutWord = 1, DataTypeWord = 2, FlagsWord = 3;

// What a GEMM or GEMV selector hands its shader.
struct GemmDispatchShape {
  uint32_t rows;
  uint32_t columns;
  uint32_t inner;
  uint32_t swapInputs;  // Input 0 of the shader is fed from B, input 1 from A.
  uint32_t localWidth;
  uint32_t localHeight;
  // GEMM: output columns and rows that one work item computes. GEMV: work items along x and y.
  uint32_t extentX;
  uint32_t extentY;
  uint32_t reserved;
};

// What every selector family holds: the masks of the registry entry that it makes shaders of. The
// lists own selectors through their family's pointer, so the destructor is virtual.
class EntrySelector {
 public:
  explicit EntrySelector(const EntryMasks* masks) : masks(masks) {}
  virtual ~EntrySelector() = default;

  const EntryMasks* masks;
};

class ConvolutionShaderSelector : public EntrySelector {
 public:
  using EntrySelector::EntrySelector;

  virtual std::unique_ptr<ShaderHolder> CreateShader(const ConvolutionRequest& request,
                                                     const LibraryOptions& options) const = 0;
  virtual bool IsSupported(const ConvolutionRequest& request, const RequestMasks& requestMasks,
                           const LibraryOptions& options) const = 0;
  virtual void DescribeBindings(const ConvolutionQueryView& view, const RequestMasks& requestMasks,
                                BindingResult& result, std::span<uint32_t> claimed,
                                const TORVA::AdapterInfo* adapterInfo,
                                const LibraryOptions& options) const = 0;
};

class GemmbasedConvolutionSelector : public EntrySelector {
 public:
  using EntrySelector::EntrySelector;

  virtual std::unique_ptr<ShaderHolder> CreateShader(const GemmRequest& gemm,
                                                     const ConvolutionRequest& convolution,
                                                     const LibraryOptions& options) const = 0;
  virtual bool IsSupported(const GemmRequest& gemm, const RequestMasks& requestMasks,
                           const ConvolutionRequest& convolution,
                           const LibraryOptions& options) const = 0;
  virtual void DescribeBindings(const GemmQueryView& view, const RequestMasks& requestMasks,
                                BindingResult& result, std::span<uint32_t> claimed,
                                const TORVA::AdapterInfo* adapterInfo,
                                const LibraryOptions& options) const = 0;
};

class GemmShaderSelector : public EntrySelector {
 public:
  using EntrySelector::EntrySelector;

  virtual std::unique_ptr<ShaderHolder> CreateShader(const GemmRequest& request,
                                                     const LibraryOptions& options) const = 0;
  virtual bool IsSupported(const GemmRequest& request, const RequestMasks& requestMasks,
                           const LibraryOptions& options) const = 0;
  virtual void DescribeBindings(const GemmQueryView& view, const RequestMasks& requestMasks,
                                BindingResult& result, std::span<uint32_t> claimed,
                                const TORVA::AdapterInfo* adapterInfo,
                                const LibraryOptions& options) const = 0;
};

// Whether a padded convolution input can be read through a mask instead of a padded copy.
class MaskShaderSelector {
 public:
  virtual ~MaskShaderSelector() = default;
  virtual bool IsSupported(const ConvolutionRequest& request) const;
};

// The process-wide lists, in insertion order.
std::vector<std::unique_ptr<ConvolutionShaderSelector>>& ConvolutionSelectors();
std::vector<std::unique_ptr<GemmbasedConvolutionSelector>>& GemmBasedConvolutionSelectors();
std::vector<std::unique_ptr<GemmShaderSelector>>& GemmSelectors();
std::vector<std::unique_ptr<MaskShaderSelector>>& MaskSelectors();

// Whether words `words` of the request masks are subsets of the entry's, in the order given. A
// null entry accepts.
bool MasksAccept(const EntryMasks* entry, const RequestMasks& request,
                 std::initializer_list<uint32_t> words);

// The batch rule of the GEMM selectors: a kernel of two full matrices takes a batch only when
// the options allow it.
bool BatchAllowed(const EntryMasks* entry, const RequestMasks& request,
                  const LibraryOptions& options);

// The five stride alignments that a tensor of layout `layout` needs.
void FillStrideAlignment(TORVA::TensorRequirement& requirement, uint64_t layout,
                         const TORVA::ShortTensorDesc& tensor);

// The walk that every selector's DescribeBindings ends with, after its mask test and its own
// precondition: each combination that no earlier selector claimed, whose proposed layouts the
// entry takes for the tensors in `testedTensors` (a bit per tensor index) and that `accepts`,
// becomes the next record and is claimed. The tensors are input (A), filter (B), bias (C) and
// output; a null one is absent. Describes nothing without an adapter to give the base alignment.
struct BindingWalk {
  const TORVA::LayoutCombinations<4>& combinations;
  std::array<const TORVA::ShortTensorDesc*, 4> tensors;
  uint32_t testedTensors;
  std::array<uint64_t, 4> layoutMasks;  // LayoutMask words 0 to 3 of each tensor.
};

bool LayoutsAccepted(const BindingWalk& walk, const EntryMasks* masks, uint32_t combination);
void AddBindingRecord(const BindingWalk& walk, uint32_t combination, BindingResult& result,
                      std::span<uint32_t> claimed, uint64_t baseAlignment);

template <class Accept>
void DescribeCombinations(const BindingWalk& walk, const EntryMasks* masks, BindingResult& result,
                          std::span<uint32_t> claimed, const LibraryOptions& options,
                          Accept&& accepts) {
  if (!options.adapterInfo) return;
  const uint32_t count = static_cast<uint32_t>(walk.combinations.Count);
  for (uint32_t i = 0; i < count && i < claimed.size(); ++i) {
    if (claimed[i] == 1 || !LayoutsAccepted(walk, masks, i) || !accepts(i)) continue;
    AddBindingRecord(walk, i, result, claimed, options.adapterInfo->BufferBaseAlignment);
  }
}

template <class Walk>
void DescribeCombinations(const Walk& walk, const EntryMasks* masks, BindingResult& result,
                          std::span<uint32_t> claimed, const LibraryOptions& options) {
  DescribeCombinations(walk, masks, result, claimed, options, [](uint32_t) { return true; });
}

inline constexpr uint32_t AllTensors = 0xF;
inline constexpr uint64_t AnyLayoutMask = ~uint64_t{0};

}  // namespace MLSS
