/*
 * Captures the sizes of an execution as plain integers beside a printf format, and turns them into
 * text only when Text is called. Each Trace function picks a format and fills Values in the order
 * in which that format names them, mostly through PutSizes. The two have to change together, since
 * nothing checks one against the other.
 */
#include "ml/metacommand/trace.h"

#include <algorithm>
#include <cstdio>

namespace TORVA {
namespace {

// Writes the first four sizes of each tensor from `at` on.
template <class... Tensors>
void PutSizes(ExecutionTrace& trace, size_t at, const Tensors&... tensors) {
  // The position runs on across the tensors, four values each, so the caller has to leave room for
  // them in the 14 values. Sizes are narrowed to int to suit %d.
  for (const MetaCommandTensorDesc* tensor : {&tensors...}) {
    for (size_t i = 0; i < 4; ++i) trace.Values[at++] = static_cast<int>(tensor->Size[i]);
  }
}

}  // namespace

std::string ExecutionTrace::Text() const {
  const auto& v = Values;
  // A format that names fewer values leaves the others unread.
  const auto print = [&](char* out, size_t size) {
    return std::snprintf(out, size, Format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                         v[9], v[10], v[11], v[12], v[13]);
  };
  // The first pass writes nothing and returns the length; a negative result, an error, becomes an
  // empty text.
  std::string text(static_cast<size_t>(std::max(print(nullptr, 0), 0)), '\0');
  // The extra byte is the terminator, which lands on the string's own.
  print(text.data(), text.size() + 1);
  return text;
}

ExecutionTrace TraceConvolutionExecution(const ConvolutionDesc& desc) {
  ExecutionTrace trace{.Format =
                           "Executed Conv MetaCommand for: Input = [%d,%d,%d,%d], Filter = "
                           "[%d,%d,%d,%d], Output = [%d,%d,%d,%d], Direction = %d"};
  PutSizes(trace, 0, desc.InputDesc, desc.FilterDesc, desc.OutputDesc);
  // The three tensors fill values 0 to 11, so the direction comes next.
  trace.Values[12] = static_cast<int>(desc.Attributes.Direction);
  return trace;
}

ExecutionTrace TraceGemmExecution(const GemmDesc& desc) {
  ExecutionTrace trace{.Format =
                           "Executed GEMM MetaCommand for: A = [%d,%d,%d,%d], B = [%d,%d,%d,%d]"};
  PutSizes(trace, 0, desc.ADesc, desc.BDesc);
  return trace;
}

std::pair<ExecutionTrace, ExecutionTrace> TraceLstmPasses(const LstmDesc& desc, bool first,
                                                          uint32_t element, uint32_t direction) {
  std::pair<ExecutionTrace, ExecutionTrace> traces;
  auto& [gemm, gates] = traces;
  // The wordings differ only in the separator before Recurrence. All four name the same 14 values
  // in the same order, which lets one loop fill both traces.
  if (first) {
    gemm.Format =
        "Executed LSTM MetaCommand GemmObject  for: Sequence Element: %d, Direction: %d, Input = "
        "[%d,%d,%d,%d], Weight = [%d,%d,%d,%d] Recurrence = [%d,%d,%d,%d]";
    gates.Format =
        "Executed LSTM MetaCommand EtlObject  for: Sequence Element: %d, Direction: %d, Input = "
        "[%d,%d,%d,%d], Weight = [%d,%d,%d,%d],Recurrence = [%d,%d,%d,%d]";
  } else {
    gemm.Format =
        "Executed LSTM MetaCommand GemmObject  for: Sequence Element: %d, Direction: %d, Input = "
        "[%d,%d,%d,%d], Weight = [%d,%d,%d,%d], Recurrence = [%d,%d,%d,%d]";
    gates.Format =
        "Executed LSTM MetaCommand EtlObject  for: Sequence Element: %d, Direction: %d, Input = "
        "[%d,%d,%d,%d], Weight = [%d,%d,%d,%d], Recurrence = [%d,%d,%d,%d]";
  }
  for (ExecutionTrace* trace : {&gemm, &gates}) {
    trace->Values[0] = static_cast<int>(element);
    trace->Values[1] = static_cast<int>(direction);
    const LstmTensors<MetaCommandTensorDesc>& t = desc.Tensors;
    // Two leading values and three tensors of four sizes fill all 14 places, so another value
    // needs a larger array.
    PutSizes(*trace, 2, t.InputDesc, t.WeightDesc, t.RecurrenceDesc);
  }
  return traces;
}

}  // namespace TORVA
