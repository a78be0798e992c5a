/*
 * Answers, for five operators, which of the caller's layout combinations the driver can run and
 * what each then requires of the tensors. A query zeroes the answer's count, validates the
 * description, and passes it through the shape checks that creation uses; a failure in either
 * throws before a record is written. AnswerCombinations then walks the combinations with two
 * callbacks of the query: one gives a priority or declines, the other completes the record. The
 * ordering helpers finally settle which record is preferred and which comes first.
 * AnswerSupportQuery picks the query by identifier and turns a refusal into an answer without
 * records.
 */
#include "ml/metacommand/support_query.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.h"
#include "base/exception.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/convolution_desc.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/refusal.h"
#include "ml/metacommand/shapes.h"
#include "platform/ddi/metacommand_ids.h"

namespace TORVA {
namespace {

constexpr uint64_t Nchw = static_cast<uint64_t>(TensorLayout::Nchw);
constexpr uint64_t Nhwc = static_cast<uint64_t>(TensorLayout::Nhwc);
// The priorities do not depend on the tensor count, so the smallest instantiation serves to name
// them for records of 2, 4 and 11 tensors alike.
constexpr uint64_t Preferred = BindingRequirement<1>::Preferred;
constexpr uint64_t Acceptable = BindingRequirement<1>::Acceptable;

bool IsHalf(uint64_t dataType) {
  return dataType == static_cast<uint64_t>(TensorDataType::Float16);
}

// The starting point that the fill callbacks adjust. The fifth entry of the stride alignments and
// of the masks stays 0, as the queries here admit four dimensions. With anyLayout false the four
// masks are 0 rather than all ones, which is how a query withholds the free choice of layout for
// one tensor.
TensorRequirement DefaultRequirement(const ShortTensorDesc& tensor, const AdapterInfo& info,
                                     bool anyLayout = true) {
  const uint64_t mask = anyLayout ? TensorRequirement::AnyLayout : 0;
  return {.Header = TensorRequirement::Written,
          .PhysicalSizeInElements = tensor.PhysicalSize(),
          .BaseAlignmentInBytes = info.BufferBaseAlignment,
          .StrideAlignment = {1, 1, 1, 1, 0},
          .LayoutMask = {mask, mask, mask, mask, 0}};
}

// The frame of every query: each combination that `accept` gives a priority becomes a record that
// `fill` completes.
template <uint32_t T, class Accept, class Fill>
void AnswerCombinations(const LayoutCombinations<T>& combinations, SupportAnswer<T>& answer,
                        Accept accept, Fill fill) {
  // More combinations than the query holds leave nothing that could be answered.
  if (combinations.Count > MaxLayoutCombinations) return;
  try {
    // The bound above keeps this 32-bit index valid against the 64-bit count, and keeps Records,
    // which has as many places as there can be combinations, from overflowing. Returning early
    // relies on the caller having set answer.Count to 0.
    for (uint32_t i = 0; i < combinations.Count; ++i) {
      const uint64_t* layouts = combinations.Layouts[i];
      // Called before the count grows, so an accept callback that reads answer.Count sees the
      // records accepted so far; several use a count of 0 to recognise the first one.
      const std::optional<uint64_t> priority = accept(layouts);
      if (!priority) continue;
      BindingRequirement<T>& record = answer.Records[answer.Count++];
      // Records are packed while combinations may be skipped, so the index ties the two together:
      // if only combinations 1 and 3 are accepted, records 0 and 1 hold 1 and 3. Clearing Tensors
      // here is what leaves the slot of an absent tensor all zero, since the fill callbacks skip
      // it.
      record = {.Priority = *priority, .CombinationIndex = i, .Tensors = {}};
      fill(record, layouts);
    }
  } catch (const Exception&) {
    // A requirement that does not fit refuses the description, as any other refusal does.
    answer.Count = 0;
    // The count already includes the record that was being filled, so it is reset before the
    // exception goes on; otherwise the caller would see a half-filled record as an answer.
    throw;
  }
}

// The first record is preferred when none is.
template <uint32_t T>
void PreferSomeRecord(SupportAnswer<T>& answer) {
  // The span covers only the records written, so the search does not read whatever the caller left
  // behind them. An empty answer stays empty.
  const auto records = std::span(answer.Records, answer.Count);
  if (!records.empty() && std::ranges::none_of(records, [](const auto& record) {
        return record.Priority == Preferred;
      })) {
    records[0].Priority = Preferred;
  }
}

// The last preferred record moves to the front.
template <uint32_t T>
void MoveLastPreferredFirst(SupportAnswer<T>& answer) {
  // Visits Count - 1 down to 1. Record 0 needs no visit, since it is already in front, and a count
  // of 0 or 1 ends the loop at once. Priorities Acceptable, Preferred, Preferred, Acceptable swap
  // records 0 and 2, so the combinations come out in the order 2, 1, 0, 3. Each record carries its
  // CombinationIndex along, so the swap loses nothing.
  for (uint64_t i = answer.Count; i-- > 1;) {
    if (answer.Records[i].Priority == Preferred) {
      std::swap(answer.Records[0], answer.Records[i]);
      return;
    }
  }
}

// Calls `test` for the tensors and those optional ones that are present.
template <class Test>
bool AllPresent(std::initializer_list<const ShortTensorDesc*> tensors,
                std::initializer_list<const Optional<ShortTensorDesc>*> optional, Test test) {
  // Stops at the first tensor that fails. The test receives the caller's own object and not a
  // copy, which Lstm relies on to recognise a tensor by its address.
  for (const ShortTensorDesc* tensor : tensors) {
    if (!test(*tensor)) return false;
  }
  for (const Optional<ShortTensorDesc>* tensor : optional) {
    if (tensor->Present() && !test(tensor->Desc)) return false;
  }
  return true;
}

bool IsPacked(const ShortTensorDesc& tensor) { return !tensor.HasStrides(); }

// An absent tensor's words say nothing, so they are not carried over.
Optional<MetaCommandTensorDesc> ToCurrent(const Optional<ShortTensorDesc>& tensor) {
  // The null flag is kept while the words become zero, so the shape check still learns that the
  // tensor is absent.
  return {tensor.Present() ? tensor.Desc.ToCurrent() : MetaCommandTensorDesc{}, tensor.IsNull};
}

// Creation refuses a description whose tensors do not fit together, so the queries do not offer
// it. Each takes the description as creation would hold it and asks the creation's own check.
void CheckShapes(const ConvolutionQuery& query) {
  ConvolutionDesc desc{.InputDesc = query.Input.ToCurrent(),
                       .FilterDesc = query.Filter.ToCurrent(),
                       .BiasDesc = ToCurrent(query.Bias),
                       .OutputDesc = query.Output.ToCurrent(),
                       .Attributes = query.Attributes};
  // The geometry is resolved from this same local description, which has to happen first because
  // the check takes both.
  const ConvolutionGeometry geometry = ResolveConvolution(desc);
  CheckConvolutionShapes(desc, geometry);
}

void CheckShapes(const GemmQuery& query) {
  // The shape check expects filled strides, so the description goes through the normalising step
  // first instead of being handed over as the query holds it.
  CheckGemmShapes(NormalizeGemmDesc({.ADesc = query.A.ToCurrent(),
                                     .BDesc = query.B.ToCurrent(),
                                     .CDesc = ToCurrent(query.C),
                                     .OutputDesc = query.Output.ToCurrent(),
                                     .Attributes = query.Attributes}));
}

void CheckShapes(const MvnQuery& query) {
  CheckMvnShapes(CopyMvnDesc({.InputDesc = query.Input.ToCurrent(),
                              .ScaleDesc = ToCurrent(query.Scale),
                              .BiasDesc = ToCurrent(query.Bias),
                              .OutputDesc = query.Output.ToCurrent(),
                              .Attributes = query.Attributes}));
}

void CheckShapes(const PoolingQuery& query) {
  CheckPoolingShapes(CopyPoolingDesc({.InputDesc = query.Input.ToCurrent(),
                                      .OutputDesc = query.Output.ToCurrent(),
                                      .Attributes = query.Attributes}));
}

void CheckShapes(const LstmQuery& query) {
  const LstmTensors<ShortTensorDesc>& t = query.Tensors;
  // Starts zeroed and is then filled member by member, because the query holds its tensors in the
  // short form. A tensor added to LstmTensors needs a line here too, or the check would see it as
  // zeros.
  LstmDesc desc{};
  LstmTensors<MetaCommandTensorDesc>& current = desc.Tensors;
  current.InputDesc = t.InputDesc.ToCurrent();
  current.WeightDesc = t.WeightDesc.ToCurrent();
  current.RecurrenceDesc = t.RecurrenceDesc.ToCurrent();
  current.BiasDesc = ToCurrent(t.BiasDesc);
  current.HiddenInitDesc = ToCurrent(t.HiddenInitDesc);
  current.CellMemInitDesc = ToCurrent(t.CellMemInitDesc);
  current.SequenceLengthsDesc = ToCurrent(t.SequenceLengthsDesc);
  current.PeepholeDesc = ToCurrent(t.PeepholeDesc);
  current.SingleOutputDesc = ToCurrent(t.SingleOutputDesc);
  current.SequenceOutputDesc = ToCurrent(t.SequenceOutputDesc);
  current.CellSingleOutputDesc = ToCurrent(t.CellSingleOutputDesc);
  desc.Attributes = query.Attributes;
  CheckLstmShapes(CopyLstmDesc(desc));
}

// Throws at the first rule that fails, so the order decides which message and error code result.
// The general rules come first, and those from the direction test on concern one direction only.
void ValidateConvolution(const ConvolutionQuery& query, const AdapterInfo& info) {
  const ConvolutionAttributes& attributes = query.Attributes;
  const ShortTensorDesc &input = query.Input, &filter = query.Filter, &output = query.Output;
  const Optional<ShortTensorDesc>& bias = query.Bias;
  MetaCommandChecks::ConvolutionModeAndActivation(attributes, info.ProductFamily);

  // The input is held to the declared precision and the others to the input, so all agree with the
  // attribute. An absent bias is not tested, though the message still prints its words.
  if (input.DataType != attributes.Precision ||
      !AllPresent({&filter, &output}, {&bias},
                  [&](const auto& t) { return t.DataType == input.DataType; })) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). "
               "Attr.Precision=%d, InputDataType=%d, FilterDataType=%d, OutputDataType=%d, "
               "BiasDataType=%d",
               AsInt(attributes.Precision), AsInt(input.DataType), AsInt(filter.DataType),
               AsInt(output.DataType), AsInt(bias.Desc.DataType));
  }
  // Must come before the rules below, which read channels, height and width by fixed position and
  // take the first four strides as the whole set.
  if (!AllPresent({&input, &filter, &output}, {&bias},
                  [](const auto& t) { return t.DimensionCount == 4; })) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported Convolution dimension. Supported only if Dim=4. InputDim=%d, "
               "FilterDim=%d, OutpuDim=%d, BiasDim=%d",
               AsInt(input.DimensionCount), AsInt(filter.DimensionCount),
               AsInt(output.DimensionCount), AsInt(bias.Desc.DimensionCount));
  }
  if (input.IsManaged() || output.IsManaged()) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Unsupported flag. Input or Output is Managed. (None=0, Static=1, Managed=2) "
               "Input Flag=%d, OutputFlag=%d",
               AsInt(input.Flags), AsInt(output.Flags));
  }
  // One nonzero stride among the four is enough to refuse the input, whatever its value.
  if (std::any_of(input.Stride.begin(), input.Stride.begin() + 4, [](uint64_t s) { return s; })) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED, "Input Desc:: isBroadcasted = %d", input.IsBroadcasted());
  }
  const uint64_t inputChannels = input.Size[1], outputChannels = output.Size[1];
  const uint64_t groups = attributes.GroupCount;
  // The remainder is taken only from two groups up, which also keeps a count of 0 from being a
  // divisor. With 4 groups, 32 channels pass, 30 fail because 2 are left over, and 2 fail because
  // there are fewer channels than groups.
  if (inputChannels < groups || outputChannels < groups ||
      (groups >= 2 && (inputChannels % groups || outputChannels % groups))) {
    RefuseWith(E_INVALIDARG,
               "Invalid one or more arguments. Desc.Attr.GroupCount=%d, InputDesc.Size[ 4D_C ] = "
               "%d, OutputDesc.Size[ 4D_C ] = %d",
               AsInt(groups), AsInt(inputChannels), AsInt(outputChannels));
  }
  // A height or width of 16 still passes; 17 does not.
  if (filter.Size[AxisH] > 16 || filter.Size[AxisW] > 16) {
    RefuseWith(DXGI_ERROR_UNSUPPORTED,
               "Invalid Filter Dimension (Height/Width > 16). Filter Height=%d, Filter Width=%d",
               AsInt(filter.Size[AxisH]), AsInt(filter.Size[AxisW]));
  }
  // Other directions finish inside this branch, so the rules after it apply to backward
  // convolutions alone.
  if (attributes.Direction != static_cast<uint64_t>(ConvolutionDirection::Backward)) {
    if (attributes.OutputPadding[0] || attributes.OutputPadding[1]) {
      RefuseWith(DXGI_ERROR_UNSUPPORTED,
                 "Unsupported outputpadding size. OutputPadding[N]=%d, OutputPadding[C]=%d",
                 AsInt(attributes.OutputPadding[0]), AsInt(attributes.OutputPadding[1]));
    }
    return;
  }
  // Bit n set refuses activation function n: here 1, 2, 3, 6, 8, 12 to 15 and 17. The bound of 17
  // keeps the shift within the mask, and a larger number is not refused at this point.
  constexpr uint64_t RefusedBackwardActivations = 0x2F14E;
  const uint64_t function = attributes.Activation.Function;
  if (function <= 17 && (RefusedBackwardActivations >> function & 1)) {
    Refuse("Invalid backward convolution parameter. Unsupported activation function.");
  }
  // Three channels or fewer are refused only when the input or the output is not square: 3
  // channels from 64x64 to 128x128 pass, while 64x32 on either side fails.
  if (inputChannels <= 3 &&
      (input.Size[AxisH] != input.Size[AxisW] || output.Size[AxisH] != output.Size[AxisW])) {
    Refuse("Invalid backward convolution parameter. Input channels must be greater than 3.");
  }
  // Product families below 1270 are done here. From 1270 on, the mode must be 1, the first four
  // output paddings 0, and the filter, as well as a bias that is present, must carry a nonzero
  // flag.
  if (info.ProductFamily < 1270) return;
  const bool padded =
      std::any_of(attributes.OutputPadding.begin(), attributes.OutputPadding.begin() + 4,
                  [](uint64_t p) { return p; });
  if (attributes.Mode != 1 || padded || filter.Flags == 0 ||
      (bias.Present() && bias.Desc.Flags == 0)) {
    Refuse("Invalid backward convolution parameter.");
  }
}

// Adds the hardware condition to the test below, which looks at the query alone and so gives the
// same result on every adapter.
bool WinogradHolds(const ConvolutionQuery& query, const AdapterInfo& info) {
  return SupportQuery::IsWinogradApplicable(query) && info.CoreFamily >= 15;
}

}  // namespace

namespace SupportQuery {

// A chain of exclusions that reads only the query. It does not repeat the validation, so a true
// result does not mean that the description is supported.
bool IsWinogradApplicable(const ConvolutionQuery& query) {
  const ConvolutionAttributes& attributes = query.Attributes;
  const ShortTensorDesc &input = query.Input, &filter = query.Filter, &output = query.Output;
  const uint64_t inputChannels = input.Size[1], outputChannels = output.Size[1];
  if (attributes.GroupCount > 1 || filter.Size[AxisH] != 3 || filter.Size[AxisW] != 3) return false;
  if (attributes.Dilation[0] != 1 || attributes.Dilation[1] != 1 || attributes.Stride[0] != 1 ||
      attributes.Stride[1] != 1) {
    return false;
  }
  // Both channel counts must be multiples of 16. The products then cap the input at 2048 channels
  // (2048 * 8 = 16384) and the output at 5456 (5456 * 3 = 16368, while the next multiple, 5472,
  // gives 16416). Zero passes this test, hence the separate one below.
  if (outputChannels % 16 || inputChannels % 16 || inputChannels * 8 > 16384 ||
      AlignUp(outputChannels, 8) * 3 > 16384) {
    return false;
  }
  // Without channels there is no ratio between them.
  if (inputChannels == 0 || outputChannels == 0) return false;
  // The division drops the fraction, so the ratio is refused from 4 up and not from just above 3:
  // 112 to 32 channels gives 3 and passes, 64 to 16 gives 4 and does not.
  if (input.DataType > 1 || inputChannels / outputChannels > 3 ||
      outputChannels / inputChannels > 3) {
    return false;
  }
  // With the multiple of 16 demanded above, a bound of 65 means that an input that is not square
  // needs at least 80 channels on both sides.
  if (input.Size[AxisH] != input.Size[AxisW] && (inputChannels < 65 || outputChannels < 65)) {
    return false;
  }
  // Bit n set admits function n: 0, 2, 5, 7, 9, 11, 12 and 15. This mask lists what is allowed,
  // unlike the one for backward convolutions, so a number beyond it is turned down. Without an
  // activation the function word is not consulted.
  constexpr uint64_t WinogradActivations = 0x9AA5;
  const uint64_t function = attributes.Activation.Function;
  if (attributes.Activation.Present() &&
      (function > 15 || !(WinogradActivations >> function & 1))) {
    return false;
  }
  if (attributes.OutputPadding[2] || attributes.OutputPadding[3] || !IsPacked(output) ||
      (query.Bias.Present() && !IsPacked(query.Bias.Desc))) {
    return false;
  }
  const bool halfFilter = IsHalf(filter.DataType);
  if (IsHalf(input.DataType)) return !halfFilter;
  const bool padded = attributes.StartPadding[0] || attributes.StartPadding[1] ||
                      attributes.EndPadding[0] || attributes.EndPadding[1];
  // Reached when the input is not half precision. At least one of the four padding values must be
  // nonzero, and height or width must reach 14; the two comparisons express the same bound.
  return padded && (input.Size[AxisH] > 13 || input.Size[AxisW] >= 14) && !halfFilter;
}

void Convolution(const ConvolutionQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info) {
  // Cleared before anything can throw, so a refused description leaves no stale count behind.
  answer.Count = 0;
  ValidateConvolution(query, info);
  CheckShapes(query);
  // Worked out once, as it depends on the query and the adapter but not on the layouts, and both
  // callbacks need it.
  const bool winograd = WinogradHolds(query, info);
  const bool backward =
      query.Attributes.Direction == static_cast<uint64_t>(ConvolutionDirection::Backward);
  // Only the input and output layouts decide; those of filter and bias are not looked at. NCHW
  // input is acceptable with either known output layout, and NHWC input is preferred but needs
  // Winograd. A backward convolution gets no record even after it passes validation. Neither does
  // one with two or more groups: it gets past the group test only with NHWC on both sides, and
  // Winograd excludes it there.
  const auto accept = [&](const uint64_t* layouts) -> std::optional<uint64_t> {
    const uint64_t in = layouts[0], out = layouts[3];
    if (backward) return std::nullopt;
    if (query.Attributes.GroupCount != 1 && (in != Nhwc || out != Nhwc)) return std::nullopt;
    const bool outputKnown = out == Nchw || out == Nhwc;
    if (in == Nchw && outputKnown) return Acceptable;
    if (in == Nhwc && winograd && outputKnown) return Preferred;
    return std::nullopt;
  };
  const auto fill = [&](BindingRequirement<4>& record, const uint64_t* layouts) {
    const bool nhwcIn = layouts[0] == Nhwc;
    // A reference into the record, so the changes below land in the answer itself.
    TensorRequirement& input = record.Tensors[0] = DefaultRequirement(query.Input, info);
    const uint64_t elementSize = ElementSizeOf(query.Input.DataType % 8);
    // Rounds a row up to 4 bytes, counted in elements: 2 for a 2-byte type, 1 for a 4-byte type.
    // The maximum keeps an element wider than 4 bytes from giving an alignment of 0.
    input.StrideAlignment[nhwcIn ? 3 : 2] = std::max<uint64_t>(1, 4 / elementSize);
    // Recomputes the size so that it includes the alignment, each extent being rounded by the
    // stride alignment of the dimension before it. A half-precision NCHW input of 1x16x5x7 has its
    // width rounded to 8 and needs 1 * 16 * 5 * 8 = 640 elements instead of 560. The checked
    // arithmetic throws when a product does not fit, and AnswerCombinations then drops the whole
    // answer.
    uint64_t size = MultiplyChecked(query.Input.Size[0], query.Input.Size[1]);
    for (uint32_t d = 2; d < query.Input.UsedDimensions(); ++d) {
      size =
          MultiplyChecked(size, AlignUpChecked(query.Input.Size[d], input.StrideAlignment[d - 1]));
    }
    input.PhysicalSizeInElements = size;
    record.Tensors[1] = DefaultRequirement(query.Filter, info);
    // The bias loses its free layout with NHWC input, and the output does with NHWC output under
    // Winograd. The filter keeps it in each case.
    if (query.Bias.Present())
      record.Tensors[2] = DefaultRequirement(query.Bias.Desc, info, !nhwcIn);
    record.Tensors[3] = DefaultRequirement(query.Output, info, !(layouts[3] == Nhwc && winograd));
  };
  AnswerCombinations(query.Combinations, answer, accept, fill);
  // NCHW records are only acceptable, so a Winograd record found later in the list has to be
  // brought forward. If there is none, the first acceptable record is raised instead.
  MoveLastPreferredFirst(answer);
  PreferSomeRecord(answer);
}

void Gemm(const GemmQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info) {
  answer.Count = 0;
  MetaCommandChecks::GemmOperands(query.A, query.B, query.C, query.Output, query.Attributes);
  CheckShapes(query);
  const auto accept = [&](const uint64_t* layouts) -> std::optional<uint64_t> {
    // The layout given for C counts only when C is present, so a caller may leave anything in that
    // column otherwise.
    const bool accepted = layouts[0] == Nchw && layouts[1] == Nchw && layouts[3] == Nchw &&
                          (!query.C.Present() || layouts[2] == Nchw);
    if (!accepted) return std::nullopt;
    // The first accepted combination becomes the preferred one, so the caller's order breaks the
    // tie.
    return answer.Count == 0 ? Preferred : Acceptable;
  };
  const auto fill = [&](BindingRequirement<4>& record, const uint64_t*) {
    record.Tensors[0] = DefaultRequirement(query.A, info);
    // B alone gets empty layout masks; A, C and the output leave the layout open.
    record.Tensors[1] = DefaultRequirement(query.B, info, false);
    if (query.C.Present()) record.Tensors[2] = DefaultRequirement(query.C.Desc, info);
    record.Tensors[3] = DefaultRequirement(query.Output, info);
  };
  AnswerCombinations(query.Combinations, answer, accept, fill);
  PreferSomeRecord(answer);
}

void Mvn(const MvnQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info) {
  answer.Count = 0;
  const ShortTensorDesc &input = query.Input, &output = query.Output;
  const Optional<ShortTensorDesc>&scale = query.Scale, &bias = query.Bias;
  MetaCommandChecks::MvnAttributes(query.Attributes);
  // Both are needed: a core family of at least 15 and a driver interface that reports the
  // metacommand.
  if (info.CoreFamily < 15 || !info.Ddi.HasMvnMetaCommand()) Refuse("No normalisation here");
  if (input.DataType != query.Attributes.Precision ||
      !AllPresent({&output}, {&scale, &bias},
                  [&](const auto& t) { return t.DataType == input.DataType; })) {
    Refuse("Mixed precision");
  }
  // The element count serves as the truth value, so 0 refuses the tensor. An absent scale or bias
  // is skipped and not taken for an empty one.
  if (!AllPresent({&input}, {&bias, &scale}, [](const auto& t) { return t.GetNumElements(); }) ||
      output.GetNumElements() == 0) {
    Refuse("An empty tensor");
  }
  if (!AllPresent({&input, &output}, {&scale, &bias}, IsPacked)) Refuse("A broadcast tensor");
  if (!AllPresent({&input, &output}, {&scale, &bias},
                  [](const auto& t) { return t.DimensionCount == 4; })) {
    Refuse("Not four dimensions");
  }
  if (input.IsManaged() || output.IsManaged()) Refuse("Managed input or output");
  CheckShapes(query);

  const auto accept = [&](const uint64_t* layouts) -> std::optional<uint64_t> {
    // The columns follow the order input, scale, bias, output, and the fill callback below uses
    // the same positions for its tensors.
    const bool accepted = layouts[0] == Nchw && layouts[3] == Nchw &&
                          (!scale.Present() || layouts[1] == Nchw) &&
                          (!bias.Present() || layouts[2] == Nchw);
    if (!accepted) return std::nullopt;
    return answer.Count == 0 ? Preferred : Acceptable;
  };
  const auto fill = [&](BindingRequirement<4>& record, const uint64_t*) {
    record.Tensors[0] = DefaultRequirement(input, info);
    if (scale.Present()) record.Tensors[1] = DefaultRequirement(scale.Desc, info);
    if (bias.Present()) record.Tensors[2] = DefaultRequirement(bias.Desc, info);
    record.Tensors[3] = DefaultRequirement(output, info);
  };
  AnswerCombinations(query.Combinations, answer, accept, fill);
  PreferSomeRecord(answer);
}

void Pooling(const PoolingQuery& query, SupportAnswer<2>& answer, const AdapterInfo& info) {
  answer.Count = 0;
  const ShortTensorDesc &input = query.Input, &output = query.Output;
  const uint64_t precision = query.Attributes.Precision;
  if (input.DataType != precision || output.DataType != precision) Refuse("Mixed precision");
  if (!IsPacked(input) || !IsPacked(output)) Refuse("A broadcast tensor");
  // Tying the output to the input's count makes both four once the input has passed.
  if (input.DimensionCount != 4 || output.DimensionCount != input.DimensionCount) {
    Refuse("Not four dimensions");
  }
  if (input.IsManaged() || output.IsManaged()) Refuse("Managed tensor");
  CheckShapes(query);

  const bool recent = info.ProductFamily >= 1270;
  // NCHW input is accepted with whatever output layout is listed; NHWC needs product family 1270
  // or later and NHWC on both sides. A pair of NHWC is preferred wherever it stands in the list.
  const auto accept = [&](const uint64_t* layouts) -> std::optional<uint64_t> {
    const bool throughNhwc = recent && layouts[0] == Nhwc && layouts[1] == Nhwc;
    if (layouts[0] != Nchw && !throughNhwc) return std::nullopt;
    return answer.Count == 0 || throughNhwc ? Preferred : Acceptable;
  };
  const auto fill = [&](BindingRequirement<2>& record, const uint64_t* layouts) {
    // A tensor listed as NHWC gets empty layout masks, judged for input and output separately.
    record.Tensors[0] = DefaultRequirement(input, info, layouts[0] != Nhwc);
    record.Tensors[1] = DefaultRequirement(output, info, layouts[1] != Nhwc);
  };
  AnswerCombinations(query.Combinations, answer, accept, fill);
  // Two records can be preferred at once. For NCHW to NCHW followed by NHWC to NHWC on a recent
  // product, the first is preferred for being first and the second for its layout; the move puts
  // combination 1 ahead of 0.
  MoveLastPreferredFirst(answer);
  PreferSomeRecord(answer);
}

void Lstm(const LstmQuery& query, SupportAnswer<11>& answer, const AdapterInfo& info) {
  answer.Count = 0;
  const LstmTensors<ShortTensorDesc>& t = query.Tensors;
  MetaCommandChecks::LstmPrecision(query.Attributes);
  if (info.CoreFamily < 15) Refuse("No LSTM here");
  // The order of these two lists fixes the slots of the answer: 0 to 2 for the required tensors
  // and 3 to 10 for the optional ones. Reordering them would describe the wrong tensor to the
  // caller. The callbacks capture them by reference, which holds because they run before this
  // function returns.
  const std::initializer_list<const ShortTensorDesc*> required{&t.InputDesc, &t.WeightDesc,
                                                               &t.RecurrenceDesc};
  const std::initializer_list<const Optional<ShortTensorDesc>*> optional{
      &t.BiasDesc,     &t.HiddenInitDesc,   &t.CellMemInitDesc,    &t.SequenceLengthsDesc,
      &t.PeepholeDesc, &t.SingleOutputDesc, &t.SequenceOutputDesc, &t.CellSingleOutputDesc};
  const uint64_t precision = query.Attributes.Precision;
  const auto typed = [&](const ShortTensorDesc& tensor) {
    // The sequence lengths are Uint32 while the other tensors follow the precision. They are
    // recognised by address, so this works only as long as the tensor arrives by reference.
    const bool lengths = &tensor == &t.SequenceLengthsDesc.Desc;
    return tensor.DataType == (lengths ? static_cast<uint64_t>(TensorDataType::Uint32) : precision);
  };
  if (!AllPresent(required, optional, typed)) Refuse("Mixed precision");
  if (!AllPresent(required, optional, IsPacked)) Refuse("A broadcast tensor");
  if (!AllPresent(required, optional,
                  [](const auto& tensor) { return tensor.DimensionCount == 4; })) {
    Refuse("Not four dimensions");
  }
  if (!AllPresent({}, {&t.SequenceOutputDesc, &t.SingleOutputDesc, &t.CellSingleOutputDesc},
                  [&](const auto& tensor) {
                    return tensor.DimensionCount == t.InputDesc.DimensionCount;
                  })) {
    Refuse("An output of another dimension count");
  }
  CheckShapes(query);

  const auto accept = [&](const uint64_t* layouts) -> std::optional<uint64_t> {
    // All eleven columns must be NCHW, those of absent tensors included, unlike Gemm and Mvn,
    // which ignore the columns of absent ones.
    if (!std::all_of(layouts, layouts + 11, [](uint64_t layout) { return layout == Nchw; })) {
      return std::nullopt;
    }
    return answer.Count == 0 ? Preferred : Acceptable;
  };
  const auto fill = [&](BindingRequirement<11>& record, const uint64_t*) {
    uint32_t index = 0;
    for (const ShortTensorDesc* tensor : required) {
      record.Tensors[index++] = DefaultRequirement(*tensor, info);
    }
    for (const Optional<ShortTensorDesc>* tensor : optional) {
      if (tensor->Present()) record.Tensors[index] = DefaultRequirement(tensor->Desc, info);
      // Advances for an absent tensor too, so the later ones keep their slots: without a bias,
      // slot 3 stays zero and the initial hidden state still goes to slot 4.
      ++index;
    }
  };
  AnswerCombinations(query.Combinations, answer, accept, fill);
  PreferSomeRecord(answer);
}

}  // namespace SupportQuery

// The identifier alone decides what the two untyped pointers are cast to, so the caller must pass
// the query and answer structures of that operator. True means that the identifier is known and
// not that the description is supported; the answer's count tells that.
bool AnswerSupportQuery(const Guid& id, const void* input, void* output, const AdapterInfo& info) {
  try {
    if (id == MetaCommandId::Convolution) {
      SupportQuery::Convolution(Required(static_cast<const ConvolutionQuery*>(input)),
                                Required(static_cast<SupportAnswer<4>*>(output)), info);
    } else if (id == MetaCommandId::Gemm) {
      SupportQuery::Gemm(Required(static_cast<const GemmQuery*>(input)),
                         Required(static_cast<SupportAnswer<4>*>(output)), info);
    } else if (id == MetaCommandId::Pooling) {
      SupportQuery::Pooling(Required(static_cast<const PoolingQuery*>(input)),
                            Required(static_cast<SupportAnswer<2>*>(output)), info);
    } else if (id == MetaCommandId::Lstm) {
      SupportQuery::Lstm(Required(static_cast<const LstmQuery*>(input)),
                         Required(static_cast<SupportAnswer<11>*>(output)), info);
    } else if (id == MetaCommandId::Mvn) {
      SupportQuery::Mvn(Required(static_cast<const MvnQuery*>(input)),
                        Required(static_cast<SupportAnswer<4>*>(output)), info);
    } else {
      // Nothing is written to the output on this path, so its count means nothing after a false
      // result.
      return false;
    }
  } catch (const Exception&) {
    // A refused description has been answered with no record.
  }
  return true;
}

}  // namespace TORVA
