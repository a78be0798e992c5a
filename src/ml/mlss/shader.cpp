#include "ml/mlss/shader.h"

#include <algorithm>

#include "ml/metacommand/checks.h"

namespace MLSS {

ShaderImpl::ShaderImpl(uint32_t registryId, uint32_t argumentCount)
    : ShaderImpl(RegistryEntry(registryId), argumentCount) {}

ShaderImpl::ShaderImpl(KernelRegistryEntry& entry, uint32_t argumentCount)
    : entry(&entry),
      arguments(m_argumentWords),
      argumentCount(std::min(argumentCount, MaxArguments)) {}

uint32_t ShaderImpl::GetInputTransformKind(uint32_t) const { return TransformKind::None; }

uint32_t ShaderImpl::GetOutputTransformKind() const { return TransformKind::None; }

ShaderHolder* ShaderImpl::GetOutputTransformShader() const { return nullptr; }

ShaderHolder* ShaderImpl::GetInputTransformShader(uint32_t) const { return nullptr; }

ShaderHolder* ShaderImpl::GetAuxiliaryValue() const { return nullptr; }

void ShaderImpl::GetDispatchArgs(uint32_t index, uint32_t* argumentsOut, uint32_t* groupCounts,
                                 uint32_t mode) const {
  if (index != 0 || mode != 0) return;
  std::copy_n(arguments, argumentCount, argumentsOut);
  std::copy(threadGroupCount.begin(), threadGroupCount.end(), groupCounts);
}

void ShaderImpl::SetLinearGeometry(uint32_t work, uint32_t group) {
  threadGroupCount = {DivideUp(work, group), 1, 1};
  globalSize = {threadGroupCount[0] * group, 1, 1};
  localSize = {group, 1, 1};
}

uint32_t ByteSizeOf(const TensorRecord& tensor) {
  return static_cast<uint32_t>(tensor.physicalSize) * ElementSizeOfBit(tensor.dataType);
}

KeyHead KeyHeadOf(const KernelRegistryEntry& entry) {
  const auto low = [](uint64_t value) { return static_cast<uint32_t>(value); };
  return {{low(entry.sourceHash), low(entry.sourceHash >> 32)},
          {low(entry.sourceSize), low(entry.sourceSize >> 32)}};
}

void WriteDefine(std::ostream& options, const char* name, uint32_t value) {
  options << " -D" << name << '=' << value;
}

void WriteFloat(std::ostream& options, float value) { options << static_cast<double>(value); }

void WriteActivation(std::ostream& options, uint32_t activation, float param0, float param1) {
  if (activation == NoActivationCode) return;
  options << " -D" << TORVA::GetActivationFunctionName(activation) << " -DNL_M=";
  WriteFloat(options, param0);
  options << " -DNL_N=";
  WriteFloat(options, param1);
}

}  // namespace MLSS
