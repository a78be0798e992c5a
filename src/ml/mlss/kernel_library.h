// The adapter's hold on the machine-learning kernel library: the options record that a host made
// for it, if any, and the release of the library's global selectors when the adapter goes.

#pragma once

#include "ml/mlss/library.h"

namespace TORVA {

class MlKernelLibrary {
 public:
  MlKernelLibrary() = default;
  MlKernelLibrary(const MlKernelLibrary&) = delete;
  MlKernelLibrary& operator=(const MlKernelLibrary&) = delete;
  ~MlKernelLibrary() { MLSS::CleanupGlobals(Options); }

  MLSS::LibraryOptions* Options = nullptr;  // Freed with the selectors.
};

}  // namespace TORVA
