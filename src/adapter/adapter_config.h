// Everything about an adapter that its GPU does not decide. The export always passes the defaults.

#pragma once

#include <cstdint>
#include <unordered_set>

#include "adapter/ail_feature_set.h"
#include "adapter/execution_hook.h"
#include "adapter/sub_object_kind.h"
#include "platform/assembler.h"
#include "platform/compiler.h"
#include "platform/layout_library.h"
#include "platform/opencl_front_end.h"
#include "platform/video_sibling.h"

namespace TORVA {

struct AdapterSettings {
  // The sample-count override. 1 makes every multisampled resource and pipeline single-sampled;
  // 2, 4, 8 or 16 replaces the sample count of multisampled resources.
  uint32_t PipelineStateSetting = 0;
  // Non-zero gives each device the adaptive image filter; 1 also lets it replace multisampling.
  uint32_t SubObjectASetting = 0;
  // Non-zero gives each device the simple image filter; 1 hands it SubObjectBValue.
  uint32_t SubObjectBSetting = 0;
  uint32_t SubObjectBValue = 0;
  // The two filters themselves. One without a Create function is never built.
  SubObjectKind SubObjectA = AdaptiveImageFilterKind;
  SubObjectKind SubObjectB = SimpleImageFilterKind;
  // A percentage for the shader compiler, which gets it only when neither of these is 0.
  uint32_t ShaderSetting = 50;
  uint32_t ShaderSettingSwitch = 0;
  uint32_t SamplerSetting = 0;    // 1 clamps negative level-of-detail biases to 0.
  uint32_t ForcedAnisotropy = 0;  // 0 leaves it to each sampler.
  uint32_t Mode3dValue = 0;       // Its low seven bits go into 3DSTATE_3D_MODE.
  bool ResolvesAsCopies = false;  // Resolves of multisampled sources record plain copies instead.
};

struct LibraryNames {
  const char* Compiler = CompilerLibraryName;
  const char* Layout = LayoutLibraryName;
  const char* VideoSibling = VideoSiblingLibraryName;
  const char* Assembler = AssemblerLibraryName;
  const char* OpenClFrontEnd = FrontEndLibraryName;
};

struct AdapterConfig {
  AdapterSettings Settings;
  AilFeatureSelection SelectFeatures;
  ToolInterface Tool;
  // Compute shaders, by the hash of their bytecode, that must never go through the shader cache.
  std::unordered_set<uint64_t> CacheExcludedShaders;
  LibraryNames Libraries;
};

}  // namespace TORVA
