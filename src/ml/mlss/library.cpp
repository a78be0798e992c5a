/*
 * Chooses the kernel for a convolution or matrix product and reports which tensor layouts the
 * kernels accept. CreateSelectors must run first: it fills the global registry and the selector
 * lists, and with empty lists the creation functions for both operations return null and the
 * queries report nothing. Creation turns a description into a request, derives further values,
 * builds masks from it and takes the first selector that accepts. The queries walk the same lists
 * in the same order but let several selectors add to one result. CleanupGlobals empties the lists
 * again.
 */
#include "ml/mlss/library.h"

#include <array>

#include "ml/metacommand/checks.h"
#include "ml/mlss/convolution_selectors.h"
#include "ml/mlss/gemm_selectors.h"
#include "ml/mlss/gemm_shaders.h"

namespace MLSS {
namespace {

using TORVA::ConvolutionAttributes;

// Points into the registry itself rather than at a copy, so the entry has to stay in place while a
// selector may still use the masks.
const EntryMasks* RegisteredMasks(uint32_t id) {
  const KernelRegistry& registry = GlobalRegistry();
  const auto found = registry.find(id);
  return found == registry.end() ? nullptr : &found->second.masks;
}

template <class Selector, class List>
void AppendIfRegistered(List& list, uint32_t id) {
  // An id without a registry entry is skipped silently, so a list can end up shorter than the
  // calls suggest, or empty.
  if (const EntryMasks* masks = RegisteredMasks(id))
    list.push_back(std::make_unique<Selector>(masks));
}

// The order of the calls is the order of preference, since creation stops at the first selector
// that accepts. A single chosen algorithm fills at most one of the two lists: with 7, a
// convolution that cannot take the GEMM-based path gets no shader, and with 5 both lists stay
// empty unless Winograd is allowed.
void AppendConvolutionSelectors(const LibraryOptions& options) {
  auto& direct = ConvolutionSelectors();
  auto& based = GemmBasedConvolutionSelectors();
  const bool winograd = options.allowWinograd != 0, tiled = options.allowGemmTiledConvolution != 0;
  switch (options.algorithm) {
    case AutomaticAlgorithm:
      if (winograd) AppendIfRegistered<ConvolutionWinogradShaderSelector>(direct, 5);
      AppendIfRegistered<ConvolutionShaderSelectorGemmLikeFromHash>(direct, 2);
      AppendIfRegistered<ConvolutionShaderSelectorGemmLikeFromHash>(direct, 3);
      AppendIfRegistered<ConvolutionShaderSelectorBFYX_OS_OYX_OSV16>(direct, 1);
      if (tiled) {
        AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector>(based, 15);
        AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector>(based, 14);
        AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector>(based, 13);
      }
      AppendIfRegistered<GemmbasedConvolutionGenericNNspSelector>(based, 8);
      AppendIfRegistered<GemmbasedConvolutionGenericNNSelector>(based, 7);
      return;
    case 1: AppendIfRegistered<ConvolutionShaderSelectorBFYX_OS_OYX_OSV16>(direct, 1); return;
    case 2: AppendIfRegistered<ConvolutionShaderSelectorGemmLikeFromHash>(direct, 2); return;
    case 5:
      if (winograd) AppendIfRegistered<ConvolutionWinogradShaderSelector>(direct, 5);
      return;
    case 7: AppendIfRegistered<GemmbasedConvolutionGenericNNSelector>(based, 7); return;
    case 8: AppendIfRegistered<GemmbasedConvolutionGenericNNspSelector>(based, 8); return;
    case 13:
      if (tiled) AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector>(based, 13);
      return;
    case 14:
      if (tiled) AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector>(based, 14);
      return;
    case 15:
      if (tiled) AppendIfRegistered<GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector>(based, 15);
      return;
    default: return;  // No kernel of its own, or none that the factory offers alone.
  }
}

// Order is preference here too: the matrix-times-vector selectors are asked before the general
// products. No option changes this list.
void AppendGemmSelectors() {
  auto& gemm = GemmSelectors();
  AppendIfRegistered<GemvGenericTSubgroup16x2FFShaderSelector>(gemm, 16);
  AppendIfRegistered<GemvGenericNSubgroup1x64FFShaderSelector>(gemm, 17);
  AppendIfRegistered<GemvGenericNSubgroup1x64HHShaderSelector>(gemm, 18);
  AppendIfRegistered<GemmGenericNNspShaderSelector>(gemm, 8);
  AppendIfRegistered<GemmGenericNNShaderSelector>(gemm, 7);
  AppendIfRegistered<GemmGenericNN_4x4x8_ShaderSelector>(gemm, 12);
  AppendIfRegistered<GemmGenericTNShaderSelector>(gemm, 10);
  AppendIfRegistered<GemmGenericTTShaderSelector>(gemm, 11);
  if (RegisteredMasks(21)) MaskSelectors().push_back(std::make_unique<MaskShaderSelector>());
}

// What both convolution entry points refuse before anything else.
bool RefusesAttributes(const ConvolutionAttributes& a) {
  if (TORVA::IsRestrictedActivation(a.Activation)) return true;
  if ((a.DimensionCount == 2 || a.DimensionCount == 3) &&
      (a.OutputPadding[0] != 0 || a.OutputPadding[1] != 0)) {
    return true;
  }
  return a.Mode != 1;
}

// The GEMM-based path of a convolution: weights supplied at each execution take it for the
// listed shapes (or any, without the list), kept weights only as a pointwise product.
bool TriesGemmBased(const ConvolutionRequest& r, const LibraryOptions& options) {
  if (r.gemmEligible != 1 || options.useGemmBasedConvolution != 1) return false;
  if (r.filter.flags != 0) return r.pointwise == 1;
  return options.useShapeList != 1 || IsGemmBasedShape(GemmBasedShapeKey(r, options.adapterInfo));
}

// Rewrites the convolution as a product and asks the selectors with both requests. The derivation
// has to come before the masks, which are built from the derived request. Null is not a final
// refusal, because the caller then tries the direct selectors.
std::unique_ptr<ShaderHolder> CreateGemmBasedShader(const ConvolutionRequest& convolution,
                                                    const LibraryOptions& options) {
  GemmRequest gemm;
  BuildGemmRequestFromConvolution(gemm, convolution);
  DeriveGemmRequest(gemm);
  RequestMasks masks;
  BuildGemmMasks(masks, gemm);
  for (const auto& selector : GemmBasedConvolutionSelectors()) {
    if (selector->IsSupported(gemm, masks, convolution, options)) {
      return selector->CreateShader(gemm, convolution, options);
    }
  }
  return nullptr;
}

// Whether a query states more combinations than its record holds: it describes nothing.
template <class Query>
bool HasTooManyCombinations(const Query& query) {
  return query.Combinations.Count > TORVA::MaxLayoutCombinations;
}

// The innermost dimension of a product's operand must be packed.
bool HasPackedRows(const TensorRecord& t) {
  if (t.dimensionCount == 0 || t.dimensionCount > 5) return false;
  const uint32_t size = t.size[t.dimensionCount - 1], stride = t.stride[t.dimensionCount - 1];
  // A row of two or more elements needs stride 1. A single element may also have stride 0, but
  // stride 4 is refused, and for size 0 the stride does not matter.
  return size >= 2 ? stride == 1 : size != 1 || stride <= 1;
}

}  // namespace

// The caller owns the result and hands it to CleanupGlobals, which deletes it. Only the pointer to
// the adapter information is stored, so that record must outlive the options.
LibraryOptions* CreateOptions(const TORVA::AdapterInfo* adapterInfo) {
  auto* options = new LibraryOptions;
  options->adapterInfo = adapterInfo;
  return options;
}

// The registry is filled only while it is empty, so later calls reuse it even when their options
// differ. The lists are appended to at every call, so CleanupGlobals belongs between two calls to
// keep selectors from appearing twice.
void CreateSelectors(const LibraryOptions& options) {
  KernelRegistry& registry = GlobalRegistry();
  if (registry.empty()) InitKernelRegistry(registry, options.adapterInfo, options);
  AppendConvolutionSelectors(options);
  AppendGemmSelectors();
}

std::unique_ptr<ShaderHolder> CreateConvolutionShader(const LibraryOptions& options,
                                                      const ConvolutionDesc& desc) {
  if (RefusesAttributes(desc.Attributes) || !CheckConvolutionDesc(desc) ||
      desc.InputDesc.DimensionCount != 4) {
    return nullptr;
  }
  ConvolutionRequest request;
  BuildConvolutionRequest(request, desc);
  DeriveConvolutionRequest(request);
  // The shaders divide by the group count and by the rows' pitch of the input they read.
  const TensorRecord& read = request.needsPaddedInput ? request.paddedInput : request.input;
  if (request.groupCount == 0 || read.stride[2] == 0) return nullptr;

  if (TriesGemmBased(request, options)) {
    // When no GEMM-based selector delivers a shader, control falls through to the direct ones.
    if (auto holder = CreateGemmBasedShader(request, options)) return holder;
  }
  RequestMasks masks;
  BuildConvolutionMasks(masks, request);
  for (const auto& selector : ConvolutionSelectors()) {
    // The first acceptance is final: whatever this selector creates is returned, and later ones
    // are not asked.
    if (selector->IsSupported(request, masks, options))
      return selector->CreateShader(request, options);
  }
  return nullptr;
}

std::unique_ptr<ShaderHolder> CreateGemmShader(const LibraryOptions& options,
                                               const GemmDesc& desc) {
  if (TORVA::IsRestrictedActivation(desc.Attributes.Activation) || !CheckGemmDesc(desc)) {
    return nullptr;
  }
  GemmRequest request;
  BuildGemmRequest(request, desc);
  DeriveGemmRequest(request);
  RequestMasks masks;
  BuildGemmMasks(masks, request);
  // C is not held to this rule; only A, B and the output are.
  if (!HasPackedRows(request.a) || !HasPackedRows(request.b) || !HasPackedRows(request.output)) {
    return nullptr;
  }
  for (const auto& selector : GemmSelectors()) {
    if (selector->IsSupported(request, masks, options))
      return selector->CreateShader(request, options);
  }
  return nullptr;
}

std::unique_ptr<ShaderHolder> CreateCopyShader(const TensorRecord& region) {
  return MakeShader<CopyShader>(region);
}

void DescribeConvolutionBindings(const LibraryOptions& options, const ConvolutionQuery& query,
                                 BindingResult& result) {
  // Reset before the checks, so a refused query reports zero bindings.
  result.Count = 0;
  const ConvolutionAttributes& a = query.Attributes;
  if (RefusesAttributes(a) || !CheckConvolutionQuery(query) || query.Input.DimensionCount != 4 ||
      HasTooManyCombinations(query)) {
    return;
  }
  std::array<uint32_t, TORVA::MaxLayoutCombinations> claimed{};
  // One flag for each combination, shared by every selector below so that later ones see what
  // earlier ones marked. The span stays inside the array only because larger counts were refused
  // above.
  const std::span<uint32_t> flags(claimed.data(), query.Combinations.Count);
  const uint64_t count = query.Combinations.Count;

  bool outputPadded = false;
  for (uint32_t i = 0; i < query.Input.UsedDimensions(); ++i)
    outputPadded |= a.OutputPadding[i] != 0;
  if (query.Input.Size[0] == 1 && a.GroupCount == 1 && a.Direction == 0 && a.Stride[0] == 1 &&
      a.Stride[1] == 1 && !outputPadded && options.useGemmBasedConvolution == 1) {
    const auto low = [](uint64_t value) { return static_cast<uint32_t>(value); };
    // The convolution seen as a product: filters by output pixels, with one filter's weights as
    // the inner dimension. A 64x32x3x3 filter with a 56x56 output gives 64, 3136 and 288.
    const GemmQueryView view{
        &query,
        1,
        1,
        low(query.Filter.Size[0]),
        low(query.Output.Size[2] * query.Output.Size[3]),
        low(query.Filter.Size[1] * query.Filter.Size[2] * query.Filter.Size[3])};
    RequestMasks masks;
    BuildGemmBasedQueryMasks(masks, query);
    for (const auto& selector : GemmBasedConvolutionSelectors()) {
      // The count carries over to the direct selectors below, so GEMM-based bindings come first
      // and both loops stop once there are as many results as combinations.
      if (result.Count >= count) break;
      selector->DescribeBindings(view, masks, result, flags, options.adapterInfo, options);
    }
  }
  RequestMasks masks;
  BuildConvolutionQueryMasks(masks, query);
  for (const auto& selector : ConvolutionSelectors()) {
    if (result.Count >= count) break;
    selector->DescribeBindings({&query}, masks, result, flags, options.adapterInfo, options);
  }
}

void DescribeGemmBindings(const LibraryOptions& options, const GemmQuery& query,
                          BindingResult& result) {
  result.Count = 0;
  if (TORVA::IsRestrictedActivation(query.Attributes.Activation) || !CheckGemmQuery(query) ||
      HasTooManyCombinations(query)) {
    return;
  }
  const auto low = [](uint64_t value) { return static_cast<uint32_t>(value); };
  const bool transposeA = TORVA::IsTransposed(query.Attributes.ATransform);
  // The last value is the inner dimension of the product, which a transposed A holds in its rows:
  // a 128x64 A gives 128 when transposed and 64 otherwise.
  const GemmQueryView view{&query,
                           IsQueryMatrixA(query),
                           IsQueryMatrixB(query),
                           low(query.Output.Size[2]),
                           low(query.Output.Size[3]),
                           low(transposeA ? query.A.Size[2] : query.A.Size[3])};
  RequestMasks masks;
  BuildGemmQueryMasks(masks, query);
  std::array<uint32_t, TORVA::MaxLayoutCombinations> claimed{};
  const std::span<uint32_t> flags(claimed.data(), query.Combinations.Count);
  for (const auto& selector : GemmSelectors()) {
    if (result.Count >= query.Combinations.Count) break;
    selector->DescribeBindings(view, masks, result, flags, options.adapterInfo, options);
  }
}

// Takes ownership of the options, which may be null, and deletes them only after the selectors are
// destroyed. The kernel registry is left filled, so a later CreateSelectors does not build it
// again.
void CleanupGlobals(LibraryOptions* options) {
  // Adapters close on any thread, each cleaning up: where no host made selectors, this only
  // reads. The lists keep their storage until unload.
  const auto empty = [](auto& list) {
    if (!list.empty()) list.clear();
  };
  empty(ConvolutionSelectors());
  empty(GemmBasedConvolutionSelectors());
  empty(MaskSelectors());
  empty(GemmSelectors());
  delete options;
}

}  // namespace MLSS
