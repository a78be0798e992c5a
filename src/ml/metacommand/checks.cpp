#include "ml/metacommand/checks.h"

#include "base/exception.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t Hardmax = 1, LogSoftmax = 6, Softmax = 13, Softplus = 14;

constexpr uint32_t H = AxisH, W = AxisW;

}  // namespace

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

void ConvolutionModeAndActivation(const ConvolutionAttributes& attributes, int32_t productFamily) {
  constexpr uint64_t CrossCorrelation = 1;
  if (attributes.Mode != CrossCorrelation) Refuse("Unsupported Convolution Mode");
  if (attributes.GroupCount != 1) {
    if (productFamily < 1270) Refuse("Unsupported convolution group count");
    return;  // Grouped convolutions take any activation from here on.
  }
  if (IsRestrictedActivation(attributes.Activation)) Refuse("Unsupported activation function");
}

void AlignedStrides(std::initializer_list<const MetaCommandTensorDesc*> tensors) {
  for (const MetaCommandTensorDesc* tensor : tensors) {
    if (tensor && !tensor->HasAlignedStrides()) {
      Refuse("A stride is not a multiple of its alignment");
    }
  }
}

void GemmActivation(const GemmAttributes& attributes) {
  if (IsRestrictedActivation(attributes.Activation)) Refuse("Unsupported activation function");
}

void MvnAttributes(const TORVA::MvnAttributes& attributes) {
  if (attributes.CrossChannel == 1 || IsRestrictedActivation(attributes.Activation)) {
    Refuse("Unsupported normalisation");
  }
}

void LstmPrecision(const LstmAttributes& attributes) {
  if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16)) {
    Refuse("Unsupported LSTM Precision");
  }
  if (attributes.BindFlags != 0) Refuse("Unsupported BindFlag");
}

template <class Tensor>
void GemmOperands(const Tensor& a, const Tensor& b, const Optional<Tensor>& c, const Tensor& output,
                  const GemmAttributes& attributes) {
  GemmActivation(attributes);

  const uint64_t transformA = attributes.ATransform, transformB = attributes.BTransform;
  const bool isMatrixA = a.Size[H] != 1 && (a.Size[W] != 1 || IsPlain(transformA));
  const bool isMatrixB = b.Size[W] != 1 && (b.Size[H] != 1 || IsPlain(transformB));

  // Soft findings are collected, so that a later hard one still decides the HRESULT.
  SoftRefusals soft;
  if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16)) {
    soft.Add(
        isMatrixA && isMatrixB && (!IsPlain(transformA) || !IsPlain(transformB) || !c.Present()),
        "GEMM just supports NN & C != null for fp16");
    if (IsTransposed(transformA) || IsTransposed(transformB)) {
      soft.Add(isMatrixA && isMatrixB, "GEMM just supports NN for fp16");
      soft.Add(isMatrixB && !IsTransposed(transformB), "BTransform is not a transpose");
      soft.Add(isMatrixA && IsTransposed(transformA), "A is transposed");
    }
  } else if (attributes.Precision == static_cast<uint64_t>(TensorDataType::Float32)) {
    soft.Add(IsPlain(transformA) && IsTransposed(transformB) && isMatrixA && isMatrixB,
             "GEMM Fp32 does not supported NT since slm is not supported");
  }
  soft.Add(!isMatrixB && ((IsPlain(transformB) && b.Size[W] > 1) ||
                          (IsTransposed(transformB) && b.Size[H] >= 2)),
           "B is a vector and it is not packed");

  const auto each = [&](auto test) {
    return test(a) && test(b) && test(output) && (!c.Present() || test(c.Desc));
  };
  if (!each([&](const Tensor& t) { return t.DataType == attributes.Precision; })) {
    Refuse("DataType and precision mismatch");
  }
  if (a.IsBroadcasted() || b.IsBroadcasted() || output.IsBroadcasted()) {
    Refuse("Broadcasting not supported");
  }
  if (c.Present() && c.Desc.IsBroadcasted() && !(IsPlain(transformA) && IsPlain(transformB))) {
    Refuse("Not a NN case");
  }
  if (!each([](const Tensor& t) { return t.DimensionCount == 4; })) {
    Refuse("Non-supported dimension count");
  }
  if (output.IsManaged()) Refuse("Data managed for output");
  if (!each([](const Tensor& t) { return t.Size[0] * t.Size[1] * t.Size[2] * t.Size[3] != 0; })) {
    Refuse("Number of elements is 0 for one or more arguments", E_INVALIDARG);
  }

  const bool batchesAlongB =
      !isMatrixA && isMatrixB && IsPlain(transformA) && IsTransposed(transformB);
  if (!batchesAlongB) {
    uint64_t i = 0;
    do {
      soft.Add(!each([&](const Tensor& t) { return t.Size[i] == 1; }),
               "Multiple batch not supported");
    } while (++i + 2 < a.DimensionCount);
  }
  soft.ThrowIfAny();
}

template void GemmOperands(const MetaCommandTensorDesc&, const MetaCommandTensorDesc&,
                           const Optional<MetaCommandTensorDesc>&, const MetaCommandTensorDesc&,
                           const GemmAttributes&);
template void GemmOperands(const ShortTensorDesc&, const ShortTensorDesc&,
                           const Optional<ShortTensorDesc>&, const ShortTensorDesc&,
                           const GemmAttributes&);

}  // namespace MetaCommandChecks
}  // namespace TORVA
