/*
 * Validates a convolution description, fills in its strides and works out the filter window and
 * whether the input needs a padded copy. ValidateConvolution only reads and throws;
 * ResolveConvolution changes the description in place and must follow it. PlanInputPadding depends
 * on both the resolved strides and the filter window, so ResolveConvolution calls it last. Extents
 * are computed with checked arithmetic, since they come from the caller's sizes and strides.
 */
#include "ml/metacommand/convolution_desc.h"

#include <algorithm>

#include "base/checked.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t ChannelAxis = 1;
constexpr uint64_t MaxFilterWindow = 16;
// The first family that serves grouped, channel-last convolutions.
constexpr int32_t GroupedFamily = 1270;

// A count of 0 gives 1, not 0, which is why HasElements tests the dimension count separately.
uint64_t Product(const MetaCommandTensorDesc& tensor, uint32_t count) {
  uint64_t product = 1;
  for (uint32_t i = 0; i < count; ++i) product *= tensor.Size[i];
  return product;
}

// An absent bias counts as having elements, so that validation does not refuse a convolution
// without one.
bool HasElements(const Optional<MetaCommandTensorDesc>& bias) {
  if (!bias.Present()) return true;
  return bias.Desc.DimensionCount != 0 && Product(bias.Desc, bias.Desc.UsedDimensions()) != 0;
}

}  // namespace

ConvolutionDesc LegacyConvolutionDesc::ToCurrent() const {
  return {.InputDesc = DescIn.ToCurrent(),
          .FilterDesc = DescFilter.ToCurrent(),
          .BiasDesc = {DescBias.Desc.ToCurrent(), DescBias.IsNull},
          .OutputDesc = DescOut.ToCurrent(),
          .Attributes = Attributes};
}

// A channel-first input goes with either output layout on any hardware, whatever the filter's
// layout. A channel-last input needs core family 15, or float on a grouped family with a
// channel-last output and a filter in one of the two named layouts.
bool IsConvolutionLayoutSupported(const ConvolutionDesc& desc, const AdapterInfo& info) {
  using enum TensorLayout;
  const TensorLayout input = desc.InputDesc.GetLayout(), filter = desc.FilterDesc.GetLayout(),
                     output = desc.OutputDesc.GetLayout();
  const bool half = desc.Attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16);
  if (input == Nchw && (output == Nchw || output == Nhwc)) return true;
  if (!half && info.ProductFamily >= GroupedFamily && input == Nhwc && output == Nhwc &&
      (filter == Nchw || filter == Nhwc)) {
    return true;
  }
  return info.CoreFamily >= 15 && input == Nhwc && (output == Nhwc || output == Nchw);
}

void ValidateConvolution(const ConvolutionDesc& desc, const AdapterInfo& info) {
  const ConvolutionAttributes& attributes = desc.Attributes;
  const MetaCommandTensorDesc &input = desc.InputDesc, &filter = desc.FilterDesc,
                              &output = desc.OutputDesc;
  const bool bias = desc.BiasDesc.Present();
  MetaCommandChecks::ConvolutionModeAndActivation(attributes, info.ProductFamily);

  if (attributes.Precision > static_cast<uint64_t>(TensorDataType::Float16) ||
      input.DataType != attributes.Precision || filter.DataType != input.DataType ||
      output.DataType != input.DataType ||
      (bias && desc.BiasDesc.Desc.DataType != input.DataType)) {
    Refuse("Mixed precision is not supported");
  }
  // This must precede the element tests, which multiply four sizes of each tensor.
  if (input.DimensionCount != 4 || filter.DimensionCount != 4 || output.DimensionCount != 4 ||
      (bias && desc.BiasDesc.Desc.DimensionCount != 4)) {
    Refuse("Unsupported Convolution dimension");
  }
  if (Product(input, 4) == 0 || Product(filter, 4) == 0 || !HasElements(desc.BiasDesc) ||
      Product(output, 4) == 0) {
    Refuse("Invalid arguments: Num of Elem is zero");
  }
  if (input.IsManaged() || output.IsManaged()) Refuse("Unsupported flag");
  for (uint32_t i = 0; i < 4; ++i) {
    // A zero stride is accepted on a dimension of size 1, where no second element is ever
    // addressed; with size 3 it would repeat one element and is refused.
    if (input.Stride[i] == 0 && input.Size[i] != 1) Refuse("Input Desc is broadcasted");
  }
  if (!IsConvolutionLayoutSupported(desc, info)) Refuse("Unsupported layout");

  const uint64_t groups = attributes.GroupCount;
  if (groups >= 2) {
    if (input.GetLayout() != TensorLayout::Nhwc || info.ProductFamily < GroupedFamily) {
      Refuse("Group Count Unsupported for the layout");
    }
    // Grouped convolutions leave here, so the limits on window size and output padding below do
    // not apply to them.
    return;
  }
  if (input.Size[ChannelAxis] < groups || output.Size[ChannelAxis] < groups) {
    Refuse("Invalid one or more arguments", E_INVALIDARG);
  }
  if (filter.Size[AxisH] > MaxFilterWindow || filter.Size[AxisW] > MaxFilterWindow) {
    Refuse("Invalid Filter Dimension (Height/Width > 16)");
  }
  if (output.DimensionCount == 4 &&
      (attributes.OutputPadding[0] != 0 || attributes.OutputPadding[1] != 0)) {
    Refuse("Unsupported outputpadding size");
  }
}

InputPadding PlanInputPadding(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry) {
  const ConvolutionAttributes& a = desc.Attributes;
  const MetaCommandTensorDesc& input = desc.InputDesc;
  // The filter term is the dilation times the window, one more than the window reaches. What
  // the paddings already hold needs nothing of the input.
  const auto need = [&](uint64_t window, size_t axis, uint32_t dimension) {
    const uint64_t outputs = desc.OutputDesc.Size[dimension];
    const uint64_t reached =
        AddChecked(MultiplyChecked(a.Dilation[axis], window),
                   outputs == 0 ? 0 : MultiplyChecked(outputs - 1, a.Stride[axis]));
    const uint64_t padding = AddChecked(a.StartPadding[axis], a.EndPadding[axis]);
    return reached > padding ? reached - padding : 0;
  };
  const uint64_t needX = need(geometry.FilterWidth, 1, AxisW);
  const uint64_t needY = need(geometry.FilterHeight, 0, AxisH);
  const bool padded = a.StartPadding[0] || a.StartPadding[1] || a.EndPadding[0] || a.EndPadding[1];
  const auto needed = [&] {
    if (padded || input.IsBroadcasted()) return true;
    if (needX != input.Size[AxisW] && needX > input.Stride[AxisH]) return true;
    if (needY == input.Size[AxisH]) return false;
    // The channel stride over the row stride is the number of rows held per channel. Strides of
    // 50176 and 224 hold 224 rows, so a need of 225 calls for a copy and 223 does not. A zero row
    // stride is tested first to avoid dividing by it.
    return input.Stride[AxisH] != 0 && needY > input.Stride[ChannelAxis] / input.Stride[AxisH];
  };
  InputPadding padding;
  padding.Needed = needed();
  if (!padding.Needed) return padding;
  // The copy keeps the input's sizes and gets packed channel-first strides that include the
  // padding. For 3 channels of 224 by 224, padding 1 on each side and a need of 223, they are 1,
  // 226, 226 * 226 = 51076 and 153228.
  MetaCommandTensorDesc& copy = padding.Padded = input;
  copy.Stride[3] = 1;
  const auto withPadding = [&](size_t axis, uint64_t extent) {
    return AddChecked(AddChecked(a.StartPadding[axis], a.EndPadding[axis]), extent);
  };
  copy.Stride[2] = withPadding(1, std::max(input.Size[AxisW], needX));
  copy.Stride[1] =
      MultiplyChecked(withPadding(0, std::max(input.Size[AxisH], needY)), copy.Stride[2]);
  copy.Stride[0] = MultiplyChecked(copy.Stride[1], input.Size[ChannelAxis]);
  return padding;
}

// Strides are resolved first because the padding decision compares them with the extents needed.
ConvolutionGeometry ResolveConvolution(ConvolutionDesc& desc) {
  desc.InputDesc.ResolveStrides();
  desc.FilterDesc.ResolveStrides();
  if (desc.BiasDesc.Present()) desc.BiasDesc.Desc.ResolveStrides();
  desc.OutputDesc.ResolveStrides();

  ConvolutionGeometry geometry;
  const MetaCommandTensorDesc& filter = desc.FilterDesc;
  if (filter.DimensionCount != 0) {
    // Two spatial dimensions put height and width at sizes 2 and 3. Otherwise depth comes first,
    // at size 2, and the other two move up by one.
    const bool planar = desc.Attributes.DimensionCount == 2;
    geometry.FilterWidth = planar ? filter.Size[3] : filter.Size[4];
    geometry.FilterHeight = planar ? filter.Size[2] : filter.Size[3];
    geometry.FilterDepth = planar ? 1 : filter.Size[2];
  }
  geometry.Input = PlanInputPadding(desc, geometry);
  return geometry;
}

}  // namespace TORVA
