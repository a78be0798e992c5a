/*
 * Turns a checked convolution, its geometry and the chosen layout into the text of defines that a
 * kernel is built with. The three builders for the main kernels each fill one OptionWriter, partly
 * through the shared writers for the pitches, the window, the output, the types and the
 * activation, and hand the text over with Take. The reorder of the weights has a builder of its
 * own, which works from a finished record. No choice of kernel is made here, and the offsets in
 * the layout must be placed beforehand, because the text carries them as constants.
 */
#include "ml/metacommand/convolution_options.h"

#include "base/checked.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

// Code is the function number of the description, or Activation::None. A parameter that the
// function does not take is held as 0, so a stray value in the description does not reach the text
// through it.
struct MainActivation {
  uint64_t Code;
  float Alpha, Beta;
};

// The main kernels apply the activation unless IsNull is exactly 1, with the parameters that
// its function takes.
MainActivation MainActivationOf(const OptionalActivation& activation) {
  if (activation.IsNull == 1) return {Activation::None, 0, 0};
  // The cases are grouped by how many parameters the function takes: Alpha alone, then Alpha and
  // Beta, then none. Function 9 with an Alpha of 0.5, for example, falls to the default and gives
  // {9, 0, 0}.
  switch (activation.Function) {
    case 0:
    case 4:
    case 7:
    case 14:
    case 17: return {activation.Function, activation.Alpha, 0};
    case 2:
    case 5:
    case 8:
    case 10:
    case 11: return {activation.Function, activation.Alpha, activation.Beta};
    default: return {activation.Function, 0, 0};
  }
}

void WriteActivation(OptionWriter& options, const MainActivation& activation) {
  // Without an activation no define is written at all, so the text is that of a plain convolution.
  if (activation.Code != Activation::None) {
    options.Activation(activation.Code, activation.Alpha, activation.Beta);
  }
}

bool HasOutputPadding(const ConvolutionAttributes& attributes) {
  return attributes.OutputPadding[0] || attributes.OutputPadding[1] ||
         attributes.OutputPadding[2] || attributes.OutputPadding[3];
}

// Whether a present bias holds one value per output channel rather than one per output element.
bool IsBiasPerChannel(const ConvolutionDesc& desc) {
  // The element counts decide, not the shapes. A bias of 64 values for an output of 1x64x56x56 is
  // per channel, while for an output of 1x64x1x1 both counts are 64 and the answer is false.
  return desc.BiasDesc.Present() &&
         desc.BiasDesc.Desc.GetNumElements() != desc.OutputDesc.GetNumElements();
}

// Strides are indexed by dimension, from batch at 0 to column at 3, even when the layout keeps the
// channels innermost. Callers pass the tensor that InputAsRead chose, so these are the pitches of
// the padded copy when there is one.
void WriteInputPitches(OptionWriter& options, const MetaCommandTensorDesc& input) {
  options.Define("INPUT0_X_PITCH", input.Stride[3])
      .Define("INPUT0_Y_PITCH", input.Stride[2])
      .Define("INPUT0_FEATURE_PITCH", input.Stride[1])
      .Define("INPUT0_BATCH_PITCH", input.Stride[0]);
}

void WriteWindow(OptionWriter& options, const ConvolutionDesc& desc,
                 const ConvolutionGeometry& geometry) {
  // The spatial attributes hold the vertical value at 0 and the horizontal one at 1, hence the
  // crossed indices for X and Y.
  const ConvolutionAttributes& a = desc.Attributes;
  options.Define("STRIDE_SIZE_X", a.Stride[1])
      .Define("STRIDE_SIZE_Y", a.Stride[0])
      .Define("FILTER_SIZE_X", geometry.FilterWidth)
      .Define("FILTER_SIZE_Y", geometry.FilterHeight)
      .Define("PADDING_SIZE_X", a.StartPadding[1])
      .Define("PADDING_SIZE_Y", a.StartPadding[0]);
}

void WriteOutput(OptionWriter& options, const ConvolutionDesc& desc) {
  const MetaCommandTensorDesc& output = desc.OutputDesc;
  const ConvolutionAttributes& a = desc.Attributes;
  // OutputPadding is indexed like the sizes, with the column at 3 and the batch at 0, unlike the
  // two-element spatial attributes that WriteWindow reads. The sizes and pitches are those of the
  // application's output, which has no padded copy.
  options.Define("OUTPUT_SIZE_X", output.Size[3])
      .Define("OUTPUT_SIZE_Y", output.Size[2])
      .Define("OUTPUT_OFFSET", 0)
      .Define("OUTPUT_X_PITCH", output.Stride[3])
      .Define("OUTPUT_Y_PITCH", output.Stride[2])
      .Define("OUTPUT_FEATURE_PITCH", output.Stride[1])
      .Define("OUTPUT_BATCH_PITCH", output.Stride[0])
      .Define("OUTPUT_FEATURE_NUM", PerGroup(output.Size[1], a.GroupCount))
      .Define("OUTPUT_BATCH_NUM", output.Size[0])
      .Define("INPUT0_OFFSET_WITH_PADDING", 0)
      .Define("OUTPUT_PADDING_X", a.OutputPadding[3])
      .Define("OUTPUT_PADDING_Y", a.OutputPadding[2])
      .Define("OUTPUT_PADDING_FEATURE", a.OutputPadding[1])
      .Define("OUTPUT_PADDING_BATCH", a.OutputPadding[0])
      .Flag("OUTPUT_PADDING", HasOutputPadding(a));
}

void WriteTypes(OptionWriter& options, const char* unit, const char* filter) {
  options.Append(" -DUNIT_TYPE=").Append(unit);
  options.Append(" -DINPUT0_TYPE=").Append(unit);
  options.Append(" -DOUTPUT_TYPE=").Append(unit);
  options.Append(" -DFILTER_TYPE=").Append(filter);
}

}  // namespace

// The reference points into one of the two arguments, so both must outlive it. Winograd rewrites
// the padded strides in the plan's geometry, so callers must pass that geometry and not an earlier
// copy.
const MetaCommandTensorDesc& InputAsRead(const ConvolutionDesc& desc,
                                         const ConvolutionGeometry& geometry) {
  return geometry.Input.Needed ? geometry.Input.Padded : desc.InputDesc;
}

uint32_t PerGroup(uint64_t count, uint64_t groups) {
  // Group counts of 0 and 1 both leave the count whole, which also keeps the division away from 0.
  // Otherwise the quotient is rounded down: 64 channels in 4 groups give 16.
  return static_cast<uint32_t>(groups > 1 ? count / groups : count);
}

std::string BlockedOutputsOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                                  const ConvolutionLayout& layout, const OutputBlock& block) {
  const ConvolutionAttributes& a = desc.Attributes;
  const bool half = desc.InputDesc.DataType == HalfData;
  const bool bias = desc.BiasDesc.Present();
  OptionWriter options;
  options.Define("OUTPUT_BLOCK_WIDTH", block.Width)
      .Define("OUTPUT_BLOCK_HEIGHT", block.Height)
      .Define("IN_BLOCK_WIDTH", block.InputBlockWidth)
      .Define("PREFETCH", block.Prefetch)
      .Define("IN_BLOCK_ARRAY_SIZE", block.InputBlockArraySize)
      .Define("SUB_GROUP_SIZE", 16)
      .Flag("BIAS_TERM", bias)
      .Flag("MASK_TERM", layout.OutputMask);
  // The number of missing channels is passed on, not just the fact: 50 output channels fill up to
  // 64 and give LEFTOVERS=14. A multiple of 16 leaves the define out.
  if (block.Leftovers != 0) options.Define("LEFTOVERS", block.Leftovers);
  if (half) {
    options.Define("FP16_UNIT_USED", 1).Append(" -DUNIT_TYPE=half -DMASK_TYPE=ushort");
  } else {
    options.Append(" -DUNIT_TYPE=float -DMASK_TYPE=uint");
  }
  WriteActivation(options, MainActivationOf(a.Activation));

  // The bias has an offset here when the output mask lies in front of it in the persistent
  // resource. In the other cases it starts at 0.
  const bool managedBias = bias && desc.BiasDesc.Desc.IsManaged() &&
                           desc.BiasDesc.Desc.ElementSize() != 0 && layout.OutputMask;
  // The first pitch is that of the padded description, the second that of the application's
  // tensor. With an output mask no padded copy is made, yet the padded description is still the
  // one that InputAsRead answers, so the kernel needs both.
  options.Define("INPUT0_X_PITCH", InputAsRead(desc, geometry).Stride[3])
      .Define("INPUT_ORIG_X_PITCH", desc.InputDesc.Stride[3])
      .Define("DILATION_SIZE_X", a.Dilation[1])
      .Define("DILATION_SIZE_Y", a.Dilation[0])
      .Define("FILTER_IFM_NUM", PerGroup(desc.InputDesc.Size[1], a.GroupCount))
      .Define("FILTER_OFM_NUM", PerGroup(desc.OutputDesc.Size[1], a.GroupCount))
      .Define("BIAS_OFFSET", managedBias ? layout.BiasOffset : 0)
      .Define("BIAS_FEATURE_PITCH", desc.BiasDesc.Desc.Stride[1]);
  WriteWindow(options, desc, geometry);
  options.Define("OUTPUT_OFFSET", 0)
      .Define("OUTPUT_X_PITCH", desc.OutputDesc.Stride[3])
      .Define("INPUT0_OFFSET_WITH_PADDING", 0)
      .Define("OUTPUT_PADDING_X", a.OutputPadding[3])
      .Define("OUTPUT_PADDING_Y", a.OutputPadding[2]);
  // Repeats the type chosen above. Both come from the same flag, so the two definitions agree;
  // changing one alone would give the kernel conflicting types.
  options.Append(half ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float");
  return options.Take();
}

std::string GemmLikeOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                            const ConvolutionLayout& layout, const GemmLikeTiling& tiling) {
  const ConvolutionAttributes& a = desc.Attributes;
  const bool half = desc.InputDesc.DataType == HalfData;
  const MetaCommandTensorDesc& input = InputAsRead(desc, geometry);
  OptionWriter options;
  // The half width is rounded down, so a filter 3 wide gives 1. ALIGNED_OFM must round to the same
  // 32 channels as the weight reorder does for this family: 50 output channels become 64.
  options.Define("FILTER_SIZE_X_DIV2", geometry.FilterWidth / 2)
      .Define("ALIGNED_OFM", AlignUp(desc.OutputDesc.Size[1], 32))
      .Define("SUB_GROUP_SIZE", tiling.SubGroupSize)
      .Flag("BIAS_TERM", desc.BiasDesc.Present());
  // Here the define is a mere switch about pixels, unlike the blocked outputs, where it counts
  // channels.
  if (tiling.Leftovers) options.Define("LEFTOVERS", 1);
  options.UnitType(half);
  // This family takes both parameters of every activation.
  WriteActivation(options,
                  {MainActivationOf(a.Activation).Code, a.Activation.Alpha, a.Activation.Beta});

  // The sizes stay those of the application's input while the pitches below come from the tensor
  // as read, so the kernel steps over the padding without counting it as image.
  options.Define("INPUT0_SIZE_X", desc.InputDesc.Size[3])
      .Define("INPUT0_SIZE_Y", desc.InputDesc.Size[2])
      .Define("INPUT0_OFFSET", 0);
  WriteInputPitches(options, input);
  // PlanGemmLikeKernel turns down more than one group before it asks for this text, so PerGroup
  // leaves both counts whole.
  options.Define("INPUT0_FEATURE_NUM", PerGroup(desc.InputDesc.Size[1], a.GroupCount))
      .Define("INPUT0_BATCH_NUM", PerGroup(desc.InputDesc.Size[0], a.GroupCount))
      .Define("DILATION_SIZE_X", a.Dilation[1])
      .Define("DILATION_SIZE_Y", a.Dilation[0])
      .Define("FILTER_OFFSET", layout.FilterOffset)
      .Define("BIAS_OFFSET", 0)
      .Define("BIAS_FEATURE_PITCH", 1)
      .Define("BIAS_BATCH_PITCH", 1)
      .Flag("BIAS_PER_OFM", IsBiasPerChannel(desc));
  WriteWindow(options, desc, geometry);
  WriteOutput(options, desc);
  // The same number is dispatched as the thread groups in X, so the define and the dispatch have
  // to come from one tiling.
  options.Define("GLOBAL_SIZE_X", tiling.GlobalSizeX)
      .Append(" -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED");
  const char* type = half ? "half" : "float";
  WriteTypes(options, type, type);
  options.Append(" -DBIAS_TYPE=").Append(type);
  return options.Take();
}

std::string WinogradOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                            const ConvolutionLayout& layout) {
  const ConvolutionAttributes& a = desc.Attributes;
  const MetaCommandTensorDesc& input = InputAsRead(desc, geometry);
  const bool channelLast = desc.InputDesc.GetLayout() == TensorLayout::Nhwc;
  const uint32_t inputs = PerGroup(desc.InputDesc.Size[1], a.GroupCount);
  const uint64_t fw = geometry.FilterWidth, fh = geometry.FilterHeight;
  const uint64_t window = MultiplyChecked(fw, fh);
  OptionWriter options;
  options.Define("SUB_GROUP_SIZE", 8)
      .Flag("BIAS_TERM", desc.BiasDesc.Present())
      .Append(" -DUNIT_TYPE=float");

  options.Define("INPUT0_SIZE_X", desc.InputDesc.Size[3])
      .Define("INPUT0_SIZE_Y", desc.InputDesc.Size[2])
      .Define("INPUT0_OFFSET", 0);
  WriteInputPitches(options, input);
  // The padded extents are recovered from the strides. With channels innermost, a row stride of
  // 544 over 16 channels is 34 columns, and a batch stride of 18496 over 544 is 34 rows. In the
  // planar order the row stride is the width itself. The tests for 0 guard both divisions.
  options.Define("INPUT0_FEATURE_NUM", inputs)
      .Define("INPUT_PADDED_WIDTH",
              channelLast && inputs ? input.Stride[2] / inputs : input.Stride[2])
      .Define("INPUT_PADDED_HEIGHT", input.Stride[2] == 0 ? 0
                                     : channelLast        ? input.Stride[0] / input.Stride[2]
                                                          : input.Stride[1] / input.Stride[2])
      .Define("DILATION_SIZE_X", a.Dilation[1])
      .Define("DILATION_SIZE_Y", a.Dilation[0])
      .Define("FILTER_IFM_NUM", inputs)
      .Define("FILTER_OFM_NUM", PerGroup(desc.OutputDesc.Size[1], a.GroupCount))
      .Define("FILTER_OFFSET", layout.FilterOffset)
      .Define("FILTER_X_PITCH", 1)
      .Define("FILTER_Y_PITCH", fw)
      .Define("FILTER_OFM_PITCH", MultiplyChecked(window, desc.InputDesc.Size[1]))
      .Define("FILTER_IFM_PITCH", window)
      .Define("BIAS_OFFSET", 0)
      .Define("BIAS_FEATURE_PITCH", desc.BiasDesc.Desc.Stride[1])
      .Define("BIAS_BATCH_PITCH", 0)
      .Flag("BIAS_PER_OFM", IsBiasPerChannel(desc));
  WriteWindow(options, desc, geometry);
  // KCOLSW carries the number of the family's enumerator, so renumbering ConvolutionFamily would
  // change what the kernel is built with.
  options.Define("KROWSW", fh)
      .Define("KCOLSW", static_cast<uint32_t>(layout.Family))
      .Define("INOUT_WIDTH", desc.OutputDesc.Size[3])
      .Define("INOUT_HEIGHT", desc.OutputDesc.Size[2])
      .Flag("INPUT0_LAYOUT_BYXF", channelLast)
      .Flag("OUTPUT_LAYOUT_BYXF", channelLast && desc.OutputDesc.GetLayout() == TensorLayout::Nhwc);
  WriteOutput(options, desc);
  options.Define("WINO_PARAMS_OFFSET", layout.WinogradParameterOffset);
  // The float convolution runs on half transformed weights.
  WriteTypes(options, "float", "half");
  // Has to agree with the Winograd weight pass, which is built with a half output, and with
  // Float32Weights, which the reorder record holds as 0.
  options.Define("FP32_WEIGHTS", 0).Append(" -DBIAS_TYPE=float");
  return options.Take();
}

// The planner keys this kernel by the bytes of the record instead of the text. The text must
// therefore depend on nothing but the record, or two different kernels could share a key.
std::string WeightReorderOptions(const WeightReorderRecord& r) {
  OptionWriter options;
  options.Append(" -DINPUT0_SIMPLE=1")
      .Define("INPUT0_SIZE_X", r.InputSizeX)
      .Define("INPUT0_SIZE_Y", r.InputSizeY)
      .Define("INPUT0_OFFSET", r.InputOffset)
      .Define("INPUT0_X_PITCH", r.InputXPitch)
      .Define("INPUT0_Y_PITCH", r.InputYPitch)
      .Define("INPUT0_FEATURE_PITCH", r.InputFeaturePitch)
      .Define("INPUT0_FEATURE_NUM", r.InputFeatureCount)
      .Define("INPUT0_IFM_PITCH", r.InputIfmPitch)
      .Define("INPUT0_OFM_PITCH", r.InputOfmPitch)
      .Define("INPUT0_DIMS", r.InputDimensions)
      .Append(" -DOUTPUT_SIMPLE=0")
      .Define("OUTPUT_SIZE_Y", r.OutputSizeY)
      .Define("OUTPUT_SIZE_X", r.OutputSizeX)
      .Define("OUTPUT_OFFSET", r.OutputOffset)
      .Define("OUTPUT_X_PITCH", r.OutputXPitch)
      .Define("OUTPUT_Y_PITCH", r.OutputYPitch)
      .Define("OUTPUT_FEATURE_PITCH", r.OutputFeaturePitch)
      .Define("OUTPUT_FEATURE_NUM", r.OutputFeatureCount)
      .Define("OUTPUT_IFM_PITCH", r.OutputIfmPitch)
      .Define("OUTPUT_OFM_PITCH", r.OutputOfmPitch)
      .Define("OUTPUT_DIMS", r.OutputDimensions)
      .Define("SUB_GROUP_SIZE", r.SubGroupSize)
      .Define("FP16_UNIT_USED", r.Half);
  options.Append(" -DOUTPUT_SIMPLE=0 -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0");
  // Winograd weights have a kernel and a text of their own, so that kind is refused here like an
  // unknown one.
  switch (static_cast<WeightReorder>(r.Kind)) {
    case WeightReorder::OutputBlocks16: options.Append(" -DOUTPUT_LAYOUT_OS_IYX_OSV16"); break;
    case WeightReorder::GemmLikeFloat:
      options.Append(" -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32");
      break;
    case WeightReorder::GemmLikeHalf:
      options.Append(" -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32");
      break;
    default: Refuse("Unknown weight layout");
  }
  // Input and output share a type, so the pass moves the weights and does not convert them.
  options.Append(r.Half ? " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"
                        : " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  return options.Take();
}

}  // namespace TORVA
