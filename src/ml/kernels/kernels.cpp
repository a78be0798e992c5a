/*
 * Builds the source text of each machine-learning kernel and hands it out with its hash. A
 * constant table pairs a kernel with its names, its own macro definitions and a body that several
 * kernels may share. The first request composes and hashes all rows at once and files them under
 * the kernel's number; later requests just index that result. Where the kernel library uses
 * another entry point, a second text is composed with that name and hashed separately.
 */
#include "ml/kernels/kernels.h"

#include <array>
#include <string>

#include "base/bytes.h"
#include "base/stage_hash.h"

namespace TORVA {
namespace MlKernelTexts {
extern const std::string_view common, copy, gemm, gemv, mvn, pooling, lstm_gemm, lstm_elt,
    convolution_blocked, convolution_gemm_like, convolution_winograd, expand2col, padding,
    reorder_weights, reorder_weights_winograd, reorder_weights_qk, vector_mask, winograd_params;
}  // namespace MlKernelTexts

namespace {

struct KernelText {
  MlKernel Kernel;
  std::string_view Name;
  std::string_view EntryPoint;
  std::string_view Defines;  // Ahead of the shared text.
  // A pointer, because the table is constexpr while the texts are defined elsewhere; the text is
  // read only when a source is composed.
  const std::string_view* Body;
  // The kernel library names two of the tiled products otherwise.
  std::string_view LibraryEntryPoint = {};
};

using namespace MlKernelTexts;

// The tiled GEMM kernels differ in their transposes, the block that a work item computes and the
// work-group shape; the matrix-vector ones in their element type and direction.
#define TILED(transposeA, transposeB, rows, columns, width, height)       \
  "#define TRANSPOSE_A " #transposeA "\n#define TRANSPOSE_B " #transposeB \
  "\n#define ROWS_PER_ITEM " #rows "\n#define COLUMNS_PER_ITEM " #columns \
  "\n#define GROUP_WIDTH " #width "\n#define GROUP_HEIGHT " #height "\n"

// Rows may stand in any order, as they are filed by Kernel, but each kernel needs exactly one.
// Rows with a common body differ in their definitions, their entry point or both. GemmNT passes 0,
// 1, 8, 1, 8, 16 to TILED, so only B is transposed, an item computes 8 rows by 1 column, and the
// group is 8 x 16.
constexpr KernelText Texts[] = {
    {MlKernel::TensorCopy, "copy", "copy", "", &copy},
    {MlKernel::GemmNN_4x4x8_hhx, "g_DLGemmGenericNN_4x4x8_hhx_OCL", "DLGemmGenericNN_4x4x8_hhx",
     TILED(0, 0, 8, 4, 16, 4), &gemm, "GemmGenericNN_4x4x8_hhx"},
    {MlKernel::GemmNNsp, "g_DLGemmGenericNNsp_OCL", "korvelblas_gemm_buffer_NN_sp",
     TILED(0, 0, 8, 4, 8, 4), &gemm, "korvelblas_gemm_buffer_NNsp"},
    {MlKernel::GemmNN, "g_DLGemmGenericNN_OCL", "korvelblas_gemm_buffer_NN",
     TILED(0, 0, 8, 4, 8, 4), &gemm},
    {MlKernel::GemmTN, "g_DLGemmGenericTN_OCL", "korvelblas_gemm_buffer_TN",
     TILED(1, 0, 8, 4, 8, 4), &gemm},
    {MlKernel::GemmNT, "g_DLGemmGenericNT_OCL", "korvelblas_gemm_buffer_NT",
     TILED(0, 1, 8, 1, 8, 16), &gemm},
    {MlKernel::GemmTT, "g_DLGemmGenericTT_OCL", "korvelblas_gemm_buffer_TT",
     TILED(1, 1, 8, 4, 8, 4), &gemm},
    {MlKernel::GemmNN_1x16, "g_Gemm_GenericNN_1x16_ffx_OCL", "gemm_NN_1x16_ffx",
     TILED(0, 0, 16, 1, 16, 1), &gemm},
    {MlKernel::GemmNN_2x16, "g_Gemm_GenericNN_2x16_ff_OCL", "gemm_NN_2x16_ff",
     TILED(0, 0, 16, 2, 8, 1), &gemm},
    {MlKernel::GemmNN_2x16x4, "g_Gemm_GenericNN_2x16x4_ff_OCL", "gemm_NN_2x16x4_ff",
     TILED(0, 0, 16, 2, 8, 4), &gemm},
    {MlKernel::GemvN, "gemv_N_subgroup1x64_ff_SIMD16", "gemv_N_subgroup1x64_ff_SIMD16",
     "#define TRANSPOSED 0\n", &gemv},
    {MlKernel::GemvNHalf, "gemv_N_subgroup1x64Odd_hh_SIMD16", "gemv_N_subgroup1x64Odd_hh_SIMD16",
     "#define TRANSPOSED 0\n#define FP16_UNIT_USED 1\n", &gemv},
    {MlKernel::GemvT, "gemv_T_subgroup16x2_ff_SIMD16", "gemv_T_subgroup16x2_ff_SIMD16",
     "#define TRANSPOSED 1\n", &gemv},
    {MlKernel::Mvn, "mvn_gpu_bfyx_opt", "mvn_gpu_bfyx_opt", "", &mvn},
    {MlKernel::Pooling, "pooling_gpu", "pooling_gpu", "", &pooling},
    {MlKernel::LstmGemm, "g_lstm_gemm_ref_OCL", "lstm_gemm", "", &lstm_gemm},
    {MlKernel::LstmElementwise, "g_lstm_elt_ref_OCL", "lstm_elt", "", &lstm_elt},
    {MlKernel::ConvolutionBlockedOutputs, "g_BFYX_OS_IYX_OSV16_OCL",
     "convolution_gpu_bfyx_os_iyx_osv16", "", &convolution_blocked},
    {MlKernel::ConvolutionGemmLikeFloat, "g_convolution_BFYX_gemm_like", "convolution_f32",
     "#define GEMM_LIKE_ENTRY convolution_f32\n", &convolution_gemm_like},
    {MlKernel::ConvolutionGemmLikeHalf, "g_convolution_BFYX_gemm_like_fp16", "convolution_f16",
     "#define GEMM_LIKE_ENTRY convolution_f16\n", &convolution_gemm_like},
    {MlKernel::ConvolutionWinograd, "CONVOLUTION_FUSED_WINOGRAD_6x3_FP32",
     "fused_winograd_conv_6x3", "", &convolution_winograd},
    {MlKernel::ConvolutionWinograd2x3, "CONVOLUTION_FUSED_WINOGRAD_2x3_FP32",
     "fused_winograd_conv_2x3",
     "#define TILE_OUTPUTS 2\n#define GROUP_ROWS 4\n#define WINOGRAD_ENTRY "
     "fused_winograd_conv_2x3\n",
     &convolution_winograd},
    {MlKernel::ExpandToColumns, "expand2col", "expand2col", "", &expand2col},
    {MlKernel::PaddedCopy, "padding", "padding", "", &padding},
    {MlKernel::WeightReorder, "reorder_weights", "reorder_weights", "", &reorder_weights},
    {MlKernel::WinogradWeights, "reorder_weights_winograd", "reorder_weights_winograd", "",
     &reorder_weights_winograd},
    {MlKernel::VectorMask, "vector_mask", "vector_mask", "", &vector_mask},
    {MlKernel::WinogradParameters, "winograd_params", "winograd_params", "", &winograd_params},
    {MlKernel::WeightReorder1x1, "Reorder_weights_qk", "Reorder_weights_qk", "",
     &reorder_weights_qk},
};
#undef TILED

// The macros go ahead of the common text and the body, since the preprocessor replaces a name only
// after its definition. The pieces are joined without separators, so Defines must end in a newline
// unless it is empty. Both entry macros are defined for every kernel, whichever of them the body
// uses. For GemvT the text begins with TRANSPOSED as 1, followed by GEMM_ENTRY and GEMV_ENTRY,
// both naming gemv_T_subgroup16x2_ff_SIMD16.
std::string Compose(const KernelText& text, std::string_view entryPoint) {
  // The entry point is a macro of the shared bodies.
  return std::string(text.Defines) + "#define GEMM_ENTRY " + std::string(entryPoint) +
         "\n#define GEMV_ENTRY " + std::string(entryPoint) + "\n" + std::string(common) +
         std::string(*text.Body);
}

uint64_t HashOf(const std::string& text) { return HashWords(BytesAt(text.data(), text.size())); }

struct Sources {
  Sources() {
    for (size_t i = 0; i < std::size(Texts); ++i) {
      const KernelText& text = Texts[i];
      Composed[i] = Compose(text, text.EntryPoint);
      const bool renamed = !text.LibraryEntryPoint.empty();
      // Stays empty for the other rows, whose library text is the composed one itself and so has
      // the same hash.
      if (renamed) Renamed[i] = Compose(text, text.LibraryEntryPoint);
      const std::string& library = renamed ? Renamed[i] : Composed[i];
      // The kernel's value must be below the number of rows, which is also the size of the table.
      // A second row for the same kernel would replace the first.
      Table[static_cast<size_t>(text.Kernel)] = {text.Name,
                                                 text.EntryPoint,
                                                 Composed[i],
                                                 HashOf(Composed[i]),
                                                 renamed ? text.LibraryEntryPoint : text.EntryPoint,
                                                 library,
                                                 HashOf(library)};
    }
  }

  // String i belongs to row i of Texts, here and in Renamed, whereas Table goes by kernel.
  std::array<std::string, std::size(Texts)> Composed;
  std::array<std::string, std::size(Texts)> Renamed;
  std::array<MlKernelSource, std::size(Texts)> Table;
};

}  // namespace

const MlKernelSource& SourceOf(MlKernel kernel) {
  // Concurrent first calls wait for a single construction, as the language guarantees for local
  // statics.
  static const Sources sources;  // Composed and hashed once in the process.
  // A value past the end of the table makes at() throw std::out_of_range.
  return sources.Table.at(static_cast<size_t>(kernel));
}

}  // namespace TORVA
