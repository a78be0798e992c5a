// The fused Winograd convolution of a 3x3 filter, and the pass that writes the parameter record
// it reads. The convolution owns its padded input, its transformed weights and the parameter pass,
// whose output the host places first.

#pragma once

#include <cstdint>

#include "ml/mlss/convolution_shaders.h"

namespace MLSS {

inline constexpr uint32_t Winograd2x3Id = 4, Winograd6x3Id = 5;

class ConvolutionWinogradShader : public ConvolutionShaderBase {
 public:
  // For the 2-wide or the 6-wide output tiles.
  ConvolutionWinogradShader(const ConvolutionRequest& request, uint32_t registryId,
                            const LibraryOptions& options);

  void GetBuildOptions(std::string& options) const override;

  struct Key {
    KeyHead head;
    uint32_t subGroupSize;
    uint32_t biasTerm;
    uint32_t fp16;
    uint32_t inputOffset;  // The kernel reads its input from the start of the buffer.
    uint32_t inputFeatureNum, inputPaddedWidth, inputPaddedHeight;
    uint32_t transformedColumns, filterRows;
    uint32_t filterOfmNum, filterOffset, biasOffset, biasFeaturePitch;
    uint32_t outputOffset, width, height;
    uint32_t inputChannelLast, outputChannelLast;
    uint32_t outputPadding, outputPaddingX, outputPaddingY;
    uint32_t parametersOffset;
    uint32_t floatWeights;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(ConvolutionWinogradShader::Key) == 112);
static_assert(offsetof(ConvolutionWinogradShader::Key, parametersOffset) == 100);

class WinogradParamShader : public ShaderImpl {
 public:
  explicit WinogradParamShader(const ConvolutionRequest& request);

  void GetBuildOptions(std::string& options) const override;
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;
  virtual uint32_t GetExtraFlagA() const { return 0; }
  virtual uint32_t GetExtraFlagB() const { return 1; }

  struct Key {
    uint32_t dataType;
    uint32_t outputOffset;
    uint32_t activation;  // In the codes of the Winograd kernels.
    float parameterA;
    float parameterB;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(WinogradParamShader::Key) == 24);

// The code by which the Winograd kernels apply an activation; 12 is none that they support.
uint32_t WinogradActivationCode(uint32_t activation);

}  // namespace MLSS
