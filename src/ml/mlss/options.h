// The switches of the machine-learning kernel library, in one record that every call into it
// carries. The host makes it once, before anything else, and it lives until CleanupGlobals.
//
// The library keeps its registry and selector lists in process globals without a lock: calls into
// it are made from one thread at a time.

#pragma once

#include <cstdint>
#include <string>

#include "platform/adapter_info.h"

namespace MLSS {

inline constexpr uint32_t AllKernels = 0xFFFFFFFF;
inline constexpr uint32_t AutomaticAlgorithm = 0xFFFFFFFF;

struct LibraryOptions {
  // Whose platform values the registry and the binding descriptions read. May be null.
  const TORVA::AdapterInfo* adapterInfo = nullptr;
  uint32_t useGemmBasedConvolution = 1;
  // Owned by the record; nothing in the library reads them.
  std::string firstName;
  std::string secondName;
  // Which registry ids of each group the fill takes: one id, or all of them.
  uint32_t convolutionKernelFilter = AllKernels;
  uint32_t gemmKernelFilter = AllKernels;
  // With a padded input, a convolution reads the unpadded one through a mask where it can.
  uint32_t useMaskPostPass = 1;
  // A convolution of weights supplied at execution takes the matrix-product path only for the
  // shapes listed for it.
  uint32_t useShapeList = 1;
  uint32_t allowGemmTiledConvolution = 1;
  uint32_t allowWinograd = 1;
  // Transformed Winograd weights of a float filter are kept in half precision.
  uint32_t winogradHalfWeights = 1;
  // Skips the shape rules of the Winograd and tiled matrix-product convolutions.
  uint32_t bypassShapeRules = 0;
  uint32_t algorithm = AutomaticAlgorithm;  // A convolution kernel id, or automatic.
  uint32_t allowBatchedGemm = 0;
  // The gemm-like convolution pads its input even where a mask would serve.
  uint32_t gemmLikePaddingPrePass = 1;
};

// A new record with the defaults; CleanupGlobals frees it.
LibraryOptions* CreateOptions(const TORVA::AdapterInfo* adapterInfo);

}  // namespace MLSS
