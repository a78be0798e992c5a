/*
 * Decides, when a workaround is switched on, whether this hardware needs it, and records the
 * outcome as the enabled flag plus a compiler option bit or a shader table entry.
 */
#include "adapter/ail_catalogue.h"

#include <algorithm>
#include <array>

#include "base/flags.h"
#include "hw/format_support.h"

namespace TORVA {

void AilCompilerFeature::Enable() {
  SetEnabled(true);
  // ORed in, because the compiler features share one options word.
  m_options |= m_option;
}

void AilEnableShaderDoublePrecisionEmulation_Enabled::Enable() {
  if (m_info.Features.NeedsDoubleEmulation) AilCompilerFeature::Enable();
}

void AilForceTypedUAVEmulation_Enabled::Enable() {
  constexpr std::array PackedFormats{Format::R10G10B10A2Unorm, Format::R10G10B10A2Uint,
                                     Format::R11G11B10Float};
  const bool loadsAll = std::ranges::all_of(PackedFormats, [](Format format) {
    return HasAny(GetFormatSupport(format), FormatSupport::UavRead);
  });
  if (m_info.Workarounds.EmulateTypedUavLoads || !loadsAll) AilCompilerFeature::Enable();
}

void AilSottrDisableShaderLoopUnroll_Enabled::Enable() {
  constexpr ShaderHash AffectedShader{0x5070461E603F7000, 0xF14109B667846257};
  SetEnabled(true);
  // An existing entry is kept, so a second Enable() changes nothing.
  Shaders.try_emplace(AffectedShader, true);
}

}  // namespace TORVA
