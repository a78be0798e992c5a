// The OpenCL C kernels of the metacommands, which the driver carries as text and builds at
// creation with the options that specialise them.

#pragma once

#include <cstdint>
#include <string_view>

namespace TORVA {

enum class MlKernel : uint32_t {
  TensorCopy,
  GemmNN_4x4x8_hhx,  // half
  GemmNNsp,          // float, sizes that fill the tiles
  GemmNN,
  GemmTN,
  GemmNT,
  GemmTT,
  GemmNN_1x16,  // for static weights
  GemmNN_2x16,
  GemmNN_2x16x4,
  GemvN,      // float
  GemvNHalf,  // half
  GemvT,
  Mvn,
  Pooling,
  LstmGemm,
  LstmElementwise,
  // The convolution's main kernels, by family,
  ConvolutionBlockedOutputs,
  ConvolutionGemmLikeFloat,
  ConvolutionGemmLikeHalf,
  ConvolutionWinograd,
  ConvolutionWinograd2x3,
  // and the passes that prepare their input, weights, mask and parameters.
  ExpandToColumns,
  PaddedCopy,
  WeightReorder,
  WinogradWeights,
  VectorMask,
  WinogradParameters,
  WeightReorder1x1,
};

struct MlKernelSource {
  std::string_view Name;  // Of the table entry, as the traces call it.
  std::string_view EntryPoint;
  std::string_view Text;
  uint64_t Hash;  // Of the text's whole dwords, computed once.
  // The kernel library builds the same kernel under its own entry name where it has one: the
  // text differs only in the name that it defines.
  std::string_view LibraryEntryPoint;
  std::string_view LibraryText;
  uint64_t LibraryHash;
};

const MlKernelSource& SourceOf(MlKernel kernel);

}  // namespace TORVA
