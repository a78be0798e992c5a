/*
 * Implements the shaders for matrix products, for a plain copy and for the mask that stands in for
 * a padded convolution input. Constructors work out geometry, key block and argument dwords; the
 * options are later printed from the key or, for the mask, from its element size. Offsets live in
 * the argument dwords here, so placing buffers doesn't alter the options. The GEMM shader issues
 * one dispatch for each channel of each batch entry and shifts the offsets in GetDispatchArgs,
 * while the GEMV shader covers them in the third dimension of its global size.
 */
#include "ml/mlss/gemm_shaders.h"

#include <algorithm>
#include <bit>
#include <sstream>

#include "ml/mlss/prepass_shaders.h"

namespace MLSS {
namespace {

// The stride `fromEnd` places before the end of a tensor's dimensions; 0 where there is none.
uint32_t StrideFromEnd(const TensorRecord& tensor, uint32_t fromEnd) {
  // Counting from the end makes 1 the innermost stride, 2 that of the rows, 3 of the channels and
  // 4 of the batch, whatever the number of dimensions. A tensor of three dimensions has no batch
  // stride and gives 0.
  const uint32_t d = tensor.dimensionCount;
  return d >= fromEnd && d - fromEnd < 5 ? tensor.stride[d - fromEnd] : 0;
}

// The argument array holds 32-bit words, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The activation part of a product's key: no activation is code 18 with the parameters 1 and 0.
template <class Key>
void SetActivation(Key& key, const GemmRequest& request) {
  // Fixed values replace whatever parameters the request carries, so these can't make two keys
  // without activation differ.
  if (request.activationAbsent != 0) {
    key.activation = NoActivationCode;
    key.activationParam0 = 1.0f;
    key.activationParam1 = 0.0f;
  } else {
    key.activation = request.activation;
    key.activationParam0 = request.activationParam0;
    key.activationParam1 = request.activationParam1;
  }
}

// " -DC_TERM=", " -DALPHA=", " -DBETA=", after the activation, as every product writes them.
template <class Key>
void WriteScale(std::ostream& options, const Key& key) {
  // ALPHA and BETA are flags, not the factors: ALPHA is 1 if alpha is exactly 1, BETA is 1 if beta
  // isn't 0. With alpha 0.5 the option says 0 and the value itself goes through the argument
  // dwords.
  WriteActivation(options, key.activation, key.activationParam0, key.activationParam1);
  options << " -DC_TERM=" << key.cTerm << " -DALPHA=" << (key.alpha == 1.0f ? 1 : 0)
          << " -DBETA=" << (key.beta != 0.0f ? 1 : 0);
}

}  // namespace

// Indices 0 to 2 are A, B and C, at consecutive dwords; a larger index is ignored, so it can't
// overwrite the arguments behind them.
void ProductShader::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index < 3) arguments[OffsetDword + index] = offset;
}

void ProductShader::SetOutputOffset(uint32_t offset) { arguments[OutputOffsetDword] = offset; }

uint32_t ProductShader::GetInputOffset(uint32_t index) const {
  return index < 3 ? arguments[OffsetDword + index] : 0;
}

uint32_t ProductShader::GetOutputOffset() const { return arguments[OutputOffsetDword]; }

uint32_t ProductShader::GetInputByteSize(uint32_t index) const {
  switch (index) {
    case 0: return ByteSizeOf(m_request.a);
    case 1: return ByteSizeOf(m_request.b);
    // An absent C counts as 0 bytes whatever its record holds.
    case 2: return m_request.cAbsent ? 0 : ByteSizeOf(m_request.c);
    default: return 0;
  }
}

uint32_t ProductShader::GetOutputByteSize() const { return ByteSizeOf(m_request.output); }

GemmGenericShader::GemmGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                                     const GemmDispatchShape& shape)
    : ProductShader(request, entry, 15) {
  Init(shape);
}

// Runs a convolution as a matrix product, with a pass that expands the input into columns where
// the filter needs it.
GemmGenericShader::GemmGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                                     const GemmDispatchShape& shape,
                                     const ConvolutionRequest& convolution)
    : ProductShader(request, entry, 15) {
  Init(shape);
  // For an input in natural order the weights are the product's A and the expanded input its B.
  swapInputs = convolution.input.layoutCode & 1;
  // A pointwise convolution needs no expansion, so its inputs keep the kind and the null pass that
  // they start with.
  if (convolution.pointwise) return;
  // The pass goes to the slot of the input that it expands: 1 when the weights come first,
  // otherwise 0. Kind and pass must share that slot, since callers ask for both by index.
  const uint32_t expanded = swapInputs ? 1 : 0;
  m_prePasses[expanded] = MakeShader<Expand2ColShader>(convolution);
  m_transformKinds[expanded] = TransformKind::Expand2Col;
}

// Covers the output with tiles and rounds up to whole groups. With 100 columns, 50 rows, tiles of
// 4 by 8 and groups of 8 by 4, 25 by 7 items become 32 by 8, which is 4 by 2 groups.
void GemmGenericShader::Init(const GemmDispatchShape& shape) {
  const GemmRequest& request = m_request;
  const uint32_t width = DivideUp(shape.columns, shape.extentX);
  const uint32_t height = DivideUp(shape.rows, shape.extentY);
  globalSize = {RoundUp(width, shape.localWidth), RoundUp(height, shape.localHeight), 1};
  localSize = {shape.localWidth, shape.localHeight, 1};
  threadGroupCount = {globalSize[0] / localSize[0], globalSize[1] / localSize[1], 1};
  // A's batch size times its channels: 2 entries of 3 channels take 6 dispatches, told apart in
  // GetDispatchArgs.
  dispatchCount = request.a.size[0] * request.a.size[1];

  m_key.head = KeyHeadOf(*entry);
  SetActivation(m_key, request);
  m_key.cTerm = request.cAbsent == 0;
  m_key.cBroadcastAlongX = m_key.cTerm && (request.c.broadcastBits & BroadcastW) != 0;
  m_key.subGroupSize = m_key.workGroupWidth = shape.localWidth;
  m_key.workGroupDepth = 1;
  m_key.fp16 = request.precision == Float16Bit;
  m_key.alpha = request.alpha;
  m_key.beta = request.beta;

  const TensorRecord &a = request.a, &output = request.output;
  // The clamp keeps d - 2 and d - 1 within the five sizes of a record. A is read with the output's
  // count below, so both must have the same number of dimensions.
  const uint32_t d =
      output.dimensionCount >= 2 && output.dimensionCount <= 4 ? output.dimensionCount : 5;
  // The length that the product sums over: a transposed A holds it in its rows, otherwise it is
  // the number of columns.
  const uint32_t k = request.transposeA == 1 ? a.size[d - 2] : a.size[d - 1];
  const bool c = request.cAbsent != 1;
  // The order is the kernel's argument layout and the length must match the 15 given to
  // ProductShader. An absent C leaves zeros for beta and its stride, so the later words keep their
  // places.
  const uint32_t words[15] = {output.size[d - 2],
                              output.size[d - 1],
                              k,
                              Bits(request.alpha),
                              c ? Bits(request.beta) : 0,
                              0,
                              0,
                              0,
                              0,
                              StrideFromEnd(a, 2),
                              StrideFromEnd(request.b, 2),
                              c ? StrideFromEnd(request.c, 2) : 0,
                              StrideFromEnd(output, 2),
                              0,
                              k};
  std::copy(std::begin(words), std::end(words), arguments);
  bufferCount = c ? 4 : 3;
  swapInputs = shape.swapInputs;
}

void GemmGenericShader::GetBuildOptions(std::string& options) const {
  std::ostringstream out;
  out << " -DSUB_GROUP_SIZE=" << m_key.subGroupSize << " -DFP16_UNIT_USED=" << m_key.fp16
      << " -DLWG_WIDTH=" << m_key.workGroupWidth << " -DLWG_DEPTH=" << m_key.workGroupDepth;
  WriteScale(out, m_key);
  out << " -DC_TERM_X_VALUE_BROADCASTED=" << m_key.cBroadcastAlongX;
  options = out.str();
}

uint32_t GemmGenericShader::GetInputTransformKind(uint32_t index) const {
  if (index < 2) return m_transformKinds[index];
  return index == 2 ? TransformKind::None : TransformKind::NoSuchIndex;
}

// Null means that the input is used as it is. The pointer is borrowed; the shader owns the pass.
ShaderHolder* GemmGenericShader::GetInputTransformShader(uint32_t index) const {
  return index < 2 ? m_prePasses[index].get() : nullptr;
}

void GemmGenericShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

void GemmGenericShader::GetDispatchArgs(uint32_t index, uint32_t* argumentsOut,
                                        uint32_t* groupCounts, uint32_t mode) const {
  // Also guards the division below: with no channels dispatchCount is 0, so every index returns
  // here, with the outputs untouched.
  if (index >= dispatchCount) return;
  // Each dispatch takes one channel of one batch entry of every tensor.
  const uint32_t channels = m_request.a.size[1];
  // With 3 channels, dispatch 4 is batch entry 1, channel 1, and each tensor moves by its batch
  // stride plus its channel stride. A stride of 0 keeps a tensor in place along that dimension.
  const uint32_t q = index / channels, r = index % channels;
  const auto shift = [q, r](const TensorRecord& t) { return t.stride[0] * q + t.stride[1] * r; };
  // Mode 1 rewrites just the four offsets, so the caller's buffer must still hold the other
  // arguments from an earlier call in another mode.
  if (mode != 1) {
    std::copy_n(arguments, argumentCount, argumentsOut);
    std::copy(threadGroupCount.begin(), threadGroupCount.end(), groupCounts);
  }
  // The offset slots follow the kernel's order of inputs, so under a swap the first one moves by
  // B's strides.
  const TensorRecord& first = swapInputs ? m_request.b : m_request.a;
  const TensorRecord& second = swapInputs ? m_request.a : m_request.b;
  argumentsOut[OffsetDword] = arguments[OffsetDword] + shift(first);
  argumentsOut[OffsetDword + 1] = arguments[OffsetDword + 1] + shift(second);
  argumentsOut[OffsetDword + 2] =
      arguments[OffsetDword + 2] + (m_request.cAbsent ? 0 : shift(m_request.c));
  argumentsOut[OutputOffsetDword] = arguments[OutputOffsetDword] + shift(m_request.output);
}

// One dispatch does the whole batch: the third global size is batch entries times channels, with
// groups one deep. Entries 2 and channels 3 give 6.
GemvGenericShader::GemvGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                                     const GemmDispatchShape& shape)
    : ProductShader(request, entry, 24) {
  const TensorRecord &a = request.a, &b = request.b, &c = request.c, &output = request.output;
  globalSize = {RoundUp(shape.extentX, shape.localWidth), RoundUp(shape.extentY, shape.localHeight),
                output.size[0] * output.size[1]};
  localSize = {shape.localWidth, shape.localHeight, 1};
  threadGroupCount = {globalSize[0] / localSize[0], globalSize[1] / localSize[1], globalSize[2]};

  m_key.head = KeyHeadOf(*this->entry);
  SetActivation(m_key, request);
  const bool cTerm = request.cAbsent != 1;
  m_key.cTerm = cTerm;
  m_key.alpha = request.alpha;
  m_key.beta = request.beta;

  // With the inputs swapped the vector is a row, not a column. Its elements, and those of C and
  // the output, then lie one innermost stride apart instead of one row stride, which is why the
  // words below switch between 1 and 2 from the end.
  const bool swapped = shape.swapInputs == 1;
  const TensorRecord& p = swapped ? b : a;  // The tensor that plays the matrix.
  const TensorRecord& q = swapped ? a : b;
  const auto cStride = [&](uint32_t fromEnd) { return cTerm ? StrideFromEnd(c, fromEnd) : 0; };
  // After the matrix and vector strides come the output's channel count, the four channel strides
  // and the four batch strides. The order is the kernel's and the length must match the 24 given
  // to ProductShader.
  const uint32_t words[24] = {shape.rows,
                              shape.columns,
                              shape.inner,
                              Bits(request.alpha),
                              cTerm ? Bits(request.beta) : 0,
                              0,
                              0,
                              0,
                              0,
                              swapped ? StrideFromEnd(b, 2) : StrideFromEnd(a, 2),
                              swapped ? StrideFromEnd(a, 1) : StrideFromEnd(b, 2),
                              cStride(swapped ? 1 : 2),
                              StrideFromEnd(output, swapped ? 1 : 2),
                              output.size[1],
                              StrideFromEnd(p, 3),
                              StrideFromEnd(q, 3),
                              cStride(3),
                              StrideFromEnd(output, 3),
                              StrideFromEnd(p, 4),
                              StrideFromEnd(q, 4),
                              cStride(4),
                              StrideFromEnd(output, 4),
                              0,
                              shape.inner};
  std::copy(std::begin(words), std::end(words), arguments);
  swapInputs = shape.swapInputs;
  bufferCount = cTerm ? 4 : 3;
}

void GemvGenericShader::GetBuildOptions(std::string& options) const {
  std::ostringstream out;
  WriteScale(out, m_key);
  options = out.str();
}

uint32_t GemvGenericShader::GetInputTransformKind(uint32_t index) const {
  // A GEMV takes its three inputs without a pass, so the answer merely separates valid indices
  // from others.
  return index < 3 ? TransformKind::None : TransformKind::NoSuchIndex;
}

void GemvGenericShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

namespace {

const char* CopyTypeName(uint32_t dataType) {
  switch (dataType) {
    case 0: return "float";
    case 1: return "half";
    case 2: return "unsigned int";
    case 3: return "int";
    case 6: return "uchar";
    case 7: return "char";
    default: return "";
  }
}

}  // namespace

// Finds how many elements the region spans in memory, gaps included, and copies that as one linear
// run. Two rows of 4 elements with strides 8 and 1 span 1 + 8 + 3 = 12.
CopyShader::CopyShader(const TensorRecord& region) : ShaderImpl(20, 3) {
  uint32_t count = 0;
  // Read as signed, a negative dimension count stands for one element, while a count of zero gives
  // an empty copy.
  if (static_cast<int32_t>(region.dimensionCount) < 0) {
    count = 1;
  } else if (region.dimensionCount != 0) {
    count = 1;
    for (uint32_t k = 0; k < std::min(region.dimensionCount, 5u); ++k) {
      // Adds the distance from the first to the last index of this dimension; the starting 1
      // counts the first element itself.
      count += (region.size[k] - 1) * region.stride[k];
    }
  }
  arguments[0] = count;
  SetLinearGeometry(count, 16);
  m_key.head = KeyHeadOf(*entry);
  m_key.elementType = region.dataType;
}

// Both sides get the same type: the copy moves elements and converts nothing.
void CopyShader::GetBuildOptions(std::string& options) const {
  const char* type = CopyTypeName(m_key.elementType);
  options = std::string("-DINPUT0_TYPE=") + type + " -DOUTPUT_TYPE=" + type;
}

void CopyShader::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index == 0) arguments[1] = offset;
}

void CopyShader::SetOutputOffset(uint32_t offset) { arguments[2] = offset; }

uint32_t CopyShader::GetInputOffset(uint32_t) const { return arguments[1]; }

uint32_t CopyShader::GetOutputOffset() const { return arguments[2]; }

// Both byte sizes are 0 whatever the region, so they can't serve to size a buffer.
uint32_t CopyShader::GetInputByteSize(uint32_t) const { return 0; }

uint32_t CopyShader::GetOutputByteSize() const { return 0; }

void CopyShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

// Describes a mask with one entry per padded column followed by one per padded row, instead of one
// per pixel. A 224x224 input padded by 1 on each side has a 226x226 plane: 452 entries, with the
// real columns from 1 up to but not including 225 and the real rows from 227 up to 451.
MaskShader::MaskShader(const ConvolutionRequest& request) : ShaderImpl(21, 6) {
  const TensorRecord& padded = request.paddedInput;
  // The row stride serves as the padded width, as in the key of the blocked convolution kernel, so
  // both measure the plane alike.
  const uint32_t width = padded.stride[2];
  const uint32_t height = QuotientOrZero(padded.stride[1], width);
  const uint32_t length = height + width;
  const uint32_t words[6] = {length,
                             request.startPadding[1],
                             request.startPadding[1] + request.input.size[3],
                             width + request.startPadding[0],
                             width + request.startPadding[0] + request.input.size[2],
                             0};
  std::copy(std::begin(words), std::end(words), arguments);
  m_elementSize = request.input.dataType == Float32Bit ? 4 : 2;
  m_key.dataType = request.input.dataType;
  SetLinearGeometry(length, 16);
}

// An unsigned integer as wide as the input's elements; the kernel that reads the mask must be
// built with the same type.
void MaskShader::GetBuildOptions(std::string& options) const {
  options = m_elementSize == 4 ? "-DMASK_TYPE=uint" : "-DMASK_TYPE=ushort";
}

// The mask is computed from its arguments alone and reads no tensor, so input offsets are dropped
// and reported as 0.
void MaskShader::SetInputOffset(uint32_t, uint32_t) {}

void MaskShader::SetOutputOffset(uint32_t offset) { arguments[5] = offset; }

uint32_t MaskShader::GetInputOffset(uint32_t) const { return 0; }

uint32_t MaskShader::GetOutputOffset() const { return arguments[5]; }

uint32_t MaskShader::GetInputByteSize(uint32_t) const { return 0; }

// The size of the buffer that receives the mask: 452 entries take 1808 bytes for float input and
// 904 for half.
uint32_t MaskShader::GetOutputByteSize() const { return arguments[0] * m_elementSize; }

void MaskShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

// The first selector that supports the request decides. Null isn't a failure: PlanInput of the
// convolutions then makes a padded copy.
std::unique_ptr<ShaderHolder> CreateMaskShader(const ConvolutionRequest& request) {
  for (const std::unique_ptr<MaskShaderSelector>& selector : MaskSelectors()) {
    if (selector->IsSupported(request)) return MakeShader<MaskShader>(request);
  }
  return nullptr;
}

}  // namespace MLSS
