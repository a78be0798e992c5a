/*
 * Brings the shader arguments of several interface versions into one form and creates shaders from
 * them. Older arguments are converted first, and then all go through one Create, which looks up a
 * stored record where that is allowed and calls Shader::Create. The older stream-output calls also
 * build a zeroed record of the newest layout for the compiler. The size calls ask for memory of
 * the driver's own only if there is something to create.
 */
#include "ddi/device/shader_ddis.h"

#include <cstring>

#include "pipeline/library/pipeline_library.h"
#include "pipeline/shader/shader.h"

namespace TORVA {

// The values are matched to ShaderArgs by position, so a change in the order of its fields must be
// followed here. The older record gives no hash, and that field keeps its default.
ShaderArgs DdiDeviceShader::Convert(const ShaderArgs_Ddi12_10& args) {
  return {args.RootSignature, args.Bytecode, args.Signatures, args.Flags, args.Library};
}

namespace {

// The record of a shader that names a pipeline library and an index that the library stored.
std::optional<StoredStageRecord> StoredRecordOf(const LibraryReference& reference,
                                                ShaderStage stage) {
  const PipelineLibrary* const library = reference.Library.ObjectOrNull();
  // Naming no library is a normal case, not an error: the shader is then created without a stored
  // record.
  if (!library) return std::nullopt;
  return library->StoredRecord(reference.Index, stage);
}

}  // namespace

void DdiDeviceShader::Create(D3D12DDI_HSHADER hShader, Device& device, ShaderStage stage,
                             const ShaderArgs& args, const StreamOutputShaderArgs* streamOutput,
                             bool takesStoredRecord) {
  // Checked first, since Object() is called on this handle below.
  Require(args.RootSignature);
  Shader::Create(
      hShader, device,
      {.Stage = stage,
       .Root = args.RootSignature.Object(),
       .Bytecode = args.Bytecode,
       .Signatures = args.Signatures,
       .Flags = args.Flags,
       .Hash = args.Hash,
       .StreamOutput = streamOutput,
       .Stored = takesStoredRecord ? StoredRecordOf(args.Library, stage) : std::nullopt});
}

// The compiler knows only the newest record, and finds neither flags nor library in one made here.
void DdiDeviceShader::CreateWithOlderStreamOutput(D3D12DDI_HSHADER hShader, Device& device,
                                                  const ShaderArgs& args,
                                                  const StreamOutputDeclaration& declaration) {
  // The padding must be zero too: the compiler may read the entry count as 64 bits.
  StreamOutputShaderArgs newest;
  // Clears the padding as well as the fields, which initialising with {} need not do. It has to
  // come before the assignments below, or it would wipe them out.
  std::memset(static_cast<void*>(&newest), 0, sizeof newest);
  // Flags and library stay zero in this record but still reach Create through args.
  newest.Shader.RootSignature = args.RootSignature;
  newest.Shader.Bytecode = args.Bytecode;
  newest.Shader.Signatures = args.Signatures;
  newest.Declaration.Entries = declaration.Entries;
  newest.Declaration.EntryCount = declaration.EntryCount;
  newest.Declaration.Strides = declaration.Strides;
  newest.Declaration.StrideCount = declaration.StrideCount;
  newest.Declaration.RasterizedStream = declaration.RasterizedStream;
  // The record is a local, so the pointer to it is good only until Create returns. The default for
  // stored records applies, so a shader that names a library may take one.
  Create(hShader, device, ShaderStage::Geometry, args, &newest);
}

uint64_t DdiDeviceShader::CalcPrivateShaderSize_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                        const void* bytecodeOrArgs) noexcept {
  // The pointer is tested for null and not read through, so it does not matter which of the two it
  // is.
  return SizeFrame(hDevice, NoSibling, [&](Device&) { return ShareIf(bytecodeOrArgs); });
}

uint64_t DdiDeviceShader::CalcPrivateShaderSize_Ddi12_10(D3D12DDI_HDEVICE hDevice,
                                                         const ShaderArgs_Ddi12_10* args) noexcept {
  // A record without bytecode counts as nothing to create and gets 0, like a null record.
  return SizeFrame(hDevice, NoSibling, [&](Device&) { return ShareIf(args && args->Bytecode); });
}

void DdiDeviceShader::CreateComputeShader_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                  const uint32_t* bytecode,
                                                  D3D12DDI_HROOTSIGNATURE hRoot,
                                                  D3D12DDI_HSHADER hShader,
                                                  uint32_t flags) noexcept {
  // The 0 takes the place of the signatures, which the compute form does not receive.
  CreateShader_Ddi12_2<ShaderStage::Compute>(hDevice, bytecode, hRoot, hShader, 0, flags);
}

uint64_t DdiDeviceShader::CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10(
    D3D12DDI_HDEVICE hDevice, const StreamOutputShaderArgs_Ddi12_10* args) noexcept {
  return SizeFrame(hDevice, NoSibling, [&](Device&) { return ShareIf(args); });
}

uint64_t DdiDeviceShader::CalcPrivateGeometryShaderWithStreamOutput(
    D3D12DDI_HDEVICE hDevice, const StreamOutputShaderArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateGeometryShaderWithStreamOutput, args),
                   [&](Device&) { return ShareIf(args); });
}

void DdiDeviceShader::CreateGeometryShaderWithStreamOutput_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const StreamOutputShaderArgs_Ddi12_2* args, D3D12DDI_HSHADER hShader,
    uint64_t signatures, uint32_t flags) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    CreateWithOlderStreamOutput(hShader, device,
                                {args->RootSignature, args->Bytecode, signatures, flags},
                                args->Declaration);
  });
}

void DdiDeviceShader::CreateGeometryShaderWithStreamOutput_Ddi12_10(
    D3D12DDI_HDEVICE hDevice, const StreamOutputShaderArgs_Ddi12_10* args,
    D3D12DDI_HSHADER hShader) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    CreateWithOlderStreamOutput(hShader, device, Convert(args->Shader), args->Declaration);
  });
}

void DdiDeviceShader::CreateGeometryShaderWithStreamOutput(D3D12DDI_HDEVICE hDevice,
                                                           const StreamOutputShaderArgs* args,
                                                           D3D12DDI_HSHADER hShader) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateGeometryShaderWithStreamOutput, args, hShader),
            [&](Device& device) {
              // The caller's record is already the newest, so it serves as shader arguments and as
              // stream output at once, with no copy. The false keeps a library that it names from
              // being looked up.
              Create(hShader, device, ShaderStage::Geometry, Required(args).Shader, args, false);
            });
}

void DdiDeviceShader::DestroyShader(D3D12DDI_HDEVICE hDevice, D3D12DDI_HSHADER hShader) noexcept {
  DestroyFrame(DeviceDdi::DestroyShader, hDevice, hShader);
}

}  // namespace TORVA
