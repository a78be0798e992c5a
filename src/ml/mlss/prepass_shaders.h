// The passes that prepare what a main shader reads: the zero-padded copy of a convolution input,
// the convolution weights in the blocked layout of a kernel, and the im2col expansion in front
// of a GEMM-based convolution. The main shader owns each through a holder; the host places a
// pass's output and gives the main shader's input the same offset.

#pragma once

#include <cstdint>

#include "ml/mlss/options.h"
#include "ml/mlss/shader.h"

namespace MLSS {

class Padding : public ShaderImpl {
 public:
  Padding(const ConvolutionRequest& request, const TensorRecord& paddedInput);

  void GetBuildOptions(std::string& options) const override;
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;

  struct Key {
    KeyHead head;
    uint32_t inputWidth, inputHeight, inputChannels;
    uint32_t inputPitchX, inputPitchY, inputChannelPitch, inputBatchPitch;
    uint32_t startPaddingX, startPaddingY;
    uint32_t paddedWidth, paddedHeight, outputChannels;
    uint32_t paddedPitchX, paddedPitchY, paddedChannelPitch, paddedBatchPitch;
    uint32_t inputBatch;
    uint32_t subGroupSize;
    uint32_t fp16;
    uint32_t channelLast;
    uint32_t reserved;
  };

 private:
  Key m_key{};
  uint32_t m_inputBytes;
  uint32_t m_paddedBytes;
};
static_assert(sizeof(Padding::Key) == 100);

// Reorder kinds, by the layout that they write.
namespace ReorderKind {
inline constexpr uint32_t Simple = 0;
inline constexpr uint32_t BlocksOf16Outputs = 3;  // For the blocked-output convolution.
inline constexpr uint32_t GemmLikeFloat = 9;      // For the gemm-like convolution of floats,
inline constexpr uint32_t GemmLikeOther = 10;     // and of other data.
inline constexpr uint32_t Image2d = 11;
inline constexpr uint32_t Winograd2x3 = 12;
inline constexpr uint32_t Winograd6x3 = 13;  // For the fused Winograd convolution.
}  // namespace ReorderKind

class WeightReorder : public ShaderImpl {
 public:
  WeightReorder(const TensorRecord& filter, uint32_t kind, const LibraryOptions& options);

  void GetBuildOptions(std::string& options) const override;
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;

  // Where the elements of a filter lie, on either side of the reorder.
  struct Placement {
    uint32_t sizeX, sizeY, offset;
    uint32_t pitchX, pitchY, channelPitch, channelCount, ifmPitch, ofmPitch;
  };
  struct Key {
    KeyHead head;
    Placement input;
    Placement output;
    uint32_t inputDimensions, outputDimensions;
    uint32_t subGroupSize;
    uint32_t fp16;
    uint32_t kind;
    uint32_t outputDataType;  // A data-type bit.
    uint32_t reserved;
  };

 private:
  Key m_key{};
  uint32_t m_inputBytes;
  uint32_t m_reorderedBytes;
};
static_assert(sizeof(WeightReorder::Key) == 116);

class Expand2ColShader : public ShaderImpl {
 public:
  explicit Expand2ColShader(const ConvolutionRequest& request);

  void GetBuildOptions(std::string& options) const override;
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;

  struct Key {
    KeyHead head;
    uint32_t subGroupSize;
    uint32_t fp16;
    uint32_t reserved;
  };

 private:
  Key m_key{};
  uint32_t m_inputBytes;
  uint32_t m_expandedBytes;
};
static_assert(sizeof(Expand2ColShader::Key) == 28);

}  // namespace MLSS
