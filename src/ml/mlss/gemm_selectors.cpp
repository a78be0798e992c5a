/*
 * Decides which GEMM or GEMV kernel can take a product and builds the shader for it. One class
 * serves eight kernels: its kernel value picks a table row, a shape rule and an acceptance rule.
 * IsSupported judges a finished request and DescribeBindings a query; both test the entry's masks
 * first and then bring their input into the common Product form for ClassAccepts. CreateShader
 * doesn't repeat these tests.
 */
#include "ml/mlss/gemm_selectors.h"

#include "ml/mlss/gemm_shaders.h"

namespace MLSS {
namespace {

using TORVA::GemmQuery;

struct GemmRow {
  uint32_t Id;
  bool Vector;  // A GEMV kernel.
  uint32_t LocalWidth;
};

// Indexed by the value of GemmKernel, so the rows must stand in the order of that enum; a row out
// of place would pair a kernel with another's id and local width.
constexpr GemmRow GemmRows[] = {
    {16, true, 16}, {17, true, 16},  {18, true, 16}, {8, false, 8},
    {7, false, 8},  {12, false, 16}, {10, false, 8}, {11, false, 8},
};

const GemmRow& RowOf(GemmKernel kernel) { return GemmRows[static_cast<uint32_t>(kernel)]; }

bool IsPlainGemv(GemmKernel kernel) {
  return kernel == GemmKernel::GemvPlain1x64 || kernel == GemmKernel::GemvPlain1x64Half;
}

// The plain GEMV multiplies a matrix by a vector: with A the vector and B the matrix the inputs
// are swapped, B then standing transposed.
bool SwapsInputs(const GemmRequest& r) { return r.isMatrixA != 1 && r.isMatrixB == 1; }

// What a class asks of the product's shape and transposes, in either form of request.
struct Product {
  // Filled by position in both IsSupported and DescribeBindings, so the order of the fields must
  // match there.
  uint32_t isMatrixA, isMatrixB;
  bool transposeA, transposeB;
  uint32_t m, n, k;
  uint64_t bRows, bColumns;  // B's sizes 2 and 3.
};

bool ClassAccepts(GemmKernel kernel, const Product& p) {
  switch (kernel) {
    // A 64 by 96 product with k = 48 passes; k = 40 fails, as 40 leaves 8 over 16.
    case GemmKernel::GemmNNsp: return p.m % 32 == 0 && p.n % 32 == 0 && p.k % 16 == 0;
    case GemmKernel::GemvTransposed16x2: return p.isMatrixA == 1 && p.transposeA;
    case GemmKernel::GemvPlain1x64:
    case GemmKernel::GemvPlain1x64Half:
      if (p.isMatrixA == 1 && p.transposeA) return false;
      // With A the vector the inputs get swapped, and that form needs B transposed.
      if (p.isMatrixA != 1 && p.isMatrixB == 1 && !p.transposeB) return false;
      if (p.isMatrixB != 0) return true;
      // B is no matrix here and must be a single column once its transpose is applied: 64x1 passes
      // as it is, 1x64 passes when transposed.
      return (p.transposeB ? p.bRows : p.bColumns) <= 1;
    default: return true;
  }
}

}  // namespace

uint32_t GemmTableSelector::RegistryId() const { return RowOf(m_kernel).Id; }

GemmDispatchShape GemmTableSelector::ShapeOf(const GemmRequest& r) const {
  const GemmRow& row = RowOf(m_kernel);
  if (m_kernel == GemmKernel::GemvTransposed16x2) {
    // Takes A's sizes as stored, not as transposed. One work item in y covers two columns of A, so
    // 100 columns give 50.
    return {r.a.size[2], r.b.size[3], r.a.size[3], 0, 16, 1, 16, DivideUp(r.a.size[3], 2), 0};
  }
  if (IsPlainGemv(m_kernel)) {
    const bool swapped = SwapsInputs(r);
    const uint32_t rows = swapped ? r.b.size[2] : r.output.size[2];
    // When swapped, B plays the matrix: stored as 32x64 it gives 32 rows, one column and an inner
    // size of 64.
    return {rows,
            swapped ? 1 : r.output.size[3],
            swapped ? r.b.size[3] : r.a.size[3],
            swapped,
            16,
            1,
            16,
            rows,
            0};
  }
  // A work item covers 4 columns and 8 rows of the output: 128 columns by 64 rows make 32 by 8
  // items, in groups 4 high.
  return {r.output.size[2], r.output.size[3], r.a.size[3], 0, row.LocalWidth, 4, 4, 8, 0};
}

std::unique_ptr<ShaderHolder> GemmTableSelector::CreateShader(const GemmRequest& request,
                                                              const LibraryOptions&) const {
  KernelRegistryEntry& entry = RegistryEntry(RegistryId());
  if (RowOf(m_kernel).Vector) {
    return MakeShader<GemvGenericShader>(request, entry, ShapeOf(request));
  }
  return MakeShader<GemmGenericShader>(request, entry, ShapeOf(request));
}

bool GemmTableSelector::IsSupported(const GemmRequest& r, const RequestMasks& requestMasks,
                                    const LibraryOptions& options) const {
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, LayoutWord, FlagsWord, BroadcastWord}) ||
      !BatchAllowed(masks, requestMasks, options)) {
    return false;
  }
  return ClassAccepts(m_kernel, {r.isMatrixA, r.isMatrixB, r.transposeA != 0, r.transposeB != 0,
                                 r.m, r.n, r.k, r.b.size[2], r.b.size[3]});
}

void GemmTableSelector::DescribeBindings(const GemmQueryView& view,
                                         const RequestMasks& requestMasks, BindingResult& result,
                                         std::span<uint32_t> claimed, const TORVA::AdapterInfo*,
                                         const LibraryOptions& options) const {
  // Unlike IsSupported this leaves out the layout word; the walk below is given AnyLayoutMask for
  // the four tensors instead. A refusal returns before result and claimed are touched.
  if (!MasksAccept(masks, requestMasks, {DataTypeWord, FlagsWord, BroadcastWord}) ||
      !BatchAllowed(masks, requestMasks, options)) {
    return;
  }
  const auto& q = *static_cast<const GemmQuery*>(view.query);
  // The transposed GEMV takes any transform of A as transposed, the plain one only a transpose.
  const bool transposeA = m_kernel == GemmKernel::GemvTransposed16x2
                              ? q.Attributes.ATransform != 0
                              : TORVA::IsTransposed(q.Attributes.ATransform);
  const Product product{
      view.isMatrixA, view.isMatrixB, transposeA, TORVA::IsTransposed(q.Attributes.BTransform),
      view.m,         view.n,         view.k,     q.B.Size[2],
      q.B.Size[3]};
  if (!ClassAccepts(m_kernel, product)) return;
  // An absent C goes into the walk as a null pointer, so the four positions keep their meaning.
  const BindingWalk walk{q.Combinations,
                         {&q.A, &q.B, q.C.Present() ? &q.C.Desc : nullptr, &q.Output},
                         AllTensors,
                         {AnyLayoutMask, AnyLayoutMask, AnyLayoutMask, AnyLayoutMask}};
  DescribeCombinations(walk, masks, result, claimed, options);
}

}  // namespace MLSS
