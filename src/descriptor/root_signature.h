// A root signature: its description, its static samplers in GPU memory, and the place that the
// shader compiler gives each root argument. It never changes, so any thread may read it.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "descriptor/root_description.h"
#include "platform/compiler.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/object.h"

namespace TORVA {

class RootSignature : public DdiObject<RootSignature> {
 public:
  // Takes a description of either version.
  template <class Parameter>
  RootSignature(D3D12DDI_HROOTSIGNATURE handle, Device& device,
                const BasicRootSignatureDesc<Parameter>& desc)
      : DdiObject(handle), m_description(desc), m_layout(device) {
    BuildLayout(device);
  }

  std::span<const RootParameter> Parameters() const { return m_description.Parameters(); }
  uint64_t DescriptionHash() const { return m_description.Hash(); }

  // Byte offsets in the root-argument block: one for each parameter, then the compiler's extras.
  std::span<const uint64_t> ParameterOffsets() const { return m_parameterOffsets; }
  uint64_t RootArgumentSize() const { return m_layout.Record.BlockSize; }

  // Handed to the compiler with every shader that uses this signature.
  const RootLayout& Layout() const { return m_layout.Record; }

  // One for each static sampler, in the form in which shaders take it.
  std::span<const uint32_t> StaticSamplerPointers() const { return m_staticSamplerPointers; }

  // The root argument that makes a descriptor-table parameter start at `start`.
  uint32_t EncodeTable(uint32_t parameter, D3D12DDI_GPU_DESCRIPTOR_HANDLE start) const;

 private:
  // The compiler is told to release the record even if it was never asked to fill it.
  struct OwnedLayout : Immovable {
    explicit OwnedLayout(Device& device);
    ~OwnedLayout();

    const CompilerTable& Compiler;
    RootLayout Record{};
  };

  void BuildLayout(Device& device);
  void PlaceStaticSamplers(Device& device);

  const RootDescription m_description;
  std::vector<uint32_t> m_staticSamplerPointers;
  std::vector<uint64_t> m_parameterOffsets;
  OwnedLayout m_layout;
};

// Shaders, pipelines and lists can all be without a root signature.
inline const RootLayout* RootLayoutOf(const RootSignature* signature) {
  return signature ? &signature->Layout() : nullptr;
}

inline uint32_t FirstStaticSampler(const RootSignature* signature) {
  if (!signature || signature->StaticSamplerPointers().empty()) return 0;
  return signature->StaticSamplerPointers().front();
}

}  // namespace TORVA
