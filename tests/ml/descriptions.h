// Descriptions of metacommands for tests: packed tensors and records that pass their checks.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/refusal.h"

namespace TORVA::test {

// Four dimensions unless fewer sizes are given; strides as given, alignments 1.
inline MetaCommandTensorDesc Tensor(TensorExtents size, TensorExtents stride,
                                    TensorDataType type = TensorDataType::Float32,
                                    uint64_t dimensions = 4) {
  return {.DataType = static_cast<uint64_t>(type),
          .Flags = 0,
          .DimensionCount = dimensions,
          .Size = size,
          .Stride = stride,
          .StrideAlignment = {1, 1, 1, 1, 1},
          .BaseAlignmentInBytes = 4,
          .PhysicalSizeInElements = 0};
}

// Packed NCHW.
inline MetaCommandTensorDesc Packed(TensorExtents size,
                                    TensorDataType type = TensorDataType::Float32) {
  TensorExtents stride{0, 0, 0, 1, 0};
  for (int i = 2; i >= 0; --i) stride[i] = stride[i + 1] * size[i + 1];
  return Tensor(size, stride, type);
}

inline Optional<MetaCommandTensorDesc> Absent() { return {.Desc = {}, .IsNull = 1}; }
inline Optional<MetaCommandTensorDesc> Present(const MetaCommandTensorDesc& tensor) {
  return {.Desc = tensor, .IsNull = 0};
}

inline OptionalActivation NoActivation() {
  return {.Function = 0, .Alpha = 0, .Beta = 0, .IsNull = 1};
}

// C = A (M x K) B (K x N), float, no C.
inline GemmDesc GemmOf(uint64_t m, uint64_t k, uint64_t n,
                       TensorDataType type = TensorDataType::Float32) {
  return {.ADesc = Packed({1, 1, m, k}, type),
          .BDesc = Packed({1, 1, k, n}, type),
          .CDesc = Absent(),
          .OutputDesc = Packed({1, 1, m, n}, type),
          .Attributes = {.Precision = static_cast<uint64_t>(type),
                         .Alpha = 1,
                         .Beta = 0,
                         .Activation = NoActivation()}};
}

// A square convolution of stride 1, float, NCHW, without bias or activation: `cin` channels of
// `size` x `size` into `cout` of `outSize` x `outSize`.
inline ConvolutionDesc ConvolutionOf(uint64_t cin, uint64_t size, uint64_t cout, uint64_t outSize,
                                     uint64_t window = 3, uint64_t padding = 0) {
  return {.InputDesc = Packed({1, cin, size, size}),
          .FilterDesc = Packed({cout, cin, window, window}),
          .BiasDesc = Absent(),
          .OutputDesc = Packed({1, cout, outSize, outSize}),
          .Attributes = {.Mode = 1,
                         .Stride = {1, 1, 1},
                         .Dilation = {1, 1, 1},
                         .StartPadding = {padding, padding},
                         .EndPadding = {padding, padding},
                         .DimensionCount = 2,
                         .GroupCount = 1,
                         .Activation = NoActivation()}};
}

// An LSTM over `steps` steps of a batch of one, input size 3 and hidden size 2, without optional
// inputs, writing either its whole sequence or only its last step.
inline LstmDesc LstmOf(uint64_t steps, bool sequenceOutput) {
  LstmDesc desc{};
  auto& t = desc.Tensors;
  t.InputDesc = Packed({1, steps, 1, 3});
  t.WeightDesc = Packed({1, 1, 8, 3});
  t.RecurrenceDesc = Packed({1, 1, 8, 2});
  t.BiasDesc = t.HiddenInitDesc = t.CellMemInitDesc = t.SequenceLengthsDesc = t.PeepholeDesc =
      t.SingleOutputDesc = t.SequenceOutputDesc = t.CellSingleOutputDesc = Absent();
  if (sequenceOutput) {
    t.SequenceOutputDesc = Present(Packed({steps, 1, 1, 2}));
  } else {
    t.SingleOutputDesc = Present(Packed({1, 1, 1, 2}));
  }
  return desc;
}

// Each value within `tolerance`, relative to the expected one.
inline void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                       float tolerance = 1e-4f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], tolerance * (1 + std::fabs(expected[i]))) << "at " << i;
  }
}

inline HRESULT ResultOf(const std::function<void()>& work) { return Guard(work); }

// The HRESULT and the text of a refusal; S_OK and no text when the work passes.
inline std::pair<HRESULT, std::string> RefusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const MetaCommandRefusal& refusal) {
    return {refusal.Result(), refusal.Why()};
  }
  return {S_OK, ""};
}

template <class T>
const void* BytesOfRecord(const T& record) {
  return &record;
}

}  // namespace TORVA::test
