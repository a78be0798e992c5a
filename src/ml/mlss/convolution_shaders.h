// The direct convolutions of the library: the blocked-output kernel over weights in blocks of 16
// output channels, and the gemm-like kernel that computes a convolution as a tiled product. Each
// owns the passes it needs: the mask or the padded copy of its input, and its reordered weights.
//
// Their offsets live in the key block, so the options follow them: a host places the buffers
// before it asks for the options.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ml/mlss/options.h"
#include "ml/mlss/shader.h"

namespace MLSS {

// Buffer arguments of every convolution kernel: input, output, weights, bias, then the extra
// buffer (the mask or the Winograd parameters).
inline const std::vector<uint32_t> ConvolutionArgumentSlots = {0, 2, 3, 1, 4};

// What the convolutions have in common: a request, the transform kinds of their two inputs and
// the holders of the passes.
class ConvolutionShaderBase : public ShaderImpl {
 public:
  ConvolutionShaderBase(const ConvolutionShaderBase&) = delete;
  ConvolutionShaderBase& operator=(const ConvolutionShaderBase&) = delete;

  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;
  uint32_t GetInputTransformKind(uint32_t index) const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  ShaderHolder* GetOutputTransformShader() const override;
  ShaderHolder* GetInputTransformShader(uint32_t index) const override;

 protected:
  ConvolutionShaderBase(uint32_t registryId, const ConvolutionRequest& request);

  // Pads the input, unless `useMask` and a mask selector take the request: then the kernel reads
  // the input through the mask. Whether the mask was made.
  bool PlanInput(bool useMask);
  void ReorderWeights(uint32_t kind, const LibraryOptions& options);
  // The class's key block, and where it keeps the input, filter, bias and output offsets.
  template <class Key>
  void UseKey(Key& key, uint32_t& input, uint32_t& filter, uint32_t& bias, uint32_t& output) {
    m_key = &key;
    m_keySize = sizeof key;
    m_offsets = {&input, &filter, &bias, &output};
  }

  ConvolutionRequest m_request;
  std::array<uint32_t, 2> m_transformKinds{};
  std::unique_ptr<ShaderHolder> m_auxiliary;
  std::unique_ptr<ShaderHolder> m_padding;
  std::unique_ptr<ShaderHolder> m_weights;

 private:
  const void* m_key = nullptr;
  uint32_t m_keySize = 0;
  std::array<uint32_t*, 4> m_offsets{};
};

class ConvolutionShaderBFYX_OS_IYX_OSV16 : public ConvolutionShaderBase {
 public:
  ConvolutionShaderBFYX_OS_IYX_OSV16(const ConvolutionRequest& request,
                                     const LibraryOptions& options);

  void GetBuildOptions(std::string& options) const override;

  struct Key {
    KeyHead head;
    uint32_t subGroupSize, inBlockWidth, inBlockArraySize;
    uint32_t outputBlockWidth, outputBlockHeight, leftovers, prefetch;
    uint32_t biasTerm, biasPerOutput, maskTerm, fp16;
    uint32_t activation;
    float nlM, nlN;
    uint32_t inputSizeX, inputSizeY, inputOffset;
    uint32_t inputXPitch, inputYPitch, inputFeaturePitch, inputBatchPitch, inputFeatureNum;
    uint32_t inputPaddedWidth, inputPaddedHeight;
    uint32_t originalXPitch, originalYPitch, originalFeaturePitch, originalBatchPitch;
    uint32_t dilationX, dilationY;
    uint32_t filterIfmNum, filterOfmNum, filterOffset;
    uint32_t filterXPitch, filterYPitch, filterOfmPitch, filterIfmPitch;
    uint32_t biasOffset, biasXPitch, biasYPitch, biasFeaturePitch, biasBatchPitch, biasPerOfm;
    uint32_t strideX, strideY, filterSizeX, filterSizeY, paddingX, paddingY;
    uint32_t outputSizeX, outputSizeY, outputOffset;
    uint32_t outputXPitch, outputYPitch, outputFeaturePitch, outputBatchPitch;
    uint32_t outputFeatureNum, outputBatchNum;
    uint32_t inputOffsetWithPadding;
    uint32_t outputPaddingX, outputPaddingY, outputPaddingFeature, outputPaddingBatch;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(ConvolutionShaderBFYX_OS_IYX_OSV16::Key) == 272);
static_assert(offsetof(ConvolutionShaderBFYX_OS_IYX_OSV16::Key, inputSizeX) == 72);
static_assert(offsetof(ConvolutionShaderBFYX_OS_IYX_OSV16::Key, biasPerOfm) == 184);
static_assert(offsetof(ConvolutionShaderBFYX_OS_IYX_OSV16::Key, outputOffset) == 220);

class ConvolutionGemmLikeShader : public ConvolutionShaderBase {
 public:
  ConvolutionGemmLikeShader(const ConvolutionRequest& request, const LibraryOptions& options);

  void GetBuildOptions(std::string& options) const override;

  struct Key {
    KeyHead head;
    uint32_t subGroupSize, leftovers, alignedOfm, filterSizeXHalf;
    uint32_t biasTerm, biasPerOutput, fp16;
    uint32_t activation;
    float nlM, nlN;
    uint32_t inputSizeX, inputSizeY, inputOffset;
    uint32_t inputXPitch, inputYPitch, inputFeaturePitch, inputBatchPitch;
    uint32_t inputFeatureNum, inputBatchNum;
    uint32_t dilationX, dilationY;
    uint32_t filterIfmNum, filterOfmNum, filterOffset;
    uint32_t filterXPitch, filterYPitch, filterOfmPitch, filterIfmPitch;
    uint32_t biasOffset, biasXPitch, biasYPitch, biasFeaturePitch, biasBatchPitch, biasPerOfm;
    uint32_t strideX, strideY, filterSizeX, filterSizeY, paddingX, paddingY;
    uint32_t outputSizeX, outputSizeY, outputOffset;
    uint32_t outputXPitch, outputYPitch, outputFeaturePitch, outputBatchPitch;
    uint32_t outputFeatureNum, outputBatchNum;
    uint32_t inputOffsetWithPadding;
    uint32_t outputPadding, outputPaddingX, outputPaddingY, outputPaddingFeature,
        outputPaddingBatch;
    uint32_t globalSizeX;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(ConvolutionGemmLikeShader::Key) == 244);
static_assert(offsetof(ConvolutionGemmLikeShader::Key, inputOffset) == 64);
static_assert(offsetof(ConvolutionGemmLikeShader::Key, biasPerOfm) == 148);
static_assert(offsetof(ConvolutionGemmLikeShader::Key, globalSizeX) == 236);

// Helpers of the convolution shaders' keys.
uint32_t ElementCountOf(const TensorRecord& tensor);
// 1 for a present bias of one value for each channel rather than each output element.
uint32_t BiasPerChannel(const ConvolutionRequest& request);
uint32_t ActivationCodeOf(const ConvolutionRequest& request);

}  // namespace MLSS
