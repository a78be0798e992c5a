/*
 * Divides the working memory of one shader between a persistent and a temporary buffer, and tells
 * the shader and its passes where their data lies. Both sizes start at zero and grow as tensors
 * are placed, so the size before a placement is that tensor's start and the final sizes are the
 * room needed. The order of placement therefore fixes the offsets: the auxiliary output first,
 * then the inputs, then the output.
 */
#include "ml/mlss/library.h"

namespace MLSS {
namespace {

using TORVA::MetaCommandTensorDesc;

constexpr uint64_t RegionAlignment = 64;

// Offsets count elements of the tensor, not bytes: byte 128 with 2-byte elements gives 64. An
// element size of zero gives 0 rather than a division by zero.
uint32_t OffsetIn(uint64_t region, const MetaCommandTensorDesc& tensor) {
  const uint64_t elementSize = TORVA::ElementSizeOf(tensor.DataType);
  return elementSize ? static_cast<uint32_t>(region / elementSize) : 0;
}

uint64_t BytesOf(const MetaCommandTensorDesc& tensor) {
  if (tensor.DimensionCount == 0) return 0;
  return tensor.Span() * tensor.ElementSize();
}

// A kept tensor, or the output of a pass over one, lives in the persistent buffer.
uint64_t& RegionOf(const MetaCommandTensorDesc& tensor, uint64_t& persistent, uint64_t& temporary) {
  return tensor.Flags != 0 ? persistent : temporary;
}

// A pass writes what the shader reads: both get the same offset.
void PlacePass(ShaderImpl& shader, ShaderImpl* pass, uint32_t index, bool output,
               const MetaCommandTensorDesc& tensor, uint64_t& region) {
  // Taken before the region grows, so it marks the start of this tensor's room.
  const uint32_t offset = OffsetIn(region, tensor);
  if (output) {
    shader.SetOutputOffset(offset);
  } else {
    shader.SetInputOffset(index, offset);
  }
  if (!pass) return;
  pass->SetOutputOffset(offset);
  region += TORVA::AlignUp(pass->GetOutputByteSize(), RegionAlignment);
}

ShaderImpl* ShaderOf(const ShaderHolder* holder) { return holder ? holder->shader.get() : nullptr; }

}  // namespace

BufferTensors BufferTensorsOf(const ConvolutionDesc& desc) {
  return {desc.InputDesc, desc.FilterDesc, desc.BiasDesc, desc.OutputDesc};
}

BufferTensors BufferTensorsOf(const GemmDesc& desc) {
  return {desc.ADesc, desc.BDesc, desc.CDesc, desc.OutputDesc};
}

void LayoutShaderBuffers(ShaderHolder& holder, const BufferTensors& tensors, uint64_t& persistent,
                         uint64_t& temporary) {
  persistent = 0;
  temporary = 0;
  ShaderImpl& shader = *holder.shader;

  if (ShaderImpl* auxiliary = ShaderOf(shader.GetOutputTransformShader())) {
    auxiliary->SetOutputOffset(OffsetIn(persistent, tensors.first));
    persistent += TORVA::AlignUp(auxiliary->GetOutputByteSize(), RegionAlignment);
  }

  const MetaCommandTensorDesc* inputs[] = {&tensors.first, &tensors.second, &tensors.third.Desc};
  const uint32_t inputCount = tensors.third.IsNull != 0 ? 2 : 3;
  for (uint32_t t = 0; t < inputCount; ++t) {
    const MetaCommandTensorDesc& tensor = *inputs[t];
    // With swapped inputs the shader reads the first tensor at index 1 and the second at index 0,
    // while the third stays at 2.
    const uint32_t index = shader.swapInputs && t < 2 ? 1 - t : t;
    if (shader.GetInputTransformKind(index) == TransformKind::None) {
      // Takes no room in either buffer, and the shader's offset for it is left as it was.
      if (tensor.Flags == 0) continue;
      shader.SetInputOffset(index, OffsetIn(persistent, tensor));
      persistent += TORVA::AlignUp(BytesOf(tensor), RegionAlignment);
      continue;
    }
    PlacePass(shader, ShaderOf(shader.GetInputTransformShader(index)), index, false, tensor,
              RegionOf(tensor, persistent, temporary));
  }

  const MetaCommandTensorDesc& output = tensors.output;
  if (shader.GetOutputTransformKind() == TransformKind::None) {
    if (output.Flags == 0) return;
    shader.SetOutputOffset(OffsetIn(persistent, output));
    persistent += TORVA::AlignUp(BytesOf(output), RegionAlignment);
    return;
  }
  PlacePass(shader, ShaderOf(shader.GetAuxiliaryValue()), 0, true, output,
            RegionOf(output, persistent, temporary));
}

}  // namespace MLSS
