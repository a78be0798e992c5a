// One kernel launch that the library plans: which registered kernel runs, the defines that
// specialise its source, a key block that identifies the compiled kernel, its scalar arguments,
// its geometry, the offsets and byte sizes of its tensors, and the passes that must run with it.
// The library never builds or dispatches a kernel; a host reads these answers, places the
// buffers (LayoutShaderBuffers), builds the source with the options and records the dispatches.
//
// A shader is complete when its constructor returns; afterwards only the offset setters change
// it. Where a class keeps its offsets in the key block, the options change with them, so a host
// places the buffers before it asks for the options and the key. A shader owns the holders of its
// passes.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ml/mlss/registry.h"
#include "ml/mlss/request.h"

namespace MLSS {

// What produces an input or the output of a shader.
namespace TransformKind {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Expand2Col = 1;
inline constexpr uint32_t Padding = 2;
// 3 to 13 are the reorder kinds of the weight reorder that produces the weights.
inline constexpr uint32_t NoSuchIndex = 14;
}  // namespace TransformKind

// Tensor indices of offsets, byte sizes and buffer slots.
inline constexpr uint32_t InputIndex = 0, FilterIndex = 1, BiasIndex = 2, OutputIndex = 3,
                          ExtraIndex = 4;

class ShaderImpl;

// The owner of one shader. Shaders come out of the library in holders, and a shader keeps each
// of its passes in a holder of its own.
struct ShaderHolder {
  std::unique_ptr<ShaderImpl> shader;
};

// Makes a holder of a new shader of class T.
template <class T, class... Args>
std::unique_ptr<ShaderHolder> MakeShader(Args&&... args) {
  auto holder = std::make_unique<ShaderHolder>();
  holder->shader = std::make_unique<T>(std::forward<Args>(args)...);
  return holder;
}

class ShaderImpl {
 public:
  static constexpr uint32_t MaxArguments = 24;

  virtual ~ShaderImpl() = default;

  // Replaces the string's content with the build options.
  virtual void GetBuildOptions(std::string& options) const = 0;
  virtual uint32_t GetInputTransformKind(uint32_t index) const;
  virtual uint32_t GetOutputTransformKind() const;
  virtual void SetInputOffset(uint32_t index, uint32_t offset) = 0;
  virtual void SetOutputOffset(uint32_t offset) = 0;
  virtual uint32_t GetInputOffset(uint32_t index) const = 0;
  virtual uint32_t GetOutputOffset() const = 0;
  virtual uint32_t GetInputByteSize(uint32_t index) const = 0;
  virtual uint32_t GetOutputByteSize() const = 0;
  // The auxiliary pass whose output the host places first (a mask, the Winograd parameters).
  virtual ShaderHolder* GetOutputTransformShader() const;
  // The pass that produces input `index`.
  virtual ShaderHolder* GetInputTransformShader(uint32_t index) const;
  // The pass that transforms the output when the output's transform kind is not 0.
  virtual ShaderHolder* GetAuxiliaryValue() const;
  virtual void GetConstantData(const void*& data, uint32_t& size) const = 0;
  // The arguments and thread-group counts of dispatch `index`. The default knows one dispatch,
  // of mode 0, and writes nothing for any other.
  virtual void GetDispatchArgs(uint32_t index, uint32_t* arguments, uint32_t* groupCounts,
                               uint32_t mode) const;

  KernelRegistryEntry* entry;
  uint32_t* arguments;  // argumentCount dwords, held in the object.
  uint32_t argumentCount;
  uint32_t bufferCount = 2;
  uint32_t dispatchCount = 1;
  // Input 0 of the shader is fed from tensor 1 of the description, and input 1 from tensor 0.
  uint32_t swapInputs = 0;
  std::array<uint32_t, 3> threadGroupCount{};
  std::array<uint32_t, 3> globalSize{};
  std::array<uint32_t, 3> localSize{};
  // For each tensor index, the position of its buffer among the kernel's buffer arguments.
  std::vector<uint32_t> argumentSlots;

 protected:
  ShaderImpl(uint32_t registryId, uint32_t argumentCount);
  ShaderImpl(KernelRegistryEntry& entry, uint32_t argumentCount);

  // Sets the geometry of a one-dimensional launch of `work` items in groups of `group`.
  void SetLinearGeometry(uint32_t work, uint32_t group);

 private:
  uint32_t m_argumentWords[MaxArguments]{};
};

// The byte size of a tensor: its element count cut to 32 bits, times its element size.
uint32_t ByteSizeOf(const TensorRecord& tensor);

constexpr uint32_t DivideUp(uint32_t value, uint32_t divisor) {
  return (value + divisor - 1) / divisor;
}
constexpr uint32_t RoundUp(uint32_t value, uint32_t multiple) {
  return DivideUp(value, multiple) * multiple;
}

// The head of every key block but two: the identity of the kernel's source.
// Two 64-bit values, held as words so that every key block packs as it is laid out.
struct KeyHead {
  uint32_t sourceHash[2];
  uint32_t sourceSize[2];
};
KeyHead KeyHeadOf(const KernelRegistryEntry& entry);

// " -D<activation> -DNL_M=<param0> -DNL_N=<param1>", or nothing for NoActivationCode.
void WriteActivation(std::ostream& options, uint32_t activation, float param0, float param1);

// " -D<name>=<value>".
void WriteDefine(std::ostream& options, const char* name, uint32_t value);

// The count of a convolution's channels that one group sees.
constexpr uint32_t PerGroup(uint32_t count, uint32_t groups) {
  return groups > 1 ? count / groups : count;
}

// A float as option strings print one: as a double, in the stream's default format.
void WriteFloat(std::ostream& options, float value);

}  // namespace MLSS
