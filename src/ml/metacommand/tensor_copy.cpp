#include "ml/metacommand/tensor_copy.h"

namespace TORVA {

KernelPlan PlanTensorCopy(const MetaCommandTensorDesc& tensor, uint32_t destination) {
  constexpr uint64_t GroupSize = 16;
  // A count that is negative as a 32-bit value copies one element.
  const uint64_t extent = static_cast<int32_t>(tensor.DimensionCount) < 0 ? 1 : tensor.Span();
  const char* type = tensor.DataType == 0 ? "float" : "half";
  return {.Kernel = MlKernel::TensorCopy,
          .Options = std::string(" -DINPUT0_TYPE=") + type + " -DOUTPUT_TYPE=" + type,
          .ThreadGroups = {static_cast<uint32_t>((extent + GroupSize - 1) / GroupSize), 1, 1},
          .Arguments = {static_cast<uint32_t>(extent), 0, destination}};
}

}  // namespace TORVA
