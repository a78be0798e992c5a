/*
 * Tests metacommand descriptions against what the kernels accept and throws on the first hard
 * violation, with small helpers that turn enumeration values into text for the messages. The
 * convolution, GEMM, MVN and LSTM checks share one rule for activations. The GEMM check is the
 * long one: it classes A and B as matrices or vectors, gathers soft refusals while it throws hard
 * ones at once, and raises the soft ones at its end. The order of its tests therefore decides
 * which HRESULT the caller sees.
 */
#include "ml/metacommand/checks.h"

#include "base/exception.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t Hardmax = 1, LogSoftmax = 6, Softmax = 13, Softplus = 14;

constexpr uint32_t H = AxisH, W = AxisW;

// The names that the refusal texts give to a data type and a precision.
const char* DataTypeName(uint64_t type) {
  switch (type) {
    case 0: return "FLOAT32";
    case 1: return "FLOAT16";
    case 2: return "UINT32";
    default: return "unknown";
  }
}

// A precision uses the numbers of the first two data types. The value 2 names UINT32 as a data
// type but is no precision, so it gives "unknown" here.
const char* PrecisionName(uint64_t precision) {
  return precision <= 1 ? DataTypeName(precision) : "unknown";
}

constexpr const char* RestrictedActivations =
    ". (Not supported:: SOFTMAX=13, LOG_SOFTMAX=6, HARDMAX=1, SOFTPLUS=14)";

}  // namespace

const char* TransformName(uint64_t transform) {
  if (IsPlain(transform)) return "MATRIX_TRANSFORM_NONE";
  if (IsTransposed(transform)) return "MATRIX_TRANSFORM_TRANSPOSE";
  return "Invalid";
}

const char* LayoutName(TensorLayout layout) {
  switch (layout) {
    case TensorLayout::Nchw: return "NCHW";
    case TensorLayout::Nhcw: return "NHCW";
    case TensorLayout::Nhwc: return "NHWC";
    default: return "Invalid";
  }
}

// A value without a case of its own falls to the NONE define instead of failing, so a caller that
// must reject an activation has to ask IsRestrictedActivation first.
std::string GetActivationFunctionName(uint64_t function) {
  switch (function) {
    case 0: return "ACTIVATION_FUNCTION_ELU";
    case 2: return "ACTIVATION_FUNCTION_HARD_SIGMOID";
    case 4: return "ACTIVATION_FUNCTION_LEAKY_RELU";
    case 5: return "ACTIVATION_FUNCTION_LINEAR";
    case 7: return "ACTIVATION_FUNCTION_PARAMETERIZED_RELU";
    case 8: return "ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS";
    case 9: return "ACTIVATION_FUNCTION_RELU";
    case 10: return "ACTIVATION_FUNCTION_SCALED_ELU";
    case 11: return "ACTIVATION_FUNCTION_SCALED_TANH";
    case 12: return "ACTIVATION_FUNCTION_LOGISTIC";
    case 14: return "ACTIVATION_FUNCTION_SOFTPLUS";
    case 15: return "ACTIVATION_FUNCTION_SOFTSIGN";
    case 16: return "ACTIVATION_FUNCTION_HYPERBOLIC_TAN";
    case 17: return "ACTIVATION_FUNCTION_THRESHOLDED_RELU";
    default: return "ACTIVATION_FUNCTION_NONE";  // Also the normalising ones, 1, 6 and 13.
  }
}

// An absent activation is never restricted, and its Function is not read. Softplus depends on its
// steepness: 0.5 is refused, while 1.0 passes.
bool IsRestrictedActivation(const OptionalActivation& activation) {
  if (!activation.Present()) return false;
  const uint64_t function = activation.Function;
  // A steepness that is not a number passes.
  return function == Hardmax || function == LogSoftmax || function == Softmax ||
         (function == Softplus && activation.Alpha < 1.0f);
}

std::string ComposeSourceMessage(std::string_view text, std::string_view file, uint32_t line) {
  return std::string(text) + "\n" + std::string(file) + "(" + std::to_string(line) + "): ";
}

namespace MetaCommandChecks {

// The mode is tested first, then the group count, then the activation, and the first failure
// throws. ValidateConvolution calls this before its own tests, so these refusals come ahead of
// those on types and sizes.
void ConvolutionModeAndActivation(const ConvolutionAttributes& attributes, int32_t productFamily) {
  constexpr uint64_t CrossCorrelation = 1;
  if (attributes.Mode != CrossCorrelation) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported Convolution Mode. Given Desc.Mode=%d. (Mode Params: "
               "META_COMMAND_CONVOLUTION_MODE_CONVOLUTION=0, "
               "META_COMMAND_CONVOLUTION_MODE_CROSS_CORRELATION=1, "
               "META_COMMAND_CONVOLUTION_MODE_COUNT=2 )",
               AsInt(attributes.Mode));
  }
  if (attributes.GroupCount != 1) {
    // The same family bound appears as GroupedFamily in the convolution's validation; the two have
    // to move together.
    if (productFamily < 1270) {
      RefuseWith(DXGI_ERROR_UNSUPPORTED,
                 "Unsupported convolution group count. Given Desc.GroupCount=%d",
                 AsInt(attributes.GroupCount));
    }
    return;  // Grouped convolutions take any activation from here on.
  }
  if (IsRestrictedActivation(attributes.Activation)) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported activation function.Desc.Activation.Function=%d, "
               "Softplus.steepness=%f%s",
               AsInt(attributes.Activation.Function), attributes.Activation.Alpha,
               RestrictedActivations);
  }
}

void AlignedStrides(std::initializer_list<const MetaCommandTensorDesc*> tensors) {
  for (const MetaCommandTensorDesc* tensor : tensors) {
    // A null pointer is skipped, so a caller can pass an optional tensor as null when it is
    // absent.
    if (tensor && !tensor->HasAlignedStrides()) {
      Refuse("A stride is not a multiple of its alignment");
    }
  }
}

void GemmActivation(const GemmAttributes& attributes) {
  if (IsRestrictedActivation(attributes.Activation)) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported activation function.Desc.Activation.Function=%s, "
               "Softplus.steepness=%f%s",
               GetActivationFunctionName(attributes.Activation.Function).c_str(),
               attributes.Activation.Alpha, RestrictedActivations);
  }
}

// The parameter's type is qualified because the function's own name hides the type inside this
// namespace.
void MvnAttributes(const TORVA::MvnAttributes& attributes) {
  // These refusals have no text.
  if (attributes.CrossChannel == 1 || IsRestrictedActivation(attributes.Activation)) {
    Throw(DXGI_ERROR_UNSUPPORTED);
  }
}

// Precision is tested before the bind flags, and any nonzero flag is refused, including the
// Volatile that the message names.
void LstmPrecision(const LstmAttributes& attributes) {
  if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16)) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported LSTM Precision. Given Desc.Precision=%d. (Precision Params: "
               "META_COMMAND_PRECISION_FLOAT32 = 0, META_COMMAND_PRECISION_FLOAT16 = 1) ",
               AsInt(attributes.Precision));
  }
  if (attributes.BindFlags != 0) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED, "Unsupported BindFlag. (None=0, Volatile=1) BindFlag=%d",
               AsInt(attributes.BindFlags));
  }
}

// Both description forms share this body, which works because each has the same member names. The
// caller must have a real C description or mark it null: C's fields are tested just when it is
// present, though the messages print them in either case beside IsNull.
template <class Tensor>
void GemmOperands(const Tensor& a, const Tensor& b, const Optional<Tensor>& c, const Tensor& output,
                  const GemmAttributes& attributes) {
  GemmActivation(attributes);

  const uint64_t transformA = attributes.ATransform, transformB = attributes.BTransform;
  // An operand counts as a vector when its shape after the transform is a row for A or a column
  // for B. A plain A of height 64 and width 1 is still a matrix, but transposed it is a vector. A
  // of height 1 is a vector under either transform, and so is B of width 1.
  const bool isMatrixA = a.Size[H] != 1 && (a.Size[W] != 1 || IsPlain(transformA));
  const bool isMatrixB = b.Size[W] != 1 && (b.Size[H] != 1 || IsPlain(transformB));

  // Soft findings are collected, so that a later hard one still decides the HRESULT.
  SoftRefusals soft;
  if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16)) {
    // With half precision, two matrices need both transforms plain and a C operand; a product
    // without C is refused even when nothing is transposed.
    soft.Add(
        isMatrixA && isMatrixB && (!IsPlain(transformA) || !IsPlain(transformB) || !c.Present()),
        "GEMM just supports NN & C != null for fp16. Attributes.ATransform = %s, "
        "Attributes.BTransform = %s",
        TransformName(transformA), TransformName(transformB));
    // What passes with a transpose in half precision is narrow. A transposed A must be a vector,
    // and a matrix B beside it must be transposed too. A plain A goes with a transposed B as long
    // as one of the two is a vector.
    if (IsTransposed(transformA) || IsTransposed(transformB)) {
      soft.Add(isMatrixA && isMatrixB,
               "GEMM just supports NN for fp16. isMatrixA = %d, isMatrixB = %d", isMatrixA,
               isMatrixB);
      soft.Add(isMatrixB && !IsTransposed(transformB),
               "BTransform is not a transpose. isMatrixB = %d, Attributes.BTransform = %s",
               isMatrixB, TransformName(transformB));
      soft.Add(isMatrixA && IsTransposed(transformA));
    }
  } else if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float32)) {
    // Float refuses one pairing of two matrices, a plain A with a transposed B. Plain with plain,
    // transposed A with plain B, and both transposed all pass this test.
    soft.Add(IsPlain(transformA) && IsTransposed(transformB) && isMatrixA && isMatrixB,
             "GEMM Fp32 does not supported NT since slm is not supported. Attributes.ATransform "
             "= %s, Attributes.BTransform = %s, isMatrixA = %d, isMatrixB = %d",
             TransformName(transformA), TransformName(transformB), isMatrixA, isMatrixB);
  }
  // A transposed B of height 64 and width 1 is refused here. The same B untransposed passes, and
  // so does a transposed B of height 1 and width 64.
  soft.Add(!isMatrixB && ((IsPlain(transformB) && b.Size[W] > 1) ||
                          (IsTransposed(transformB) && b.Size[H] >= 2)),
           "B is a vector and it is not packed, so not supporting. Attributes.BTransform = %s, "
           "BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = %d, BDesc.Size[ META_COMMAND_TENSOR_4D_H ] = "
           "%d",
           TransformName(transformB), AsInt(b.Size[W]), AsInt(b.Size[H]));

  // Applies a test to A, B and the output, and to C when it is present, so an absent C can never
  // fail one.
  const auto each = [&](auto test) {
    return test(a) && test(b) && test(output) && (!c.Present() || test(c.Desc));
  };
  const int cIsNull = AsInt(c.IsNull);
  // From here the refusals are hard and throw at once. Types are compared with the precision
  // directly, which relies on the two enumerations sharing their numbers.
  if (!each([&](const Tensor& t) { return t.DataType == attributes.Precision; })) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "DataType and precision mismatch, not supporting. Attributes.Precision = %s, "
               "ADesc.DataType = %s, BDesc.DataType = %s, CDesc.IsNull = %d, CDesc.DataType = %s, "
               "OutputDesc.DataType = %s",
               PrecisionName(attributes.Precision), DataTypeName(a.DataType),
               DataTypeName(b.DataType), cIsNull, DataTypeName(c.Desc.DataType),
               DataTypeName(output.DataType));
  }
  if (a.IsBroadcasted() || b.IsBroadcasted() || output.IsBroadcasted()) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Broadcasting not supported. ADesc.IsBroadcasted() = %d, Desc.IsBroadcasted() = %d, "
               "OutputDesc.IsBroadcasted() = %d",
               a.IsBroadcasted(), b.IsBroadcasted(), output.IsBroadcasted());
  }
  // A, B and the output may never be broadcast, as tested above. C may be, provided that neither A
  // nor B is transposed.
  if (c.Present() && c.Desc.IsBroadcasted() && !(IsPlain(transformA) && IsPlain(transformB))) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Not a NN case, so not supporting. CDesc.IsNull = %d, CDesc.IsBroadcasted() = %d, "
               "Attributes.ATransform = %s, Attributes.BTransform = %s",
               cIsNull, c.Desc.IsBroadcasted(), TransformName(transformA),
               TransformName(transformB));
  }
  // The element and batch tests below index the sizes directly and rely on this count of four.
  if (!each([](const Tensor& t) { return t.DimensionCount == 4; })) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Non-supported dimension count. ADesc.DimensionCount = %d, BDesc.DimensionCount = "
               "%d, OutputDesc.DimensionCount = %d, CDesc.IsNull = %d, CDesc.DimensionCount = %d",
               AsInt(a.DimensionCount), AsInt(b.DimensionCount), AsInt(output.DimensionCount),
               cIsNull, AsInt(c.Desc.DimensionCount));
  }
  if (output.IsManaged()) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Data managed for output, so not supporting. OutputDesc.Flags = "
               "TENSOR_FLAG_DATA_MANAGED");
  }
  // An empty operand is an invalid argument, not an unsupported one. A half-precision GEMM that
  // has already gathered a soft refusal for its transforms still ends with E_INVALIDARG if an
  // operand that passes the tests above has a size of 0.
  if (!each([](const Tensor& t) { return t.Size[0] * t.Size[1] * t.Size[2] * t.Size[3] != 0; })) {
    RefuseWith(E_INVALIDARG,
               "Number of elements is 0 for one or more arguments, so not supporting. "
               "ADesc.GetNumElements() = %d, BDesc.GetNumElements() = %d, CDesc.IsNull = %d, "
               "CDesc.GetNumElements() = %d, OutputDesc.GetNumElements() = %d",
               AsInt(a.GetNumElements()), AsInt(b.GetNumElements()), cIsNull,
               AsInt(c.Desc.GetNumElements()), AsInt(output.GetNumElements()));
  }

  // A plain vector A against a transposed matrix B is the one case that may have leading sizes
  // other than 1, so the batch test is skipped for it.
  const bool batchesAlongB =
      !isMatrixA && isMatrixB && IsPlain(transformA) && IsTransposed(transformB);
  if (!batchesAlongB) {
    uint64_t i = 0;
    // With four dimensions this runs for i = 0 and i = 1 and stops when 2 + 2 is no longer below
    // 4. Both leading sizes must be 1 in each operand, while height and width are left alone.
    do {
      soft.Add(!each([&](const Tensor& t) { return t.Size[i] == 1; }),
               "Multiple batch not supported. ADesc.Size[ i ] = %d, BDesc.Size[ i ] = %d, "
               "CDesc.IsNull = %d, CDesc.Size[ i ] = %d, OutputDesc.Size[ i ] = %d",
               AsInt(a.Size[i]), AsInt(b.Size[i]), cIsNull, AsInt(c.Desc.Size[i]),
               AsInt(output.Size[i]));
    } while (++i + 2 < a.DimensionCount);
  }
  // Reached once no hard test has thrown. Anything gathered above is raised here, so a new hard
  // test belongs before this line.
  soft.ThrowIfAny();
}

// The template's body is visible in this file alone, so each description form needs an
// instantiation here. Calling it with another form would compile and then fail to link.
template void GemmOperands(const MetaCommandTensorDesc&, const MetaCommandTensorDesc&,
                           const Optional<MetaCommandTensorDesc>&, const MetaCommandTensorDesc&,
                           const GemmAttributes&);
template void GemmOperands(const ShortTensorDesc&, const ShortTensorDesc&,
                           const Optional<ShortTensorDesc>&, const ShortTensorDesc&,
                           const GemmAttributes&);

}  // namespace MetaCommandChecks
}  // namespace TORVA
