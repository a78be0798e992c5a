// The runtime's side of an adapter: opens the driver on a described GPU, and closes it again.

#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/exception.h"
#include "base/memory.h"
#include "platform/adapter_info.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/caps.h"
#include "sim/common/calls.h"

namespace TORVA::sim {

// An integrated GPU that allows every DDI version and needs no workaround.
AdapterInfo DefaultAdapterInfo();

using OpenFunction = std::function<OpenAdapterFunction>;

// The export of the driver's shared object, which stays loaded from the first call on.
OpenAdapterFunction* SharedObjectEntry();

class Adapter : Immovable {
 public:
  static constexpr uint64_t RuntimeData = 0xADA9'7E12'DA7A;

  // Throws the driver's result if it refuses.
  explicit Adapter(const AdapterInfo& info = DefaultAdapterInfo(),
                   const OpenFunction& open = SharedObjectEntry());
  ~Adapter();

  const AdapterInfo& Info() const { return m_info; }
  const AdapterFuncs& Funcs() const { return m_funcs; }
  D3D12DDI_HADAPTER Handle() const { return m_handle; }
  // The handle by which the driver names this adapter to the runtime.
  RuntimeHandle RuntimeName() const { return const_cast<Adapter*>(this); }

  // Calls an adapter function with the arguments that follow the handle.
  template <class Result, class... Params>
  Result Call(Slot<Result(D3D12DDI_HADAPTER, Params...)> slot,
              std::type_identity_t<Params>... args) const {
    return CallDriver(m_funcs[slot], m_handle, args...);
  }

  std::vector<DdiVersion> SupportedVersions() const;

  // `caps` is what the driver finds in the output record. Throws if it refuses.
  template <class Caps>
  Caps GetCaps(CapsType type, Caps caps = {}, const void* input = nullptr) const {
    const GetCapsArgs args{type, input, &caps, sizeof caps};
    ThrowIfFailed(Call(AdapterDdi::GetCaps, &args));
    return caps;
  }

 private:
  AdapterInfo m_info;
  AdapterFuncs m_funcs;
  D3D12DDI_HADAPTER m_handle{};
};

}  // namespace TORVA::sim
