#include "ml/mlss/library.h"

#include "ml/mlss/selectors.h"

namespace MLSS {

LibraryOptions* CreateOptions(const TORVA::AdapterInfo* adapterInfo) {
  auto* options = new LibraryOptions;
  options->adapterInfo = adapterInfo;
  return options;
}

void CleanupGlobals(LibraryOptions* options) {
  // The lists keep their storage until unload.
  ConvolutionSelectors().clear();
  GemmBasedConvolutionSelectors().clear();
  MaskSelectors().clear();
  GemmSelectors().clear();
  delete options;
}

}  // namespace MLSS
