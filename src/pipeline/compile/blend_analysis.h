// What the blend description and the render-target formats say about a pixel shader's outputs:
// which of them can reach memory, and which blends need no blending hardware. Pure functions.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/compiler_input.h"

namespace TORVA {

// The formats of the render targets in use, at most `MaxRenderTargets`.
using BoundFormats = std::span<const Format>;

enum class ChannelOrder { RedLowest, AlphaLowest };

// The channels that a render target of this format stores. `RedLowest` gives `ColorMask` bits.
uint8_t GetFormatComponentMask(Format format, ChannelOrder order = ChannelOrder::RedLowest);

// Switches blending off wherever it is a plain write, and answers whether that changed anything.
bool EliminatePlainBlends(BlendDesc& blend, BoundFormats formats);

// The channels of each output that the pixel shader must produce.
std::array<uint8_t, MaxRenderTargets> ComputeOutputComponentMasks(const BlendDesc& blend,
                                                                  BoundFormats formats);

// `alphaFree` says that the blend leaves the destination's alpha alone whatever the source is.
BlendClass ClassifyBlend(const RenderTargetBlendDesc& entry, bool alphaFree);

// Classifies all eight render targets, in use or not.
std::array<BlendClass, MaxRenderTargets> ClassifyBlends(const BlendDesc& blend,
                                                        const RenderTargetFormats& formats);

bool UsesDualSourceBlend(const RenderTargetBlendDesc& entry);

// A bit for each render target after the first that takes its output as it is, provided that the
// first does.
uint8_t PlainRenderTargets(const BlendDesc& blend, uint32_t count);

// Whether the result is the same in whichever order pixels arrive.
bool BlendsCommute(const BlendDesc& blend, BoundFormats formats);

// Whether every render target adds source and destination.
bool BlendsAdditively(const BlendDesc& blend, uint32_t count);

}  // namespace TORVA
