/*
 * Checks a pooling description and turns it into a kernel plan, made of a thread group count and a
 * string of preprocessor options. Strides are resolved first, by CopyPoolingDesc, because planning
 * writes them out as pitches; validation must also pass before planning, which repeats none of its
 * checks. Axis order is the thing to watch: in the window attributes index 0 is vertical and index
 * 1 horizontal, while tensor sizes hold height at 2 and width at 3.
 */
#include "ml/metacommand/pooling_plan.h"

#include "base/checked.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

// Goes into both the kernel options and the group count. If the two differed, the dispatch would
// no longer match the output's width.
constexpr uint64_t PoolingGroupWidth = 32;

// Names run from the innermost dimension outwards while strides are stored outermost first, so the
// index is reversed: names[3], the x pitch, gets Stride[3], and names[6], the batch pitch, gets
// Stride[0].
void WriteTensor(OptionWriter& options, const char* const (&names)[7],
                 const MetaCommandTensorDesc& tensor) {
  options.Define(names[0], tensor.Size[3]).Define(names[1], tensor.Size[2]).Define(names[2], 0ull);
  for (int i = 0; i < 4; ++i) options.Define(names[3 + i], tensor.Stride[3 - i]);
}

}  // namespace

// Tells whether a window can reach past the input, through padding at any edge or because the
// strides do not end flush with it. With window 3 and stride 2, an extent of 7 fits, as 4 divides
// by 2, but an extent of 8 leaves a remainder of 1.
bool NeedsBoundaryCheck(const PoolingDesc& desc) {
  const PoolingWindows& attributes = desc.Attributes.Windows;
  const auto fits = [&](uint64_t extent, size_t axis) {
    const uint64_t window = attributes.WindowSize[axis], stride = attributes.Stride[axis];
    // The size comparison has to come first, since the unsigned subtraction would wrap for a
    // window larger than the input. A zero stride counts as fitting and avoids a division by zero.
    return extent >= window && (stride == 0 || (extent - window) % stride == 0);
  };
  const bool padded = attributes.StartPadding[0] || attributes.StartPadding[1] ||
                      attributes.EndPadding[0] || attributes.EndPadding[1];
  return padded || !fits(desc.InputDesc.Size[3], 1) || !fits(desc.InputDesc.Size[2], 0);
}

// Goes through CopyPoolingDesc, so a converted description has its strides resolved just like a
// current one.
PoolingDesc LegacyPoolingDesc::ToCurrent() const {
  return CopyPoolingDesc({.InputDesc = DescIn.ToCurrent(),
                          .OutputDesc = DescOut.ToCurrent(),
                          .Attributes = {Function, Precision, Windows}});
}

PoolingDesc CopyPoolingDesc(const PoolingDesc& source) {
  PoolingDesc desc = source;
  desc.InputDesc.ResolveStrides();
  desc.OutputDesc.ResolveStrides();
  return desc;
}

void ValidatePooling(const PoolingDesc& desc, const AdapterInfo& info) {
  const MetaCommandTensorDesc& input = desc.InputDesc;
  const MetaCommandTensorDesc& output = desc.OutputDesc;
  const uint64_t precision = desc.Attributes.Precision;
  // The float kernels would run over integer data of another width.
  if (precision > static_cast<uint64_t>(TensorDataType::Float16)) Refuse("Unsupported precision");
  // With the precision already limited, equality here limits both tensors too. PlanPooling can
  // then look at the input's type alone.
  if (input.DataType != precision || output.DataType != precision) Refuse("Mixed precision");
  if (input.IsBroadcasted() || output.IsBroadcasted()) Refuse("Broadcast tensor");
  const TensorLayout layout = input.GetLayout();
  if (layout != TensorLayout::Nchw && layout != TensorLayout::Nhwc) Refuse("Unsupported layout");
  if (input.DimensionCount != 4 || output.DimensionCount != 4) Refuse("Unsupported dimension");
  if (input.IsManaged() || output.IsManaged()) Refuse("Managed tensor");
  if (layout == TensorLayout::Nhwc && info.ProductFamily < 1270) Refuse("NHWC input");
}

KernelPlan PlanPooling(const PoolingDesc& desc) {
  const MetaCommandTensorDesc& input = desc.InputDesc;
  const MetaCommandTensorDesc& output = desc.OutputDesc;
  const PoolingWindows& attributes = desc.Attributes.Windows;
  const bool half = input.DataType == static_cast<uint64_t>(TensorDataType::Float16);

  // Batches and channels are dispatched together as one depth: 2 batches of 64 channels give 128
  // planes. A product that does not fit 32 bits is caught by the checked helpers.
  const uint64_t planes = NarrowChecked<uint32_t>(MultiplyChecked(output.Size[0], output.Size[1]));
  KernelPlan plan{
      .Kernel = MlKernel::Pooling,
      .ThreadGroups = GroupsCovering(output.Size[3], PoolingGroupWidth, output.Size[2], planes)};
  OptionWriter options;
  options.WorkGroupAndUnit(PoolingGroupWidth, half);
  WriteTensor(options,
              {"INPUT0_SIZE_X", "INPUT0_SIZE_Y", "INPUT0_OFFSET", "INPUT0_X_PITCH",
               "INPUT0_Y_PITCH", "INPUT0_FEATURE_PITCH", "INPUT0_BATCH_PITCH"},
              input);
  // X takes index 1 and Y index 0. Only the start padding is passed on; the end padding matters
  // solely through the boundary check.
  options.Define("INPUT0_FEATURE_NUM", input.Size[1])
      .Define("STRIDE_SIZE_X", attributes.Stride[1])
      .Define("STRIDE_SIZE_Y", attributes.Stride[0])
      .Define("POOL_SIZE_X", attributes.WindowSize[1])
      .Define("POOL_SIZE_Y", attributes.WindowSize[0])
      .Define("PADDING_SIZE_X", attributes.StartPadding[1])
      .Define("PADDING_SIZE_Y", attributes.StartPadding[0]);
  WriteTensor(options,
              {"OUTPUT_SIZE_X", "OUTPUT_SIZE_Y", "OUTPUT_OFFSET", "OUTPUT_X_PITCH",
               "OUTPUT_Y_PITCH", "OUTPUT_FEATURE_PITCH", "OUTPUT_BATCH_PITCH"},
              output);
  options.Define("OUTPUT_FEATURE_NUM", output.Size[1]).Define("OUTPUT_BATCH_NUM", output.Size[0]);

  // Every case defines all four switches, with exactly one set to 1, so the kernel source can test
  // any of them by value.
  switch (static_cast<PoolingFunction>(desc.Attributes.Function)) {
    case PoolingFunction::Average:
      options.Append(" -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=1 -DL2_POOLING=0");
      break;
    case PoolingFunction::L2:
      options.Append(" -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=1");
      break;
    case PoolingFunction::Max:
      options.Append(" -DMAX_POOLING=1 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=0");
      break;
  }
  options.Append(OutputLayoutSwitch(input.GetLayout()));
  if (NeedsBoundaryCheck(desc)) options.Append(" -DCHECK_BOUNDRY");
  options.Append(" -DDYNAMIC_KERNEL_DIVIDER");
  // One type serves all five names, because mixed precision was refused during validation.
  for (const char* name : {"UNIT_TYPE", "INPUT0_TYPE", "OUTPUT_TYPE", "FILTER_TYPE", "BIAS_TYPE"}) {
    options.Append(" -D").Append(name).Append(half ? "=half" : "=float");
  }
  plan.Options = options.Take();
  return plan;
}

}  // namespace TORVA
