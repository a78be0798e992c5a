/*
 * Holds the constant table of kernels and copies the rows that suit the adapter and the options
 * into a map by id. The fill goes through the table once, dropping rows by GPU generation and then
 * by the option that governs their group. Afterwards shaders look entries up by id, and a lookup
 * can itself add an empty entry, so the fill has to come first. The hash and the two shape tests
 * at the end serve the shape keys made in request.cpp.
 */
#include "ml/mlss/registry.h"

#include <utility>

#include "base/bytes.h"
#include "base/stage_hash.h"
#include "ml/kernels/kernels.h"
#include "ml/metacommand/convolution_shapes.h"

namespace MLSS {
namespace {

using TORVA::MlKernel;

// Says which option may drop a row. None marks the helper passes, which stay whatever kernels are
// chosen, since main shaders may depend on them.
enum class Filter { None, Convolution, Gemm };

struct Row {
  uint32_t Id;
  const char* DisplayName;
  const char* EntryName;
  uint32_t MinGeneration;
  Filter FilteredBy;
  // In the order of RequestMasks: broadcast, layout, data type, flags. The first three hold a byte
  // for each tensor, the first tensor lowest, so 0x02020202 as the third word stands for half in
  // all four. The flags include the precision, shifted by 19 for convolutions and by 8 for GEMMs:
  // 0x000002f4 has bit 9, precision bit 2.
  std::array<uint32_t, 4> Masks;
  MlKernel Kernel;
};

// With all bits set, no request bit can fall outside these masks.
constexpr std::array<uint32_t, 4> AnyRequest = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};

// In ascending id order, which is the order of the fill. Ids 6 and 19 have no kernel.
constexpr Row Rows[] = {
    {1,
     "Convolution_gpu_bfyx_os_iyx_osv16",
     "convolution_gpu_bfyx_os_iyx_osv16",
     12,
     Filter::Convolution,
     {0x001f1f00, 0x03ffff01, 0x03030303, 0x00196db6},
     MlKernel::ConvolutionBlockedOutputs},
    {2,
     "Convolution_gpu_bfyx_gemm_like",
     "convolution_f32",
     15,
     Filter::Convolution,
     {0x00001f00, 0x0301ff01, 0x01010101, 0x00096c26},
     MlKernel::ConvolutionGemmLikeFloat},
    {3,
     "Convolution_gpu_bfyx_gemm_like_fp16",
     "convolution_f16",
     15,
     Filter::Convolution,
     {0x00001b00, 0x0301ff01, 0x02020202, 0x00116c26},
     MlKernel::ConvolutionGemmLikeHalf},
    {4,
     "Convolution_gpu_fused_winograd_2x3",
     "fused_winograd_conv_2x3",
     15,
     Filter::Convolution,
     {0x00001b00, 0x03ffff02, 0x01010101, 0x00086c06},
     MlKernel::ConvolutionWinograd2x3},
    {5,
     "Convolution_gpu_fused_winograd_6x3_simd8",
     "fused_winograd_conv_6x3",
     15,
     Filter::Convolution,
     {0x00001b00, 0x03ffff02, 0x01010101, 0x00086c06},
     MlKernel::ConvolutionWinograd},
    {7,
     "GemmGenericNN",
     "korvelblas_gemm_buffer_NN",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x01010101, 0x000001f4},
     MlKernel::GemmNN},
    {8,
     "GemmGenericNNsp",
     "korvelblas_gemm_buffer_NNsp",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x01010101, 0x000001f4},
     MlKernel::GemmNNsp},
    {9,
     "GemmGenericNT",
     "korvelblas_gemm_buffer_NT",
     15,
     Filter::Gemm,
     {0x00000000, 0x01010101, 0x01010101, 0x000001f6},
     MlKernel::GemmNT},
    {10,
     "GemmGenericTN",
     "korvelblas_gemm_buffer_TN",
     12,
     Filter::Gemm,
     {0x00000000, 0x01010101, 0x01010101, 0x000001f5},
     MlKernel::GemmTN},
    {11,
     "GemmGenericTT",
     "korvelblas_gemm_buffer_TT",
     12,
     Filter::Gemm,
     {0x00000000, 0x01010101, 0x01010101, 0x000001f3},
     MlKernel::GemmTT},
    {12,
     "GemmGenericNN_4x4x8_hhx",
     "GemmGenericNN_4x4x8_hhx",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x02020202, 0x000002f4},
     MlKernel::GemmNN_4x4x8_hhx},
    {13,
     "Gemm_NN_1x16_ffx",
     "gemm_NN_1x16_ffx",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x01010101, 0x000001f4},
     MlKernel::GemmNN_1x16},
    {14,
     "Gemm_NN_2x16_ff",
     "gemm_NN_2x16_ff",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x01010101, 0x000001f4},
     MlKernel::GemmNN_2x16},
    {15,
     "Gemm_NN_2x16x4_ff",
     "gemm_NN_2x16x4_ff",
     12,
     Filter::Gemm,
     {0x00100000, 0x01010101, 0x01010101, 0x000001f4},
     MlKernel::GemmNN_2x16x4},
    {16,
     "gemv_T_subgroup16x2_ff_SIMD16_Cterm",
     "gemv_T_subgroup16x2_ff_SIMD16",
     12,
     Filter::Gemm,
     {0x001f0000, 0x01010101, 0x01010101, 0x000001c6},
     MlKernel::GemvT},
    {17,
     "gemv_N_subgroup1x64_ff_SIMD16_CTerm",
     "gemv_N_subgroup1x64_ff_SIMD16",
     12,
     Filter::Gemm,
     {0x001f0000, 0x01010101, 0x01010101, 0x000001e6},
     MlKernel::GemvN},
    {18,
     "gemv_N_subgroup1x64Odd_hh_SIMD16_Cterm",
     "gemv_N_subgroup1x64Odd_hh_SIMD16",
     12,
     Filter::Gemm,
     {0x001f0000, 0x01010101, 0x02020202, 0x000002c6},
     MlKernel::GemvNHalf},
    {20, "Copy", "copy", 12, Filter::None, AnyRequest, MlKernel::TensorCopy},
    {21, "MaskVector", "vector_mask", 12, Filter::None, AnyRequest, MlKernel::VectorMask},
    {22, "Expand2Col", "expand2col", 12, Filter::None, AnyRequest, MlKernel::ExpandToColumns},
    {23, "Padding", "padding", 12, Filter::None, AnyRequest, MlKernel::PaddedCopy},
    {24, "Reorder_weights", "reorder_weights", 12, Filter::None, AnyRequest,
     MlKernel::WeightReorder},
    {25, "WinogradParams", "winograd_params", 15, Filter::None, AnyRequest,
     MlKernel::WinogradParameters},
    {26, "Reorder_weights_winograd_fused", "reorder_weights_winograd", 15, Filter::None, AnyRequest,
     MlKernel::WinogradWeights},
    {27, "Reorder_weights_qk", "Reorder_weights_qk", 15, Filter::None, AnyRequest,
     MlKernel::WeightReorder1x1},
};

// Each filter acts on its own group: a convolution filter of 5 leaves row 5 as the one convolution
// kernel and does not touch the GEMM rows. An id that the group does not have drops the whole
// group.
bool PassesFilter(const Row& row, const LibraryOptions& options) {
  if (row.FilteredBy == Filter::None) return true;
  const uint32_t filter = row.FilteredBy == Filter::Convolution ? options.convolutionKernelFilter
                                                                : options.gemmKernelFilter;
  return filter == row.Id || filter == AllKernels;
}

}  // namespace

// The source pointer is stored as it is, so the text has to outlive the entry; the names are
// owned.
KernelRegistryEntry::KernelRegistryEntry(std::string displayName, std::string entryName,
                                         uint32_t id, const char* source, uint64_t sourceSize,
                                         uint64_t sourceHash, uint32_t minGeneration,
                                         const std::array<uint32_t, 4>& masks)
    : source(source),
      sourceSize(sourceSize),
      sourceHash(sourceHash),
      minGeneration(minGeneration),
      id(id),
      displayName(std::move(displayName)),
      entryName(std::move(entryName)),
      masks(masks) {}

// Built on first use, so the order in which other globals are initialized does not matter.
KernelRegistry& GlobalRegistry() {
  static KernelRegistry registry;
  return registry;
}

// Without an adapter the generation tests are skipped and the filters alone decide. An adapter
// below generation 12 leaves the registry untouched.
void InitKernelRegistry(KernelRegistry& registry, const TORVA::AdapterInfo* adapterInfo,
                        const LibraryOptions& options) {
  const int32_t generation = adapterInfo ? adapterInfo->CoreFamily : 0;
  if (adapterInfo && generation < 12) return;
  for (const Row& row : Rows) {
    // The rows have a minimum of 12 or 15, and 12 was settled above, so 15 is the one value left
    // to test. A row with another minimum would need this line changed.
    if (adapterInfo && row.MinGeneration == 15 && generation < 15) continue;
    if (!PassesFilter(row, options)) continue;
    const TORVA::MlKernelSource& kernel = TORVA::SourceOf(row.Kernel);
    // The text is stored with its terminating NUL, which the size counts.
    registry.insert_or_assign(
        row.Id, KernelRegistryEntry(row.DisplayName, row.EntryName, row.Id,
                                    kernel.LibraryText.data(), kernel.LibraryText.size() + 1,
                                    kernel.LibraryHash, row.MinGeneration, row.Masks));
  }
}

// Indexing inserts a default entry for a missing id. A lookup ahead of CreateSelectors would thus
// leave the registry non-empty, and the fill, which runs on an empty registry, would be skipped.
KernelRegistryEntry& RegistryEntry(uint32_t id) { return GlobalRegistry()[id]; }

uint64_t ParameterHash(std::span<const uint32_t> words) {
  return TORVA::HashWords(TORVA::BytesAt(words.data(), words.size_bytes()));
}

// The tables of the metacommands' own convolution serve the library too.
bool IsGemmLikeShape(uint64_t key) {
  // The table answers with a hint, and a shape belongs to the set when the hint is GemmLike;
  // another answer counts as no.
  return TORVA::FindGemmLikeShape(key) == TORVA::GemmLikeHint::GemmLike;
}

bool IsGemmBasedShape(uint64_t key) { return TORVA::IsGemmBasedShape(key); }

}  // namespace MLSS
