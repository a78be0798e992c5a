// Turns sampler descriptions into hardware states, for descriptors and for static samplers alike.

#pragma once

#include "hw/sampler_state.h"
#include "platform/ddi/root_signature.h"
#include "platform/ddi/sampler.h"

namespace TORVA {

class Device;

// Both use up a sampler extension record that is pending on this thread, and enter the border
// colour in the device's table if an address mode needs it.
struct Sampler {
  static hw::SamplerState Init(Device& device, const SamplerDesc& desc);
  static hw::SamplerState EncodeStaticSampler(Device& device, const StaticSampler& sampler);
};

}  // namespace TORVA
