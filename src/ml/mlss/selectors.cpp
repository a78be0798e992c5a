#include "ml/mlss/selectors.h"

#include <algorithm>

namespace MLSS {

std::vector<std::unique_ptr<ConvolutionShaderSelector>>& ConvolutionSelectors() {
  static std::vector<std::unique_ptr<ConvolutionShaderSelector>> list;
  return list;
}

std::vector<std::unique_ptr<GemmbasedConvolutionSelector>>& GemmBasedConvolutionSelectors() {
  static std::vector<std::unique_ptr<GemmbasedConvolutionSelector>> list;
  return list;
}

std::vector<std::unique_ptr<GemmShaderSelector>>& GemmSelectors() {
  static std::vector<std::unique_ptr<GemmShaderSelector>> list;
  return list;
}

std::vector<std::unique_ptr<MaskShaderSelector>>& MaskSelectors() {
  static std::vector<std::unique_ptr<MaskShaderSelector>> list;
  return list;
}

bool MaskShaderSelector::IsSupported(const ConvolutionRequest& request) const {
  const TensorRecord &input = request.input, &output = request.output;
  return input.size[3] == output.size[3] && input.size[2] == output.size[2] && input.size[2] > 32 &&
         input.size[3] > 32;
}

bool MasksAccept(const EntryMasks* entry, const RequestMasks& request,
                 std::initializer_list<uint32_t> words) {
  if (!entry) return true;
  const std::array<uint32_t, 4> requested = request.Words();
  for (uint32_t word : words) {
    if (((*entry)[word] & requested[word]) != requested[word]) return false;
  }
  return true;
}

bool BatchAllowed(const EntryMasks* entry, const RequestMasks& request,
                  const LibraryOptions& options) {
  if (!entry) return true;
  const bool matrices = ((*entry)[3] & GemmMatricesFlag) != 0;
  const bool batched = (request.flags & GemmBatchedFlag) != 0;
  return !(matrices && batched) || options.allowBatchedGemm != 0;
}

void FillStrideAlignment(TORVA::TensorRequirement& requirement, uint64_t layout,
                         const TORVA::ShortTensorDesc& tensor) {
  const uint64_t elementSize = TORVA::ElementSizeOf(tensor.DataType);
  const uint64_t a = std::max<uint64_t>(1, elementSize ? 4 / elementSize : 0);
  uint64_t* words = requirement.StrideAlignment;
  const uint64_t count = tensor.DimensionCount;
  std::fill_n(words, 5, 1);
  if (tensor.DataType >= 8 || (layout != 0 && layout != 2) || (count != 4 && count != 5)) return;
  const auto nhwc = static_cast<uint64_t>(TORVA::TensorLayout::Nhwc);
  if (count == 4) {
    words[layout == nhwc ? 3 : 2] = a;
    words[4] = 0;
  } else {
    words[layout == nhwc ? 4 : 3] = a;
  }
}

namespace {

// The layout code that a proposed layout stands for.
uint32_t CodeOfLayout(uint64_t layout) {
  if (layout == static_cast<uint64_t>(TORVA::TensorLayout::Nchw)) return NaturalOrder;
  if (layout == static_cast<uint64_t>(TORVA::TensorLayout::Nhwc)) return ChannelLastOrder;
  return NeitherOrder;
}

}  // namespace

bool LayoutsAccepted(const BindingWalk& walk, const EntryMasks* masks, uint32_t combination) {
  if (!masks) return true;
  for (uint32_t t = 0; t < 4; ++t) {
    if (!(walk.testedTensors & (1u << t)) || !walk.tensors[t]) continue;
    const uint32_t accepted = ((*masks)[1] >> (8 * t)) & 0xFF;
    if (!(CodeOfLayout(walk.combinations.Layouts[combination][t]) & accepted)) return false;
  }
  return true;
}

void AddBindingRecord(const BindingWalk& walk, uint32_t combination, BindingResult& result,
                      std::span<uint32_t> claimed, uint64_t baseAlignment) {
  TORVA::BindingRequirement<4>& record = result.Records[result.Count++];
  record.CombinationIndex = combination;
  for (uint32_t t = 0; t < 4; ++t) {
    const TORVA::ShortTensorDesc* tensor = walk.tensors[t];
    if (!tensor) continue;
    TORVA::TensorRequirement& requirement = record.Tensors[t];
    requirement.Header = 64;
    FillStrideAlignment(requirement, walk.combinations.Layouts[combination][t], *tensor);
    std::fill_n(requirement.LayoutMask, 4, walk.layoutMasks[t]);
    requirement.PhysicalSizeInElements = tensor->PhysicalSize();
    const uint64_t elementSize = TORVA::ElementSizeOf(tensor->DataType);
    requirement.BaseAlignmentInBytes = elementSize ? baseAlignment / elementSize : baseAlignment;
  }
  record.Priority = result.Count == 1 ? TORVA::BindingRequirement<4>::Preferred
                                      : TORVA::BindingRequirement<4>::Acceptable;
  claimed[combination] = 1;
}

}  // namespace MLSS
