/*
 * Creates a driver's shaders, with or without stream output, in the argument form of the device's
 * interface. The constructor copies the program, gathers ShaderArgs and passes them to
 * CreateStreamingShader or CreatePlainShader. These choose between three forms, for interfaces
 * from 12.20, from 12.10 and older, and all of them end in MakeShader, which joins the size to the
 * creating call. The arguments point to bytecode that the Shader owns, so the copy has to exist
 * before they are gathered.
 */
#include "sim/runtime/shader.h"

#include <algorithm>

namespace TORVA::sim {
namespace {

using ShaderObject = Object<TORVA::Shader>;

struct ShaderSlots {
  DeviceDdi::CalcShaderSizeSlot Size;
  DeviceDdi::CreateShaderSlot Create;
};

// Pairs each stage's create function with the size function of its family: hull and domain share
// one, mesh and amplification another, and the rest the plain one. A value outside the list
// throws.
ShaderSlots SlotsOf(ShaderStage stage) {
  using namespace DeviceDdi;
  switch (stage) {
    case ShaderStage::Pixel: return {CalcPrivateShaderSize, CreatePixelShader};
    case ShaderStage::Vertex: return {CalcPrivateShaderSize, CreateVertexShader};
    case ShaderStage::Geometry: return {CalcPrivateShaderSize, CreateGeometryShader};
    case ShaderStage::Compute: return {CalcPrivateShaderSize, CreateComputeShader};
    case ShaderStage::Hull: return {CalcPrivateTessellationShaderSize, CreateHullShader};
    case ShaderStage::Domain: return {CalcPrivateTessellationShaderSize, CreateDomainShader};
    case ShaderStage::Mesh: return {CalcPrivateMeshShaderSize, CreateMeshShader};
    case ShaderStage::Amplification: return {CalcPrivateMeshShaderSize, CreateAmplificationShader};
  }
  Throw(E_INVALIDARG);
}

// The driver asks for no memory when there is no bytecode, and uses the handle area all the same.
template <class Create>
ShaderObject MakeShader(Device& device, uint64_t size, Create create) {
  return {device, std::max(size, sizeof(DdiHandleArea)), DeviceDdi::DestroyShader, create};
}

template <class Args>
ShaderObject FromRecord(Device& device, DeviceDdi::CalcSizeSlot<Args> size,
                        DeviceDdi::CreateSlot<Args, D3D12DDI_HSHADER> create, const Args& args) {
  // Both calls get the same record. The lambda refers to args and create, so it must have run by
  // the time this function returns.
  return MakeShader(device, device.Check(size, &args),
                    [&](D3D12DDI_HSHADER handle) { device.Check(create, &args, handle); });
}

ShaderArgs_Ddi12_10 WithoutHash(const ShaderArgs& args) {
  return {args.RootSignature, args.Bytecode, args.Signatures, args.Flags, args.Library};
}

ShaderObject CreatePlainShader(Device& device, ShaderStage stage, const ShaderArgs& args) {
  using namespace DeviceDdi;
  const auto [size, create] = SlotsOf(stage);
  if (device.Version().Interface >= Interface12_20) return FromRecord(device, size, create, args);
  if (device.Version().Interface >= Interface12_10) {
    // The older functions sit at the same positions with other argument types, so the slots are
    // made anew from the positions. Args follows from the record alone, because braced arguments
    // take no part in deduction.
    return FromRecord(device, {size.Position}, {create.Position}, WithoutHash(args));
  }
  const CreateShaderSlot_Ddi12_2 oldest{create.Position};
  // The oldest form takes the bytecode itself instead of a record, and has no place for the
  // library or the hash.
  return MakeShader(device, device.Check(CalcShaderSizeSlot_Ddi12_2{size.Position}, args.Bytecode),
                    [&](D3D12DDI_HSHADER handle) {
                      // Compute has a create function of its own type, which takes no signatures.
                      if (stage == ShaderStage::Compute) {
                        return device.Check(CreateComputeShader_Ddi12_2, args.Bytecode,
                                            args.RootSignature, handle, args.Flags);
                      }
                      device.Check(oldest, args.Bytecode, args.RootSignature, handle,
                                   args.Signatures, args.Flags);
                    });
}

ShaderObject CreateStreamingShader(Device& device, const ShaderArgs& args,
                                   const StreamOutput& output) {
  using namespace DeviceDdi;
  // Only points to the vectors in output, which must last until the shader is created.
  const StreamOutputDeclaration declaration{
      output.Entries.data(), static_cast<uint32_t>(output.Entries.size()), output.Strides.data(),
      static_cast<uint32_t>(output.Strides.size()), output.RasterizedStream};
  if (device.Version().Interface >= Interface12_20) {
    // Here the record is the braced argument, so its type follows from the two slots.
    return FromRecord(device, CalcPrivateGeometryShaderWithStreamOutput,
                      CreateGeometryShaderWithStreamOutput, {args, declaration});
  }
  if (device.Version().Interface >= Interface12_10) {
    return FromRecord(device, CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10,
                      CreateGeometryShaderWithStreamOutput_Ddi12_10,
                      {WithoutHash(args), declaration});
  }
  // The record holds only these three; signatures and flags go to the creating call as separate
  // arguments, and the size is asked without them.
  const StreamOutputShaderArgs_Ddi12_2 oldest{args.Bytecode, args.RootSignature, declaration};
  return MakeShader(device,
                    device.Check(CalcPrivateGeometryShaderWithStreamOutput_Ddi12_2, &oldest),
                    [&](D3D12DDI_HSHADER handle) {
                      device.Check(CreateGeometryShaderWithStreamOutput_Ddi12_2, &oldest, handle,
                                   args.Signatures, args.Flags);
                    });
}

}  // namespace

Shader::Shader(Device& device, D3D12DDI_HROOTSIGNATURE root, ShaderStage stage,
               const std::optional<Program>& program, const ShaderOptions& options) {
  // Comes first, because Bytecode() on the next line reads Source. Without a program it gives
  // null.
  if (program) Source = std::make_unique<Program>(*program);
  const ShaderArgs args{root,          Bytecode(),      options.Signatures,
                        options.Flags, options.Library, options.Hash};
  // Assigned in the body, since a base initializer would run before Source is filled. With an
  // output the stage is not looked at, and the geometry functions are used.
  Object::operator=(options.Output ? CreateStreamingShader(device, args, *options.Output)
                                   : CreatePlainShader(device, stage, args));
}

}  // namespace TORVA::sim
