// Shader containers from an extension record. A program that is found must lie inside the input.

#include <cstdlib>

#include "pipeline/compile/dxbc_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace TORVA;
  const Bytes input = BytesAt(data, size);
  const HRESULT result = Guard([&] {
    const std::optional<Bytes> program = FindDxbcProgramChunk(input);
    if (!program) return;
    const uint64_t ownLength = BoundedReader(*program, E_FAIL).ReadAt<uint32_t>(sizeof(uint32_t));
    if (program->size() < ownLength * sizeof(uint32_t) || program->data() < input.data() ||
        program->data() + program->size() > input.data() + size) {
      std::abort();
    }
  });
  if (result != S_OK && result != E_INVALIDARG) std::abort();
  return 0;
}
