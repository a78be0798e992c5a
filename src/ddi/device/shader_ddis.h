// The shader DDIs. One body serves all stages that share a signature.

#pragma once

#include <cstdint>

#include "ddi/frames.h"
#include "platform/ddi/shader.h"

namespace TORVA {

// The templates yield one entry point for each stage or slot, and the creating ones end in the
// private Create.
struct DdiDeviceShader {
  // The driver takes no share of a handle's memory when there is nothing to create. From 12.20 on,
  // `Ddi` is the slot that the body stands in, and in which it calls the sibling.
  static uint64_t CalcPrivateShaderSize_Ddi12_2(D3D12DDI_HDEVICE,
                                                const void* bytecodeOrArgs) noexcept;
  static uint64_t CalcPrivateShaderSize_Ddi12_10(D3D12DDI_HDEVICE,
                                                 const ShaderArgs_Ddi12_10*) noexcept;
  // Ddi is a template argument, so each slot gets a function of its own with its sibling fixed at
  // compile time. The null test comes first in the condition, so a null record is not read.
  template <auto Ddi>
  static uint64_t CalcPrivateShaderSize(D3D12DDI_HDEVICE hDevice, const ShaderArgs* args) noexcept {
    return SizeFrame(hDevice, Sibling(Ddi, args),
                     [&](Device&) { return ShareIf(args && args->Bytecode); });
  }

  template <ShaderStage Stage>
  static void CreateShader_Ddi12_2(D3D12DDI_HDEVICE hDevice, const uint32_t* bytecode,
                                   D3D12DDI_HROOTSIGNATURE hRoot, D3D12DDI_HSHADER hShader,
                                   uint64_t signatures, uint32_t flags) noexcept {
    VoidFrame(hDevice, NoSibling, [&](Device& device) {
      // The four values fill the leading fields of a ShaderArgs. No library is named, so no stored
      // record is taken.
      Create(hShader, device, Stage, {hRoot, bytecode, signatures, flags});
    });
  }
  // Stands apart from the template because the compute form has no signatures argument; it passes
  // 0 for them and goes on through the template.
  static void CreateComputeShader_Ddi12_2(D3D12DDI_HDEVICE, const uint32_t* bytecode,
                                          D3D12DDI_HROOTSIGNATURE, D3D12DDI_HSHADER,
                                          uint32_t flags) noexcept;
  template <ShaderStage Stage>
  static void CreateShader_Ddi12_10(D3D12DDI_HDEVICE hDevice, const ShaderArgs_Ddi12_10* args,
                                    D3D12DDI_HSHADER hShader) noexcept {
    // The record is checked before Convert reads from it.
    VoidFrame(hDevice, NoSibling,
              [&](Device& device) { Create(hShader, device, Stage, Convert(Required(args))); });
  }
  // Stage and Ddi are given independently and nothing here ties them together, so whoever
  // instantiates this must name a matching pair.
  template <ShaderStage Stage, auto Ddi>
  static void CreateShader(D3D12DDI_HDEVICE hDevice, const ShaderArgs* args,
                           D3D12DDI_HSHADER hShader) noexcept {
    VoidFrame(hDevice, Sibling(Ddi, args, hShader),
              [&](Device& device) { Create(hShader, device, Stage, Required(args)); });
  }

  // This size and the next depend on a non-null record alone; unlike for a plain shader, the
  // bytecode in it is not looked at.
  static uint64_t CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10(
      D3D12DDI_HDEVICE, const StreamOutputShaderArgs_Ddi12_10*) noexcept;
  static uint64_t CalcPrivateGeometryShaderWithStreamOutput(D3D12DDI_HDEVICE,
                                                            const StreamOutputShaderArgs*) noexcept;
  // Signatures and flags come as arguments of their own here; in the later forms they are in the
  // record.
  static void CreateGeometryShaderWithStreamOutput_Ddi12_2(D3D12DDI_HDEVICE,
                                                           const StreamOutputShaderArgs_Ddi12_2*,
                                                           D3D12DDI_HSHADER, uint64_t signatures,
                                                           uint32_t flags) noexcept;
  static void CreateGeometryShaderWithStreamOutput_Ddi12_10(D3D12DDI_HDEVICE,
                                                            const StreamOutputShaderArgs_Ddi12_10*,
                                                            D3D12DDI_HSHADER) noexcept;
  static void CreateGeometryShaderWithStreamOutput(D3D12DDI_HDEVICE, const StreamOutputShaderArgs*,
                                                   D3D12DDI_HSHADER) noexcept;

  static void DestroyShader(D3D12DDI_HDEVICE, D3D12DDI_HSHADER) noexcept;

 private:
  // A pointer passed here turns into a test for null. The share covers the handle area and nothing
  // of the sibling's.
  static uint64_t ShareIf(bool creatable) { return creatable ? sizeof(DdiHandleArea) : 0; }
  static ShaderArgs Convert(const ShaderArgs_Ddi12_10& args);
  // A stream-output shader of interface 12.20 and later takes no stored record.
  static void Create(D3D12DDI_HSHADER, Device&, ShaderStage, const ShaderArgs&,
                     const StreamOutputShaderArgs* streamOutput = nullptr,
                     bool takesStoredRecord = true);
  // The fields of the declaration are copied, but the entries and strides that it refers to stay
  // the caller's.
  static void CreateWithOlderStreamOutput(D3D12DDI_HSHADER, Device&, const ShaderArgs&,
                                          const StreamOutputDeclaration&);
};

}  // namespace TORVA
