#include "ddi/device/format_ddis.h"

#include "ddi/frames.h"
#include "hw/format_support.h"

namespace TORVA {
namespace {

constexpr uint32_t MaxQueriedSampleCount = 32;

void RequireQueryable(Format format) {
  Require(format > Format::Unknown && format <= Format::B4G4R4A4Unorm);
}

// The compiler can pack and unpack these in the shader.
bool HasEmulatedTypedAccess(const Device& device, Format format) {
  if (!(device.GetAdapter().AilFeatures.AilCompilerOptions &
        AilCompilerOption::TypedUavEmulation)) {
    return false;
  }
  using enum Format;
  return format == R10G10B10A2Unorm || format == R10G10B10A2Uint || format == R11G11B10Float ||
         format == B5G6R5Unorm || format == B5G5R5A1Unorm || format == B4G4R4A4Unorm;
}

}  // namespace

void DdiDeviceFormat::CheckFormatSupport(D3D12DDI_HDEVICE hDevice, Format format,
                                         FormatSupport* support) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CheckFormatSupport, format, support), [&](Device& device) {
    RequireQueryable(format);
    Required(support) =
        GetFormatSupport(format) | FlagsIf(HasEmulatedTypedAccess(device, format),
                                           FormatSupport::UavRead | FormatSupport::UavWrite);
  });
}

void DdiDeviceFormat::CheckMultisampleQualityLevels(D3D12DDI_HDEVICE hDevice, Format format,
                                                    uint32_t sampleCount,
                                                    MultisampleQueryFlags flags,
                                                    uint32_t* levels) noexcept {
  const auto sibling =
      Sibling(DeviceDdi::CheckMultisampleQualityLevels, format, sampleCount, flags, levels);
  VoidFrame(hDevice, sibling, [&](Device&) {
    RequireQueryable(format);
    Require(levels && sampleCount <= MaxQueriedSampleCount);
    const bool tiled = HasAny(flags, MultisampleQueryFlags::TiledResource);
    if (tiled && sampleCount >= 2 && format <= Format::R32G32B32A32Sint) {
      *levels = 0;  // No tile shape holds several samples of 128 bits.
    } else if (!tiled || sampleCount == 1 || sampleCount == 4) {
      *levels = GetSampleCountSupport(format, sampleCount);
    }
  });
}

}  // namespace TORVA
