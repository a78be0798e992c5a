/*
 * Chooses the kernel family that serves a convolution and works out the dispatches, buffer offsets
 * and buffer sizes that it takes. Planner::Run first tries the matrix product, then Winograd, then
 * the gemm-like kernel and last the blocked outputs, and the family that accepts fills the shared
 * layout and the main kernel. The passes around it are planned from that layout, and the resource
 * sizes from the layout and the passes, so the three steps depend on their order. PlaceFilterIn
 * sets offsets and PlanSizes reserves room by separate sums over the same lengths; a change to one
 * has to be made in the other. A convolution that no family takes is refused.
 */
#include "ml/metacommand/convolution_plan.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "base/checked.h"
#include "ml/metacommand/convolution_options.h"
#include "ml/metacommand/convolution_shapes.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/refusal.h"
#include "ml/metacommand/tensor_copy.h"

namespace TORVA {
namespace {

// The product of sizes taken from a description, refused when it does not fit.
uint64_t ProductOf(std::initializer_list<uint64_t> factors) {
  uint64_t product = 1;
  // Each step is checked, so a product that outgrows 64 bits part-way is refused instead of
  // wrapping to a small size.
  for (const uint64_t factor : factors) product = MultiplyChecked(product, factor);
  return product;
}

constexpr uint32_t WinogradTileWidth = 8;  // Transformed values of a 3-wide row.

// Drops the high half without refusing: 2^32 becomes 0. It suits the 32-bit words that the kernels
// take; byte sizes that must not wrap go through the checked helpers.
uint32_t U32(uint64_t value) { return static_cast<uint32_t>(value); }
// A divisor of 0, which a size that wraps in 32 bits gives, yields 0.
uint32_t Ceil(uint64_t value, uint64_t divisor) {
  // Adds the remainder test after the division, so nothing overflows near the top of the range as
  // adding divisor - 1 first could. For example, 50 over 16 is 3 with a remainder, hence 4.
  return divisor ? U32(value / divisor + (value % divisor != 0)) : 0;
}

template <class Record>
std::string RecordKey(const Record& record) {
  // The key is the raw bytes of the record with an explicit length, so zero bytes inside do not
  // end it. A record with padding between its members would put indeterminate bytes into the key.
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// Plans are built member by member: an exception part-way through a nested braced
// initialisation may destroy its members twice with the compiler that builds the driver.
KernelPlan MakePlan(MlKernel kernel, std::string options, std::array<uint32_t, 3> groups,
                    std::vector<uint32_t> arguments) {
  KernelPlan plan;
  plan.Kernel = kernel;
  plan.Options = std::move(options);
  plan.ThreadGroups = groups;
  plan.Arguments = std::move(arguments);
  return plan;
}

KeyedKernel Keyed(KernelPlan plan, std::string key) {
  KeyedKernel kernel;
  kernel.Plan = std::move(plan);
  kernel.Key = std::move(key);
  return kernel;
}

KeyedKernel ByOptions(KernelPlan plan) {
  // The options are copied before the plan is moved. Reading them within the call below could come
  // after the move, as the order of arguments is not fixed.
  std::string key = plan.Options;
  return Keyed(std::move(plan), std::move(key));
}

// Packed in its layout, so that a kernel may walk it by its sizes.
bool IsCompact(const MetaCommandTensorDesc& t) {
  const uint32_t d = t.UsedDimensions();
  if (d == 0) return false;
  switch (t.GetLayout()) {
    case TensorLayout::Nchw:
      // Strides must match exactly, from the innermost dimension outwards. A 1x16x8x8 tensor
      // passes with 1024, 64, 8 and 1.
      if (t.Stride[d - 1] != 1) return false;
      for (uint32_t i = d - 1; i >= 1; --i) {
        if (t.Stride[i - 1] != MultiplyChecked(t.Size[i], t.Stride[i])) return false;
      }
      return true;
    case TensorLayout::Nhwc:
      // Apart from the channel stride, the strides are only bounded from above here. A 1x16x8x8
      // tensor with strides 1024, 1, 128 and 16 meets each bound, but a stride of 0 passes too,
      // which is why the Winograd test asks about broadcasting separately.
      if (t.Stride[1] != 1 || t.Stride[d - 1] > t.Size[1]) return false;
      if (d == 4) {
        return t.Stride[2] <= MultiplyChecked(t.Stride[3], t.Size[3]) &&
               t.Stride[0] <= MultiplyChecked(t.Stride[2], t.Size[2]);
      }
      return t.Stride[3] <= MultiplyChecked(t.Stride[4], t.Size[4]) &&
             t.Stride[2] <= MultiplyChecked(t.Stride[3], t.Size[3]) &&
             t.Stride[0] <= MultiplyChecked(t.Stride[2], t.Size[2]);
    default: return false;
  }
}

// Padding is not part of this test. A caller that wants to read the input in place must also check
// that no padding is needed.
bool IsUnitWindow(const ConvolutionDesc& desc) {
  const ConvolutionAttributes& a = desc.Attributes;
  return desc.FilterDesc.Size[2] == 1 && desc.FilterDesc.Size[3] == 1 && a.Stride[0] == 1 &&
         a.Stride[1] == 1 && a.Dilation[0] == 1 && a.Dilation[1] == 1;
}

// Chooses and sets up the family, then the passes that it needs.
class Planner {
 public:
  // The description and the adapter information are held by reference and must outlive the
  // planner. The geometry is copied into the plan, because Winograd may rewrite the strides of the
  // padded input there.
  Planner(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry, const AdapterInfo& info)
      : d(desc), a(desc.Attributes), info(info) {
    plan.Geometry = geometry;
  }

  ConvolutionPlan Run() {
    if (!SelectFamily()) Refuse("Invalid Parameter");
    // The passes read the layout that the family has set, and the sizes read the byte counts that
    // the passes leave in the plan. The plan is moved out at the end, so a planner can run once.
    PlanPasses();
    PlanSizes();
    return std::move(plan);
  }

 private:
  const ConvolutionGeometry& Geometry() const { return plan.Geometry; }
  ConvolutionLayout& Layout() { return plan.Layout; }
  uint64_t Cin() const { return d.InputDesc.Size[1]; }
  uint64_t Cout() const { return d.OutputDesc.Size[1]; }

  bool SelectFamily() {
    // A backward convolution has no kernel, nor has a group count of 0, which would divide the
    // channels by nothing.
    if (a.Direction == static_cast<uint64_t>(ConvolutionDirection::Backward) || a.GroupCount == 0) {
      return false;
    }
    const MetaCommandTensorDesc& in = d.InputDesc;
    // An output mask can stand in for the padded copy when input and output have the same image
    // size and both sides are at least 33. A 224x224 input with a 3x3 filter and a padding of 1
    // qualifies; a 32x64 one does not.
    const bool maskCandidate = Geometry().Input.Needed && in.GetLayout() == TensorLayout::Nchw &&
                               U32(in.Size[3]) == U32(d.OutputDesc.Size[3]) &&
                               U32(in.Size[2]) == U32(d.OutputDesc.Size[2]) &&
                               U32(in.Size[2]) >= 33 && U32(in.Size[3]) > 32;
    const bool winogradGate = in.GetLayout() == TensorLayout::Nhwc && IsCompact(d.OutputDesc) &&
                              (!d.BiasDesc.Present() || IsCompact(d.BiasDesc.Desc));
    if (in.DimensionCount == 4) {
      // An applicable product whose set-up fails goes straight on to the gemm-like test. Winograd
      // is no alternative then, since the product wants planar tensors and Winograd an input with
      // channels innermost.
      if (IsGemmBasedApplicable()) {
        if (SetupGemmBased()) return true;
      } else if (winogradGate && IsWinogradApplicable()) {
        SetupWinograd();
        return true;
      }
    }
    // Set after the product and Winograd have had their turn, so both plan without a mask and
    // PlaceFilterIn keeps no room for one.
    Layout().OutputMask = maskCandidate;
    const std::optional<GemmLikeHint> hint = FindGemmLikeShape(GemmLikeShapeKey(d));
    // The table's hint is not enough: the adapter must be recent enough and the kernel must accept
    // the description. When it declines, it has not yet touched the layout, so the blocked outputs
    // start from a clean one.
    if (hint == GemmLikeHint::GemmLike && info.CoreFamily >= 13) {
      if (std::optional<KeyedKernel> main = PlanGemmLikeKernel(d, Geometry(), Layout())) {
        plan.Main = std::move(*main);
        return true;
      }
    }
    return SetupBlockedOutputs();
  }

  bool IsGemmBasedApplicable() const {
    const MetaCommandTensorDesc &in = d.InputDesc, &filter = d.FilterDesc;
    // Dilation is missing from this list because the expansion to columns takes it as an argument.
    if (in.Size[0] != 1 || a.GroupCount != 1 || a.Mode != 1 || a.Direction != 0 ||
        a.Stride[0] != 1 || a.Stride[1] != 1) {
      return false;
    }
    for (const MetaCommandTensorDesc* t : {&filter, &in, &d.OutputDesc}) {
      if (!IsCompact(*t) || t->GetLayout() != TensorLayout::Nchw) return false;
    }
    for (uint32_t i = 0; i < std::min<uint64_t>(in.DimensionCount, 5); ++i) {
      if (a.OutputPadding[i] != 0) return false;
    }
    if (in.DataType != FloatData) return false;
    // Weights supplied at execution are decided by the shape table alone. Kept weights must
    // instead form a unit window over an unpadded input and have a product plan, so the input
    // needs no expansion.
    if (!filter.IsKept()) return IsGemmBasedShape(GemmBasedShapeKey(d, info));
    // The product of a 1x1 filter has the filter's rows and columns and the output's pixels.
    return !Geometry().Input.Needed && IsUnitWindow(d) &&
           PlanGemm(GemmDescFromConvolution(d), info, true).has_value();
  }

  bool SetupGemmBased() {
    const GemmDesc product = GemmDescFromConvolution(d);
    // Static weights lie behind all that the copy of a managed bias writes, where the product
    // reads them.
    const bool managedBias = d.BiasDesc.IsManaged();
    const uint64_t biasBytes = managedBias ? d.BiasDesc.Desc.SpanBytes() : 0;
    // SwapOperands is turned down along with a missing plan, before anything is written to the
    // layout. The placement below repeats the flag and the bias bytes given here, because the plan
    // and the offset must assume the same position for the weights.
    const std::optional<GemmPlan> gemm = PlanGemm(product, info, true, biasBytes);
    if (!gemm || gemm->SwapOperands) return false;
    Layout().Family = ConvolutionFamily::GemmBased;
    Layout().FilterOffset = PlaceManagedOperands(product, true, biasBytes).A;
    // A 1x1 window without padding, stride or dilation already has the shape that the product
    // reads. Any other window is first unrolled into columns in the temporary resource.
    Layout().Transform = !Geometry().Input.Needed && IsUnitWindow(d)
                             ? InputTransform::None
                             : InputTransform::ExpandToColumns;
    plan.Main = ByOptions(gemm->Kernel);
    return true;
  }

  bool IsWinogradApplicable() const {
    const MetaCommandTensorDesc &in = d.InputDesc, &filter = d.FilterDesc;
    if (a.GroupCount > 1 || filter.Size[3] != 3 || filter.Size[2] != 3 || a.Dilation[1] != 1 ||
        a.Dilation[0] != 1 || a.Stride[1] != 1 || a.Stride[0] != 1) {
      return false;
    }
    const uint64_t cin = Cin(), cout = Cout();
    // Both channel counts must be multiples of 16. The two bounds then admit at most 2048 input
    // channels and 5456 output channels.
    if (cout % 16 || cin % 16 || cin * 8 > 16384 || AlignUp(cout, 8) * 3 > 16384) return false;
    // Validation leaves no tensor without elements, so the ratios divide by something.
    if (in.DataType > HalfData || cin / cout > 3 || cout / cin > 3) return false;
    // An image that is not square needs more than 64 channels on both sides. With the multiple of
    // 16 asked above, that means 80 or more.
    if (in.Size[2] != in.Size[3] && (cout < 65 || cin < 65)) return false;
    constexpr uint64_t Served = 0x9AA5;  // ELU, hard sigmoid, linear, PReLU, ReLU and four more.
    const OptionalActivation& activation = a.Activation;
    // Bit n of the mask admits function n, which gives 0, 2, 5, 7, 9, 11, 12 and 15.
    // PlanWinogradParameters translates the same set, so the two must change together. The range
    // is tested first, so that a large function number does not shift past the width of the mask.
    if (activation.IsNull == 0 &&
        (activation.Function > 15 || !(Served >> activation.Function & 1))) {
      return false;
    }
    if (a.OutputPadding[3] != 0 || a.OutputPadding[2] != 0) return false;
    if (d.OutputDesc.IsBroadcasted() || (d.BiasDesc.Present() && d.BiasDesc.Desc.IsBroadcasted())) {
      return false;
    }
    // Float inputs face two more conditions that half ones skip: some padding, and at least one
    // side of 14 or more. A 10x14 image passes the second, a 13x13 one does not.
    if (in.DataType == FloatData) {
      const bool padded =
          a.StartPadding[1] || a.EndPadding[1] || a.StartPadding[0] || a.EndPadding[0];
      if (!padded || (in.Size[2] < 14 && in.Size[3] < 14)) return false;
    }
    // The Winograd weight pass is built to read float weights, so half ones cannot take this path.
    return filter.DataType != HalfData;
  }

  void SetupWinograd() {
    ConvolutionLayout& layout = Layout();
    layout.Family = ConvolutionFamily::Winograd;
    layout.Reorder = WeightReorder::Winograd;
    layout.Transform = Geometry().Input.Needed ? InputTransform::PaddedCopy : InputTransform::None;
    layout.WinogradParameters = true;
    if (d.InputDesc.GetLayout() == TensorLayout::Nhwc && Geometry().Input.Needed) {
      // The padded copy keeps the channels innermost, in the padded plane of the plan.
      MetaCommandTensorDesc& padded = plan.Geometry.Input.Padded;
      const uint64_t channels = padded.Size[1];
      // Both extents are taken from the planar strides before the next statement overwrites them.
      // With 34 columns, 34 rows and 16 channels the new strides are 18496, 1, 544, 16 and 0.
      const uint64_t width = padded.Stride[2], height = padded.Stride[1] / padded.Stride[2];
      padded.Stride = {height * width * channels, 1, width * channels, channels, 0};
      paddedChannelsLast = true;
    }
    // Must come after the reorder, the parameters flag and the padded strides are set, as it reads
    // them, and before the options, which embed the offsets that it finds.
    PlaceFilter();
    const MetaCommandTensorDesc& out = d.OutputDesc;
    // One group covers 14 columns and 6 rows of output, and the third count comes to one per 16
    // channels and batch. A 224x224 output with 64 channels takes 16, 38 and 4 groups.
    plan.Main =
        ByOptions(MakePlan(MlKernel::ConvolutionWinograd, WinogradOptions(d, Geometry(), layout),
                           {Ceil(out.Size[3], 14), Ceil(out.Size[2], 6),
                            Ceil(ProductOf({out.Size[0], Cout(), 8}), 128)},
                           {0}));
  }

  bool SetupBlockedOutputs() {
    // This family is tried last, so a false here makes Run refuse the convolution.
    if (a.GroupCount > 1) return false;
    ConvolutionLayout& layout = Layout();
    layout.Family = ConvolutionFamily::BlockedOutputs;
    layout.Reorder = WeightReorder::OutputBlocks16;
    // With an output mask the kernel reads the application's input directly and the copy is saved.
    layout.Transform = Geometry().Input.Needed && !layout.OutputMask ? InputTransform::PaddedCopy
                                                                     : InputTransform::None;
    PlaceFilter();

    const uint64_t sW = a.Stride[1], sH = a.Stride[0], dW = a.Dilation[1], dH = a.Dilation[0];
    const uint64_t fw = Geometry().FilterWidth, fh = Geometry().FilterHeight;
    const uint64_t wOut = d.OutputDesc.Size[3], hOut = d.OutputDesc.Size[2];
    // The block that stays for strides without a case below, such as a horizontal stride of 3, or
    // 1 paired with a vertical 2. The shorter initialisers below leave the remaining members at 0,
    // and all three are computed afterwards.
    OutputBlock block{4, 3, 5, 0, 0, 0};
    if (sW == 2) {
      block = sH == 2 ? OutputBlock{5, 4, 4} : OutputBlock{4, 3, 5};
    } else if (sW == 1 && sH == 1) {
      if (fw == 1 && fh == 1) {
        block = {16, 1, 4};
      } else if (U32((fw - 1) * dW + wOut) < 16) {
        block = {U32(wOut), 1, 4};
      } else if (fw < 5 && fh < 5) {
        // The width is chosen so that an undilated block reads 16 input columns: a filter 3 wide
        // gives 14 outputs, and 13 + 2 + 1 is 16.
        block = {U32(17 - fw), 2, 4};
      } else {
        block = {4, 3, 4};
      }
    }
    const uint64_t alignment = d.InputDesc.DataType == HalfData ? 16 : 8;
    // The columns that one block reads, rounded up for the type and never under 16. Four outputs
    // at stride 1 with a filter of 5 read 3 + 4 + 1 = 8 columns, which the minimum raises to 16.
    block.InputBlockWidth =
        U32(std::max<uint64_t>(AlignUp((block.Width - 1) * sW + (fw - 1) * dW + 1, alignment), 16));
    // The input block in units of 16 values: its rows times its width. Two output rows with a 3x3
    // filter at stride 1 need 2 + 1 + 1 = 4 rows, which at a width of 16 makes 4.
    block.InputBlockArraySize =
        Ceil(((fh - 1) * dH + (block.Height - 1) * sH + 1) * block.InputBlockWidth, 16);
    block.Leftovers = U32(AlignUp(Cout(), 16) - Cout());

    const MetaCommandTensorDesc& in = d.InputDesc;
    const MetaCommandTensorDesc& read = InputAsRead(d, Geometry());
    const MetaCommandTensorDesc& out = d.OutputDesc;
    const uint32_t rowPitch = U32(read.Stride[2]), planePitch = U32(read.Stride[1]);
    // The arguments carry the pitches of the tensor as read and those of the application's input,
    // in the kernel's order. The filter offset travels here and not in the options, so its value
    // alone does not call for another build. The third group count is exact: 50 channels round up
    // to 64, and with a batch of 2 that is 8 groups.
    plan.Main = ByOptions(MakePlan(
        MlKernel::ConvolutionBlockedOutputs, BlockedOutputsOptions(d, Geometry(), layout, block),
        {Ceil(wOut, block.Width), Ceil(hOut, block.Height),
         U32(MultiplyChecked(AlignUpChecked(Cout(), 16), out.Size[0]) / 16)},
        {0, U32(out.Stride[1]), rowPitch, planePitch, U32(read.Stride[0]), U32(in.Stride[2]),
         U32(in.Stride[1]), U32(in.Stride[0]), rowPitch, rowPitch ? planePitch / rowPitch : 0,
         U32(wOut), U32(hOut), U32(out.Stride[2]), U32(out.Stride[0]),
         PerGroup(Cout(), a.GroupCount), layout.FilterOffset}));
    return true;
  }

  void PlaceFilter() { PlaceFilterIn(d, Geometry(), Layout()); }

 public:
  // Where the reordered weights and the Winograd parameters lie, and the managed bias.
  static void PlaceFilterIn(const ConvolutionDesc& d, const ConvolutionGeometry& geometry,
                            ConvolutionLayout& layout) {
    const Optional<MetaCommandTensorDesc>& bias = d.BiasDesc;
    const uint64_t biasSize = bias.Desc.ElementSize();
    const bool managedBias = bias.IsManaged() && biasSize != 0;
    // The mask's values are as large as the input's elements. A mask of 452 half-sized values is
    // 904 bytes, rounded up to 960, so a managed bias of halves behind it starts at element 480.
    const uint64_t maskBytes =
        layout.OutputMask ? AlignUp(d.InputDesc.ElementSize() * MaskLength(d, geometry), 64) : 0;
    // The sizes come from tensors whose spans are known to fit, but their products need not.
    layout.BiasOffset = managedBias && layout.OutputMask ? U32(maskBytes / biasSize) : 0;
    layout.FilterOffset = 0;
    if (layout.Reorder == WeightReorder::None) return;
    // The room of the bias in its own elements, rounded to the 64 bytes that PlanSizes reserves. A
    // kept bias of 100 bytes takes 128, which is 64 elements of two bytes.
    const uint64_t biasElements =
        managedBias ? AlignUpChecked(bias.Desc.KeptBytes(), 64) / biasSize : 0;
    if (!d.FilterDesc.IsKept()) {
      // Behind the padded input in the temporary resource.
      const MetaCommandTensorDesc& padded = geometry.Input.Padded;
      const uint64_t size = padded.ElementSize();
      // The conditions match those under which PlanSizes gives the padded copy room in front of
      // the weights. With a mask there is no copy, so the offset stays 0.
      if (geometry.Input.Needed && padded.DimensionCount == 4 && !layout.OutputMask && size) {
        layout.FilterOffset = U32(AlignUpChecked(padded.ReachBytes(), 4) / size);
      }
      // The parameters lie in the persistent resource even when the weights do not, right behind
      // the bias. Winograd is planned without a mask, so no mask bytes are added.
      if (layout.WinogradParameters && biasSize != 0) {
        layout.WinogradParameterOffset = U32(biasElements);
      }
      return;
    }
    // Behind the mask and the managed bias in the persistent resource.
    const uint64_t size = d.FilterDesc.ElementSize();
    if (size == 0) {
      layout.FilterOffset = U32(biasElements);
      if (layout.WinogradParameters) layout.WinogradParameterOffset = U32(biasElements);
      return;
    }
    // The bias's elements are added to the filter's without conversion, which rests on both
    // tensors having the same element size.
    layout.FilterOffset = U32(maskBytes / size + biasElements);
    if (layout.WinogradParameters) {
      layout.WinogradParameterOffset = layout.FilterOffset;
      layout.FilterOffset += U32(64 / size);
    }
  }

 private:
  void PlanPasses() {
    const ConvolutionLayout& layout = Layout();
    if (layout.OutputMask) plan.Mask = PlanMaskKernel(d, Geometry());
    if (layout.WinogradParameters) PlanWinogradParameters();
    if (layout.Transform == InputTransform::ExpandToColumns) PlanExpandToColumns();
    if (layout.Transform == InputTransform::PaddedCopy) PlanPaddedCopy();
    if (layout.Reorder != WeightReorder::None) PlanReorder();
    const bool managedBias = d.BiasDesc.IsManaged();
    // Tensors that are kept as they are need a plain copy: weights that no pass reorders, and a
    // managed bias. One plan serves both.
    if ((layout.Reorder == WeightReorder::None && d.FilterDesc.IsKept()) || managedBias) {
      // Every tensor has the input's data type; an absent bias's words choose nothing.
      plan.Copy = ByOptions(
          PlanTensorCopy(d.BiasDesc.Present() ? d.BiasDesc.Desc : d.FilterDesc, layout.BiasOffset));
    }
    // Tells whether an execution has work to do before the main kernel. The mask, the parameters
    // and the copy do not count, as they are not redone from an execution's input or weights.
    plan.ExecutePrePass = layout.Transform != InputTransform::None ||
                          (layout.Reorder != WeightReorder::None && !d.FilterDesc.IsKept());
  }

  void PlanWinogradParameters() {
    uint32_t code = 0;
    float alpha = 0, beta = 0;
    const OptionalActivation& activation = a.Activation;
    if (activation.IsNull == 0) {
      // Translates the description's function numbers into the codes of the parameter pass;
      // function 9, for example, becomes code 1. The default is not reached from this planner,
      // because IsWinogradApplicable has turned such functions away.
      switch (activation.Function) {
        case 0: code = 11, alpha = activation.Alpha; break;
        case 2: code = 6, alpha = activation.Alpha, beta = activation.Beta; break;
        case 5: code = 4, alpha = activation.Alpha, beta = activation.Beta; break;
        case 7: code = 2, alpha = activation.Alpha; break;
        case 9: code = 1; break;
        case 11: code = 7, alpha = activation.Alpha, beta = activation.Beta; break;
        case 12: code = 5; break;
        case 15: code = 10; break;
        default: break;
      }
    }
    const uint64_t g = a.GroupCount;
    const char* type = d.InputDesc.DataType != FloatData ? "half" : "float";
    // The arguments are 32-bit words, so the two floats are passed as their bits: an alpha of 0.5
    // goes as 0x3F000000. The rounding of the input channels to 4 changes nothing here, as
    // Winograd requires multiples of 16.
    plan.WinogradParameters = ByOptions(MakePlan(
        MlKernel::WinogradParameters,
        std::string(" -DINPUT_TYPE=") + type + " -DOUTPUT_TYPE=" + type + " -DOUTPUT_TYPE=" + type,
        {1, 1, 1},
        {g != 1 ? PerGroup(Cin(), g) : U32(AlignUp(Cin(), 4)), PerGroup(Cout(), g),
         U32(d.OutputDesc.Size[3]), 0, 0, U32(Cin()), 0, 0, U32(d.OutputDesc.Size[0]),
         Layout().WinogradParameterOffset, code, std::bit_cast<uint32_t>(alpha),
         std::bit_cast<uint32_t>(beta)}));
  }

  void PlanExpandToColumns() {
    const MetaCommandTensorDesc& out = d.OutputDesc;
    const bool half = d.InputDesc.DataType == HalfData;
    // The key holds just the two values that the text depends on. The sizes are arguments, so one
    // build serves every shape.
    const struct { uint32_t SubGroupSize, HalfData; } key{16, half};
    // One column of window values per output pixel. A 3x3 filter over 16 channels with a 32x32
    // float output takes 9 x 16 x 1024 x 4 = 589824 bytes. The batch is no factor, because this
    // path is limited to a batch of 1.
    plan.ExpandToColumnsBytes =
        AlignUpChecked(ProductOf({d.FilterDesc.Size[3], out.Size[2], d.FilterDesc.Size[2], Cin(),
                                  out.Size[3], d.InputDesc.ElementSize()}),
                       4);
    plan.Transform = Keyed(
        MakePlan(MlKernel::ExpandToColumns,
                 std::string(" -DSUB_GROUP_SIZE=16") +
                     (half ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float"),
                 {Ceil(ProductOf({out.Size[3], out.Size[2], Cin()}), 16), 1, 1},
                 {U32(Cin()), U32(d.InputDesc.Size[2]), U32(d.InputDesc.Size[3]),
                  U32(d.FilterDesc.Size[2]), U32(d.FilterDesc.Size[3]), U32(a.StartPadding[0]),
                  U32(a.StartPadding[1]), U32(a.Stride[0]), U32(a.Stride[1]), U32(a.Dilation[0]),
                  U32(a.Dilation[1]), U32(Cout()), U32(out.Size[2]), U32(out.Size[3]), 0, 0}),
        RecordKey(key));
  }

  void PlanPaddedCopy() {
    const MetaCommandTensorDesc& in = d.InputDesc;
    const MetaCommandTensorDesc& padded = Geometry().Input.Padded;
    // Undoes the strides that SetupWinograd wrote: with channels innermost the row stride also
    // contains the channels and must be divided by them.
    const uint32_t width = paddedChannelsLast
                               ? U32(padded.Size[1] ? padded.Stride[2] / padded.Size[1] : 0)
                               : U32(padded.Stride[2]);
    const uint32_t height = padded.Stride[2] == 0 ? 0
                            : paddedChannelsLast  ? U32(padded.Stride[0] / padded.Stride[2])
                                                  : U32(padded.Stride[1] / padded.Stride[2]);
    // Serves both as the key and as the source of the arguments, which pick words by position.
    // Inserting or moving an entry therefore also changes what the kernel receives.
    const std::array<uint32_t, 20> record{U32(in.Size[3]),
                                          U32(in.Size[2]),
                                          U32(in.Size[1]),
                                          U32(in.Stride[3]),
                                          U32(in.Stride[2]),
                                          U32(in.Stride[1]),
                                          U32(in.Stride[0]),
                                          U32(a.StartPadding[1]),
                                          U32(a.StartPadding[0]),
                                          width,
                                          height,
                                          U32(in.Size[1]),
                                          U32(padded.Stride[3]),
                                          U32(padded.Stride[2]),
                                          U32(padded.Stride[1]),
                                          U32(padded.Stride[0]),
                                          U32(in.Size[0]),
                                          16,
                                          a.Precision == HalfData,
                                          paddedChannelsLast};
    const bool half = a.Precision == HalfData;
    // One group covers 16 elements of the padded tensor, the border included: a reach of 18496
    // makes 1156 groups. The minimum of 1 keeps an empty reach from giving an empty dispatch.
    plan.Transform =
        Keyed(MakePlan(MlKernel::PaddedCopy,
                       half ? " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"
                            : " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float",
                       {Ceil(std::max<uint64_t>(padded.Reach(), 1), 16), 1, 1},
                       {0, record[0], record[1], record[3], record[4], record[5], record[6], 0,
                        width, height, record[12], record[13], record[14], record[7], record[8],
                        record[2], record[16], record[15], paddedChannelsLast}),
              RecordKey(record));
  }

  void PlanReorder() {
    const ConvolutionLayout& layout = Layout();
    const MetaCommandTensorDesc& filter = d.FilterDesc;
    // The record embeds the filter offset, so the filter must have been placed before this pass is
    // planned.
    const WeightReorderRecord record =
        FillWeightReorderRecord(filter, layout.Reorder, layout.FilterOffset);
    const uint64_t size = filter.ElementSize();
    switch (layout.Reorder) {
      case WeightReorder::GemmLikeFloat:
      case WeightReorder::GemmLikeHalf:
        // The size is the largest of pitch times count over the four dimensions, since which one
        // is outermost depends on the record. For a 3x3 float filter with 64 inputs and 50 outputs
        // the input channels win with 768 x 64 = 49152 elements, or 196608 bytes. Each pitch is
        // widened first, so the products do not wrap in 32 bits.
        plan.ReorderedWeightsBytes = MultiplyChecked(
            size, std::max({uint64_t{record.OutputXPitch} * record.OutputSizeX,
                            uint64_t{record.OutputYPitch} * record.OutputSizeY,
                            uint64_t{record.OutputOfmPitch} * record.OutputFeatureCount,
                            uint64_t{record.OutputIfmPitch} * record.InputFeatureCount}));
        break;
      case WeightReorder::OutputBlocks16:
        // Output channels are filled up to whole blocks of 16, so 50 of them take the room of 64.
        plan.ReorderedWeightsBytes = ProductOf({AlignUpChecked(filter.Size[0], 16), filter.Size[1],
                                                filter.Size[2], filter.Size[3], size});
        break;
      default: {
        // HalfData transformed weights unless the filter keeps float ones.
        const uint64_t transformed =
            filter.DataType == HalfData || record.Float32Weights ? size : 2;
        // Each filter row of 3 becomes 8 transformed values. With 32 inputs and 32 outputs, halves
        // take 3 x 32 x 32 x 8 x 2 = 49152 bytes.
        plan.ReorderedWeightsBytes = ProductOf({filter.Size[2], AlignUpChecked(filter.Size[1], 4),
                                                filter.Size[0], WinogradTileWidth, transformed});
      }
    }
    if (filter.DimensionCount != 4 && layout.Reorder != WeightReorder::Winograd) {
      plan.ReorderedWeightsBytes = 0;
    }
    plan.ReorderedWeightsBytes = AlignUpChecked(plan.ReorderedWeightsBytes, 64);

    // Handled apart, and left early, because WeightReorderOptions refuses this kind. The text is
    // fixed here and the shape goes in through the arguments.
    if (layout.Reorder == WeightReorder::Winograd) {
      plan.Reorder = Keyed(
          MakePlan(
              MlKernel::WinogradWeights, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=half -DUNIT_TYPE=half",
              {1, U32(filter.Size[2]), Ceil(MultiplyChecked(filter.Size[0], filter.Size[1]), 32)},
              {WinogradTileWidth, record.InputFeatureCount, record.InputOfmPitch,
               record.InputIfmPitch, record.InputXPitch, record.InputYPitch, record.OutputOffset,
               record.OutputFeatureCount, record.OutputSizeX, record.OutputSizeY}),
          RecordKey(record));
      return;
    }
    // The groups run over blocks of output channels, input channels and filter positions. A 3x3
    // filter with 50 outputs and 64 inputs in blocks of 16 takes 4, 64 and 9.
    plan.Reorder = Keyed(MakePlan(MlKernel::WeightReorder, WeightReorderOptions(record),
                                  {Ceil(filter.Size[0], record.SubGroupSize), U32(filter.Size[1]),
                                   U32(MultiplyChecked(filter.Size[2], filter.Size[3]))},
                                  {}),
                         RecordKey(record));
  }

  // The persistent resource holds the mask, the managed bias, the Winograd parameters and the
  // weights supplied at initialisation; the temporary one the input's transform and the weights
  // supplied at execution.
  void PlanSizes() {
    const ConvolutionLayout& layout = Layout();
    const MetaCommandTensorDesc& padded = Geometry().Input.Padded;
    uint64_t persistent = 0;
    // Has to be the same length and rounding as in PlaceFilterIn, or the bias and weights behind
    // the mask would run past the end of the resource.
    if (layout.Transform == InputTransform::None && layout.OutputMask) {
      persistent += AlignUp(d.InputDesc.ElementSize() * MaskLength(d, Geometry()), 64);
    }
    if (d.FilterDesc.IsKept()) {
      // Reordered weights replace the original ones, so just one of the two forms is given room.
      persistent = AddChecked(persistent, layout.Reorder != WeightReorder::None
                                              ? plan.ReorderedWeightsBytes
                                              : AlignUpChecked(d.FilterDesc.KeptBytes(), 64));
    }
    if (d.BiasDesc.IsManaged()) {
      persistent = AddChecked(persistent, AlignUpChecked(d.BiasDesc.Desc.KeptBytes(), 64));
    }
    if (layout.WinogradParameters) persistent = AddChecked(persistent, 64);
    plan.PersistentBytes = persistent;

    uint64_t temporary = 0;
    if (layout.Transform == InputTransform::ExpandToColumns) temporary = plan.ExpandToColumnsBytes;
    // The copy's room comes first and is rounded to 4 bytes, exactly as the filter offset assumes.
    // Weights supplied at execution follow it.
    if (layout.Transform == InputTransform::PaddedCopy && padded.DimensionCount == 4) {
      temporary = AlignUpChecked(padded.ReachBytes(), 4);
    }
    if (!d.FilterDesc.IsKept() && layout.Reorder != WeightReorder::None) {
      temporary = AddChecked(temporary, plan.ReorderedWeightsBytes);
    }
    plan.TemporaryBytes = temporary;
  }

  const ConvolutionDesc& d;
  const ConvolutionAttributes& a;
  const AdapterInfo& info;
  ConvolutionPlan plan;
  // Set by SetupWinograd once the padded strides have been rewritten, and read by PlanPaddedCopy,
  // which otherwise takes them as planar.
  bool paddedChannelsLast = false;
};

}  // namespace

uint32_t MaskLength(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry) {
  const MetaCommandTensorDesc& padded = geometry.Input.Padded;
  if (!geometry.Input.Needed) {
    // Room for the columns rounded to 16, the rows rounded to 2 and 4 more values: 50x33 gives 64
    // + 34 + 4 = 102. PlanMaskKernel reaches the same total by its own sum, and the two must stay
    // equal.
    return U32(AlignUp(desc.InputDesc.Size[3], 16) + AlignUp(desc.InputDesc.Size[2], 2) + 4);
  }
  if (padded.DimensionCount == 4 && padded.Stride[2] != 0) {
    // One value per padded column and one per padded row. A row stride of 240 and a plane stride
    // of 54240 give 226 + 240 = 466.
    return U32(padded.Stride[1] / padded.Stride[2] + padded.Stride[2]);
  }
  return 0;
}

KeyedKernel PlanMaskKernel(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry) {
  const uint32_t width = U32(desc.InputDesc.Size[3]), height = U32(desc.InputDesc.Size[2]);
  const uint32_t startX = U32(desc.Attributes.StartPadding[1]),
                 startY = U32(desc.Attributes.StartPadding[0]);
  std::vector<uint32_t> words;
  if (geometry.Input.Needed) {
    const uint32_t row = U32(geometry.Input.Padded.Stride[2]);
    const uint32_t plane = U32(geometry.Input.Padded.Stride[1]);
    const uint32_t firstY = row + startY;
    // The words are the length, then where the image starts and ends among the columns, then the
    // same among the rows, which follow the columns in one array. With a row stride of 240, 226
    // rows, a 224x224 input and a start padding of 1 they are 466, 1, 225, 241, 465 and 0.
    words = {row ? plane / row + row : 0, startX, startX + width, firstY, firstY + height, 0};
  } else {
    const uint32_t columns = U32(AlignUp(width, 16));
    const uint32_t firstY = columns + 2 + startY;
    words = {U32(columns + AlignUp(height + 2, 2) + 2), 0, width, firstY, firstY + height, 0};
  }
  // The integer type has the width of the input's elements, which is what the mask's bytes are
  // computed from and what the main kernel declares as MASK_TYPE.
  const char* type = desc.InputDesc.DataType != FloatData ? "ushort" : "uint";
  // Computed ahead of the call, since the words are moved in that same call and could already be
  // empty when read there.
  const uint32_t groups = Ceil(words[0], 16);
  return ByOptions(MakePlan(MlKernel::VectorMask,
                            std::string(" -DMASK_TYPE=") + type + " -DUNIT_TYPE=" + type,
                            {groups, 1, 1}, std::move(words)));
}

std::optional<KeyedKernel> PlanGemmLikeKernel(const ConvolutionDesc& desc,
                                              const ConvolutionGeometry& geometry,
                                              ConvolutionLayout& layout) {
  const ConvolutionAttributes& a = desc.Attributes;
  // Both refusals come before the first write to the layout, so the caller can go on to another
  // family with it. An output whose neighbouring columns are more than one element apart is not
  // served.
  if ((geometry.Input.Needed && layout.OutputMask) || a.GroupCount > 1 || a.Dilation[1] > 1 ||
      a.Dilation[0] > 1 || desc.OutputDesc.Stride[3] > 1) {
    return std::nullopt;
  }
  const bool half = desc.InputDesc.DataType == HalfData;
  if (!half && desc.Attributes.Precision != FloatData) return std::nullopt;
  // A float work item covers two pixels in sub-groups of 8, a half one a single pixel in
  // sub-groups of 16. A 33x33 float output has 1089 pixels, so 545 items, which round up to 552
  // and make 69 groups. As 545 is no multiple of 8, the leftovers flag is set.
  const uint64_t perItem = half ? 1 : 2;
  const uint32_t subGroup = half ? 16 : 8;
  const uint64_t pixels = MultiplyChecked(desc.OutputDesc.Size[2], desc.OutputDesc.Size[3]);
  const uint64_t items = (pixels + perItem - 1) / perItem;
  const uint64_t globalY = AlignUp(items, subGroup);
  layout.Family = ConvolutionFamily::GemmLike;
  layout.Reorder = half ? WeightReorder::GemmLikeHalf : WeightReorder::GemmLikeFloat;
  layout.Transform = geometry.Input.Needed ? InputTransform::PaddedCopy : InputTransform::None;
  // Needs the reorder and the family set above, and must precede the options, which write the
  // filter offset into the text.
  Planner::PlaceFilterIn(desc, geometry, layout);
  const GemmLikeTiling tiling{subGroup, items % subGroup != 0, Ceil(desc.OutputDesc.Size[1], 32)};
  return ByOptions(
      MakePlan(half ? MlKernel::ConvolutionGemmLikeHalf : MlKernel::ConvolutionGemmLikeFloat,
               GemmLikeOptions(desc, geometry, layout, tiling),
               {tiling.GlobalSizeX, U32(globalY / subGroup), U32(desc.OutputDesc.Size[0])}, {0}));
}

WeightReorderRecord FillWeightReorderRecord(const MetaCommandTensorDesc& filter, WeightReorder kind,
                                            uint32_t filterOffset) {
  const auto& size = filter.Size;
  const auto& stride = filter.Stride;
  // The input side follows the filter's own strides, while the output side starts out as a packed
  // tensor in output, input, row and column order. A 3x3 filter with 32 inputs gets output pitches
  // of 1, 3, 9 and 288.
  WeightReorderRecord r{
      .InputSizeX = U32(size[3]),
      .InputSizeY = U32(size[2]),
      .InputOffset = 0,
      .InputXPitch = U32(stride[3]),
      .InputYPitch = U32(stride[2]),
      .InputFeaturePitch = U32(stride[1]),
      .InputFeatureCount = U32(size[1]),
      .InputIfmPitch = U32(stride[1]),
      .InputOfmPitch = U32(stride[0]),
      .OutputSizeX = U32(size[3]),
      .OutputSizeY = U32(size[2]),
      .OutputOffset = filterOffset,
      .OutputXPitch = 1,
      .OutputYPitch = U32(size[3]),
      .OutputFeaturePitch = U32(size[2] * size[3]),
      .OutputFeatureCount = U32(size[0]),
      .OutputIfmPitch = U32(size[2] * size[3]),
      .OutputOfmPitch = U32(size[1] * size[2] * size[3]),
      .InputDimensions = 4,
      .OutputDimensions = 4,
      .SubGroupSize = kind == WeightReorder::GemmLikeFloat ? 8u
                      : kind == WeightReorder::Winograd    ? 32u
                                                           : 16u,
      .Half = filter.DataType == HalfData,
      .Float32Weights = 0,
      .Kind = static_cast<uint32_t>(kind),
  };
  if (kind == WeightReorder::GemmLikeFloat || kind == WeightReorder::GemmLikeHalf) {
    // Output channels innermost, in rows of an even number of filter columns.
    const uint32_t channels = U32(AlignUp(size[0], 32));
    r.OutputOfmPitch = 1;
    r.OutputXPitch = channels;
    // The order of these assignments matters, as each pitch builds on the last. With 50 output
    // channels rounded to 64 and 3 columns rounded to 4, a row takes 256 elements and an input
    // channel with 3 rows takes 768.
    r.OutputYPitch = U32(AlignUp(size[3], 2)) * channels;
    r.OutputIfmPitch = r.OutputYPitch * U32(size[2]);
  }
  return r;
}

ConvolutionPlan PlanConvolution(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                                const AdapterInfo& info) {
  // The planner lives for this call alone, so its references to the arguments do not outlast them.
  // The strides must already be filled in, because the layout tests and the pitches are read
  // straight from the description.
  return Planner(desc, geometry, info).Run();
}

}  // namespace TORVA
