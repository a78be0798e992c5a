/*
 * Turns host descriptions into request records and capability masks. For a description, the Check
 * functions decide acceptance, the Build functions narrow it to 32 bits, the Derive functions
 * classify layouts, fill missing strides and settle padding and shape facts, and the mask and key
 * functions read the outcome, so they need a derived record. A query goes from its check straight
 * to masks, because its strides are flags and leave nothing to derive. The two routes share the
 * meaning of the mask bits, so a change to one needs its counterpart in the other.
 */
#include "ml/mlss/request.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ml/metacommand/checks.h"
#include "ml/mlss/registry.h"

namespace MLSS {
namespace {

using TORVA::MetaCommandTensorDesc;
using TORVA::ShortTensorDesc;

constexpr uint32_t Fits32 = std::numeric_limits<uint32_t>::max();

uint32_t Low(uint64_t value) { return static_cast<uint32_t>(value); }

// A record holds five sizes and strides; the cap keeps loops over a larger count inside the
// arrays.
uint32_t UsedOf(uint32_t dimensionCount) { return std::min(dimensionCount, 5u); }

// Acceptance of one tensor of a description or a query. The kernels index the batch, channel and
// two spatial dimensions, and hold sizes and strides in 32 bits: a present tensor needs four
// dimensions and values that fit.
template <class Tensor>
bool IsUsable(const Tensor& tensor) {
  if (tensor.DimensionCount < 4 || tensor.DimensionCount > 5) return false;
  // PlanPaddedInput takes an output size minus one in unsigned arithmetic, which would wrap for an
  // empty tensor.
  if (tensor.GetNumElements() == 0) return false;
  for (uint32_t d = 0; d < tensor.UsedDimensions(); ++d) {
    if (tensor.Size[d] > Fits32 || tensor.Stride[d] > Fits32) return false;
  }
  return true;
}

// These two values bar the input and output of a convolution and the output of a GEMM. Filters,
// biases and the GEMM operands may carry them.
bool IsStoredFlag(uint64_t flags) { return flags == 1 || flags == 2; }

template <class Desc>
bool AcceptsConvolution(const Desc& input, const Desc& filter, const TORVA::Optional<Desc>& bias,
                        const Desc& output, const TORVA::ConvolutionAttributes& attributes) {
  // The attribute arrays hold three spatial dimensions.
  if (attributes.DimensionCount != 2 && attributes.DimensionCount != 3) return false;
  // Comes before the tests that read Size[2] and Size[3], since it establishes that those
  // dimensions exist. The bias is looked at when IsNull is 0.
  if (!IsUsable(input) || !IsUsable(filter) || !IsUsable(output)) return false;
  if (bias.IsNull == 0 && !IsUsable(bias.Desc)) return false;
  if (IsStoredFlag(input.Flags) || IsStoredFlag(output.Flags)) return false;
  if (input.IsBroadcasted() || output.IsBroadcasted()) return false;
  return filter.Size[2] <= 16 && filter.Size[3] <= 16;
}

template <class Desc>
bool AcceptsGemm(const Desc& a, const Desc& b, const TORVA::Optional<Desc>& c, const Desc& output,
                 const TORVA::GemmAttributes& attributes) {
  if (TORVA::IsRestrictedActivation(attributes.Activation)) return false;
  if (!IsUsable(a) || !IsUsable(b) || !IsUsable(output)) return false;
  if (c.IsNull == 0 && !IsUsable(c.Desc)) return false;
  if (IsStoredFlag(output.Flags)) return false;
  // C is left out of the test: a bias spread over the columns is a broadcast by design, as in
  // BuildGemmRequestFromConvolution.
  return !a.IsBroadcasted() && !b.IsBroadcasted() && !output.IsBroadcasted();
}

TensorRecord RecordOf(const MetaCommandTensorDesc& desc) {
  // Layout code and broadcast bits stay 0 until ClassifyTensor sets them. Five entries are copied
  // whatever the dimension count, so those past the count carry no meaning.
  TensorRecord record{};
  record.dataType = DataTypeBit(desc.DataType);
  record.dimensionCount = Low(desc.DimensionCount);
  for (uint32_t d = 0; d < 5; ++d) {
    record.size[d] = Low(desc.Size[d]);
    record.stride[d] = Low(desc.Stride[d]);
    record.strideAlignment[d] = Low(desc.StrideAlignment[d]);
  }
  record.baseAlignment = Low(desc.BaseAlignmentInBytes);
  record.physicalSize = desc.PhysicalSizeInElements;
  record.flags = desc.Flags != 0 ? 2 : 0;
  return record;
}

// Activation fields of a request: none is kept as code 0 and zero parameters.
template <class Request>
void CopyActivation(Request& request, const TORVA::OptionalActivation& activation) {
  const bool none = activation.IsNull != 0;
  // Taking the minimum in 64 bits, before the cast, keeps a huge function value from wrapping into
  // a valid code.
  request.activation =
      none ? 0 : static_cast<uint32_t>(std::min<uint64_t>(activation.Function, NoActivationCode));
  request.activationParam0 = none ? 0.0f : activation.Alpha;
  request.activationParam1 = none ? 0.0f : activation.Beta;
  request.activationAbsent = activation.IsNull == 1;
}

// A code can hold both orders at once, so it is tested by bit and not by equality. Sizes 1, 8, 1,
// 1 with strides 8, 1, 1, 1 satisfy both.
bool Has(uint8_t code, uint8_t order) { return (code & order) != 0; }

// The dimensions from the innermost outwards, by the order that their strides follow.
struct PackingOrder {
  uint32_t Dimensions[5];
  uint32_t Count;
};

PackingOrder InnermostFirst(uint32_t dimensionCount, uint8_t order) {
  // Four dimensions run 3, 2, 1, 0 in natural order and 1, 3, 2, 0 with the channel innermost.
  // FillPackedStrides has made sure that the count is 4 or 5, which keeps the array in bounds.
  if (order == NaturalOrder) {
    PackingOrder packing{{}, dimensionCount};
    for (uint32_t i = 0; i < dimensionCount; ++i) packing.Dimensions[i] = dimensionCount - 1 - i;
    return packing;
  }
  if (dimensionCount == 4) return {{1, 3, 2, 0}, 4};
  return {{1, 4, 3, 2, 0}, 5};
}

void FillPackedStrides(TensorRecord& record, uint8_t order) {
  const uint32_t count = record.dimensionCount;
  if (count == 4 || count == 5) {
    const PackingOrder packing = InnermostFirst(count, order);
    // Going outwards lets each filled stride build on the one inside it. Sizes 1, 8, 1, 4 with
    // strides 0, 4, 0, 1 become 32, 4, 4, 1 in natural order. A zero stride on a size above 1 is a
    // broadcast and is left alone.
    for (uint32_t i = 0; i < packing.Count; ++i) {
      const uint32_t d = packing.Dimensions[i];
      if (record.stride[d] != 0 || record.size[d] != 1) continue;
      const uint32_t inner = i == 0 ? 0 : packing.Dimensions[i - 1];
      record.stride[d] = i == 0 ? 1 : record.stride[inner] * record.size[inner];
    }
  }
  record.layoutCode = order;
}

// The walk of both layout tests: from the first dimension that is not trivial, no stride may
// exceed the one before it.
bool FollowsOrder(const TensorRecord& record, const uint32_t* order, uint32_t count) {
  uint32_t i = 0;
  while (i < count && record.size[order[i]] == 1 && record.stride[order[i]] == 0) ++i;
  if (i == count) return true;
  uint32_t previous = record.stride[order[i]];
  for (++i; i < count; ++i) {
    const uint32_t s = record.stride[order[i]];
    // A zero stride belongs to a broadcast or trivial dimension and says nothing about order. For
    // sizes 1, 3, 4, 5 with strides 60, 1, 15, 3 the natural walk fails at 1 before 15, while the
    // channel-last one sees 60, 15, 3, 1 and succeeds.
    if (s == 0) continue;
    if (previous < s) return false;
    previous = s;
  }
  return true;
}

void ClassifyAndFill(TensorRecord& record) {
  // Classification has to see the strides as the host gave them, because filling replaces the
  // zeros by which it knows trivial dimensions. Natural order is asked first, so a tensor that
  // fits both becomes natural, which IsGemmEligible requires.
  ClassifyTensor(record);
  if (Has(record.layoutCode, NaturalOrder)) {
    FillPackedStridesNchw(record);
  } else if (Has(record.layoutCode, ChannelLastOrder)) {
    FillPackedStridesNhwc(record);
  }
}

}  // namespace

// Needs the layout code and filled strides. In natural order, sizes 1, 3, 4, 5 are dense with
// strides 60, 20, 5, 1. The batch size plays no part, as no stride is built on it.
bool IsDenselyPacked(const TensorRecord& t) {
  const uint32_t n = t.dimensionCount;
  if (Has(t.layoutCode, NaturalOrder)) {
    if (n == 0 || n > 5 || t.stride[n - 1] != 1) return false;
    for (uint32_t i = n - 1; i >= 1; --i) {
      if (t.stride[i - 1] != t.size[i] * t.stride[i]) return false;
    }
    return true;
  }
  // Here the channel has stride 1, and width, height and batch build on it in turn: the same sizes
  // need strides 60, 1, 15, 3.
  if (!Has(t.layoutCode, ChannelLastOrder) || t.stride[1] != 1) return false;
  if (n == 4) {
    return t.stride[3] == t.size[1] && t.stride[2] == t.size[3] * t.stride[3] &&
           t.stride[0] == t.size[2] * t.stride[2];
  }
  if (n == 5) {
    return t.stride[4] == t.size[1] && t.stride[3] == t.size[4] * t.stride[4] &&
           t.stride[2] == t.size[3] * t.stride[3] && t.stride[0] == t.size[2] * t.stride[2];
  }
  return false;
}

namespace {

// Whether the data types of the tensors agree, and with the precision. The pairs of the common
// type's bit and the precision's bit that agree:
struct TypePrecision {
  uint32_t Type, Precision;
};
// Types and precisions number their bits differently, so comparing them directly would not do:
// type bit 4 goes with precision bit 8, and type bit 8 with precision bit 32.
constexpr TypePrecision RequestPairs[] = {{1, 1}, {2, 2}, {4, 8}, {8, 32}, {16, 16}, {32, 64}};

bool TypesDisagree(uint32_t common, std::initializer_list<uint32_t> others, uint32_t precision) {
  for (uint32_t type : others) {
    if (type != common) return true;
  }
  for (const TypePrecision& pair : RequestPairs) {
    if (pair.Type == common) return pair.Precision != precision;
  }
  return false;  // A type without a pair sets nothing.
}

// The innermost spatial index first: bit `first` from index count - 1, then outwards.
uint32_t SpatialBits(const uint32_t* values, uint32_t count, uint32_t first,
                     bool (*set)(uint32_t)) {
  // Strides of 1 for the height and 2 for the width, with first at 4, set bit 4 for the width and
  // leave bit 5 clear.
  uint32_t bits = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (set(values[count - 1 - i])) bits |= 1u << (first + i);
  }
  return bits;
}

template <class Value>
uint32_t SpatialBitsOf(const std::array<Value, 3>& values, uint32_t count, uint32_t first,
                       bool (*set)(uint32_t)) {
  uint32_t lows[3];
  for (uint32_t i = 0; i < 3; ++i) lows[i] = Low(values[i]);
  return SpatialBits(lows, count, first, set);
}

bool AtLeastTwo(uint32_t value) { return value >= 2; }
bool NonZero(uint32_t value) { return value != 0; }

uint32_t ConvolutionPrecisionBit(uint64_t precision) {
  return precision <= 4 ? 1u << precision : 0;
}

uint32_t GemmPrecisionBit(uint64_t precision) {
  // Convolution and GEMM number their precisions differently but share the bits: value 3 there and
  // value 2 here both give 8. That lets BuildGemmRequestFromConvolution copy the bit unchanged.
  constexpr uint32_t Bits[] = {1, 2, 8, 16, 32, 64};
  return precision < std::size(Bits) ? Bits[precision] : 0;
}

uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // The first tensor takes the lowest byte. The top one is widened to unsigned first, because
  // shifting it as an int could reach the sign bit.
  return b0 | (b1 << 8) | (b2 << 16) | (uint32_t{b3} << 24);
}

uint8_t FlagBit(uint64_t flag, uint8_t bit) { return (flag & 1) ? bit : 0; }

// The broadcast byte of a query tensor, whose strides are flags.
uint8_t QueryBroadcast(const ShortTensorDesc& t) {
  uint8_t bits = FlagBit(t.Stride[0], BroadcastN) | FlagBit(t.Stride[1], BroadcastC);
  // Index 2 is the height of a four-dimensional tensor and the depth of a five-dimensional one, so
  // the spatial bits depend on the count.
  if (t.DimensionCount == 4) {
    return bits | FlagBit(t.Stride[2], BroadcastH) | FlagBit(t.Stride[3], BroadcastW);
  }
  return bits | FlagBit(t.Stride[2], BroadcastD) | FlagBit(t.Stride[3], BroadcastH) |
         FlagBit(t.Stride[4], BroadcastW);
}

uint8_t OptionalBroadcast(const TORVA::Optional<ShortTensorDesc>& t) {
  return t.Present() ? QueryBroadcast(t.Desc) : uint8_t{0};
}

uint8_t QueryType(const ShortTensorDesc& t) {
  return static_cast<uint8_t>(DataTypeBit(t.DataType));
}

uint8_t OptionalType(const TORVA::Optional<ShortTensorDesc>& t) {
  return t.Present() ? QueryType(t.Desc) : uint8_t{0};
}

// Data types of a query, as description values, and whether they and the precision agree.
bool QueryTypesDisagree(std::initializer_list<const ShortTensorDesc*> tensors,
                        const TORVA::Optional<ShortTensorDesc>& optional) {
  const uint64_t common = (*tensors.begin())->DataType;
  for (const ShortTensorDesc* t : tensors) {
    if (t->DataType != common) return true;
  }
  return optional.Present() && optional.Desc.DataType != common;
}

template <class T>
bool IsMatrixA(const T& size2, const T& size3, bool transposed) {
  // One row or one column makes a vector, with one exception: an untransposed 4 by 1 A still
  // counts as a matrix. 1 by 4, 1 by 1 and a transposed 4 by 1 are vectors.
  if (size2 != 1 && size3 != 1) return true;
  return !transposed && size2 != 1 && size3 == 1;
}

template <class T>
bool IsMatrixB(const T& size2, const T& size3, bool transposed) {
  // The mirror of IsMatrixA: here the untransposed 1 by 4 counts as a matrix, and 4 by 1 is a
  // vector.
  if (size2 != 1 && size3 != 1) return true;
  return !transposed && size2 == 1 && size3 != 1;
}

uint32_t DataTypeIndex(uint32_t bit) {
  switch (bit) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 6;
    case 16: return 3;
    case 32: return 7;
    default: return 8;
  }
}

// The shape sets are searched by these hashes, so the number and order of the fields are part of
// the key. Dropping even a constant 0 would change it.
template <size_t Count>
uint64_t HashFields(const std::array<uint32_t, Count>& fields) {
  // Each field is a 64-bit value zero-extended from 32 bits, low word first.
  std::array<uint32_t, Count * 2> words{};
  for (size_t i = 0; i < Count; ++i) words[2 * i] = fields[i];
  return ParameterHash(words);
}

}  // namespace

uint32_t DataTypeBit(uint64_t dataType) {
  // Values 4 and 5, like those past the table, have no bit and give 0, for which ElementSizeOfBit
  // returns a size of 0.
  constexpr uint32_t Bits[] = {1, 2, 4, 16, 0, 0, 8, 32};
  return dataType < std::size(Bits) ? Bits[dataType] : 0;
}

uint32_t ElementSizeOfBit(uint32_t dataTypeBit) {
  switch (dataTypeBit) {
    case 1:
    case 4:
    case 16: return 4;
    case 2: return 2;
    case 8:
    case 32: return 1;
    default: return 0;
  }
}

bool CheckConvolutionDesc(const ConvolutionDesc& desc) {
  return AcceptsConvolution(desc.InputDesc, desc.FilterDesc, desc.BiasDesc, desc.OutputDesc,
                            desc.Attributes);
}

bool CheckGemmDesc(const GemmDesc& desc) {
  return AcceptsGemm(desc.ADesc, desc.BDesc, desc.CDesc, desc.OutputDesc, desc.Attributes);
}

bool CheckConvolutionQuery(const ConvolutionQuery& query) {
  return AcceptsConvolution(query.Input, query.Filter, query.Bias, query.Output, query.Attributes);
}

bool CheckGemmQuery(const GemmQuery& query) {
  return AcceptsGemm(query.A, query.B, query.C, query.Output, query.Attributes);
}

void CopyConvolutionAttributes(ConvolutionRequest& request,
                               const TORVA::ConvolutionAttributes& attributes) {
  request.crossCorrelation = attributes.Mode != 0;
  request.backward = attributes.Direction == 1;
  request.precision = ConvolutionPrecisionBit(attributes.Precision);
  for (uint32_t i = 0; i < 3; ++i) {
    request.strides[i] = Low(attributes.Stride[i]);
    request.dilations[i] = Low(attributes.Dilation[i]);
    request.startPadding[i] = Low(attributes.StartPadding[i]);
    request.endPadding[i] = Low(attributes.EndPadding[i]);
    // Output padding is indexed by tensor dimension, batch and channel first, while the other
    // arrays start at the outermost spatial one; hence the step of 2.
    request.outputPadding[i] = Low(attributes.OutputPadding[i + 2]);
  }
  request.spatialDimensionCount = Low(attributes.DimensionCount);
  request.groupCount = Low(attributes.GroupCount);
  CopyActivation(request, attributes.Activation);
}

void BuildConvolutionRequest(ConvolutionRequest& request, const ConvolutionDesc& desc) {
  // Clearing first leaves an absent bias as a zeroed record, so it adds no bits to the masks, and
  // drops whatever an earlier use derived.
  request = {};
  request.input = RecordOf(desc.InputDesc);
  request.filter = RecordOf(desc.FilterDesc);
  if (desc.BiasDesc.IsNull == 0) request.bias = RecordOf(desc.BiasDesc.Desc);
  request.biasAbsent = desc.BiasDesc.IsNull == 1;
  request.output = RecordOf(desc.OutputDesc);
  CopyConvolutionAttributes(request, desc.Attributes);
}

void BuildGemmRequest(GemmRequest& request, const GemmDesc& desc) {
  request = {};
  request.a = RecordOf(desc.ADesc);
  request.b = RecordOf(desc.BDesc);
  if (desc.CDesc.IsNull == 0) request.c = RecordOf(desc.CDesc.Desc);
  request.cAbsent = desc.CDesc.IsNull == 1;
  request.output = RecordOf(desc.OutputDesc);
  const TORVA::GemmAttributes& attributes = desc.Attributes;
  request.precision = GemmPrecisionBit(attributes.Precision);
  request.transposeA = attributes.ATransform == 1;
  request.transposeB = attributes.BTransform == 1;
  request.alpha = attributes.Alpha;
  request.beta = attributes.Beta;
  CopyActivation(request, attributes.Activation);
}

void ClassifyTensor(TensorRecord& record) {
  record.broadcastBits = 0;
  const uint32_t count = UsedOf(record.dimensionCount);
  if (count == 0) {
    record.layoutCode = NoDimension;
    return;
  }
  if (count == 4 || count == 5) {
    constexpr uint8_t Bits4[] = {BroadcastN, BroadcastC, BroadcastH, BroadcastW};
    constexpr uint8_t Bits5[] = {BroadcastN, BroadcastC, BroadcastD, BroadcastH, BroadcastW};
    // A zero stride makes a broadcast when the size is not 1; on a size of 1 it just marks the
    // dimension as trivial.
    for (uint32_t d = 0; d < count; ++d) {
      if (record.size[d] != 1 && record.stride[d] == 0) {
        record.broadcastBits |= count == 4 ? Bits4[d] : Bits5[d];
      }
    }
  }
  bool anyDimension = false;
  for (uint32_t d = 0; d < count; ++d) {
    anyDimension |= !(record.size[d] == 1 && record.stride[d] == 0);
  }
  if (!anyDimension) {
    record.layoutCode = NoDimension;
    return;
  }
  constexpr uint32_t Natural[] = {0, 1, 2, 3, 4};
  constexpr uint32_t ChannelLast4[] = {0, 2, 3, 1};
  constexpr uint32_t ChannelLast5[] = {0, 2, 3, 4, 1};
  uint8_t code = FollowsOrder(record, Natural, count) ? NaturalOrder : 0;
  if ((count == 4 && FollowsOrder(record, ChannelLast4, 4)) ||
      (count == 5 && FollowsOrder(record, ChannelLast5, 5))) {
    code |= ChannelLastOrder;
  }
  record.layoutCode = code ? code : NeitherOrder;
}

void FillPackedStridesNchw(TensorRecord& record) { FillPackedStrides(record, NaturalOrder); }

void FillPackedStridesNhwc(TensorRecord& record) { FillPackedStrides(record, ChannelLastOrder); }

// Decides whether the convolution needs a padded copy of its input and plans that copy's strides.
// Relies on the input's layout code and filled strides, so it runs after classification.
void PlanPaddedInput(ConvolutionRequest& r) {
  const TensorRecord& in = r.input;
  const uint32_t spatial = in.dimensionCount == 5 ? 3 : 2;
  uint32_t extent[3] = {}, padding[3] = {};
  for (uint32_t i = 0; i < spatial; ++i) {
    // What the filter spans in the input itself, padding taken off. An output of 224 with stride
    // 1, a filter of 3, dilation 1 and padding of 1 on each side gives 223 + 3 - 2 = 224.
    extent[i] = (r.output.size[i + 2] - 1) * r.strides[i] + r.dilations[i] * r.filter.size[i + 2] -
                r.startPadding[i] - r.endPadding[i];
    padding[i] = r.startPadding[i] + r.endPadding[i];
  }

  // A broadcast input goes through the copy too, where the strides planned below replace its
  // zeros.
  bool padded = in.broadcastBits != 0;
  for (uint32_t i = 0; i < std::min(r.spatialDimensionCount, 3u); ++i) {
    padded |= r.startPadding[i] != 0 || r.endPadding[i] != 0;
  }
  const bool natural = Has(in.layoutCode, NaturalOrder);
  // Even without padding the filter may run past the end of the input. No copy is needed if the
  // strides leave room for that: capacity counts the elements that fit before the next row or
  // plane begins. With a width of 224 and an extent of 230, a row stride of 256 has room, and one
  // of 224 calls for the copy.
  if (!padded && (natural || Has(in.layoutCode, ChannelLastOrder))) {
    // Capacity of W, H and D, innermost first, in elements.
    const uint32_t* s = in.stride;
    uint32_t capacity[3];
    if (natural) {
      capacity[0] = s[spatial];
      capacity[1] = QuotientOrZero(s[spatial - 1], s[spatial]);
      capacity[2] = QuotientOrZero(s[1], s[2]);
    } else if (spatial == 2) {
      capacity[0] = QuotientOrZero(s[2], s[3]);
      capacity[1] = QuotientOrZero(s[0], s[2]);
    } else {
      capacity[0] = QuotientOrZero(s[3], s[4]);
      capacity[1] = QuotientOrZero(s[2], s[3]);
      capacity[2] = QuotientOrZero(s[0], s[2]);
    }
    for (uint32_t j = 0; j < spatial; ++j) {
      // Capacities run from the innermost dimension and attributes from the outermost, so the
      // index is turned round.
      const uint32_t i = spatial - 1 - j;  // Of the attributes.
      const uint32_t size = in.size[i + 2];
      if (extent[i] == size || extent[i] <= capacity[j]) continue;
      padded = true;
      break;
    }
  }
  r.needsPaddedInput = padded;
  if (!padded) return;

  // From here on just the strides change. Sizes and physical size stay those of the input, and
  // Padding recovers the padded extent from the strides.
  r.paddedInput = in;
  if (!natural && !Has(in.layoutCode, ChannelLastOrder)) return;
  uint32_t* s = r.paddedInput.stride;
  // Taking the larger one keeps input that the last filter step does not reach. Input 224, stride
  // 2, filter 3 and padding 1 + 1 have an output of 112 and an extent of 111 * 2 + 3 - 2 = 223,
  // and the row holds 2 + 224 = 226.
  auto held = [&](uint32_t i) { return padding[i] + std::max(in.size[i + 2], extent[i]); };
  if (natural && spatial == 2) {
    // For 3 channels and 226 held both ways the strides from the innermost out are 1, 226, 51076
    // and 153228. Channel-last, the same image gets 1 for the channel, 3 for the width, 678 for a
    // row and 153228 for the batch.
    s[3] = 1;
    s[2] = held(1);
    s[1] = held(0) * s[2];
    s[0] = s[1] * in.size[1];
  } else if (natural) {
    s[4] = 1;
    s[3] = held(2);
    s[2] = held(1) * s[3];
    s[1] = held(0) * s[2];
    s[0] = s[1] * in.size[1];
  } else if (spatial == 2) {
    s[1] = 1;
    s[3] = in.size[1];
    s[2] = held(1) * in.size[1];
    s[0] = held(0) * s[2];
  } else {
    s[1] = 1;
    s[4] = in.size[1];
    s[3] = held(2) * in.size[1];
    s[2] = held(1) * s[3];
    s[0] = held(0) * s[2];
  }
}

// Tells whether the convolution can be written as a matrix product. Filter and output are reread
// as matrices in place, which is why dense natural order is required. Padding and dilation are no
// obstacle, as the expansion pass takes both as arguments.
bool IsGemmEligible(const ConvolutionRequest& r) {
  if (r.input.size[0] != 1) return false;
  if (!IsDenselyPacked(r.filter) || !IsDenselyPacked(r.input) || !IsDenselyPacked(r.output)) {
    return false;
  }
  if (!Has(r.input.layoutCode, NaturalOrder) || !Has(r.filter.layoutCode, NaturalOrder) ||
      !Has(r.output.layoutCode, NaturalOrder)) {
    return false;
  }
  if (r.groupCount != 1 || r.crossCorrelation != 1 || r.backward != 0 || r.strides[0] != 1 ||
      r.strides[1] != 1) {
    return false;
  }
  if (r.outputPadding[0] != 0 || r.outputPadding[1] != 0) return false;
  return r.spatialDimensionCount == 2 || r.outputPadding[2] == 0;
}

// The order matters: padding and eligibility read the codes and strides that classification
// leaves, and pointwise depends on both of their results.
void DeriveConvolutionRequest(ConvolutionRequest& r) {
  ClassifyAndFill(r.input);
  ClassifyAndFill(r.filter);
  if (r.biasAbsent != 1) ClassifyAndFill(r.bias);
  ClassifyAndFill(r.output);
  PlanPaddedInput(r);
  r.gemmEligible = IsGemmEligible(r);
  r.pointwise = 0;
  if (!r.gemmEligible || r.needsPaddedInput) return;
  const uint32_t spatial = r.filter.dimensionCount == 4 ? 2 : 3;
  bool unit = true;
  for (uint32_t i = 0; i < spatial; ++i) {
    // With a unit window the columns that an expansion would write are the input itself, so it can
    // serve as matrix B. A third stride is tested here because IsGemmEligible looks at two.
    unit &= r.filter.size[i + 2] == 1 && r.strides[i] == 1 && r.dilations[i] == 1;
  }
  r.pointwise = unit;
}

// Transposing a vector moves no data, so a transposed vector is rewritten as its plain counterpart
// and the flag cleared. With two to five dimensions, a flag still set afterwards belongs to a true
// matrix.
void NormalizeVectorTransposes(GemmRequest& r) {
  auto normalize = [](TensorRecord& t, uint32_t& transposed) {
    if (transposed != 1) return;
    const uint32_t d = t.dimensionCount;
    if (d < 2 || d > 5) return;
    const uint32_t rows = t.size[d - 2], columns = t.size[d - 1];
    if (rows != 1 && columns != 1) return;
    transposed = 0;
    if (rows != 1 && columns == 1) {
      // A column becomes a row: 8 by 1 with a row stride of 4 turns into 1 by 8 with an element
      // stride of 4 and a row stride of 32. The strides outside are then packed around it.
      t.size[d - 2] = 1;
      t.size[d - 1] = rows;
      const uint32_t pitch = t.stride[d - 2];
      t.stride[d - 1] = pitch;
      t.stride[d - 2] = pitch * rows;
      if (d >= 3) t.stride[d - 3] = t.stride[d - 2];
      if (d >= 4) t.stride[d - 4] = t.stride[d - 3] * t.size[d - 3];
    } else {
      // A row becomes a column, whose elements step from row to row by the old element stride. A
      // single element comes here too and keeps its shape.
      t.size[d - 2] = columns;
      t.size[d - 1] = rows;
      t.stride[d - 2] = t.stride[d - 1];
    }
  };
  normalize(r.a, r.transposeA);
  normalize(r.b, r.transposeB);
}

void DeriveGemmRequest(GemmRequest& r) {
  ClassifyAndFill(r.a);
  ClassifyAndFill(r.b);
  if (r.cAbsent != 1) ClassifyAndFill(r.c);
  ClassifyAndFill(r.output);
  // Comes after the fill, whose strides it moves around, and before the shape facts, which have to
  // describe the normalized operands.
  NormalizeVectorTransposes(r);
  r.isMatrixA = IsMatrixA(r.a.size[2], r.a.size[3], r.transposeA != 0);
  r.isMatrixB = IsMatrixB(r.b.size[2], r.b.size[3], r.transposeB != 0);
  if (!r.isMatrixA) r.aVectorPacked = (r.transposeA == 1 ? r.a.stride[2] : r.a.stride[3]) <= 1;
  if (!r.isMatrixB) {
    r.bVectorPacked =
        r.transposeB == 1 ? r.b.size[2] < 2 && r.b.stride[2] <= 1 : r.b.stride[3] <= 1;
  }
  r.m = r.output.size[2];
  r.n = r.output.size[3];
  // Under a transpose the inner dimension is A's row count: a transposed 5 by 7 A acts as 7 by 5
  // and gives k = 5.
  r.k = r.transposeA == 1 ? r.a.size[2] : r.a.size[3];
}

// Restates a convolution as filter times expanded input plus bias, with the batch in dimension 1.
// 64 filters of 3 by 3 over 3 channels and 224 by 224 output positions give an A of 64 by 27, a B
// of 27 by 50176 and an output of 64 by 50176. Layout codes, m, n and k are what DeriveGemmRequest
// works out.
void BuildGemmRequestFromConvolution(GemmRequest& gemm, const ConvolutionRequest& conv) {
  gemm = {};
  const uint32_t batch = conv.input.size[0], outputs = conv.filter.size[0];
  const uint32_t inner = conv.filter.size[1] * conv.filter.size[2] * conv.filter.size[3];
  const uint32_t positions = conv.output.size[2] * conv.output.size[3];
  auto matrix = [](TensorRecord& t, const TensorRecord& from, uint32_t rows, uint32_t columns,
                   uint32_t batch) {
    t.dataType = from.dataType;
    t.dimensionCount = from.dimensionCount;
    t.baseAlignment = from.baseAlignment;
    t.flags = from.flags;
    t.size[0] = 1;
    t.size[1] = batch;
    t.size[2] = rows;
    t.size[3] = columns;
    const uint32_t d = UsedOf(t.dimensionCount);
    if (d > 0) {
      t.stride[d - 1] = 1;
      for (uint32_t i = d - 1; i-- > 0;) t.stride[i] = t.stride[i + 1] * t.size[i + 1];
    }
    if (t.dimensionCount != 4) t.strideAlignment[4] = 1;
  };
  // A filter in another order leaves the three matrix records empty.
  if (Has(conv.filter.layoutCode, NaturalOrder)) {
    matrix(gemm.a, conv.filter, outputs, inner, batch);
    gemm.a.physicalSize = conv.filter.physicalSize;
    matrix(gemm.b, conv.input, inner, positions, batch);
    // The description has no tensor for the expanded input, so the physical size of B is its
    // furthest reach, 27 * 50176 = 1354752 elements in the example.
    uint64_t reach = 0;
    for (uint32_t i = 0; i < UsedOf(gemm.b.dimensionCount); ++i) {
      reach = std::max<uint64_t>(reach, uint64_t{gemm.b.size[i]} * gemm.b.stride[i]);
    }
    gemm.b.physicalSize = reach;
    matrix(gemm.output, conv.output, outputs, positions, batch);
    gemm.output.physicalSize = conv.output.physicalSize;
  }
  if (conv.biasAbsent != 1) {
    gemm.cAbsent = 0;
    TensorRecord& c = gemm.c;
    c.dataType = conv.bias.dataType;
    c.dimensionCount = conv.bias.dimensionCount;
    c.baseAlignment = conv.bias.baseAlignment;
    c.physicalSize = conv.bias.physicalSize;
    c.flags = conv.bias.flags;
    c.size[0] = 1;
    c.size[1] = batch;
    c.size[2] = outputs;
    c.size[3] = positions;
    // The bias has one value for each output, so it steps along the rows. The other strides stay
    // 0, which ClassifyTensor reads as a broadcast over batch and positions where those exceed 1.
    c.stride[2] = conv.bias.stride[1];
    for (uint32_t i = 0; i < 4; ++i) c.strideAlignment[i] = 1;
    if (c.dimensionCount != 4) c.strideAlignment[4] = 1;
  } else {
    gemm.cAbsent = 1;
  }
  gemm.precision = conv.precision;
  gemm.alpha = gemm.beta = 1.0f;
  gemm.activation = conv.activation;
  gemm.activationParam0 = conv.activationParam0;
  gemm.activationParam1 = conv.activationParam1;
  gemm.activationAbsent = conv.activationAbsent;
}

void BuildConvolutionMasks(RequestMasks& masks, const ConvolutionRequest& r) {
  const bool bias = r.biasAbsent != 1;
  masks.broadcast = Bytes(r.input.broadcastBits, r.filter.broadcastBits, r.bias.broadcastBits,
                          r.output.broadcastBits);
  masks.layout =
      Bytes(r.input.layoutCode, r.filter.layoutCode, r.bias.layoutCode, r.output.layoutCode);
  masks.dataType =
      Bytes(r.input.dataType, r.filter.dataType, bias ? r.bias.dataType : 0, r.output.dataType);
  const uint32_t spatial = std::min(r.spatialDimensionCount, 3u);
  // A forward cross-correlation of floats, padded on all four sides and otherwise plain, gives 2 +
  // 4, bits 10, 11, 13 and 14, and the precision at bit 19: 0x00086c06, the flag word of the two
  // Winograd rows in the registry.
  uint32_t flags = (r.crossCorrelation ? 2u : 1u) | (r.backward ? 8u : 4u);
  flags |= SpatialBits(r.strides, spatial, 4, AtLeastTwo);
  flags |= SpatialBits(r.dilations, spatial, 7, AtLeastTwo);
  flags |= SpatialBits(r.startPadding, spatial, 10, NonZero);
  flags |= SpatialBits(r.endPadding, spatial, 13, NonZero);
  for (uint32_t i = 0; i < spatial; ++i) {
    if (r.outputPadding[i] != 0) flags |= 1u << 16;
  }
  if (r.groupCount >= 2) flags |= ConvolutionGroupedFlag;
  const uint32_t type = r.input.dataType;
  if (bias ? TypesDisagree(type, {r.filter.dataType, r.output.dataType, r.bias.dataType},
                           r.precision)
           : TypesDisagree(type, {r.filter.dataType, r.output.dataType}, r.precision)) {
    flags |= ConvolutionTypesDisagreeFlag;
  }
  masks.flags = flags | (r.precision << 19);
}

void BuildGemmMasks(RequestMasks& masks, const GemmRequest& r) {
  masks.broadcast =
      Bytes(r.a.broadcastBits, r.b.broadcastBits, r.c.broadcastBits, r.output.broadcastBits);
  masks.layout = Bytes(r.a.layoutCode, r.b.layoutCode, r.c.layoutCode, r.output.layoutCode);
  masks.dataType =
      Bytes(r.a.dataType, r.b.dataType, r.cAbsent == 1 ? 0 : r.c.dataType, r.output.dataType);
  uint32_t flags = 0;
  if (r.transposeA) flags |= GemmTransposeAFlag;
  if (r.transposeB) flags |= GemmTransposeBFlag;
  if (!(r.transposeA && r.transposeB)) flags |= GemmNotBothTransposedFlag;
  const uint32_t type = r.a.dataType;
  if (r.cAbsent != 1
          ? TypesDisagree(type, {r.b.dataType, r.output.dataType, r.c.dataType}, r.precision)
          : TypesDisagree(type, {r.b.dataType, r.output.dataType}, r.precision)) {
    flags |= GemmTypesDisagreeFlag;
  }
  if (r.isMatrixA && r.isMatrixB) flags |= GemmMatricesFlag;
  if (r.a.size[0] >= 2 || r.a.size[1] >= 2) flags |= GemmBatchedFlag;
  // Bits 6 and 7 mark a vector operand whose elements are not adjacent. The stride along the
  // vector is the one that counts, hence the choice by transpose.
  if (!r.isMatrixA && (r.transposeA ? r.a.stride[2] : r.a.stride[3]) != 1) flags |= 1u << 6;
  if (!r.isMatrixB && (r.transposeB ? r.b.stride[2] : r.b.stride[3]) != 1) flags |= 1u << 7;
  masks.flags = flags | (r.precision << 8);
}

// Sets the bits of BuildConvolutionMasks from raw attribute values. The layout word is 0, since
// stride flags show no order, so it asks nothing of a kernel.
void BuildConvolutionQueryMasks(RequestMasks& masks, const ConvolutionQuery& q) {
  const TORVA::ConvolutionAttributes& a = q.Attributes;
  masks.broadcast = Bytes(QueryBroadcast(q.Input), QueryBroadcast(q.Filter),
                          OptionalBroadcast(q.Bias), QueryBroadcast(q.Output));
  masks.layout = 0;
  masks.dataType =
      Bytes(QueryType(q.Input), QueryType(q.Filter), OptionalType(q.Bias), QueryType(q.Output));
  const uint32_t spatial = static_cast<uint32_t>(std::min<uint64_t>(a.DimensionCount, 3));
  uint32_t flags = 0;
  if (a.Mode == 0) flags |= 1u << 0;
  if (a.Mode == 1) flags |= 1u << 1;
  if (a.Direction == 0) flags |= 1u << 2;
  if (a.Direction == 1) flags |= 1u << 3;
  flags |= SpatialBitsOf(a.Stride, spatial, 4, AtLeastTwo);
  flags |= SpatialBitsOf(a.Dilation, spatial, 7, AtLeastTwo);
  flags |= SpatialBitsOf(a.StartPadding, spatial, 10, NonZero);
  flags |= SpatialBitsOf(a.EndPadding, spatial, 13, NonZero);
  // This array is indexed by tensor dimension, so the loop takes in the batch and channel entries
  // as well, where the record keeps the spatial ones.
  for (uint32_t i = 0; i < q.Input.UsedDimensions(); ++i) {
    if (a.OutputPadding[i] != 0) flags |= 1u << 16;
  }
  if (a.GroupCount > 1) flags |= ConvolutionGroupedFlag;
  flags |= ConvolutionPrecisionBit(a.Precision) << 19;
  constexpr uint64_t Pairs[] = {0, 1, 3, 4};  // The precision of data types 0 to 3.
  const uint64_t type = q.Input.DataType;
  if (QueryTypesDisagree({&q.Input, &q.Filter, &q.Output}, q.Bias) ||
      (type < std::size(Pairs) && a.Precision != Pairs[type])) {
    flags |= ConvolutionTypesDisagreeFlag;
  }
  masks.flags = flags;
}

bool IsQueryMatrixA(const GemmQuery& q) {
  return IsMatrixA(q.A.Size[2], q.A.Size[3], TORVA::IsTransposed(q.Attributes.ATransform));
}

bool IsQueryMatrixB(const GemmQuery& q) {
  return IsMatrixB(q.B.Size[2], q.B.Size[3], TORVA::IsTransposed(q.Attributes.BTransform));
}

// The counterpart of BuildGemmMasks without bits 6 and 7: a query has no real strides that could
// show a gap in a vector.
void BuildGemmQueryMasks(RequestMasks& masks, const GemmQuery& q) {
  const TORVA::GemmAttributes& a = q.Attributes;
  masks.broadcast = Bytes(QueryBroadcast(q.A), QueryBroadcast(q.B), OptionalBroadcast(q.C),
                          QueryBroadcast(q.Output));
  masks.layout = 0;
  masks.dataType = Bytes(QueryType(q.A), QueryType(q.B), OptionalType(q.C), QueryType(q.Output));
  const bool transposeA = TORVA::IsTransposed(a.ATransform);
  const bool transposeB = TORVA::IsTransposed(a.BTransform);
  uint32_t flags = 0;
  if (transposeA) flags |= GemmTransposeAFlag;
  if (transposeB) flags |= GemmTransposeBFlag;
  if (!(transposeA && transposeB)) flags |= GemmNotBothTransposedFlag;
  flags |= GemmPrecisionBit(a.Precision) << 8;
  struct Pair {
    uint64_t Type, Precision;
  };
  constexpr Pair Pairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 4}, {7, 5}};
  bool disagree = QueryTypesDisagree({&q.A, &q.B, &q.Output}, q.C);
  for (const Pair& pair : Pairs) {
    if (pair.Type == q.A.DataType) disagree |= a.Precision != pair.Precision;
  }
  if (disagree) flags |= GemmTypesDisagreeFlag;
  if (IsQueryMatrixA(q) && IsQueryMatrixB(q)) flags |= GemmMatricesFlag;
  if (q.A.Size[0] >= 2 || q.A.Size[1] >= 2) flags |= GemmBatchedFlag;
  masks.flags = flags;
}

// Applies the mapping of BuildGemmRequestFromConvolution to stride flags, so that a convolution
// query can be held against the masks of GEMM kernels. The input's batch becomes dimension 1 of A,
// the filter's outputs its rows and the dimensions inside them its columns. For B the rows are
// channels and the columns positions.
void BuildGemmBasedQueryMasks(RequestMasks& masks, const ConvolutionQuery& q) {
  const ShortTensorDesc &input = q.Input, &filter = q.Filter, &output = q.Output;
  bool filterInner = false, inputSpatial = false;
  for (uint32_t d = 1; d < filter.UsedDimensions(); ++d) filterInner |= (filter.Stride[d] & 1);
  for (uint32_t d = 2; d < input.UsedDimensions(); ++d) inputSpatial |= (input.Stride[d] & 1);
  const uint8_t aByte = FlagBit(input.Stride[0], BroadcastC) |
                        FlagBit(filter.Stride[0], BroadcastH) | (filterInner ? BroadcastW : 0);
  const uint8_t bByte = FlagBit(input.Stride[1], BroadcastH) | (inputSpatial ? BroadcastW : 0);
  const uint64_t biasStride = q.Bias.Present() ? q.Bias.Desc.Stride[1] : 0;
  // The column bit is set in any case, because a bias is spread over the positions. A broadcast
  // bias channel covers both batch and rows.
  const uint8_t cByte = FlagBit(biasStride, BroadcastC | BroadcastH) | BroadcastW;
  uint8_t outputByte = FlagBit(output.Stride[0], BroadcastC);
  if (output.DimensionCount == 4) {
    outputByte |= FlagBit(output.Stride[2], BroadcastH) | FlagBit(output.Stride[3], BroadcastW);
  } else {
    outputByte |= FlagBit(output.Stride[2], BroadcastD) | FlagBit(output.Stride[3], BroadcastH) |
                  FlagBit(output.Stride[4], BroadcastW);
  }
  masks.broadcast = Bytes(aByte, bByte, cByte, outputByte);
  masks.layout = 0;
  const uint8_t type = QueryType(input);
  masks.dataType = Bytes(type, type, type, QueryType(output));

  const TORVA::ConvolutionAttributes& a = q.Attributes;
  uint32_t flags = GemmNotBothTransposedFlag | GemmMatricesFlag;
  flags |= ConvolutionPrecisionBit(a.Precision) << 8;
  constexpr uint64_t Pairs[] = {0, 1, 3, 4};  // The precision of data types 0 to 3.
  const uint64_t dataType = input.DataType;
  // Data types 6 and 7, the one-byte ones, are flagged whatever the precision. Filter and bias
  // entered the type word under the input's type, so a difference shows up here.
  if (QueryTypesDisagree({&input, &filter, &output}, q.Bias) || dataType == 6 || dataType == 7 ||
      (dataType < std::size(Pairs) && a.Precision != Pairs[dataType])) {
    flags |= GemmTypesDisagreeFlag;
  }
  if (input.Size[0] >= 2) flags |= GemmBatchedFlag;
  masks.flags = flags;
}

// Padding enters as a sum, so 0 + 2 and 1 + 1 share a key. Dilation and group count are not part
// of the record, so shapes that differ in those alone share one too.
uint64_t GemmLikeShapeKey(const ConvolutionRequest& r) {
  const TensorRecord &in = r.input, &out = r.output, &f = r.filter;
  return HashFields(std::array<uint32_t, 23>{in.size[0],
                                             in.size[1],
                                             in.size[2],
                                             in.size[3],
                                             0,
                                             out.size[0],
                                             out.size[1],
                                             out.size[2],
                                             out.size[3],
                                             0,
                                             DataTypeIndex(in.dataType),
                                             r.biasAbsent == 1,
                                             f.size[0],
                                             f.size[1],
                                             f.size[2],
                                             f.size[3],
                                             0,
                                             r.strides[0],
                                             r.strides[1],
                                             0,
                                             r.startPadding[0] + r.endPadding[0],
                                             r.startPadding[1] + r.endPadding[1],
                                             0});
}

uint64_t GemmBasedShapeKey(const ConvolutionRequest& r, const TORVA::AdapterInfo* info) {
  // The family that shares its kernels with another is keyed as that one.
  uint32_t family = 0, tier = 0;
  // Without an adapter both stay 0. The tier tells adapters apart for display generation 12 and is
  // 0 for the rest.
  if (info) {
    family = info->ProductFamily == 1210 ? 33 : static_cast<uint32_t>(info->ProductFamily);
    tier = info->DisplayGeneration == 12 ? static_cast<uint32_t>(info->GraphicsTier) : 0;
  }
  const TensorRecord &in = r.input, &f = r.filter;
  // Unlike in GemmLikeShapeKey, start padding and dilation count by axis here, while batch, end
  // padding and bias are left out.
  return HashFields(std::array<uint32_t, 16>{
      family, tier, in.dimensionCount, in.size[1], in.size[2], in.size[3], r.output.size[1],
      f.size[2], f.size[3], r.strides[0], r.strides[1], r.dilations[0], r.dilations[1],
      r.startPadding[0], r.startPadding[1], DataTypeIndex(in.dataType)});
}

}  // namespace MLSS
