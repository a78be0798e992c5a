// The kernels of the library by their small ids: source, identity, the lowest GPU generation that
// may use each, and the capability masks that selectors test requests against. Beside it, the
// two shape sets that steer the choice between convolution kernels.
//
// The registry is a process global without a lock (see options.h). The first CreateSelectors
// fills it; afterwards only the insert-on-missing lookups of shader constructors add to it. Its
// nodes never move, so selectors may point at an entry's masks for as long as they live.

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "ml/mlss/options.h"

namespace MLSS {

struct KernelRegistryEntry {
  KernelRegistryEntry() = default;
  KernelRegistryEntry(std::string displayName, std::string entryName, uint32_t id,
                      const char* source, uint64_t sourceSize, uint64_t sourceHash,
                      uint32_t minGeneration, const std::array<uint32_t, 4>& masks);

  const char* source = nullptr;  // NUL-terminated, and sourceSize bytes long with the NUL.
  uint64_t sourceSize = 0;
  uint64_t sourceHash = 0;
  uint32_t minGeneration = 0;
  uint32_t id = 0;
  std::string displayName;
  std::string entryName;
  // Broadcast bits, layout codes, data-type bits, operation flags: the words of RequestMasks.
  std::array<uint32_t, 4> masks{};
};

using KernelRegistry = std::map<uint32_t, KernelRegistryEntry>;

KernelRegistry& GlobalRegistry();

// Fills the registry for the adapter's generation (every entry without an adapter) and the
// options' two filters. Only while the registry is empty.
void InitKernelRegistry(KernelRegistry& registry, const TORVA::AdapterInfo* adapterInfo,
                        const LibraryOptions& options);

// The entry of an id, made empty when the registry has none: a shader of such an id has no
// source to build and a zero identity in its key.
KernelRegistryEntry& RegistryEntry(uint32_t id);

// The 64-bit word hash of shape records and source identities.
uint64_t ParameterHash(std::span<const uint32_t> words);

// Membership of the gemm-like and the GEMM-based convolution shapes, by key.
bool IsGemmLikeShape(uint64_t key);
bool IsGemmBasedShape(uint64_t key);

}  // namespace MLSS
