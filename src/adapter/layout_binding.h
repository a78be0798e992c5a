// The adapter's hold on the memory-layout library: the library itself, its context, and the cache
// policies that the driver needs too often to ask for each time. Constant after construction.

#pragma once

#include <array>
#include <cstdint>

#include "adapter/dynamic_library.h"
#include "base/bits.h"
#include "base/memory.h"
#include "platform/adapter_info_record.h"
#include "platform/layout_library.h"

namespace TORVA {

// What memory is used for, as a position among the cached policies.
enum class CachePolicy : uint32_t {
  IndexBuffer = 0,
  IndexBufferFamilyA = 1,
  VertexBuffer = 3,
  VertexBufferFamilyA = 4,
  ConstantBuffer = 6,
  ShaderResource = 7,
  UnorderedAccess = 8,
  UnorderedAccessAlternative = 9,
  RenderTarget = 10,
  StreamOutput = 11,
  Depth = 12,
  Stencil = 13,
  Special = 14,
  HierarchicalDepth = 21,
  SurfaceState = 29,
  DynamicState = 30,
  GeneralState = 31,
  StatelessDataPort = 32,
  Instructions = 34,
  IndirectObjects = 35,
  Bindless = 36,
  BindingTablePool = 40,
  CrossAdapterRenderTarget = 43,
};

class LayoutBinding : Immovable {
 public:
  // The library keeps pointers into `record`. Throws E_FAIL if it is missing or gives no context.
  LayoutBinding(const char* libraryName, AdapterInfoRecord& record, const AdapterInfo& info);
  ~LayoutBinding();

  LayoutContext& Context() const { return *m_context; }

  // The seven-bit memory-object control value that hardware states take.
  uint32_t CacheControl(CachePolicy policy) const {
    return m_cacheControls[ToUnderlying(policy)] & 0x7F;
  }

 private:
  void Initialize(AdapterInfoRecord& record, const AdapterInfo& info);
  void DestroyContext() noexcept;

  DynamicLibrary m_library;
  LayoutContext* m_context = nullptr;
  std::array<uint32_t, 44> m_cacheControls{};
};

}  // namespace TORVA
