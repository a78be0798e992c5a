// What surface states ask of a resource's main layout, asked once when the resource is made:
// views are made far more often than resources, and each answer is a call into the layout
// library. The answers go by the layout object's own names, so that an encoder takes either.
// Of the flags, which the memory's allocation can still change, only those are kept that it leaves
// alone: the usage, and whether the layout is X-tiled.

#pragma once

#include <cstdint>

#include "platform/layout_library.h"

namespace TORVA {

class LayoutAnswers {
 public:
  LayoutAnswers() = default;
  explicit LayoutAnswers(const RlmLayout& layout)
      : m_width(layout.Width()),
        m_height(layout.Height()),
        m_depthOrArraySize(layout.DepthOrArraySize()),
        m_pitch(layout.Pitch()),
        m_qPitch(layout.QPitch()),
        m_sampleCount(layout.SampleCount()),
        m_samplePattern(layout.SamplePattern()),
        m_tileMode(layout.TileMode()),
        m_horizontalAlignment(layout.HorizontalAlignment()),
        m_verticalAlignment(layout.VerticalAlignment()),
        m_mipTailStart(layout.MipTailStart()),
        m_tileAddressMapping(layout.TileAddressMapping()),
        m_surfaceExtension(layout.SurfaceExtension()),
        m_tiledResourceMode(layout.TiledResourceMode()),
        m_usage(layout.Flags().Usage),
        m_tiledX(layout.Has(InfoFlags::TiledX)) {}

  uint64_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  uint32_t DepthOrArraySize() const { return m_depthOrArraySize; }
  uint32_t Pitch() const { return m_pitch; }
  uint32_t QPitch() const { return m_qPitch; }
  uint32_t SampleCount() const { return m_sampleCount; }
  RlmSamplePattern SamplePattern() const { return m_samplePattern; }
  uint32_t TileMode() const { return m_tileMode; }
  uint32_t HorizontalAlignment() const { return m_horizontalAlignment; }
  uint32_t VerticalAlignment() const { return m_verticalAlignment; }
  uint32_t MipTailStart() const { return m_mipTailStart; }
  uint32_t TileAddressMapping() const { return m_tileAddressMapping; }
  uint32_t SurfaceExtension() const { return m_surfaceExtension; }
  uint32_t TiledResourceMode() const { return m_tiledResourceMode; }
  bool Has(UsageFlags any) const { return HasAny(m_usage, any); }
  bool IsTiledX() const { return m_tiledX; }

  bool operator==(const LayoutAnswers&) const = default;

 private:
  uint64_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_depthOrArraySize = 0;
  uint32_t m_pitch = 0;
  uint32_t m_qPitch = 0;
  uint32_t m_sampleCount = 0;
  RlmSamplePattern m_samplePattern{};
  uint32_t m_tileMode = 0;
  uint32_t m_horizontalAlignment = 0;
  uint32_t m_verticalAlignment = 0;
  uint32_t m_mipTailStart = 0;
  uint32_t m_tileAddressMapping = 0;
  uint32_t m_surfaceExtension = 0;
  uint32_t m_tiledResourceMode = 0;
  UsageFlags m_usage{};
  bool m_tiledX = false;
};

}  // namespace TORVA
