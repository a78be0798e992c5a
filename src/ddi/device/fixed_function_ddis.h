// The DDIs of element layouts and of blend, depth-stencil and rasterizer states. Only the bodies
// without a version in their name call the video sibling.

#pragma once

#include <cstdint>

#include "platform/ddi/blend.h"
#include "platform/ddi/depth_stencil.h"
#include "platform/ddi/element_layout.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/rasterizer.h"

namespace TORVA {

struct DdiDeviceElementLayout {
  static uint64_t CalcPrivateElementLayoutSize(D3D12DDI_HDEVICE,
                                               const CreateElementLayoutArgs*) noexcept;
  static void CreateElementLayout_Ddi12_2(D3D12DDI_HDEVICE, const CreateElementLayoutArgs*,
                                          D3D12DDI_HELEMENTLAYOUT) noexcept;
  static void CreateElementLayout(D3D12DDI_HDEVICE, const CreateElementLayoutArgs*,
                                  D3D12DDI_HELEMENTLAYOUT) noexcept;
  static void DestroyElementLayout(D3D12DDI_HDEVICE, D3D12DDI_HELEMENTLAYOUT) noexcept;
};

struct DdiDeviceBlendState {
  static uint64_t CalcPrivateBlendStateSize(D3D12DDI_HDEVICE, const BlendDesc*) noexcept;
  static void CreateBlendState_Ddi12_2(D3D12DDI_HDEVICE, const BlendDesc_Ddi12_2*,
                                       D3D12DDI_HBLENDSTATE) noexcept;
  static void CreateBlendState(D3D12DDI_HDEVICE, const BlendDesc*, D3D12DDI_HBLENDSTATE) noexcept;
  static void DestroyBlendState(D3D12DDI_HDEVICE, D3D12DDI_HBLENDSTATE) noexcept;
};

struct DdiDeviceDepthStencilState {
  static uint64_t CalcPrivateDepthStencilStateSize(D3D12DDI_HDEVICE,
                                                   const DepthStencilDesc*) noexcept;
  static void CreateDepthStencilState_Ddi12_2(D3D12DDI_HDEVICE, const DepthStencilDesc*,
                                              D3D12DDI_HDEPTHSTENCILSTATE) noexcept;
  static void CreateDepthStencilState_Ddi12_10(D3D12DDI_HDEVICE, const DepthStencilDesc*,
                                               D3D12DDI_HDEPTHSTENCILSTATE) noexcept;
  static void CreateDepthStencilState(D3D12DDI_HDEVICE, const DepthStencilDesc*,
                                      D3D12DDI_HDEPTHSTENCILSTATE) noexcept;
  static void CreateDepthStencilState_Build99(D3D12DDI_HDEVICE, const DepthStencilDesc*,
                                              D3D12DDI_HDEPTHSTENCILSTATE) noexcept;
  static void DestroyDepthStencilState(D3D12DDI_HDEVICE, D3D12DDI_HDEPTHSTENCILSTATE) noexcept;
};

struct DdiDeviceRasterizerState {
  static uint64_t CalcPrivateRasterizerStateSize(D3D12DDI_HDEVICE,
                                                 const IntegerBiasRasterizerDesc*) noexcept;
  static void CreateRasterizerState_Ddi12_2(D3D12DDI_HDEVICE, const IntegerBiasRasterizerDesc*,
                                            D3D12DDI_HRASTERIZERSTATE) noexcept;
  static void CreateRasterizerState(D3D12DDI_HDEVICE, const IntegerBiasRasterizerDesc*,
                                    D3D12DDI_HRASTERIZERSTATE) noexcept;
  static void CreateRasterizerState_Build99(D3D12DDI_HDEVICE, const RasterizerDesc*,
                                            D3D12DDI_HRASTERIZERSTATE) noexcept;
  static void DestroyRasterizerState(D3D12DDI_HDEVICE, D3D12DDI_HRASTERIZERSTATE) noexcept;
};

}  // namespace TORVA
