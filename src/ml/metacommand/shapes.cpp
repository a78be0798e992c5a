#include "ml/metacommand/shapes.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/checked.h"
#include "ml/metacommand/convolution_desc.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

using Tensor = MetaCommandTensorDesc;

void Require(bool condition, const char* why) {
  if (!condition) Refuse(why, E_INVALIDARG);
}

uint64_t Add(uint64_t a, uint64_t b) { return AddChecked(a, b); }
uint64_t Multiply(uint64_t a, uint64_t b) { return MultiplyChecked(a, b); }
uint64_t DivideRoundingUp(uint64_t value, uint64_t divisor) {
  return divisor == 0 ? 0 : value / divisor + (value % divisor != 0);
}

// Flags that the driver knows, and a span that sizes its memory in 64 bits and that the kernels,
// whose indices and pitches are 32-bit words, can address.
void CheckTensor(const Tensor& tensor) {
  Require(tensor.HasKnownFlags(), "Unknown tensor flags");
  Require(tensor.Span() <= std::numeric_limits<uint32_t>::max(), "A tensor past 32-bit indices");
  (void)tensor.SpanBytes();
  (void)tensor.ReachBytes();
}

void CheckTensor(const Optional<Tensor>& tensor) {
  if (tensor.Present()) CheckTensor(tensor.Desc);
}

// Whether a kernel that visits `extent` positions along `dimension`, stepping by the tensor's own
// stride there, stays within the tensor. A dimension that all its positions share is never left.
bool Covers(const Tensor& tensor, uint32_t dimension, uint64_t extent) {
  return extent <= tensor.Size[dimension] || tensor.Stride[dimension] == 0;
}

// The planes that a kernel walks as one index over batch and channel, split by the channel count
// of the tensor that it reads: how many batches and channels that index reaches.
struct Planes {
  uint64_t Batches, Channels;
};
Planes SplitPlanes(uint64_t planes, uint64_t channels) {
  return {DivideRoundingUp(planes, channels), std::min(channels, planes)};
}

// The rows that a flat index over `items` positions of a plane reaches, in rows of `width`.
uint64_t RowsOf(uint64_t items, uint64_t width) { return DivideRoundingUp(items, width); }

}  // namespace

void CheckGemmShapes(const GemmDesc& desc) {
  const Tensor &a = desc.ADesc, &b = desc.BDesc, &output = desc.OutputDesc;
  for (const Tensor* tensor : {&a, &b, &output}) CheckTensor(*tensor);
  CheckTensor(desc.CDesc);

  // What the kernels read of an operand follows its transform, which must be one they know.
  Require(
      IsKnownTransform(desc.Attributes.ATransform) && IsKnownTransform(desc.Attributes.BTransform),
      "A transform that is neither none nor a transpose");

  // The product walks M x N outputs and K terms of each, M and N from the output, K from A.
  const bool aTransposed = IsTransposed(desc.Attributes.ATransform);
  const bool bTransposed = IsTransposed(desc.Attributes.BTransform);
  const uint64_t m = output.Size[AxisH], n = output.Size[AxisW];
  const uint64_t aRows = a.Size[aTransposed ? AxisW : AxisH];
  const uint64_t k = a.Size[aTransposed ? AxisH : AxisW];
  const uint64_t bRows = b.Size[bTransposed ? AxisW : AxisH];
  const uint64_t bColumns = b.Size[bTransposed ? AxisH : AxisW];
  // The matrix-vector kernels take the inner extent from B, so both operands must have it.
  Require(bRows == k, "B's rows are not A's columns");
  Require(aRows >= m && bColumns >= n, "An operand smaller than the output");
  // The matrix-vector kernel that takes B as its matrix writes, and reads of C, one column for
  // each of op(B)'s columns.
  Require(!SwapsGemmOperands(desc) || bColumns <= n, "B with more columns than the output");
  for (uint32_t batch = 0; batch < 2; ++batch) {
    Require(Covers(a, batch, output.Size[batch]) && Covers(b, batch, output.Size[batch]),
            "An operand with fewer planes than the output");
  }
  if (desc.CDesc.Present()) {
    for (uint32_t d = 0; d < 4; ++d) {
      Require(Covers(desc.CDesc.Desc, d, output.Size[d]), "C smaller than the output");
    }
  }
}

void CheckMvnShapes(const MvnDesc& desc) {
  const Tensor &input = desc.InputDesc, &output = desc.OutputDesc;
  CheckTensor(input);
  CheckTensor(output);
  CheckTensor(desc.ScaleDesc);
  CheckTensor(desc.BiasDesc);
  // Absent ones too: their sizes are answered from their descriptions.
  (void)desc.ScaleDesc.Desc.SpanBytes();
  (void)desc.BiasDesc.Desc.SpanBytes();
  (void)PlaceManagedMvnTensors(desc);

  // One work group for each plane of the output, split by the input's channels; each walks the
  // output's plane as a flat index, which every tensor maps to rows of its own width.
  const uint64_t items = Multiply(output.Size[AxisH], output.Size[AxisW]);
  const Planes planes = SplitPlanes(Multiply(output.Size[0], output.Size[1]), input.Size[1]);
  Require(planes.Batches <= input.Size[0] && planes.Batches <= output.Size[0] &&
              planes.Channels <= output.Size[1],
          "Input and output planes disagree");
  Require(RowsOf(items, input.Size[AxisW]) <= input.Size[AxisH], "An input plane too small");
  for (const Optional<Tensor>* factor : {&desc.ScaleDesc, &desc.BiasDesc}) {
    if (!factor->Present()) continue;
    const Tensor& tensor = factor->Desc;
    // A single batch serves them all; one value a channel unless it has a plane.
    Require(tensor.Size[0] == 1 || planes.Batches <= tensor.Size[0], "Too few scale batches");
    Require(planes.Channels <= tensor.Size[1], "Too few scale channels");
    if (tensor.Size[AxisH] != 1 || tensor.Size[AxisW] != 1) {
      Require(RowsOf(items, tensor.Size[AxisW]) <= tensor.Size[AxisH], "A scale plane too small");
    }
  }
}

void CheckPoolingShapes(const PoolingDesc& desc) {
  const Tensor &input = desc.InputDesc, &output = desc.OutputDesc;
  CheckTensor(input);
  CheckTensor(output);
  const Planes planes = SplitPlanes(Multiply(output.Size[0], output.Size[1]), input.Size[1]);
  Require(planes.Batches <= input.Size[0] && planes.Batches <= output.Size[0] &&
              planes.Channels <= output.Size[1],
          "Input and output planes disagree");
  // The kernel splits its plane index by the input's channels; an output without elements starts
  // no work item to do so.
  const bool work = output.Size[0] != 0 && output.Size[1] != 0 && output.Size[AxisH] != 0 &&
                    output.Size[AxisW] != 0;
  Require(input.Size[1] != 0 || !work, "Output planes of no input channels");
  const PoolingWindows& windows = desc.Attributes.Windows;
  const auto reach = [&](uint64_t positions, size_t axis) {
    if (positions == 0) return uint64_t{0};
    return Add(Multiply(positions - 1, windows.Stride[axis]), windows.WindowSize[axis]);
  };
  // The kernel walks every position of a window, in signed 32-bit positions from the window's
  // padded start. A window wider than the input is walked and tested position by position.
  for (const auto& [axis, extent] : {std::pair{size_t{0}, AxisH}, std::pair{size_t{1}, AxisW}}) {
    const uint64_t padded =
        Add(Add(windows.StartPadding[axis], input.Size[extent]), windows.EndPadding[axis]);
    Require(padded <= uint64_t{std::numeric_limits<int32_t>::max()} &&
                reach(output.Size[extent], axis) <= uint64_t{std::numeric_limits<int32_t>::max()},
            "Windows past 32-bit positions");
  }
  // Without the boundary test every position of every window is read.
  if (NeedsBoundaryCheck(desc)) return;
  Require(reach(output.Size[AxisW], 1) <= input.Size[AxisW] &&
              reach(output.Size[AxisH], 0) <= input.Size[AxisH],
          "Windows past the input");
}

void CheckLstmShapes(const LstmDesc& desc) {
  const LstmTensors<Tensor>& t = desc.Tensors;
  const Optional<Tensor>* optional[] = {
      &t.BiasDesc,     &t.HiddenInitDesc,   &t.CellMemInitDesc,    &t.SequenceLengthsDesc,
      &t.PeepholeDesc, &t.SingleOutputDesc, &t.SequenceOutputDesc, &t.CellSingleOutputDesc};
  for (const Tensor* tensor : {&t.InputDesc, &t.WeightDesc, &t.RecurrenceDesc}) {
    CheckTensor(*tensor);
  }
  for (const Optional<Tensor>* tensor : optional) {
    CheckTensor(*tensor);
    // Absent ones too: their sizes are answered from their descriptions.
    (void)tensor->Desc.SpanBytes();
  }
  (void)LstmTemporarySize(desc);

  // The input is [_, elements, batch, input size], the weights [_, directions, gates, input
  // size], the recurrence [_, directions, gates, hidden size], the biases [_, _, directions,
  // gates of the input and of the recurrence], and a state [elements, directions, batch, units].
  const Tensor &input = t.InputDesc, &weights = t.WeightDesc, &recurrence = t.RecurrenceDesc;
  const uint64_t elements = input.Size[1], batches = input.Size[2], inputSize = input.Size[3];
  const uint64_t directions = weights.Size[1], gates = recurrence.Size[2],
                 hidden = recurrence.Size[3];
  const auto state = [&](const Tensor& tensor, uint64_t stateElements, uint64_t stateBatches,
                         uint64_t units) {
    return Covers(tensor, 0, stateElements) && Covers(tensor, 1, directions) &&
           Covers(tensor, 2, stateBatches) && Covers(tensor, 3, units);
  };

  // The gate product: each gate row of each batch, over the input and the hidden state before.
  Require(Covers(weights, 2, gates) && Covers(weights, 3, inputSize),
          "Weights smaller than the gates");
  // The gate scratch has a row for each of the recurrence's directions.
  Require(Covers(recurrence, 1, directions), "Fewer recurrence directions than weights");
  if (t.BiasDesc.Present()) {
    const Tensor& bias = t.BiasDesc.Desc;
    Require(Covers(bias, 2, directions) && gates <= bias.Size[3] &&
                Add(bias.Size[3] / 2, gates) <= bias.Size[3],
            "Biases smaller than the gates");
  }
  if (t.HiddenInitDesc.Present()) {
    const Tensor& init = t.HiddenInitDesc.Desc;
    Require(state(init, 1, batches, 0) && Covers(recurrence, 3, init.Size[3]),
            "Initial hidden state and recurrence disagree");
  }
  const bool sequence = t.SequenceOutputDesc.Present();
  const Tensor& out = sequence ? t.SequenceOutputDesc.Desc : t.SingleOutputDesc.Desc;
  if (elements > 1) {
    // The later elements read the hidden state back from the output.
    Require(
        state(out, sequence ? elements - 1 : 1, batches, 0) && Covers(recurrence, 3, out.Size[3]),
        "Hidden output and recurrence disagree");
  }

  // The gates: each unit of each batch of the output, from four places of a scratch row.
  const uint64_t units = out.Size[3], outBatches = out.Size[2];
  Require(outBatches <= batches && Add(Multiply(3, hidden), units) <= gates,
          "Hidden output larger than the gates");
  if (sequence) Require(state(out, elements, 0, 0), "Sequence output shorter than the input");
  if (t.SingleOutputDesc.Present()) {
    // Written with the pitches of the output that sizes the work.
    const uint64_t extents[] = {1, directions, outBatches, units};
    uint64_t last = 0;
    for (uint32_t d = 0; d < 4; ++d) {
      if (extents[d] != 0) last = Add(last, Multiply(extents[d] - 1, out.Stride[d]));
    }
    Require(last < t.SingleOutputDesc.Desc.Span(), "Single output smaller than the state");
  }
  if (t.CellMemInitDesc.Present()) {
    Require(state(t.CellMemInitDesc.Desc, 1, outBatches, units), "Initial cell state too small");
  }
  if (t.CellSingleOutputDesc.Present()) {
    Require(state(t.CellSingleOutputDesc.Desc, 1, outBatches, units), "Cell output too small");
  } else {
    // The cell state kept in the temporary resource has room for the output's directions.
    Require(directions <= out.Size[1], "Cell state with fewer directions than the layer");
  }
}

void CheckConvolutionShapes(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry) {
  const Tensor &input = desc.InputDesc, &filter = desc.FilterDesc, &output = desc.OutputDesc;
  const ConvolutionAttributes& a = desc.Attributes;
  for (const Tensor* tensor : {&input, &filter, &output}) CheckTensor(*tensor);
  CheckTensor(desc.BiasDesc);
  if (geometry.Input.Needed) CheckTensor(geometry.Input.Padded);

  // Filter [output channels, input channels of a group, height, width].
  const uint64_t groups = std::max<uint64_t>(a.GroupCount, 1);
  Require(input.Size[0] == output.Size[0], "Input and output batches disagree");
  Require(filter.Size[0] == output.Size[1], "Filter and output channels disagree");
  // The blocked kernel splits its third index by the output channels in whole blocks of 16.
  Require(AlignUpChecked(output.Size[1], 16) <= std::numeric_limits<uint32_t>::max(),
          "Output channels past 32-bit blocks");
  Require(Multiply(filter.Size[1], groups) == input.Size[1], "Filter and input channels disagree");
  // The kernels walk the window of the description's spatial axes, which without two of them takes
  // its width from past the filter's four sizes, while the weights are reordered and held by the
  // filter's own height and width. A window without columns reads no weights.
  Require(geometry.FilterWidth == 0 || (geometry.FilterHeight <= filter.Size[AxisH] &&
                                        geometry.FilterWidth <= filter.Size[AxisW]),
          "A window larger than the filter");
  if (desc.BiasDesc.Present()) {
    const Tensor& bias = desc.BiasDesc.Desc;
    const uint64_t channels = output.Size[1];
    Require(Covers(bias, 1, channels) && bias.Span() >= channels, "Bias smaller than the output");
    if (bias.GetNumElements() == output.GetNumElements()) {
      Require(bias.Span() >= output.GetNumElements(), "Bias smaller than the output");
    }
  }
  // The last window of each axis ends inside what the kernels read it from: the input, or the
  // padded copy, whose rows and planes have room for the paddings and for every window. (The
  // expansion to columns tests each position against the input itself.)
  const InputPadding& padding = geometry.Input;
  const uint64_t rowPitch = padding.Padded.Stride[AxisH];
  const bool copied = padding.Needed && rowPitch != 0;
  const uint64_t width = copied ? rowPitch : input.Size[AxisW];
  const uint64_t height = copied ? padding.Padded.Stride[1] / rowPitch : input.Size[AxisH];
  const auto fits = [&](uint64_t outputSize, uint64_t extent, uint64_t window, size_t axis) {
    if (outputSize == 0 || window == 0) return true;
    const uint64_t last =
        Add(Multiply(outputSize - 1, a.Stride[axis]), Multiply(window - 1, a.Dilation[axis]));
    return last < extent;
  };
  Require(fits(output.Size[AxisH], height, geometry.FilterHeight, 0) &&
              fits(output.Size[AxisW], width, geometry.FilterWidth, 1),
          "Output larger than the input's windows");
}

}  // namespace TORVA
