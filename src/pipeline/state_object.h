// A state object, which the driver keeps only as the hash of its description: that is what later
// descriptions that name it see of it. It owns nothing and never changes.

#pragma once

#include <cstdint>
#include <span>

#include "platform/ddi/object.h"
#include "platform/ddi/state_object.h"

namespace TORVA {

class Device;

class StateObject : public DdiObject<StateObject> {
 public:
  // `grown` is the state object that an addition grows; its hash is folded in.
  StateObject(D3D12DDI_HSTATEOBJECT handle, const StateObjectDesc& desc,
              const D3D12DDI_HSTATEOBJECT* grown = nullptr);

  const uint32_t Type;
  const uint64_t Hash;
};

// The hash of a description, subobject by subobject. An existing collection without a handle is
// E_INVALIDARG.
uint64_t HashStateObjectDesc(const StateObjectDesc& desc);

// The lookup2 hash of words from a seed, which 0 leaves at the hash's own.
uint64_t SeededHash(uint64_t seed, std::span<const uint32_t> words);
uint64_t NameHash(WideName name);

}  // namespace TORVA
