/*
 * Decides which convolution kernels can serve a request, creates their shaders and describes the
 * bindings they accept for a query. Both selector classes work alike: IsSupported and
 * DescribeBindings first compare the registry entry's masks with the request's, then apply the
 * kernel's own shape rules, and CreateShader builds the shader without testing again.
 * DirectConvolutionSelector branches on its kind, GemmBasedSelector on its registry id. Requests
 * and queries are judged by separate code over shared shape helpers, so a rule changed for one
 * usually has to be changed for the other.
 */
#include "ml/mlss/convolution_selectors.h"

#include "ml/mlss/convolution_shaders.h"
#include "ml/mlss/gemm_shaders.h"
#include "ml/mlss/winograd_shaders.h"

namespace MLSS {
namespace {

using TORVA::ConvolutionQuery;

// One bit per tensor, at its index, to name the tensors that a binding walk tests.
constexpr uint32_t InputBit = 1u << InputIndex, OutputBit = 1u << OutputIndex;

// The output's entry is the top byte of a mask word: 0x02000000 gives 2.
uint8_t OutputByte(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

// The activations that the Winograd kernels apply: 0, 2, 3, 5, 7, 9, 11, 12, 15, 16 and 18.
constexpr uint32_t WinogradActivations = 0x59AAD;

// The shape rules of the Winograd kernels, from sizes that a description or a query gives.
template <class Value>
bool WinogradShapeAccepts(Value inputs, Value outputs, Value height, Value width, bool anyPadding) {
  // The zero counts have to leave here, as both are divisors below.
  if (!anyPadding || inputs == 0 || outputs == 0) return false;
  // This caps inputs at 2048 and outputs, rounded up to a multiple of 8, at 5456, since 5456 x 3 =
  // 16368 still fits and 5464 x 3 = 16392 does not.
  if (inputs * 8 > 16384 || (outputs + 7) / 8 * 8 * 3 > 16384) return false;
  // One side of 14 or more is enough.
  if (height < 14 && width < 14) return false;
  // Whole division lets ratios just under 4 through: 112 to 32 gives 3 and passes, 128 to 32 gives
  // 4 and is refused.
  if (inputs / outputs > 3 || outputs / inputs > 3) return false;
  return height == width || (inputs >= 65 && outputs >= 65);
}

// A tensor that the Winograd kernels write or read densely: in its order, or of neither order.
bool WinogradPacked(const TensorRecord& tensor) {
  // A tensor with neither order bit passes without a density test; one with either bit has to be
  // densely packed.
  return (tensor.layoutCode & (NaturalOrder | ChannelLastOrder)) == 0 || IsDenselyPacked(tensor);
}

bool WinogradAccepts(const ConvolutionRequest& r, const LibraryOptions& options) {
  if (r.filter.size[3] != 3 || r.filter.size[2] != 3) return false;
  const uint32_t inputs = r.input.size[1], outputs = r.output.size[1];
  if (inputs % 16 != 0 || outputs % 16 != 0) return false;
  // The bound of 18 comes first so that the shift stays below the width of the mask. Activation 9
  // finds its bit set and passes, 4 finds it clear and is refused. A request without an activation
  // skips the test.
  if (r.activationAbsent == 0 &&
      (r.activation > 18 || !((WinogradActivations >> r.activation) & 1))) {
    return false;
  }
  const bool padded = r.startPadding[0] || r.startPadding[1] || r.endPadding[0] || r.endPadding[1];
  // The bypass lifts only the size and padding rules; the 3 x 3 filter, the multiples of 16, the
  // activation and the packing still hold.
  if (!options.bypassShapeRules &&
      !WinogradShapeAccepts(inputs, outputs, r.input.size[2], r.input.size[3], padded)) {
    return false;
  }
  return WinogradPacked(r.bias) && WinogradPacked(r.output);
}

// Repeats the filter and channel tests of WinogradAccepts on the query's 64-bit sizes, so the two
// have to stay equal for a query to agree with creation.
bool WinogradQueryAccepts(const ConvolutionQuery& q, const LibraryOptions& options) {
  if (q.Filter.Size[3] != 3 || q.Filter.Size[2] != 3) return false;
  const uint64_t inputs = q.Input.Size[1], outputs = q.Output.Size[1];
  if (inputs % 16 != 0 || outputs % 16 != 0) return false;
  const auto& a = q.Attributes;
  const bool padded = a.StartPadding[0] || a.StartPadding[1] || a.EndPadding[0] || a.EndPadding[1];
  return options.bypassShapeRules ||
         WinogradShapeAccepts(inputs, outputs, q.Input.Size[2], q.Input.Size[3], padded);
}

// The tensors of a convolution query, the bias only when present.
BindingWalk WalkOf(const ConvolutionQuery& q, uint32_t tested,
                   const std::array<uint64_t, 4>& layoutMasks) {
  // The walk points into the query, which has to outlive it. An absent bias leaves a null in its
  // place, so the output stays fourth and the layout masks still line up.
  return {q.Combinations,
          {&q.Input, &q.Filter, q.Bias.Present() ? &q.Bias.Desc : nullptr, &q.Output},
          tested,
          layoutMasks};
}

constexpr std::array<uint64_t, 4> AnyLayouts = {AnyLayoutMask, AnyLayoutMask, AnyLayoutMask,
                                                AnyLayoutMask};

}  // namespace

std::unique_ptr<ShaderHolder> DirectConvolutionSelector::CreateShader(
    const ConvolutionRequest& request, const LibraryOptions& options) const {
  switch (m_kind) {
    case DirectConvolution::Winograd:
      return MakeShader<ConvolutionWinogradShader>(request, Winograd6x3Id, options);
    case DirectConvolution::GemmLikeFromHash:
      return MakeShader<ConvolutionGemmLikeShader>(request, options);
    case DirectConvolution::Bfyx: break;
  }
  // Bfyx leaves the switch to arrive here, which also gives the function a return on every path.
  return MakeShader<ConvolutionShaderBFYX_OS_IYX_OSV16>(request, options);
}

bool DirectConvolutionSelector::IsSupported(const ConvolutionRequest& request,
                                            const RequestMasks& requestMasks,
                                            const LibraryOptions& options) const {
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, LayoutWord, FlagsWord, BroadcastWord})) {
    return false;
  }
  switch (m_kind) {
    case DirectConvolution::Winograd: return WinogradAccepts(request, options);
    // The shape is judged through a key made from the request, not by rules written here.
    case DirectConvolution::GemmLikeFromHash: return IsGemmLikeShape(GemmLikeShapeKey(request));
    case DirectConvolution::Bfyx: break;
  }
  // No half kernel writes a channel-last output.
  return !(OutputByte(requestMasks.dataType) == Float16Bit &&
           OutputByte(requestMasks.layout) == ChannelLastOrder);
}

void DirectConvolutionSelector::DescribeBindings(const ConvolutionQueryView& view,
                                                 const RequestMasks& requestMasks,
                                                 BindingResult& result, std::span<uint32_t> claimed,
                                                 const TORVA::AdapterInfo*,
                                                 const LibraryOptions& options) const {
  // The layout word is left out, unlike in IsSupported, because a query offers several layout
  // combinations and each is judged on its own below. A refusal returns with the result untouched.
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, FlagsWord, BroadcastWord})) return;
  const ConvolutionQuery& q = *view.query;
  switch (m_kind) {
    case DirectConvolution::Winograd: {
      if (!WinogradQueryAccepts(q, options)) return;
      // The masks follow the order of WalkOf: input, filter, bias, output.
      const std::array<uint64_t, 4> layouts = {AnyLayoutMask, AnyLayoutMask, 0, 0};
      DescribeCombinations(WalkOf(q, InputBit | OutputBit, layouts), masks, result, claimed,
                           options);
      return;
    }
    case DirectConvolution::GemmLikeFromHash:
      DescribeCombinations(WalkOf(q, InputBit | OutputBit, AnyLayouts), masks, result, claimed,
                           options);
      return;
    case DirectConvolution::Bfyx: break;
  }
  // The query's side of the half-precision rule in IsSupported: the data type comes from the
  // request's masks, but the layout from each combination, so only the combinations with an NHWC
  // output are dropped.
  const bool halfOutput = OutputByte(requestMasks.dataType) == Float16Bit;
  const auto nhwc = static_cast<uint64_t>(TORVA::TensorLayout::Nhwc);
  DescribeCombinations(
      WalkOf(q, InputBit | OutputBit, AnyLayouts), masks, result, claimed, options,
      [&](uint32_t i) { return !(halfOutput && q.Combinations.Layouts[i][OutputIndex] == nhwc); });
}

// Splits the shapes three ways: m > k, then n < k, then m <= k <= n. Kernel 13 takes only products
// that are not aligned, 14 and 15 only aligned ones, so 13 never competes with them. An id other
// than 13 or 14 is judged by the rules of 15.
bool TiledShapeAccepts(uint32_t id, uint32_t m, uint32_t n, uint32_t k) {
  const bool aligned = k % 4 == 0 && n % 16 == 0;
  if (id == 13) {
    if (aligned) return false;
    if (m > k) {
      // With m = 100, n = 200 and k = 50, k is no multiple of 4, m > k and n >= k, so the second
      // set of limits applies and accepts.
      return n < k ? m >= 720 && n >= 32 && k >= 256 : m >= 64 && n >= 196 && k >= 48;
    }
    if (n < k) return (m >= 128 && n >= 289 && k >= 1024) || (n >= 196 && m >= 512 && m == k);
    return m >= 64 && n >= 720 && k >= 64;
  }
  if (!aligned) return false;
  if (id == 14) {
    if (m > k) {
      // The tall shapes are divided by m: 256 to 1023 here, 1024 and more for kernel 15.
      return k <= n && n < 512 && k >= 64 && m >= 256 && m <= 1023 && (m == n || k == n);
    }
    if (n < k) return m >= 384 && n >= 64 && k >= 1536;
    // Rounding down sorts n into bands of 256, so 768 stands for 768 to 1023: m = 100, n = 800, k
    // = 128 passes on the second test below.
    const uint32_t rounded = n / 256 * 256;
    if (m < 64 && n >= 784 && k >= 64) return true;
    if (m >= 64 && rounded == 768 && k >= 64) return true;
    return rounded == 256 || (m == k && rounded == 512);
  }
  if (m > k) return k <= n && n < 512 && k >= 64 && m >= 1024 && (m == n || k == n);
  if (n < k) return m >= 512 && n >= 512 && k > 1024;
  // The one excluded shape, m = 64, n = 784, k = 192, is still accepted by kernel 14, through its
  // 768 band.
  return m >= 64 && n >= 784 && k >= 64 && !(n == 784 && m == 64 && k == 192);
}

namespace {

// The dispatch shape of each GEMM-based kernel: swapped inputs, local size and extents.
GemmDispatchShape BasedShapeOf(uint32_t id, const GemmRequest& gemm) {
  // The values are positional and have to follow the field order of GemmDispatchShape. They serve
  // kernel 8 unchanged; the cases below replace only what differs, so 14 keeps the local width and
  // 15 the whole local size.
  GemmDispatchShape shape{
      gemm.output.size[2], gemm.output.size[3], gemm.a.size[3], 0, 8, 4, 4, 8, 0};
  switch (id) {
    case 7: shape.swapInputs = 1; break;
    case 13:
      shape.localWidth = 16;
      shape.localHeight = 1;
      shape.extentX = 1;
      shape.extentY = 16;
      break;
    case 14:
      shape.localHeight = 1;
      shape.extentX = 2;
      shape.extentY = 16;
      break;
    case 15:
      shape.extentX = 2;
      shape.extentY = 16;
      break;
    default: break;
  }
  return shape;
}

}  // namespace

std::unique_ptr<ShaderHolder> GemmBasedSelector::CreateShader(const GemmRequest& gemm,
                                                              const ConvolutionRequest& convolution,
                                                              const LibraryOptions&) const {
  return MakeShader<GemmGenericShader>(gemm, RegistryEntry(m_id), BasedShapeOf(m_id, gemm),
                                       convolution);
}

bool GemmBasedSelector::Accepts(bool keptWeights, uint32_t m, uint32_t n, uint32_t k,
                                const LibraryOptions& options) const {
  // The tiled kernels serve kept weights; the others weights supplied at each execution.
  const bool tiled = m_id == 13 || m_id == 14 || m_id == 15;
  // Tiled kernels and kept weights have to come together; either without the other is refused.
  if (keptWeights != tiled) return false;
  // Kernel 8 keeps its multiples even under the bypass: m = 64, n = 96, k = 48 passes, k = 40 does
  // not. Kernel 7 takes any shape.
  if (m_id == 8) return m % 32 == 0 && n % 32 == 0 && k % 16 == 0;
  return !tiled || options.bypassShapeRules || TiledShapeAccepts(m_id, m, n, k);
}

bool GemmBasedSelector::IsSupported(const GemmRequest& gemm, const RequestMasks& requestMasks,
                                    const ConvolutionRequest& convolution,
                                    const LibraryOptions& options) const {
  const bool keptWeights = convolution.filter.flags != 0;
  // The tiled ids are listed here and in Accepts, so a new one has to join both.
  const bool tiled = m_id == 13 || m_id == 14 || m_id == 15;
  if (keptWeights != tiled) return false;
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, LayoutWord, FlagsWord, BroadcastWord})) {
    return false;
  }
  return Accepts(keptWeights, gemm.m, gemm.n, gemm.k, options);
}

void GemmBasedSelector::DescribeBindings(const GemmQueryView& view,
                                         const RequestMasks& requestMasks, BindingResult& result,
                                         std::span<uint32_t> claimed, const TORVA::AdapterInfo*,
                                         const LibraryOptions& options) const {
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, FlagsWord, BroadcastWord})) return;
  // The view's query pointer has to lead to a ConvolutionQuery, since the cast does not check it.
  const auto& q = *static_cast<const ConvolutionQuery*>(view.query);
  // Any non-zero flags count as kept weights, static and managed alike, as in IsSupported.
  if (!Accepts(q.Filter.Flags != 0, view.m, view.n, view.k, options)) return;
  DescribeCombinations(WalkOf(q, AllTensors, {0, 0, 0, 0}), masks, result, claimed, options);
}

}  // namespace MLSS
