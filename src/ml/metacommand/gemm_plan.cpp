/*
 * Turns the description of a matrix product into the plan of one GPU kernel: its compile options,
 * thread groups and arguments. Normalizing resolves strides and removes transforms from vectors,
 * and ValidateGemm refuses layouts that the kernels do not take. PlanGemm looks for a tiled kernel
 * and, unless the weights are static, for a matrix-vector kernel that takes precedence. Both
 * planners take operand offsets from PlaceManagedOperands. A convolution can be rewritten as such
 * a product, with the filter as A and the input as B.
 */
#include "ml/metacommand/gemm_plan.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <tuple>
#include <utility>

#include "base/checked.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

constexpr uint64_t Half = static_cast<uint64_t>(TensorDataType::Float16);
constexpr uint64_t Float = static_cast<uint64_t>(TensorDataType::Float32);

// A transposed row or column is the same vector untransposed.
void NormalizeVectorTransform(MetaCommandTensorDesc& tensor, uint64_t& transform) {
  const uint64_t d = tensor.DimensionCount;
  if (d < 2 || d > MaxTensorDimensions) return;  // Validation refuses it.
  const uint64_t rows = tensor.Size[d - 2], columns = tensor.Size[d - 1];
  if (!IsTransposed(transform) || (rows != 1 && columns != 1)) return;
  transform = 0;
  std::swap(tensor.Size[d - 2], tensor.Size[d - 1]);
  // A column becomes a row, so the step between its rows turns into the step between columns, and
  // up to three outer strides are rebuilt as packed. A 4x1 tensor with strides 8 and 1 becomes 1x4
  // with strides 8 * 4 = 32 and 8.
  if (columns == 1 && rows != 1) {
    std::swap(tensor.Stride[d - 2], tensor.Stride[d - 1]);
    for (uint64_t k = d - 1; k-- > 0 && k + 4 >= d;) {
      tensor.Stride[k] = MultiplyChecked(tensor.Stride[k + 1], tensor.Size[k + 1]);
    }
  } else {
    // A row becomes a column: 1x4 with an innermost stride of 1 turns into 4x1 whose rows are 1
    // apart. A 1x1 tensor comes here too.
    tensor.Stride[d - 2] = tensor.Stride[d - 1];
  }
}

// The size and stride of the innermost dimension, 0 for a tensor without one.
struct Extent {
  uint64_t Size = 0, Stride = 0;
};
Extent Innermost(const MetaCommandTensorDesc& tensor) {
  const uint64_t d = tensor.DimensionCount;
  if (d == 0 || d > MaxTensorDimensions) return {};
  return {tensor.Size[d - 1], tensor.Stride[d - 1]};
}

// The innermost dimension is packed: one element apart, or a single element.
bool HasPackedRows(const MetaCommandTensorDesc& tensor) {
  const uint64_t d = tensor.DimensionCount;
  if (d == 0 || d > MaxTensorDimensions) return false;
  const uint64_t size = tensor.Size[d - 1], stride = tensor.Stride[d - 1];
  // With two or more elements the stride must be 1; a single element also takes stride 0, and an
  // empty dimension takes any.
  return size >= 2 ? stride == 1 : size == 0 || stride <= 1;
}

// C's single-element dimensions that have a stride do not widen towards the inside.
bool HasNchwSingletons(const MetaCommandTensorDesc& tensor) {
  uint64_t inner = 0;
  // Walks from the innermost dimension outwards, remembering the last stride counted. For two such
  // dimensions, strides of 4 outside and 2 inside pass, while 2 outside and 4 inside fail.
  for (uint32_t i = tensor.UsedDimensions(); i-- > 0;) {
    if (tensor.Size[i] != 1 || tensor.Stride[i] == 0) continue;
    if (tensor.Stride[i] < inner) return false;
    inner = tensor.Stride[i];
  }
  return true;
}

void ValidateVectorPacking(const GemmDesc& desc) {
  const MetaCommandTensorDesc& a = desc.ADesc;
  const MetaCommandTensorDesc& b = desc.BDesc;
  const uint64_t transformA = desc.Attributes.ATransform, transformB = desc.Attributes.BTransform;
  if (b.Size[AxisW] == 1 || b.Size[AxisH] == 1) {
    const bool rowVector = b.Size[AxisH] == 1 && b.Size[AxisW] != 1;
    // A transposed B needs H below 2 in both size and stride. A plain column, or a single element,
    // needs a W stride below 2: an 8x1 B passes with stride 1 and is refused with 2. A plain row
    // vector passes whatever its stride.
    const bool packed = IsTransposed(transformB) ? b.Size[AxisH] < 2 && b.Stride[AxisH] < 2
                                                 : !IsPlain(transformB) || rowVector ||
                                                       (b.Size[AxisW] <= 1 && b.Stride[AxisW] < 2);
    if (!packed) {
      RefuseWith(DXGI_ERROR_UNSUPPORTED,
                 "B is a vector and it is not packed, so not supporting. "
                 "Desc.Attributes.BTransform = %s, Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = "
                 "%d, Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_W ] = %d, Desc.BDesc.Size[ "
                 "META_COMMAND_TENSOR_4D_H ] = %d, Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_H ] = "
                 "%d",
                 TransformName(transformB), AsInt(b.Size[AxisW]), AsInt(b.Stride[AxisW]),
                 AsInt(b.Size[AxisH]), AsInt(b.Stride[AxisH]));
    }
    // Only a plain row vector goes on to A, as a matrix would.
    if (!(IsPlain(transformB) && rowVector)) return;
  }
  const bool aIsVector = a.Size[AxisH] == 1 || a.Size[AxisW] == 1;
  // A plain column is left alone. For other vectors the stride tested is H's under a transform and
  // W's without one, so a plain 1x8 A with a W stride of 2 is refused.
  const bool aIsColumn = IsPlain(transformA) && a.Size[AxisW] == 1 && a.Size[AxisH] != 1;
  if (!aIsVector || aIsColumn) return;
  if (!IsPlain(transformA) && a.Stride[AxisH] >= 2) {
    RefuseWith(
        DXGI_ERROR_UNSUPPORTED,
        "A is a vector and it is not packed, so not supporting. "
        "Desc.Attributes.ATransform = %s, Desc.ADesc.Stride[ META_COMMAND_TENSOR_4D_H ] = %d",
        TransformName(transformA), AsInt(a.Stride[AxisH]));
  }
  if (IsPlain(transformA) && a.Stride[AxisW] >= 2) {
    RefuseWith(
        DXGI_ERROR_UNSUPPORTED,
        "A is a vector and it is not packed, so not supporting. "
        "Desc.Attributes.ATransform = %s, Desc.ADesc.Stride[ META_COMMAND_TENSOR_4D_W ] = %d",
        TransformName(transformA), AsInt(a.Stride[AxisW]));
  }
}

// How a tiled kernel divides the output: one work item covers ColumnsPerItem by RowsPerItem
// elements, and a group holds GroupWidth by GroupHeight items. PlanTiled derives the dispatch from
// these, so they must match the kernel itself.
struct TiledKernel {
  MlKernel Kernel;
  uint32_t ColumnsPerItem, RowsPerItem, GroupWidth, GroupHeight;
};

constexpr TiledKernel TiledKernels[] = {
    {MlKernel::GemmNN_4x4x8_hhx, 4, 8, 16, 4},
    {MlKernel::GemmNNsp, 4, 8, 8, 4},
    {MlKernel::GemmNN, 4, 8, 8, 4},
    {MlKernel::GemmTN, 4, 8, 8, 4},
    {MlKernel::GemmNT, 1, 8, 8, 16},
    {MlKernel::GemmTT, 4, 8, 8, 4},
    {MlKernel::GemmNN_1x16, 1, 16, 16, 1},
    {MlKernel::GemmNN_2x16, 2, 16, 8, 1},
    {MlKernel::GemmNN_2x16x4, 2, 16, 8, 4},
};

const TiledKernel& TiledKernelOf(MlKernel kernel) {
  for (const TiledKernel& tiled : TiledKernels) {
    if (tiled.Kernel == kernel) return tiled;
  }
  // The first entry stands in for a kernel that the table lacks, so a new tiled kernel needs its
  // own row to get its own group size.
  return TiledKernels[0];
}

// The output's rows and columns and the inner dimension, as the tiled kernels count them.
struct GemmShape {
  uint32_t M, N, K;
};

GemmShape ShapeOf(const GemmDesc& desc) {
  const uint64_t d = desc.OutputDesc.DimensionCount;
  // With 2 to 4 dimensions the last two are rows and columns; any other count uses entries 3 and
  // 4. A is read at the positions found for the output, not by its own dimension count.
  const bool usual = d >= 2 && d <= 4;
  const uint64_t rows = usual ? d - 2 : 3, columns = usual ? d - 1 : 4;
  const auto& a = desc.ADesc.Size;
  return {static_cast<uint32_t>(desc.OutputDesc.Size[rows]),
          static_cast<uint32_t>(desc.OutputDesc.Size[columns]),
          static_cast<uint32_t>(IsTransposed(desc.Attributes.ATransform) ? a[rows] : a[columns])};
}

// For weights that do not change, by the sizes of the product.
std::optional<MlKernel> SelectStaticWeightsKernel(const GemmShape& shape) {
  // The order of M, K and N picks a block, and ties fall to the earlier one. No value means that
  // there is no tiled kernel, and with static weights PlanGemm then returns no plan.
  const uint32_t m = shape.M, k = shape.K, n = shape.N;
  const bool aligned = k % 4 == 0 && n % 16 == 0;
  constexpr auto Narrow = MlKernel::GemmNN_1x16, Wide = MlKernel::GemmNN_2x16,
                 Deep = MlKernel::GemmNN_2x16x4;
  if (m <= k && k <= n) {
    if (!aligned) {
      if (m >= 64 && n >= 720 && k >= 64) return Narrow;
      return std::nullopt;
    }
    // This one shape, though large enough for Deep, fails the next test as well and gets no
    // kernel. M 64, K 64, N 784 is aligned, as 784 is 49 * 16, and gets Deep.
    const bool excepted = m == 64 && k == 192 && n == 784;
    if (m >= 64 && n >= 784 && k >= 64 && !excepted) return Deep;
    // For N from 256 to 511 nothing more is asked; from 512 to 767 M must equal K.
    if ((n >= 784 && m < 64 && k >= 64) || (n >= 768 && n < 784 && m >= 64 && k >= 64) ||
        (n >= 512 && n < 768 && m == k) || (n >= 256 && n < 512)) {
      return Wide;
    }
    return std::nullopt;
  }
  if (m <= k) {  // And k > n.
    if (!aligned) {
      if ((m >= 128 && n >= 289 && k >= 1024) || (n >= 196 && m >= 512 && m == k)) return Narrow;
      return std::nullopt;
    }
    if (m >= 512 && n >= 512 && k > 1024) return Deep;
    if (m >= 384 && n >= 64 && k > 1535) return Wide;
    return std::nullopt;
  }
  if (k <= n) {  // And m > k.
    if (!aligned) {
      if (m >= 64 && n >= 196 && k >= 48) return Narrow;
      return std::nullopt;
    }
    // Here a large N is refused, and N must equal M or K. M 1024, K 64, N 64 gives Deep, and M 256
    // with the same K and N gives Wide.
    if (n > 511 || k < 64 || (m != n && k != n)) return std::nullopt;
    if (m >= 1024) return Deep;
    if (m >= 256) return Wide;
    return std::nullopt;
  }
  // m > k > n.
  if (!aligned && m >= 720 && k >= 256 && n >= 32) return Narrow;
  return std::nullopt;
}

std::optional<MlKernel> SelectTiledKernel(const GemmDesc& desc, const AdapterInfo& info,
                                          bool staticWeights) {
  const GemmAttributes& attributes = desc.Attributes;
  const bool plainA = IsPlain(attributes.ATransform), plainB = IsPlain(attributes.BTransform);
  const bool recentFamily = info.ProductFamily >= 1274;  // Whose SIMD8 kernels are disabled.
  if (attributes.Precision > Half) return std::nullopt;
  // Half precision has one tiled kernel, which needs both operands plain and a C term.
  if (attributes.Precision == Half) {
    if (plainA && plainB && desc.CDesc.Present()) return MlKernel::GemmNN_4x4x8_hhx;
    return std::nullopt;
  }
  if (IsTransposed(attributes.ATransform) && plainB) return MlKernel::GemmTN;
  if (plainA && IsTransposed(attributes.BTransform)) return MlKernel::GemmNT;
  if (plainA && plainB) {
    const GemmShape shape = ShapeOf(desc);
    // For a kept A the static choice is final: if it finds nothing, the general kernels below are
    // not tried.
    if (staticWeights && desc.ADesc.IsKept()) return SelectStaticWeightsKernel(shape);
    if (shape.K % 16 == 0 && shape.M % 32 == 0 && shape.N % 32 == 0) return MlKernel::GemmNNsp;
    if (recentFamily) return std::nullopt;
    return MlKernel::GemmNN;
  }
  if (recentFamily) return std::nullopt;
  return MlKernel::GemmTT;
}

// The arguments are 32-bit words, so a float travels as its bit pattern: 1.0f is 0x3F800000.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The options and scalar values that both kinds of kernel share.
struct Common {
  uint64_t Activation;
  float Alpha, Beta;
  bool CTerm;
};

Common CommonOf(const GemmDesc& desc) {
  const OptionalActivation& activation = desc.Attributes.Activation;
  const bool present = activation.Present();
  return {activation.Code(), present ? activation.Alpha : 1.0f, present ? activation.Beta : 0.0f,
          desc.CDesc.Present()};
}

void WriteScaleOptions(OptionWriter& options, const GemmDesc& desc, const Common& common) {
  if (common.Activation != Activation::None) {
    options.Activation(common.Activation, common.Alpha, common.Beta);
  }
  // These flags say only whether Alpha is exactly 1 and Beta is nonzero; the scales themselves are
  // passed as arguments.
  options.Flag("C_TERM", common.CTerm)
      .Flag("ALPHA", desc.Attributes.Alpha == 1.0f)
      .Flag("BETA", desc.Attributes.Beta != 0.0f);
}

uint32_t Stride(const MetaCommandTensorDesc& tensor, uint64_t fromEnd) {
  // Counts from the innermost dimension, which is 1. With four dimensions a fromEnd of 2 reads
  // entry 2; with two dimensions a fromEnd of 3 gives 0 instead of reading outside the array.
  const uint64_t d = tensor.DimensionCount;
  return d >= fromEnd && d - fromEnd < MaxTensorDimensions
             ? static_cast<uint32_t>(tensor.Stride[d - fromEnd])
             : 0;
}

KernelPlan PlanTiled(const GemmDesc& desc, MlKernel kernel, const GemmPlacement& placement) {
  const TiledKernel& tiled = TiledKernelOf(kernel);
  const GemmShape shape = ShapeOf(desc);
  const Common common = CommonOf(desc);
  const MetaCommandTensorDesc& c = desc.CDesc.Desc;
  const uint64_t cColumns = c.DimensionCount ? c.DimensionCount - 1 : 0;
  // An innermost stride of 0 over a size other than 1 means that C repeats one value along each
  // row.
  const bool cAlongX = common.CTerm && c.DimensionCount != 0 && cColumns < MaxTensorDimensions &&
                       c.Stride[cColumns] == 0 && c.Size[cColumns] != 1;

  KernelPlan plan{.Kernel = kernel};
  OptionWriter options;
  options.Define("SUB_GROUP_SIZE", uint64_t{tiled.GroupWidth})
      .Flag("FP16_UNIT_USED", desc.Attributes.Precision == Half)
      .Define("LWG_WIDTH", uint64_t{tiled.GroupWidth})
      .Define("LWG_DEPTH", uint64_t{1});
  WriteScaleOptions(options, desc, common);
  options.Flag("C_TERM_X_VALUE_BROADCASTED", cAlongX);
  plan.Options = options.Take();

  const auto groups = [](uint32_t extent, uint32_t perItem, uint32_t groupSize) {
    // Rounds up twice, first to work items and then to groups, so a partial tile is still covered.
    // For GemmNNsp, an N of 100 gives 25 items of 4 columns, then 4 groups of 8 items.
    const uint32_t items = (extent + perItem - 1) / perItem;
    return (items + groupSize - 1) / groupSize;
  };
  plan.ThreadGroups = {groups(shape.N, tiled.ColumnsPerItem, tiled.GroupWidth),
                       groups(shape.M, tiled.RowsPerItem, tiled.GroupHeight), 1};

  // The entries are positional, so the zeros hold places and must stay. Offsets from the placement
  // count elements, not bytes, and Beta and C's stride are 0 without a C term.
  plan.Arguments = {shape.M,
                    shape.N,
                    shape.K,
                    Bits(desc.Attributes.Alpha),
                    common.CTerm ? Bits(desc.Attributes.Beta) : 0,
                    placement.A,
                    placement.B,
                    0,
                    0,
                    Stride(desc.ADesc, 2),
                    Stride(desc.BDesc, 2),
                    common.CTerm ? Stride(c, 2) : 0,
                    Stride(desc.OutputDesc, 2),
                    0,
                    shape.K};
  return plan;
}

// Rows, Inner and Width become the kernel's first three arguments, and WorkRows the number of
// groups along Y. Swap means that B is the matrix and A the vector, so PlanGemv exchanges their
// roles.
struct GemvChoice {
  MlKernel Kernel;
  uint32_t Rows, Inner, Width, WorkRows;
  bool Swap = false;
};

std::optional<GemvChoice> SelectGemvKernel(const GemmDesc& desc) {
  const GemmAttributes& attributes = desc.Attributes;
  if (attributes.Precision > Half) return std::nullopt;
  const uint64_t d = desc.OutputDesc.DimensionCount;
  const bool usual = d >= 2 && d <= 4;
  const uint64_t h = usual ? d - 2 : 3, w = usual ? d - 1 : 4;
  const auto& a = desc.ADesc.Size;
  const auto& b = desc.BDesc.Size;
  const auto& output = desc.OutputDesc.Size;
  // A plain Nx1 A counts as a matrix of width 1, but a 1xN A does not. For B below, a plain 1xN is
  // kept out of the vectors, while 1x1 is one.
  const bool matrixA = (a[w] != 1 && a[h] != 1) ||
                       (IsPlain(attributes.ATransform) && a[AxisH] != 1 && a[AxisW] == 1);
  const bool rowVectorB = IsPlain(attributes.BTransform) && b[AxisH] == 1 && b[AxisW] != 1;
  const bool vectorB = (b[w] == 1 || b[h] == 1) && !rowVectorB;
  const auto u32 = [](uint64_t value) { return static_cast<uint32_t>(value); };
  const MlKernel gemvN = attributes.Precision == Float ? MlKernel::GemvN : MlKernel::GemvNHalf;

  const GemvChoice byOutput{gemvN, u32(output[h]), u32(output[w]), u32(a[w]), u32(output[h])};
  if (vectorB) {
    if (!matrixA) return byOutput;
    if (IsTransposed(attributes.ATransform)) return std::nullopt;
    if (!IsTransposed(attributes.BTransform)) return byOutput;
    if (attributes.Precision != Float) return std::nullopt;
    // One work row for every two columns of A, rounded up: 9 columns give (8 >> 1) + 1 = 5.
    return GemvChoice{MlKernel::GemvT, u32(a[h]), u32(b[w]), u32(a[w]), u32(((a[w] - 1) >> 1) + 1)};
  }
  if (!matrixA && IsTransposed(attributes.BTransform)) {
    // A row times a transposed matrix holds the same values as that matrix times the vector. A 1x8
    // A with a transposed 4x8 B gives Rows 4, Inner 1, Width 8 and 4 work rows.
    return GemvChoice{gemvN, u32(b[h]), 1, u32(b[w]), u32(b[h]), true};
  }
  return std::nullopt;
}

KernelPlan PlanGemv(const GemmDesc& desc, const GemvChoice& choice) {
  const Common common = CommonOf(desc);
  KernelPlan plan{.Kernel = choice.Kernel};
  OptionWriter options;
  WriteScaleOptions(options, desc, common);
  plan.Options = options.Take();

  const MetaCommandTensorDesc& output = desc.OutputDesc;
  // The first two output dimensions are dispatched as groups along Z: sizes 2 and 3 give 6.
  const uint64_t planes = MultiplyChecked(output.Size[0], output.Size[1]);
  plan.ThreadGroups = {1, choice.WorkRows, NarrowChecked<uint32_t>(planes)};

  const MetaCommandTensorDesc& matrix = choice.Swap ? desc.BDesc : desc.ADesc;
  const MetaCommandTensorDesc& vector = choice.Swap ? desc.ADesc : desc.BDesc;
  const MetaCommandTensorDesc& c = desc.CDesc.Desc;
  const auto cStride = [&](uint64_t fromEnd) { return common.CTerm ? Stride(c, fromEnd) : 0; };
  const GemmPlacement placement = PlaceManagedOperands(desc);
  const uint32_t beta = common.CTerm ? Bits(desc.Attributes.Beta) : 0;
  // 2 picks the stride between rows, 1 the stride between columns: after a swap the output is a
  // row, and its elements follow one another along W.
  const uint64_t rowOrColumn = choice.Swap ? 1 : 2;  // The step between outputs.
  const uint64_t o = output.DimensionCount;
  const uint32_t channels =
      o >= 3 && o - 3 < MaxTensorDimensions ? static_cast<uint32_t>(output.Size[o - 3]) : 0;
  // Strides come in sets of four, for matrix, vector, C and output, taken at the second, third and
  // fourth dimension from the inside, except that the first set follows rowOrColumn. The offsets
  // must be exchanged under Swap together with the strides, or they would describe different
  // operands.
  plan.Arguments = {choice.Rows,
                    choice.Inner,
                    choice.Width,
                    Bits(desc.Attributes.Alpha),
                    beta,
                    choice.Swap ? placement.B : placement.A,
                    choice.Swap ? placement.A : placement.B,
                    0,
                    0,
                    Stride(matrix, 2),
                    Stride(vector, rowOrColumn),
                    cStride(rowOrColumn),
                    Stride(output, rowOrColumn),
                    channels,
                    Stride(matrix, 3),
                    Stride(vector, 3),
                    cStride(3),
                    Stride(output, 3),
                    Stride(matrix, 4),
                    Stride(vector, 4),
                    cStride(4),
                    Stride(output, 4),
                    0,
                    choice.Width};
  return plan;
}

uint64_t RoundedBytes(const MetaCommandTensorDesc& tensor) {
  return AlignUpChecked(tensor.SpanBytes(), 64);
}

}  // namespace

void NormalizeVectorTransforms(GemmDesc& desc) {
  NormalizeVectorTransform(desc.ADesc, desc.Attributes.ATransform);
  NormalizeVectorTransform(desc.BDesc, desc.Attributes.BTransform);
}

GemmDesc NormalizeGemmDesc(const GemmDesc& source) {
  GemmDesc desc = source;
  // Strides must be resolved first, since removing a transform moves and multiplies them.
  desc.ADesc.ResolveStrides();
  desc.BDesc.ResolveStrides();
  if (desc.CDesc.Present()) desc.CDesc.Desc.ResolveStrides();
  desc.OutputDesc.ResolveStrides();
  NormalizeVectorTransforms(desc);
  return desc;
}

GemmDesc ConvertLegacyGemmDesc(const LegacyGemmDesc& legacy) {
  GemmDesc desc{.ADesc = legacy.DescA.ToCurrent(),
                .BDesc = legacy.DescB.ToCurrent(),
                .CDesc = {legacy.DescC.Desc.ToCurrent(), legacy.DescC.IsNull},
                .OutputDesc = legacy.DescOut.ToCurrent(),
                .Attributes = legacy.Attributes};
  return NormalizeGemmDesc(desc);
}

void ValidateGemm(const GemmDesc& desc) {
  MetaCommandChecks::GemmOperands(desc.ADesc, desc.BDesc, desc.CDesc, desc.OutputDesc,
                                  desc.Attributes);

  SoftRefusals soft;
  const MetaCommandTensorDesc &a = desc.ADesc, &b = desc.BDesc, &c = desc.CDesc.Desc;
  const bool hasC = desc.CDesc.Present();
  const int cIsNull = AsInt(desc.CDesc.IsNull);
  const bool cIsNchw = !hasC || HasNchwSingletons(c);
  const bool nchw = a.GetLayout() == TensorLayout::Nchw && b.GetLayout() == TensorLayout::Nchw &&
                    cIsNchw && desc.OutputDesc.GetLayout() == TensorLayout::Nchw;
  soft.Add(!nchw,
           "Not NCHW, so not supporting. Desc.ADesc.GetLayout() = %s, Desc.BDesc.GetLayout() = %s, "
           "Desc.CDesc.IsNull = %d, Desc.CDesc.IsNCHWLayout() = %d, "
           "Desc.OutputDesc.GetLayout() = %s",
           LayoutName(a.GetLayout()), LayoutName(b.GetLayout()), cIsNull, cIsNchw,
           LayoutName(desc.OutputDesc.GetLayout()));
  // Packing is judged only for NCHW tensors, and C's only when the other three are packed and C is
  // not broadcast.
  if (nchw) {
    const bool packed = HasPackedRows(a) && HasPackedRows(b) && HasPackedRows(desc.OutputDesc);
    soft.Add(!packed,
             "The case that Stride of W is greater than 1 is not supported. Desc.ADesc.Size[ "
             "Desc.ADesc.DimensionCount - 1 ]  = %d, Desc.ADesc.Stride[ Desc.ADesc.DimensionCount "
             "- 1 ] = %d, Desc.BDesc.Size[ Desc.BDesc.DimensionCount - 1 ] = %d, "
             "Desc.BDesc.Stride[ Desc.BDesc.DimensionCount - 1 ] = %d",
             AsInt(Innermost(a).Size), AsInt(Innermost(a).Stride), AsInt(Innermost(b).Size),
             AsInt(Innermost(b).Stride));
    if (packed && hasC && !c.IsBroadcasted()) {
      soft.Add(!HasPackedRows(c),
               "Non-supported parameter. Desc.CDesc.IsNull = %d, Desc.CDesc.IsBroadcasted() = %d, "
               "Desc.CDesc.Size[ Desc.CDesc.DimensionCount - 1 ] = %d, Desc.CDesc.Stride[ "
               "Desc.CDesc.DimensionCount - 1 ] = %d",
               cIsNull, c.IsBroadcasted(), AsInt(Innermost(c).Size), AsInt(Innermost(c).Stride));
    }
  }
  // Runs ahead of ThrowIfAny, so a vector refusal is raised before the ones gathered above.
  ValidateVectorPacking(desc);
  soft.ThrowIfAny();
}

// Operands lie in the order C, A, B, each starting on a 64-byte boundary, and one that needs no
// room gets offset 0. If C spans 100 bytes, A starts at byte 128, which is element 32 for 4-byte
// elements.
GemmPlacement PlaceManagedOperands(const GemmDesc& desc, bool staticWeights, uint64_t biasBytes) {
  GemmPlacement placement;
  uint64_t bytes = 0;
  // At `bytes`, as an element offset, and behind it the rounded bytes that the operand takes.
  const auto place = [&](const MetaCommandTensorDesc& tensor, bool kept,
                         uint64_t copied = 0) -> uint32_t {
    const uint64_t elementSize = tensor.ElementSize();
    if (!kept || elementSize == 0) return 0;
    const uint64_t offset = bytes / elementSize;
    // Takes the larger of the tensor's own bytes and the bytes copied into it: a C of 100 bytes
    // with a biasBytes of 200 takes 256.
    bytes = AddChecked(bytes, std::max(RoundedBytes(tensor), AlignUpChecked(copied, 64)));
    return static_cast<uint32_t>(offset);
  };
  if (desc.CDesc.Present()) {
    placement.C = place(desc.CDesc.Desc, desc.CDesc.Desc.IsManaged(), biasBytes);
  }
  placement.A = place(desc.ADesc, desc.ADesc.IsManaged() || (staticWeights && desc.ADesc.IsKept()));
  placement.B = place(desc.BDesc, desc.BDesc.IsManaged());
  placement.PersistentBytes = bytes;
  return placement;
}

std::optional<GemmPlan> PlanGemm(const GemmDesc& desc, const AdapterInfo& info, bool staticWeights,
                                 uint64_t biasBytes) {
  std::optional<GemmPlan> plan;
  if (const auto tiled = SelectTiledKernel(desc, info, staticWeights)) {
    plan = GemmPlan{PlanTiled(desc, *tiled, PlaceManagedOperands(desc, staticWeights, biasBytes))};
  }
  // Matrix-vector kernels are not considered for static weights. Otherwise one that fits replaces
  // the tiled plan made above.
  if (staticWeights) return plan;
  if (const auto gemv = SelectGemvKernel(desc)) plan = GemmPlan{PlanGemv(desc, *gemv), gemv->Swap};
  return plan;
}

bool SwapsGemmOperands(const GemmDesc& desc) {
  // Asks the matrix-vector choice alone, which PlanGemm consults only without static weights.
  const std::optional<GemvChoice> gemv = SelectGemvKernel(desc);
  return gemv && gemv->Swap;
}

GemmDesc GemmDescFromConvolution(const ConvolutionDesc& convolution) {
  const MetaCommandTensorDesc& filter = convolution.FilterDesc;
  const MetaCommandTensorDesc& input = convolution.InputDesc;
  const MetaCommandTensorDesc& output = convolution.OutputDesc;
  // Each filter becomes a row of A and each output pixel a column of B. 64 filters of 32x1x1 with
  // a 56x56 output give a 64x32 A, a 32x3136 B and a 64x3136 output.
  const uint64_t kernels = filter.Size[0],
                 window = MultiplyChecked(MultiplyChecked(filter.Size[1], filter.Size[2]),
                                          filter.Size[3]);
  const uint64_t batches = input.Size[0], pixels = MultiplyChecked(output.Size[2], output.Size[3]);

  // Packed, with the other fields of the tensor that it stands for.
  const auto matrix = [](const MetaCommandTensorDesc& from, TensorExtents size) {
    MetaCommandTensorDesc tensor{.DataType = from.DataType,
                                 .Flags = from.Flags,
                                 .DimensionCount = from.DimensionCount,
                                 .Size = size,
                                 .Stride = {},
                                 .StrideAlignment = {1, 1, 1, 1, 0},
                                 .BaseAlignmentInBytes = from.BaseAlignmentInBytes,
                                 .PhysicalSizeInElements = from.PhysicalSizeInElements};
    const uint64_t d = std::min<uint64_t>(tensor.DimensionCount, MaxTensorDimensions);
    if (d != 0) {
      // Sizes {1, 1, 64, 32} give strides {2048, 2048, 32, 1}. Entries past the dimension count
      // keep stride 0.
      tensor.Stride[d - 1] = 1;
      for (uint64_t i = d - 1; i-- > 0;)
        tensor.Stride[i] = MultiplyChecked(tensor.Stride[i + 1], size[i + 1]);
    }
    return tensor;
  };

  GemmDesc desc{};
  desc.ADesc = matrix(filter, {1, batches, kernels, window});
  desc.BDesc = matrix(input, {1, batches, window, pixels});
  desc.OutputDesc = matrix(output, {1, batches, kernels, pixels});
  if (convolution.BiasDesc.IsNull != 1) {
    // The bias of each output channel, the same for every pixel. Its fifth entries stay.
    desc.CDesc = convolution.BiasDesc;
    MetaCommandTensorDesc& c = desc.CDesc.Desc;
    // Read before the loop, which sets Stride[1] to 0. Only the row dimension gets this stride, so
    // each bias value repeats along the batches and pixels.
    const uint64_t channelStride = c.Stride[1];
    for (const auto& [i, size, stride] :
         {std::tuple{0, uint64_t{1}, uint64_t{0}}, std::tuple{1, batches, uint64_t{0}},
          std::tuple{2, kernels, channelStride}, std::tuple{3, pixels, uint64_t{0}}}) {
      c.Size[i] = size;
      c.Stride[i] = stride;
      c.StrideAlignment[i] = 1;
    }
  } else {
    desc.CDesc.IsNull = 1;
  }
  const uint64_t precision = convolution.Attributes.Precision;
  const ConvolutionAttributes& attributes = convolution.Attributes;
  // A precision above 1 becomes 0. Scales of 1 make the result the plain product plus the bias.
  desc.Attributes = {.Precision = precision <= 1 ? precision : 0,
                     .ATransform = 0,
                     .BTransform = 0,
                     .Alpha = 1,
                     .Beta = 1,
                     .Activation = attributes.Activation,
                     .BindFlags = attributes.BindFlags};
  return desc;
}

}  // namespace TORVA
