// Descriptions and queries of convolutions and GEMMs for the kernel library's tests.

#pragma once

#include "ml/metacommand/support_query.h"
#include "ml/mlss/request.h"
#include "tests/ml/descriptions.h"

namespace MLSS::test {

using TORVA::TensorDataType;
using TORVA::test::Absent;
using TORVA::test::NoActivation;
using TORVA::test::Packed;
using TORVA::test::Present;

// The layouts that a query's combinations propose.
inline constexpr uint64_t Nchw = 0, Nhcw = 1, Nhwc = 2;

// The window, stride, padding and dilation apply to both spatial axes. The defaults let a test
// name only what matters to it, in the order of declaration.
struct ConvolutionShape {
  uint64_t Batch = 1, Channels = 16, Height = 7, Width = 7;
  uint64_t OutputChannels = 16, Window = 3, Stride = 1, Padding = 0, Dilation = 1;
  TensorDataType Type = TensorDataType::Float32;
  bool Bias = true;
};

// A cross-correlation of packed NCHW tensors, without an activation.
inline ConvolutionDesc ConvolutionOf(const ConvolutionShape& s) {
  // The extent that a dilated window covers: 3 elements with dilation 2 reach over 5. With stride
  // 2 and padding 2, a height of 9 gives (9 + 4 - 5) / 2 + 1 = 5 and a width of 8 gives 7 / 2 + 1
  // = 4, rounded down. The values are unsigned, so the window must fit into the padded plane.
  const uint64_t reach = (s.Window - 1) * s.Dilation + 1;
  const uint64_t outHeight = (s.Height + 2 * s.Padding - reach) / s.Stride + 1;
  const uint64_t outWidth = (s.Width + 2 * s.Padding - reach) / s.Stride + 1;
  ConvolutionDesc desc{};
  desc.InputDesc = Packed({s.Batch, s.Channels, s.Height, s.Width}, s.Type);
  desc.FilterDesc = Packed({s.OutputChannels, s.Channels, s.Window, s.Window}, s.Type);
  desc.BiasDesc = s.Bias ? Present(Packed({1, s.OutputChannels, 1, 1}, s.Type)) : Absent();
  desc.OutputDesc = Packed({s.Batch, s.OutputChannels, outHeight, outWidth}, s.Type);
  // Set last, from the final strides. A test that changes strides afterwards and opens gaps must
  // set the size again.
  for (TORVA::MetaCommandTensorDesc* t :
       {&desc.InputDesc, &desc.FilterDesc, &desc.BiasDesc.Desc, &desc.OutputDesc}) {
    t->PhysicalSizeInElements = t->Span();
  }
  TORVA::ConvolutionAttributes& a = desc.Attributes;
  // The library refuses mode 0, so every test of a working convolution needs this value.
  a.Mode = 1;
  a.Precision = static_cast<uint64_t>(s.Type);
  // The third entry belongs to a spatial axis that two-dimensional convolutions do not have, so it
  // gets the neutral 1, and 0 for the padding.
  a.Stride = {s.Stride, s.Stride, 1};
  a.Dilation = {s.Dilation, s.Dilation, 1};
  a.StartPadding = a.EndPadding = {s.Padding, s.Padding, 0};
  a.DimensionCount = 2;
  a.GroupCount = 1;
  a.Activation = NoActivation();
  return desc;
}

// The derivation works on what the build step has put into the request, so the two calls cannot
// change places.
inline ConvolutionRequest DerivedRequestOf(const ConvolutionDesc& desc) {
  ConvolutionRequest request;
  BuildConvolutionRequest(request, desc);
  DeriveConvolutionRequest(request);
  return request;
}

inline GemmRequest DerivedRequestOf(const GemmDesc& desc) {
  GemmRequest request;
  BuildGemmRequest(request, desc);
  DeriveGemmRequest(request);
  return request;
}

// The short form of a packed tensor, as a query describes it.
inline TORVA::ShortTensorDesc ShortOf(const TORVA::MetaCommandTensorDesc& t) {
  // The strides are dropped, since a query proposes layouts instead of fixing them.
  return {t.DataType, t.Flags, t.DimensionCount, t.Size, {}};
}

inline TORVA::Optional<TORVA::ShortTensorDesc> ShortOf(
    const TORVA::Optional<TORVA::MetaCommandTensorDesc>& t) {
  // An absent tensor stays absent, because the null mark is carried over with the description.
  return {ShortOf(t.Desc), t.IsNull};
}

// A query of the description under the given layout combinations (one layout for all tensors).
inline ConvolutionQuery QueryOf(const ConvolutionDesc& desc,
                                std::initializer_list<uint64_t> layouts) {
  // The count starts at zero and doubles as the index of the next row. {Nhwc, Nchw, Nhwc} fills
  // rows 0 to 2 and leaves the count at 3. The list must not be longer than the Layouts array.
  ConvolutionQuery query{};
  for (uint64_t layout : layouts) {
    for (uint64_t& l : query.Combinations.Layouts[query.Combinations.Count]) l = layout;
    ++query.Combinations.Count;
  }
  query.Input = ShortOf(desc.InputDesc);
  query.Filter = ShortOf(desc.FilterDesc);
  query.Bias = ShortOf(desc.BiasDesc);
  query.Output = ShortOf(desc.OutputDesc);
  query.Attributes = desc.Attributes;
  return query;
}

// Works like the convolution's form, with C in the place of the bias.
inline GemmQuery QueryOf(const GemmDesc& desc, std::initializer_list<uint64_t> layouts) {
  GemmQuery query{};
  for (uint64_t layout : layouts) {
    for (uint64_t& l : query.Combinations.Layouts[query.Combinations.Count]) l = layout;
    ++query.Combinations.Count;
  }
  query.A = ShortOf(desc.ADesc);
  query.B = ShortOf(desc.BDesc);
  query.C = ShortOf(desc.CDesc);
  query.Output = ShortOf(desc.OutputDesc);
  query.Attributes = desc.Attributes;
  return query;
}

}  // namespace MLSS::test
