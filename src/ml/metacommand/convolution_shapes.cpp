#include "ml/metacommand/convolution_shapes.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/stage_hash.h"

namespace TORVA {
namespace {

// The family that shares its shaders with another: its keys name that one.
constexpr int32_t SharedFamily = 1210, SharedFamilyKey = 33;

template <size_t Count>
uint64_t HashFields(const std::array<uint64_t, Count>& fields) {
  return HashWords(BytesAt(fields.data(), sizeof fields));
}

// A square, single-image shape, as the tables were measured.
struct GemmLikeShape {
  uint64_t Channels, Size, OutputChannels, OutputSize, Window, Stride, Padding;
  GemmLikeHint Hint;
};

constexpr GemmLikeShape GemmLikeShapes[] = {
    {3, 227, 64, 113, 3, 2, 0, GemmLikeHint::GemmLike},
    {16, 56, 64, 56, 1, 1, 0, GemmLikeHint::GemmLike},
    {64, 56, 16, 56, 1, 1, 0, GemmLikeHint::Bfyx},
    {16, 56, 64, 56, 3, 1, 1, GemmLikeHint::Bfyx},
};

struct GemmBasedShape {
  int32_t Family;
  uint64_t Channels, Size, OutputChannels, Window, Padding;
};

constexpr GemmBasedShape GemmBasedShapes[] = {
    {SharedFamilyKey, 64, 56, 128, 1, 0},
    {SharedFamilyKey, 256, 27, 128, 1, 0},
    {29, 512, 7, 512, 3, 1},
};

// Float data with a bias, as every measured shape has.
ConvolutionDesc DescOf(const GemmLikeShape& shape) {
  ConvolutionDesc desc{};
  desc.InputDesc.Size = {1, shape.Channels, shape.Size, shape.Size};
  desc.OutputDesc.Size = {1, shape.OutputChannels, shape.OutputSize, shape.OutputSize};
  desc.FilterDesc.Size = {shape.OutputChannels, shape.Channels, shape.Window, shape.Window};
  desc.Attributes.Stride = {shape.Stride, shape.Stride};
  desc.Attributes.StartPadding = desc.Attributes.EndPadding = {shape.Padding, shape.Padding};
  return desc;
}

struct MeasuredShapes {
  MeasuredShapes() {
    for (const GemmLikeShape& shape : GemmLikeShapes) {
      GemmLike.push_back({GemmLikeShapeKey(DescOf(shape)), shape.Hint});
    }
    for (const GemmBasedShape& shape : GemmBasedShapes) {
      ConvolutionDesc desc{};
      desc.InputDesc.DimensionCount = 4;
      desc.InputDesc.Size = {1, shape.Channels, shape.Size, shape.Size};
      desc.OutputDesc.Size[1] = shape.OutputChannels;
      desc.FilterDesc.Size = {shape.OutputChannels, shape.Channels, shape.Window, shape.Window};
      desc.Attributes.Stride = desc.Attributes.Dilation = {1, 1};
      desc.Attributes.StartPadding = {shape.Padding, shape.Padding};
      GemmBased.push_back(GemmBasedShapeKey(desc, {.ProductFamily = shape.Family}));
    }
  }

  struct Entry {
    uint64_t Key;
    GemmLikeHint Hint;
  };
  std::vector<Entry> GemmLike;
  std::vector<uint64_t> GemmBased;
};

const MeasuredShapes& Measured() {
  static const MeasuredShapes tables;
  return tables;
}

// Built while the driver loads, so that no creation waits for it.
[[maybe_unused]] const MeasuredShapes& LoadedShapes = Measured();

}  // namespace

uint64_t GemmLikeShapeKey(const ConvolutionDesc& desc) {
  const auto& in = desc.InputDesc.Size;
  const auto& out = desc.OutputDesc.Size;
  const auto& filter = desc.FilterDesc.Size;
  const ConvolutionAttributes& a = desc.Attributes;
  return HashFields(std::array<uint64_t, 23>{in[0],
                                             in[1],
                                             in[2],
                                             in[3],
                                             0,
                                             out[0],
                                             out[1],
                                             out[2],
                                             out[3],
                                             0,
                                             desc.InputDesc.DataType,
                                             desc.BiasDesc.IsNull,
                                             filter[0],
                                             filter[1],
                                             filter[2],
                                             filter[3],
                                             0,
                                             a.Stride[0],
                                             a.Stride[1],
                                             0,
                                             a.StartPadding[0] + a.EndPadding[0],
                                             a.StartPadding[1] + a.EndPadding[1],
                                             0});
}

uint64_t GemmBasedShapeKey(const ConvolutionDesc& desc, const AdapterInfo& info) {
  const int32_t family = info.ProductFamily == SharedFamily ? SharedFamilyKey : info.ProductFamily;
  const int64_t tier = info.DisplayGeneration == 12 ? info.GraphicsTier : 0;
  const ConvolutionAttributes& a = desc.Attributes;
  return HashFields(std::array<uint64_t, 16>{
      static_cast<uint64_t>(static_cast<int64_t>(family)), static_cast<uint64_t>(tier),
      desc.InputDesc.DimensionCount, desc.InputDesc.Size[1], desc.InputDesc.Size[2],
      desc.InputDesc.Size[3], desc.OutputDesc.Size[1], desc.FilterDesc.Size[2],
      desc.FilterDesc.Size[3], a.Stride[0], a.Stride[1], a.Dilation[0], a.Dilation[1],
      a.StartPadding[0], a.StartPadding[1], 0});
}

std::optional<GemmLikeHint> FindGemmLikeShape(uint64_t key) {
  for (const MeasuredShapes::Entry& entry : Measured().GemmLike) {
    if (entry.Key == key) return entry.Hint;
  }
  return std::nullopt;
}

bool IsGemmBasedShape(uint64_t key) {
  const std::vector<uint64_t>& keys = Measured().GemmBased;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace TORVA
