/*
 * Checks an LSTM description and derives the two kernels that work on an element of the sequence:
 * a GEMM that writes the gate sums into scratch memory, and an elementwise kernel that makes the
 * hidden and cell states from them. CopyLstmDesc resolves the strides that the planners read, and
 * ValidateLstm refuses what they cannot index, so both come before planning. The two plans meet in
 * the scratch layout given by Gates and LstmCellStateOffset. LstmTemporarySize adds up the same
 * layout in bytes, so a change to one of them has to reach the others. The key functions pack what
 * identifies each kernel.
 */
#include "ml/metacommand/lstm_plan.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/checked.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

// Goes into LWG_WIDTH as well as into the group counts. If the two differed, the dispatch would
// cover too few or too many items.
constexpr uint64_t LstmGroupWidth = 8;

// Calls `visit` with each present tensor of the description, in its order.
template <class Tensors, class Visit>
void ForEachPresent(Tensors& tensors, Visit visit) {
  // Input, weights and recurrence are visited without a test, the other eight tensors only when
  // present. The single output comes before the sequence output here, the reverse of ValuesOf, so
  // results of the two must not be matched by position.
  visit(tensors.InputDesc);
  visit(tensors.WeightDesc);
  visit(tensors.RecurrenceDesc);
  for (auto* optional :
       std::array{&tensors.BiasDesc, &tensors.HiddenInitDesc, &tensors.CellMemInitDesc,
                  &tensors.SequenceLengthsDesc, &tensors.PeepholeDesc, &tensors.SingleOutputDesc,
                  &tensors.SequenceOutputDesc, &tensors.CellSingleOutputDesc}) {
    if (optional->Present()) visit(optional->Desc);
  }
}

// A value of each tensor, in the order in which the refusal texts name them; an absent tensor's
// is read from its description all the same.
template <class Value>
std::array<int, 11> ValuesOf(const LstmTensors<MetaCommandTensorDesc>& t, Value value) {
  std::array<int, 11> values;
  const MetaCommandTensorDesc* named[] = {&t.InputDesc,
                                          &t.WeightDesc,
                                          &t.RecurrenceDesc,
                                          &t.BiasDesc.Desc,
                                          &t.HiddenInitDesc.Desc,
                                          &t.CellMemInitDesc.Desc,
                                          &t.SequenceLengthsDesc.Desc,
                                          &t.PeepholeDesc.Desc,
                                          &t.SequenceOutputDesc.Desc,
                                          &t.SingleOutputDesc.Desc,
                                          &t.CellSingleOutputDesc.Desc};
  // Narrowed to int because the refusal texts print each value with %d.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(value(*named[i]));
  return values;
}

// Refuses with a text that names one value of each tensor, in the order of ValuesOf.
template <class Value>
[[noreturn]] void RefuseNamingEach(const char* format, const LstmTensors<MetaCommandTensorDesc>& t,
                                   Value value) {
  // The format needs exactly eleven %d, in the order of ValuesOf. Nothing here checks that a text
  // and this list agree.
  const std::array<int, 11> v = ValuesOf(t, value);
  RefuseWith(DXGI_ERROR_UNSUPPORTED, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
             v[9], v[10]);
}

// The hidden state of every element if there is one, else that of the last.
const MetaCommandTensorDesc& HiddenOutputOf(const LstmTensors<MetaCommandTensorDesc>& tensors) {
  // ValidateLstm refuses a layer with neither output, so after it the single output is present
  // whenever the sequence output is not.
  return tensors.SequenceOutputDesc.Present() ? tensors.SequenceOutputDesc.Desc
                                              : tensors.SingleOutputDesc.Desc;
}

// Size[index], or 0 when the tensor has no such dimension.
uint64_t SizeFromEnd(const MetaCommandTensorDesc& tensor, uint64_t fromEnd) {
  // With four dimensions, `fromEnd` 1 reads Size[3] and 2 reads Size[2]. The first comparison
  // keeps the unsigned subtraction from wrapping, the second keeps the index inside the array.
  const uint64_t d = tensor.DimensionCount;
  return d >= fromEnd && d - fromEnd < MaxTensorDimensions ? tensor.Size[d - fromEnd] : 0;
}

// Serves the recurrence weights and the hidden output alike, since both hold their directions in
// Size[1]. Any dimension count but 4 or 5 gives 0, which turns the products built on it into 0.
uint64_t Directions(const MetaCommandTensorDesc& recurrence) {
  const uint64_t d = recurrence.DimensionCount;
  return d == 4 || d == 5 ? recurrence.Size[1] : 0;
}

// Nine defines of a tensor: the sizes x, y, feature and batch, then its pitches and offset.
struct TensorDefines {
  // The functions below fill these fields by position in braces, so a change of their order would
  // silently swap sizes and pitches.
  uint64_t SizeX, SizeY, Features, Batches;
  uint64_t PitchX, PitchY, FeaturePitch, BatchPitch, Offset;
};

// A prefix of INPUT0 gives INPUT0_SIZE_X, INPUT0_SIZE_Y and so on. The joined name is a temporary,
// which is enough because Define copies it into the options before it returns.
void Write(OptionWriter& options, const std::string& prefix, const TensorDefines& values) {
  const auto define = [&](const char* field, uint64_t value) {
    options.Define((prefix + field).c_str(), value);
  };
  define("_SIZE_X", values.SizeX);
  define("_SIZE_Y", values.SizeY);
  define("_FEATURE_NUM", values.Features);
  define("_BATCH_NUM", values.Batches);
  define("_X_PITCH", values.PitchX);
  define("_Y_PITCH", values.PitchY);
  define("_FEATURE_PITCH", values.FeaturePitch);
  define("_BATCH_PITCH", values.BatchPitch);
  define("_OFFSET", values.Offset);
}

// A weight-like tensor as it stands.
TensorDefines Plainly(const MetaCommandTensorDesc& t) {
  // Dimension 3 runs along x, 2 along y, 1 along the features and 0 along the batches.
  return {t.Size[3],   t.Size[2],   t.Size[1],   t.Size[0], t.Stride[3],
          t.Stride[2], t.Stride[1], t.Stride[0], 0};
}

// A state of shape [elements, directions, batch, hidden]: directions along y, elements along the
// features.
TensorDefines AsState(const MetaCommandTensorDesc& t, uint64_t features) {
  // Batches lie in dimension 2 here, not in 0 as in Plainly. The caller gives the feature count: 1
  // for the state of a single element, Size[0] for a whole sequence, while the feature pitch is
  // the step between elements in both cases.
  return {t.Size[3],   t.Size[1],   features,    t.Size[2], t.Stride[3],
          t.Stride[1], t.Stride[0], t.Stride[2], 0};
}

// The pitches of a state that follows another's sizes.
TensorDefines WithPitchesOf(TensorDefines sizes, const MetaCommandTensorDesc& t) {
  // Sizes and offset stay as they came in.
  sizes.PitchX = t.Stride[3];
  sizes.PitchY = t.Stride[1];
  sizes.FeaturePitch = t.Stride[0];
  sizes.BatchPitch = t.Stride[2];
  return sizes;
}

// The gate scratch of one element: [batch, directions, 4 x hidden].
TensorDefines Gates(const LstmDesc& desc) {
  // Size[2] of the recurrence is the gate count, 4 x hidden. With 16 hidden values, 2 directions
  // and a batch of 3, a row has 64 gates, the batch pitch is 2 * 64 = 128, and the scratch takes 3
  // * 128 = 384 elements.
  const MetaCommandTensorDesc& recurrence = desc.Tensors.RecurrenceDesc;
  const uint64_t gates = recurrence.Size[2], directions = recurrence.Size[1];
  return {gates, 1, directions, desc.Tensors.InputDesc.Size[2], 1, gates, gates, directions * gates,
          0};
}

// The cell state that a layer without a cell single output keeps behind the gate scratch.
TensorDefines PackedCellState(const LstmDesc& desc) {
  // Takes its shape from the hidden output, tightly packed. With 16 hidden values and 2 directions
  // a batch takes a row of 32 cells, and a batch of 3 takes 96 cells. The offset is in elements
  // and starts right behind the gates, so the two areas can share one buffer.
  const MetaCommandTensorDesc& output = HiddenOutputOf(desc.Tensors);
  const uint64_t row = MultiplyChecked(output.Size[1], output.Size[3]);
  return {output.Size[3],           output.Size[1], 1, output.Size[2], 1, output.Size[3], row, row,
          LstmCellStateOffset(desc)};
}

// The cell state has to reach the next element even when the caller does not ask for it, so it
// goes to scratch memory then. A cell output that is present gives only its pitches; the sizes are
// those of the hidden output.
TensorDefines CellOutput(const LstmDesc& desc) {
  const auto& single = desc.Tensors.CellSingleOutputDesc;
  if (!single.Present()) return PackedCellState(desc);
  return WithPitchesOf(AsState(HiddenOutputOf(desc.Tensors), 1), single.Desc);
}

const char* TypeName(bool half) { return half ? "half" : "float"; }

void AppendTypes(OptionWriter& options, bool half, std::initializer_list<const char*> names) {
  for (const char* name : names)
    options.Append(" -D").Append(name).Append("=").Append(TypeName(half));
}

// The input can speak for the other tensors because ValidateLstm refuses mixed types. It refuses
// types beyond Float16 as well, so whatever is not half is float.
bool IsHalf(const LstmDesc& desc) {
  return desc.Tensors.InputDesc.DataType == static_cast<uint64_t>(TensorDataType::Float16);
}

// The activations of a kernel: those of the backward direction of a layer that runs both.
const Activation* ActivationsOf(const LstmDesc& desc, bool backward) {
  // The first three activations belong to the only or forward direction, the next three to the
  // backward one. A layer that runs backward alone still uses the first three.
  const bool second =
      backward && desc.Attributes.Direction == static_cast<uint64_t>(LstmDirection::Both);
  return &desc.Attributes.Activations[second ? 3 : 0];
}

}  // namespace

LstmDesc CopyLstmDesc(const LstmDesc& source) {
  // The sequence output too when absent: its dimension count then leaves nothing to check.
  MetaCommandChecks::AlignedStrides(
      {&source.Tensors.InputDesc, &source.Tensors.SequenceOutputDesc.Desc});
  // Strides are resolved in the copy, and only for tensors that are present; the source stays as
  // it is.
  LstmDesc desc = source;
  ForEachPresent(desc.Tensors, [](MetaCommandTensorDesc& tensor) { tensor.ResolveStrides(); });
  return desc;
}

void ValidateLstm(const LstmDesc& desc) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  const LstmAttributes& attributes = desc.Attributes;
  MetaCommandChecks::LstmPrecision(attributes);
  // The float kernels would run over integer data of another width.
  if (attributes.Precision > static_cast<uint64_t>(TensorDataType::Float16)) {
    Refuse("Unsupported LSTM Precision");
  }

  // All present tensors are looked at before a refusal is made from these findings. Which text the
  // caller gets therefore follows the order of the checks below, not the order of the tensors.
  bool mixed = false, broadcast = false, layout = false, dimensions = false, outputs = false,
       managed = false;
  ForEachPresent(tensors, [&](const MetaCommandTensorDesc& tensor) {
    // Recognises the sequence lengths by address, which works because the visitor passes
    // references into `tensors`. They must be Uint32, while the other tensors must have the
    // layer's precision.
    const bool lengths = &tensor == &tensors.SequenceLengthsDesc.Desc;
    mixed |= tensor.DataType !=
             (lengths ? static_cast<uint64_t>(TensorDataType::Uint32) : attributes.Precision);
    broadcast |= tensor.IsBroadcasted();
    layout |= tensor.GetLayout() != TensorLayout::Nchw;
    dimensions |= tensor.DimensionCount != 4;
    managed |= tensor.IsManaged();
  });
  for (const auto* output :
       {&tensors.SequenceOutputDesc, &tensors.SingleOutputDesc, &tensors.CellSingleOutputDesc}) {
    outputs |= output->Present() && output->Desc.DimensionCount != tensors.InputDesc.DimensionCount;
  }
  if (mixed) {
    // Not through RefuseNamingEach, because this text names the precision ahead of the eleven
    // tensor values.
    const auto d = ValuesOf(tensors, [](const MetaCommandTensorDesc& t) { return t.DataType; });
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). "
               "Attr.Precision=%d, InputDataType=%d, WeightDataType=%d, RecurrenceDataType=%d, "
               "BiasDataType=%d, HiddenInitDataType=%d, CellMemInitDataType=%d, "
               "SequenceLengthsDataType=%d, PeepholeDataType=%d, SequenceOutputDataType=%d, "
               "SingleOutputDataType=%d, CellSingleOutputDataType=%d",
               static_cast<int>(attributes.Precision), d[0], d[1], d[2], d[3], d[4], d[5], d[6],
               d[7], d[8], d[9], d[10]);
  }
  if (broadcast) {
    RefuseNamingEach(
        "Descriptor passed is/are broadcast type.(Not Broadcast=0, Broadcast=1) InputBroadcast=%d, "
        "WeightBroadcast=%d, RecurrenceBroadcast=%d, BiasBroadcast=%d, HiddenInitBroadcast=%d, "
        "CellMemInitBroadcast=%d, SequenceLengthsBroadcast=%d, PeepholeBroadcast=%d, "
        "SequenceOutputBroadcast=%d, SingleOutputBroadcast=%d, CellSingleOutputBroadcast=%d",
        tensors, [](const MetaCommandTensorDesc& t) -> uint64_t { return t.IsBroadcasted(); });
  }
  if (layout) {
    RefuseNamingEach(
        "Unsupported Layout (NCHW=0, NHCW=1, NHWC=2) Input Layout=%d, Weight Layout=%d, "
        "Recurrence Layout=%d, Bias Layout=%d, HiddenInit Layout=%d, CellMemInit Layout=%d, "
        "SequenceLengths Layout=%d, Peephole Layout=%d, SequenceOutput Layout=%d, SingleOutput "
        "Layout=%d, CellSingleOutput Layout=%d",
        tensors,
        [](const MetaCommandTensorDesc& t) { return static_cast<uint64_t>(t.GetLayout()); });
  }
  const auto dimensionCount = [](const MetaCommandTensorDesc& t) { return t.DimensionCount; };
  if (dimensions) {
    RefuseNamingEach(
        "Unsupported LSTM dimension. Supported only if Dim = 4 InputDim=%d, WeightDim=%d, "
        "RecurrenceDim=%d, BiasDim=%d, HiddenInitDim=%d, CellMemInitDim=%d, SequenceLengthsDim=%d, "
        "PeepholeDim=%d, SequenceOutputDim=%d, SingleOutputDim=%d, CellSingleOutputDim=%d",
        tensors, dimensionCount);
  }
  if (outputs) {
    const std::array<int, 11> n = ValuesOf(tensors, dimensionCount);
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported LSTM dimension. Supported only if Dim = 4 SequenceOutputDim=%d, "
               "SingleOutputDim=%d, CellSingleOutputDim=%d",
               n[8], n[9], n[10]);
  }
  // Presence alone is refused here, but only after the checks above: a peephole tensor of the
  // wrong type gets the text on mixed precision instead.
  if (tensors.SequenceLengthsDesc.Present()) Refuse("Unsupported LSTM SequenceLength");
  if (tensors.PeepholeDesc.Present()) Refuse("Unsupported peephole");
  if (managed) {
    RefuseNamingEach(
        "Unsupported flag. Managed Tensor(s). (None=0, Static=1, Managed=2) Input Flag = % d, "
        "Weight Flag = % d, Recurrence Flag = % d, Bias Flag = % d, HiddenInit Flag = % d, "
        "CellMemInit Flag = % d, SequenceLengths Flag = % d, Peephole Flag = % d, SequenceOutput "
        "Flag = % d, SingleOutput Flag = % d, CellSingleOutput Flag = % d ",
        tensors, [](const MetaCommandTensorDesc& t) { return t.Flags; });
  }

  // What the recording relies on: kernels for each direction that it runs, an element to start
  // from, and a hidden output to take the work sizes from.
  const uint64_t directions = tensors.WeightDesc.Size[1];
  if (attributes.Direction > static_cast<uint64_t>(LstmDirection::Both)) {
    Refuse("Unsupported direction");
  }
  // An upper bound: weights for two directions are refused unless the layer runs both, and weights
  // for three are refused in any case.
  if (directions > (attributes.Direction == static_cast<uint64_t>(LstmDirection::Both) ? 2 : 1)) {
    Refuse("More directions than the layer runs");
  }
  if (tensors.InputDesc.Size[1] == 0) Refuse("An empty sequence");
  if (!tensors.SingleOutputDesc.Present() && !tensors.SequenceOutputDesc.Present()) {
    Refuse("No hidden output");
  }
}

KernelPlan PlanLstmGemm(const LstmDesc& desc, LstmElement element) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  const MetaCommandTensorDesc& input = tensors.InputDesc;
  const MetaCommandTensorDesc& weights = tensors.WeightDesc;
  const bool half = IsHalf(desc);
  const bool first = element == LstmElement::First;
  // The first element multiplies the recurrence weights by the initial hidden state, or goes
  // without a hidden term when there is none. Later elements read the hidden output, where the
  // element before left its state.
  const MetaCommandTensorDesc* hidden =
      first ? (tensors.HiddenInitDesc.Present() ? &tensors.HiddenInitDesc.Desc : nullptr)
            : &HiddenOutputOf(tensors);

  // One item for each row of the weights along x, one group row for each batch: 64 weight rows and
  // a batch of 3 give 8 x 3 x 1 groups.
  KernelPlan plan{.Kernel = MlKernel::LstmGemm,
                  .ThreadGroups = GroupsCovering(weights.Size[2], LstmGroupWidth, input.Size[2])};
  OptionWriter options;
  options.WorkGroupAndUnit(LstmGroupWidth, half);
  // Describes one element of the input. The feature count is 1 although the elements lie along the
  // features, and the feature pitch, Stride[1], is the step from one element to the next.
  Write(options, "INPUT0",
        {input.Size[3], 1, 1, input.Size[2], input.Stride[3], input.Stride[0], input.Stride[1],
         input.Stride[2], 0});
  Write(options, "WEIGHTS", Plainly(weights));
  Write(options, "RECURRENT", Plainly(tensors.RecurrenceDesc));
  Write(options, "OUTPUT", Gates(desc));
  // Both flags are written whether or not the tensor is there. The defines of sizes and pitches
  // follow only for a tensor that exists.
  options.Flag("BIAS_TERM", tensors.BiasDesc.Present()).Flag("HIDDEN_TERM", hidden != nullptr);
  if (hidden) Write(options, "HIDDEN", AsState(*hidden, 1));
  if (tensors.BiasDesc.Present()) Write(options, "BIAS", Plainly(tensors.BiasDesc.Desc));
  options.Define("SIZE", input.Size[3]);
  options.Append(OutputLayoutSwitch(input.GetLayout()));
  // UNIT_TYPE is already in the options from WorkGroupAndUnit. Both come from `half`, so the
  // second define repeats the same value.
  AppendTypes(options, half,
              {"UNIT_TYPE", "INPUT0_TYPE", "WEIGHTS_TYPE", "RECURRENT_TYPE", "BIAS_TYPE",
               "OUTPUT_TYPE", "HIDDEN_TYPE"});
  plan.Options = options.Take();
  return plan;
}

KernelPlan PlanLstmElementwise(const LstmDesc& desc, LstmElement element, bool backward) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  const LstmAttributes& attributes = desc.Attributes;
  const MetaCommandTensorDesc& output = HiddenOutputOf(tensors);
  const uint64_t hiddenSize = tensors.RecurrenceDesc.Size[3];
  const bool half = IsHalf(desc);
  const bool first = element == LstmElement::First;
  // Only the first element can lack a cell state to start from. Later ones have what the element
  // before wrote, in the cell output or in scratch memory.
  const bool cellTerm = !first || tensors.CellMemInitDesc.Present();

  // One item for each hidden value: 16 of them and a batch of 3 give 2 x 3 x 1 groups.
  KernelPlan plan{.Kernel = MlKernel::LstmElementwise,
                  .ThreadGroups = GroupsCovering(output.Size[3], LstmGroupWidth, output.Size[2])};
  OptionWriter options;
  options.WorkGroupAndUnit(LstmGroupWidth, half);
  const Activation* activations = ActivationsOf(desc, backward);
  // The numbers in the names count from 1. The function is chosen by a define that carries its
  // name behind ACTIVATION_1_, while the parameters are spelled without that first underscore, as
  // ACTIVATION1_ALPHA.
  for (int i = 0; i < 3; ++i) {
    const std::string number = std::to_string(i + 1);
    options.Append(" -DACTIVATION_" + number + "_")
        .Append(GetActivationFunctionName(activations[i].Function))
        .Define(("ACTIVATION" + number + "_ALPHA").c_str(), activations[i].Alpha)
        .Define(("ACTIVATION" + number + "_BETA").c_str(), activations[i].Beta);
  }
  // The same call describes the OUTPUT of PlanLstmGemm, which keeps the pitches of writer and
  // reader equal.
  Write(options, "INPUT0", Gates(desc));
  options.Define("GEMM_OFFSET_I", 0ull)
      .Define("GEMM_OFFSET_F", 2 * hiddenSize)
      .Define("GEMM_OFFSET_Z", 3 * hiddenSize)
      .Define("GEMM_OFFSET_O", hiddenSize);
  // The hidden output has as many features as it has elements, whereas the cell output below is
  // the state of one element.
  Write(options, "OUTPUT", AsState(output, output.Size[0]));
  Write(options, "OUTPUT_CELL", CellOutput(desc));
  options.Flag("OUTPUT_SEQUENCE_ENABLED", tensors.SequenceOutputDesc.Present())
      .Flag("OUTPUT_SINGLE_ENABLED", tensors.SingleOutputDesc.Present())
      .Flag("CELL_TERM", cellTerm)
      .Define("INPUT_FORGET", attributes.CoupleInputForget)
      .Define("USE_CLIP_THRESHOLD", attributes.UseClipThreshold);
  if (cellTerm) {
    // The first element reads the initial state, the later ones what the one before wrote.
    Write(options, "CELL", first ? AsState(tensors.CellMemInitDesc.Desc, 1) : CellOutput(desc));
  }
  // Only the value 1 turns the clip on, the same test as in ElementwiseKeyOf. A threshold of 3.5
  // gives the bounds 3.5 and -3.5.
  if (attributes.UseClipThreshold == 1) {
    options.Define("POS_CLIP_THRESHOLD", attributes.ClipThreshold)
        .Define("NEG_CLIP_THRESHOLD", -attributes.ClipThreshold);
  }
  options.Append(OutputLayoutSwitch(tensors.InputDesc.GetLayout()));
  AppendTypes(options, half, {"UNIT_TYPE", "INPUT0_TYPE", "OUTPUT_TYPE"});
  plan.Options = options.Take();
  return plan;
}

LstmGemmKey GemmKeyOf(const LstmDesc& desc, LstmElement element, bool reverse) {
  LstmGemmKey key{
      .Desc = {}, .PassMarker = static_cast<uint8_t>(element), .Zeros = {}, .Reverse = reverse};
  // Copies the description byte for byte, so a difference in any copied byte gives a different
  // key, even where the options would be the same. The element and the direction stand beside it,
  // since the description does not hold them.
  std::memcpy(key.Desc.data(), &desc, key.Desc.size());
  return key;
}

LstmElementwiseKey ElementwiseKeyOf(const LstmDesc& desc, LstmElement element, bool backward) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  const LstmAttributes& attributes = desc.Attributes;
  // The clip threshold enters as 0 unless the clip is on. Layers that differ only in a threshold
  // that is not used then share a key, as their options are equal too.
  LstmElementwiseKey key{
      .InputDesc = tensors.InputDesc,
      .HiddenInitDesc = tensors.HiddenInitDesc,
      .CellMemInitDesc = tensors.CellMemInitDesc,
      .SingleOutputDesc = tensors.SingleOutputDesc,
      .SequenceOutputDesc = tensors.SequenceOutputDesc,
      .CellSingleOutputDesc = tensors.CellSingleOutputDesc,
      .Precision = attributes.Precision,
      .UseClipThreshold = attributes.UseClipThreshold,
      .ClipThreshold = attributes.UseClipThreshold == 1 ? attributes.ClipThreshold : 0.0f,
      .Zero = 0,
      .Reverse = backward,
      .Direction = attributes.Direction,
      .PassMarker = static_cast<uint64_t>(element),
      .CoupleInputForget = attributes.CoupleInputForget,
      .BindFlags = attributes.BindFlags,
      .Activations = {},
  };
  // Taken through the function that the planner uses, so that key and options name the same
  // activations. In a layer that runs both directions the backward kernel thus gets its own three.
  std::memcpy(key.Activations, ActivationsOf(desc, backward), sizeof key.Activations);
  return key;
}

// In elements, not bytes: batch x directions x gates, the full extent of what Gates describes. A
// batch of 3, 2 directions and 64 gates give 384. Overflow is caught by the checked products.
uint64_t LstmCellStateOffset(const LstmDesc& desc) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  return MultiplyChecked(
      MultiplyChecked(SizeFromEnd(tensors.InputDesc, 2), Directions(tensors.RecurrenceDesc)),
      SizeFromEnd(tensors.RecurrenceDesc, 2));
}

uint64_t LstmTemporarySize(const LstmDesc& desc) {
  const LstmTensors<MetaCommandTensorDesc>& tensors = desc.Tensors;
  // From here on in bytes. For half data, 384 gate elements take 768 bytes.
  uint64_t size = MultiplyChecked(LstmCellStateOffset(desc), tensors.InputDesc.ElementSize());
  // Room for the packed cell state is needed only when CellOutput falls back to it. With 2
  // directions, a batch of 3 and 16 hidden values in half precision it adds 2 * 2 * 3 * 16 = 192
  // bytes, which makes 960 in all.
  if (!tensors.CellSingleOutputDesc.Present()) {
    const MetaCommandTensorDesc& output = HiddenOutputOf(tensors);
    uint64_t cells = output.ElementSize();
    for (const uint64_t factor :
         {Directions(output), SizeFromEnd(output, 2), SizeFromEnd(output, 1)})
      cells = MultiplyChecked(cells, factor);
    size = AddChecked(size, cells);
  }
  return size;
}

}  // namespace TORVA
