#include "ddi/device/fixed_function_ddis.h"

#include "ddi/frames.h"
#include "pipeline/state/blend_state.h"
#include "pipeline/state/depth_stencil_state.h"
#include "pipeline/state/element_layout.h"
#include "pipeline/state/rasterizer_state.h"

namespace TORVA {

uint64_t DdiDeviceElementLayout::CalcPrivateElementLayoutSize(
    D3D12DDI_HDEVICE hDevice, const CreateElementLayoutArgs* desc) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateElementLayoutSize, desc));
}

void DdiDeviceElementLayout::CreateElementLayout_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                         const CreateElementLayoutArgs* desc,
                                                         D3D12DDI_HELEMENTLAYOUT hLayout) noexcept {
  VoidFrame(hDevice, NoSibling,
            [&](Device&) { CreateObject<ElementLayout>(hLayout, Required(desc)); });
}

void DdiDeviceElementLayout::CreateElementLayout(D3D12DDI_HDEVICE hDevice,
                                                 const CreateElementLayoutArgs* desc,
                                                 D3D12DDI_HELEMENTLAYOUT hLayout) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateElementLayout, desc, hLayout),
            [&](Device&) { CreateObject<ElementLayout>(hLayout, Required(desc)); });
}

void DdiDeviceElementLayout::DestroyElementLayout(D3D12DDI_HDEVICE hDevice,
                                                  D3D12DDI_HELEMENTLAYOUT hLayout) noexcept {
  DestroyFrame(DeviceDdi::DestroyElementLayout, hDevice, hLayout);
}

uint64_t DdiDeviceBlendState::CalcPrivateBlendStateSize(D3D12DDI_HDEVICE hDevice,
                                                        const BlendDesc* desc) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateBlendStateSize, desc));
}

void DdiDeviceBlendState::CreateBlendState_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                   const BlendDesc_Ddi12_2* desc,
                                                   D3D12DDI_HBLENDSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling,
            [&](Device&) { CreateObject<BlendState>(hState, ConvertBlendDesc(Required(desc))); });
}

void DdiDeviceBlendState::CreateBlendState(D3D12DDI_HDEVICE hDevice, const BlendDesc* desc,
                                           D3D12DDI_HBLENDSTATE hState) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateBlendState, desc, hState),
            [&](Device&) { CreateObject<BlendState>(hState, Required(desc)); });
}

void DdiDeviceBlendState::DestroyBlendState(D3D12DDI_HDEVICE hDevice,
                                            D3D12DDI_HBLENDSTATE hState) noexcept {
  DestroyFrame(DeviceDdi::DestroyBlendState, hDevice, hState);
}

uint64_t DdiDeviceDepthStencilState::CalcPrivateDepthStencilStateSize(
    D3D12DDI_HDEVICE hDevice, const DepthStencilDesc* desc) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateDepthStencilStateSize, desc));
}

void DdiDeviceDepthStencilState::CreateDepthStencilState_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const DepthStencilDesc* desc,
    D3D12DDI_HDEPTHSTENCILSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    CreateObject<DepthStencilState>(hState,
                                    ConvertDepthStencilDesc(desc, DepthStencilDescSize_Ddi12_2));
  });
}

void DdiDeviceDepthStencilState::CreateDepthStencilState_Ddi12_10(
    D3D12DDI_HDEVICE hDevice, const DepthStencilDesc* desc,
    D3D12DDI_HDEPTHSTENCILSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    CreateObject<DepthStencilState>(hState,
                                    ConvertDepthStencilDesc(desc, DepthStencilDescSize_Ddi12_10));
  });
}

void DdiDeviceDepthStencilState::CreateDepthStencilState(
    D3D12DDI_HDEVICE hDevice, const DepthStencilDesc* desc,
    D3D12DDI_HDEPTHSTENCILSTATE hState) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateDepthStencilState, desc, hState), [&](Device&) {
    CreateObject<DepthStencilState>(hState, ConvertDepthStencilDesc(desc, sizeof *desc));
  });
}

void DdiDeviceDepthStencilState::CreateDepthStencilState_Build99(
    D3D12DDI_HDEVICE hDevice, const DepthStencilDesc* desc,
    D3D12DDI_HDEPTHSTENCILSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling,
            [&](Device&) { CreateObject<DepthStencilState>(hState, Required(desc)); });
}

void DdiDeviceDepthStencilState::DestroyDepthStencilState(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HDEPTHSTENCILSTATE hState) noexcept {
  DestroyFrame(DeviceDdi::DestroyDepthStencilState, hDevice, hState);
}

uint64_t DdiDeviceRasterizerState::CalcPrivateRasterizerStateSize(
    D3D12DDI_HDEVICE hDevice, const IntegerBiasRasterizerDesc* desc) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateRasterizerStateSize, desc));
}

void DdiDeviceRasterizerState::CreateRasterizerState_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const IntegerBiasRasterizerDesc* desc,
    D3D12DDI_HRASTERIZERSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    CreateObject<RasterizerState>(hState, ConvertRasterizerDesc(desc, RasterizerDescSize_Ddi12_2));
  });
}

void DdiDeviceRasterizerState::CreateRasterizerState(D3D12DDI_HDEVICE hDevice,
                                                     const IntegerBiasRasterizerDesc* desc,
                                                     D3D12DDI_HRASTERIZERSTATE hState) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateRasterizerState, desc, hState), [&](Device&) {
    CreateObject<RasterizerState>(hState, ConvertRasterizerDesc(desc, sizeof *desc));
  });
}

void DdiDeviceRasterizerState::CreateRasterizerState_Build99(
    D3D12DDI_HDEVICE hDevice, const RasterizerDesc* desc,
    D3D12DDI_HRASTERIZERSTATE hState) noexcept {
  VoidFrame(hDevice, NoSibling,
            [&](Device&) { CreateObject<RasterizerState>(hState, Required(desc)); });
}

void DdiDeviceRasterizerState::DestroyRasterizerState(D3D12DDI_HDEVICE hDevice,
                                                      D3D12DDI_HRASTERIZERSTATE hState) noexcept {
  DestroyFrame(DeviceDdi::DestroyRasterizerState, hDevice, hState);
}

}  // namespace TORVA
