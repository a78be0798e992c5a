/*
 * Sets up a compute shader's compile options from the adapter's feature lists, which are looked up
 * by shader hash, and on destruction gives back what the compiler made for it. Nothing is compiled
 * here.
 */
#include "pipeline/shader/compute_shader.h"

#include "adapter/ail_feature_set.h"
#include "device/device.h"

namespace TORVA {

ComputeShader::ComputeShader(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc)
    : Shader(handle, device, desc),
      Root(desc.Root),
      CompileFlags(desc.Flags),
      StoredStaticConstantsSize(desc.Stored ? desc.Stored->StaticConstantsSize : 0) {
  ApplyAilMatches(device.GetAdapter().AilFeatures);
}

ComputeShader::~ComputeShader() {
  if (IsLibraryBacked()) return;
  // The base destructor skips the compute stage, so both records are released here. A null handle
  // means that nothing was compiled into that record.
  for (ComputeRecord* record : {&OwnRecord(), &AlternateRecord}) {
    if (record->Info.Handle) DestroyCompilerShader(Compiler(), *record);
  }
}

void ComputeShader::ApplyAilMatches(const AilFeatureSet& features) {
  const auto& loopUnroll = features.AilSottrDisableShaderLoopUnroll;
  if (loopUnroll.IsEnabled() && loopUnroll.Shaders.contains(Hash())) Options.DisableLoopUnroll = 1;
  ApplyListedSimdWidth(features);
}

void ComputeShader::ApplyListedSimdWidth(const AilFeatureSet& features) {
  if (!features.AilForceShaderSimdness.IsEnabled()) return;
  if (const auto width = features.AilForceShaderSimdness.Find(Hash())) {
    Options.Hash = Hash();
    Options.ForcedSimdWidth = *width;
  }
}

}  // namespace TORVA
