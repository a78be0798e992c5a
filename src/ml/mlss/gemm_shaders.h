// The matrix products of the library, its element copy and the mask of a padded convolution
// input: each plans one kernel's dispatches. The GEMM-based convolution is a product whose
// expanded input comes from an im2col pass that the product owns.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ml/mlss/selectors.h"
#include "ml/mlss/shader.h"

namespace MLSS {

// What the products share: the request, and the offsets of A, B, C and the output in argument
// dwords 5 to 8.
class ProductShader : public ShaderImpl {
 public:
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;

 protected:
  static constexpr uint32_t OffsetDword = 5, OutputOffsetDword = 8;

  ProductShader(const GemmRequest& request, KernelRegistryEntry& entry, uint32_t argumentCount)
      : ShaderImpl(entry, argumentCount), m_request(request) {}

  GemmRequest m_request;
};

// A tiled product, one dispatch for each batch and channel of A.
class GemmGenericShader : public ProductShader {
 public:
  GemmGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                    const GemmDispatchShape& shape);
  // The convolution form: the product of the weights and the expanded input.
  GemmGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                    const GemmDispatchShape& shape, const ConvolutionRequest& convolution);

  void GetBuildOptions(std::string& options) const override;
  uint32_t GetInputTransformKind(uint32_t index) const override;
  ShaderHolder* GetInputTransformShader(uint32_t index) const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;
  void GetDispatchArgs(uint32_t index, uint32_t* arguments, uint32_t* groupCounts,
                       uint32_t mode) const override;

  struct Key {
    KeyHead head;
    uint32_t fp16;
    uint32_t subGroupSize;
    uint32_t workGroupWidth;
    uint32_t workGroupDepth;
    uint32_t activation;
    float activationParam0;
    float activationParam1;
    uint32_t cTerm;
    float alpha;
    float beta;
    uint32_t cBroadcastAlongX;
    uint32_t reserved;
  };

 private:
  void Init(const GemmDispatchShape& shape);

  Key m_key{};
  std::array<uint32_t, 2> m_transformKinds{};
  std::array<std::unique_ptr<ShaderHolder>, 2> m_prePasses;
};
static_assert(sizeof(GemmGenericShader::Key) == 64);

// A matrix times a vector, one dispatch over every batch and channel.
class GemvGenericShader : public ProductShader {
 public:
  GemvGenericShader(const GemmRequest& request, KernelRegistryEntry& entry,
                    const GemmDispatchShape& shape);

  void GetBuildOptions(std::string& options) const override;
  uint32_t GetInputTransformKind(uint32_t index) const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;

  struct Key {
    KeyHead head;
    uint32_t activation;
    float activationParam0;
    float activationParam1;
    uint32_t cTerm;
    float alpha;
    float beta;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(GemvGenericShader::Key) == 44);

// Copies the elements of a region, from the first to the last that its strides reach.
class CopyShader : public ShaderImpl {
 public:
  // The record's first word holds a description data type, not a data-type bit.
  explicit CopyShader(const TensorRecord& region);

  void GetBuildOptions(std::string& options) const override;
  void SetInputOffset(uint32_t index, uint32_t offset) override;
  void SetOutputOffset(uint32_t offset) override;
  uint32_t GetInputOffset(uint32_t index) const override;
  uint32_t GetOutputOffset() const override;
  uint32_t GetInputByteSize(uint32_t index) const override;
  uint32_t GetOutputByteSize() const override;
  void GetConstantData(const void*& data, uint32_t& size) const override;
  virtual uint32_t GetExtraFlagA() const { return 1; }
  virtual uint32_t GetExtraFlagB() const { return 1; }

  struct Key {
    KeyHead head;
    uint32_t elementType;
    uint32_t reserved;
  };

 private:
  Key m_key{};
};
static_assert(sizeof(CopyShader::Key) == 24);

// Writes the mask of a padded convolution input: its valid columns, then its valid rows.
class MaskShader : public ShaderImpl {
 public:
  explicit MaskShader(const ConvolutionRequest& request);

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
    uint32_t reserved[4];  // A mask has no source identity in its key.
    uint32_t dataType;
    uint32_t reserved2;
  };

 private:
  Key m_key{};
  uint32_t m_elementSize;
};
static_assert(sizeof(MaskShader::Key) == 24);

// The mask of the first mask selector that accepts the convolution, or null.
std::unique_ptr<ShaderHolder> CreateMaskShader(const ConvolutionRequest& request);

}  // namespace MLSS
