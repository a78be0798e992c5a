/*
 * Answers how many bytes a binding needs by listing the sizes of a stage's bindings in order and
 * picking one by its index. The execution lists include the output tensors, which the
 * initialization lists leave out, so the same resource can have a different index in each stage.
 * Legacy kinds have an initialization list of one entry. An index past the end of a list is
 * refused, while a stage that is passed over yields an empty answer.
 */
#include "ml/metacommand/required_sizes.h"

#include <array>
#include <initializer_list>

#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

using enum MetaCommandStage;

uint64_t SpanBytes(const MetaCommandTensorDesc& tensor) { return tensor.SpanBytes(); }
// An absent tensor counts as 0 bytes here. Callers that pass the inner description instead reach
// the overload above and get its span whether the tensor is present or not.
uint64_t SpanBytes(const Optional<MetaCommandTensorDesc>& tensor) {
  return tensor.Present() ? SpanBytes(tensor.Desc) : 0;
}

// The answer at `index` of a list, or a refusal past its end.
uint64_t Pick(std::initializer_list<uint64_t> answers, uint32_t index) {
  if (index >= answers.size()) Refuse("No such parameter");
  return answers.begin()[index];
}

// What every operator but the convolution answers for the stages that are not its own.
bool IsPassedOver(MetaCommandStage stage) {
  // Creation throws, while any other stage outside initialization and execution returns true,
  // which the callers turn into an empty answer.
  if (stage == Creation) Refuse("Creation parameters have no size");
  return stage != Initialization && stage != Execution;
}

}  // namespace

RequiredSize ConvolutionRequiredSize(const ConvolutionDesc& desc, MetaCommandKind kind,
                                     uint64_t persistent, uint64_t temporary,
                                     MetaCommandStage stage, uint32_t index) {
  // Nor is the creation stage refused.
  if (stage != Initialization && stage != Execution) return std::nullopt;
  const uint64_t input = SpanBytes(desc.InputDesc), filter = SpanBytes(desc.FilterDesc),
                 bias = SpanBytes(desc.BiasDesc);
  if (stage == Execution) {
    // The persistent size is at index 4 here but at index 3 during initialization, where the
    // output is not listed.
    return Pick({input, filter, bias, SpanBytes(desc.OutputDesc), persistent, temporary}, index);
  }
  if (kind == MetaCommandKind::LegacyConvolution) return Pick({persistent}, index);
  // The closing 0 stands where the execution list has the temporary size.
  return Pick({input, filter, bias, persistent, 0}, index);
}

RequiredSize GemmRequiredSize(const GemmDesc& desc, MetaCommandKind kind, MetaCommandStage stage,
                              uint32_t index) {
  if (IsPassedOver(stage)) return std::nullopt;
  // The persistent size is not passed in as it is for the convolution, but worked out again from
  // the description on each call.
  const uint64_t persistent = PlaceManagedOperands(desc).PersistentBytes;
  const uint64_t a = SpanBytes(desc.ADesc), b = SpanBytes(desc.BDesc), c = SpanBytes(desc.CDesc);
  if (stage == Execution) return Pick({a, b, c, SpanBytes(desc.OutputDesc), persistent, 0}, index);
  if (kind == MetaCommandKind::LegacyGemm) return Pick({persistent}, index);
  // Reached only for initialization; the execution answer above does not depend on the kind.
  if (kind != MetaCommandKind::Gemm) Refuse("Not a GEMM");
  return Pick({a, b, c, persistent, 0}, index);
}

RequiredSize MvnRequiredSize(const MvnDesc& desc, MetaCommandStage stage, uint32_t index) {
  if (IsPassedOver(stage)) return std::nullopt;
  // The optional tensors answer from their descriptions, present or not.
  const uint64_t input = SpanBytes(desc.InputDesc), scale = SpanBytes(desc.ScaleDesc.Desc),
                 bias = SpanBytes(desc.BiasDesc.Desc);
  const uint64_t persistent = PlaceManagedMvnTensors(desc).PersistentBytes;
  if (stage == Execution) {
    return Pick({input, scale, bias, SpanBytes(desc.OutputDesc), persistent, 0}, index);
  }
  return Pick({input, scale, bias, persistent, 0}, index);
}

RequiredSize PoolingRequiredSize(const PoolingDesc& desc, MetaCommandKind kind,
                                 MetaCommandStage stage, uint32_t index) {
  if (IsPassedOver(stage)) return std::nullopt;
  const uint64_t input = SpanBytes(desc.InputDesc);
  // Pooling has no persistent or temporary needs, so the entries after its tensors are 0 in both
  // stages.
  if (stage == Execution) return Pick({input, SpanBytes(desc.OutputDesc), 0, 0}, index);
  if (kind == MetaCommandKind::LegacyPooling) return Pick({0}, index);
  if (kind != MetaCommandKind::Pooling) Refuse("Not a pooling");
  return Pick({input, 0, 0}, index);
}

RequiredSize LstmRequiredSize(const LstmDesc& desc, MetaCommandStage stage, uint32_t index) {
  if (IsPassedOver(stage)) return std::nullopt;
  const LstmTensors<MetaCommandTensorDesc>& t = desc.Tensors;
  // Spans, which the kernels' pitches reach, of absent tensors too.
  const std::array<uint64_t, 11> tensors{SpanBytes(t.InputDesc),
                                         SpanBytes(t.WeightDesc),
                                         SpanBytes(t.RecurrenceDesc),
                                         SpanBytes(t.BiasDesc.Desc),
                                         SpanBytes(t.HiddenInitDesc.Desc),
                                         SpanBytes(t.CellMemInitDesc.Desc),
                                         SpanBytes(t.SequenceLengthsDesc.Desc),
                                         SpanBytes(t.PeepholeDesc.Desc),
                                         SpanBytes(t.SingleOutputDesc.Desc),
                                         SpanBytes(t.SequenceOutputDesc.Desc),
                                         SpanBytes(t.CellSingleOutputDesc.Desc)};
  // The first eight tensors, from the input to the peephole weights, are inputs; the three after
  // them are outputs, which only execution binds.
  const uint32_t inputs = 8;
  if (stage == Initialization) {
    if (index < inputs) return tensors[index];
    // Indices 8 and 9 answer 0 and index 10 is refused. The subtraction cannot wrap, because
    // smaller indices have returned above.
    return Pick({0, 0}, index - inputs);
  }
  if (index < tensors.size()) return tensors[index];
  // After the eleven tensors, index 11 answers the input's span, index 12 the temporary size, and
  // index 13 is refused.
  return Pick({tensors[0], LstmTemporarySize(desc)}, index - static_cast<uint32_t>(tensors.size()));
}

}  // namespace TORVA
