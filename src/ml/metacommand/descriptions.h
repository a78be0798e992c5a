// The creation records of the operator metacommands, byte for byte as the runtime passes them. A
// single FLOAT takes four bytes and the next field follows it at once, so the activations and the
// attributes with such a float are packed to four bytes. The records themselves keep the natural
// alignment of their tensors; the normalisation and LSTM records are then padded beyond the
// runtime's size (`RecordSize`), which is all that is read or keyed.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ml/metacommand/tensor.h"

namespace TORVA {

// A tensor that a record may leave out.
template <class Tensor>
struct Optional {
  Tensor Desc;
  uint64_t IsNull;  // Any value but 0 leaves the tensor out.

  bool Present() const { return IsNull == 0; }
  // Present, and kept in the persistent resource.
  bool IsManaged() const { return Present() && Desc.IsManaged(); }
};

#pragma pack(push, 4)

// Activation code 18 and above apply nothing.
struct Activation {
  static constexpr uint64_t None = 18;

  uint64_t Function;
  float Alpha;  // The first parameter
  float Beta;   // and the second.
};
static_assert(sizeof(Activation) == 16);

struct OptionalActivation {
  uint64_t Function;
  float Alpha;
  float Beta;
  uint64_t IsNull;

  bool Present() const { return IsNull == 0; }
  // The code that the kernel options name: none when the activation is left out.
  uint64_t Code() const { return Present() ? Function : Activation::None; }
};
static_assert(sizeof(OptionalActivation) == 24);

struct MvnAttributes {
  uint64_t Precision;
  uint64_t CrossChannel;
  uint64_t NormalizeVariance;
  float Epsilon;
  OptionalActivation Activation;
  uint64_t BindFlags;
};
static_assert(sizeof(MvnAttributes) == 60);

struct LstmAttributes {
  uint64_t Precision;
  // 0 to 2 for the forward direction, 3 to 5 for the backward one of a layer that runs both.
  std::array<Activation, 6> Activations;
  uint64_t Direction;
  float ClipThreshold;
  uint64_t UseClipThreshold;
  uint64_t CoupleInputForget;
  uint64_t BindFlags;
};
static_assert(sizeof(LstmAttributes) == 140);

#pragma pack(pop)

enum class MatrixTransform : uint64_t { None = 0, Transpose = 1 };

inline bool IsPlain(uint64_t transform) {
  return transform == static_cast<uint64_t>(MatrixTransform::None);
}
inline bool IsTransposed(uint64_t transform) {
  return transform == static_cast<uint64_t>(MatrixTransform::Transpose);
}
// None or a transpose: the kernel choice takes any other value for a transpose of both operands.
inline bool IsKnownTransform(uint64_t transform) {
  return IsPlain(transform) || IsTransposed(transform);
}

// The matrix axes of a four-dimensional tensor.
inline constexpr uint32_t AxisH = 2, AxisW = 3;

struct GemmAttributes {
  uint64_t Precision;
  uint64_t ATransform;
  uint64_t BTransform;
  float Alpha;
  float Beta;
  OptionalActivation Activation;
  uint64_t BindFlags;
};
static_assert(sizeof(GemmAttributes) == 64);

struct GemmDesc {
  MetaCommandTensorDesc ADesc;
  MetaCommandTensorDesc BDesc;
  Optional<MetaCommandTensorDesc> CDesc;
  MetaCommandTensorDesc OutputDesc;
  GemmAttributes Attributes;
};
static_assert(sizeof(GemmDesc) == 712);
static_assert(offsetof(GemmDesc, OutputDesc) == 488);
static_assert(offsetof(GemmDesc, Attributes.Activation.IsNull) == 696);

struct MvnDesc {
  static constexpr size_t RecordSize = 716;

  MetaCommandTensorDesc InputDesc;
  Optional<MetaCommandTensorDesc> ScaleDesc;
  Optional<MetaCommandTensorDesc> BiasDesc;
  MetaCommandTensorDesc OutputDesc;
  MvnAttributes Attributes;
};
static_assert(offsetof(MvnDesc, Attributes) + sizeof(MvnAttributes) == MvnDesc::RecordSize);
static_assert(offsetof(MvnDesc, Attributes.Activation) == 684);
static_assert(offsetof(MvnDesc, Attributes.BindFlags) == 708);

enum class PoolingFunction : uint64_t { Average = 0, L2 = 1, Max = 2 };

// The windows of a pooling. Entry 0 of each array is the height axis, entry 1 the width axis.
struct PoolingWindows {
  std::array<uint64_t, 3> Stride;
  std::array<uint64_t, 3> WindowSize;
  std::array<uint64_t, 3> StartPadding;
  std::array<uint64_t, 3> EndPadding;
  uint64_t DimensionCount;
  uint64_t BindFlags;
};

struct PoolingAttributes {
  uint64_t Function;
  uint64_t Precision;
  PoolingWindows Windows;
};

struct PoolingDesc {
  MetaCommandTensorDesc InputDesc;
  MetaCommandTensorDesc OutputDesc;
  PoolingAttributes Attributes;
};
static_assert(sizeof(PoolingDesc) == 448);

enum class LstmDirection : uint64_t { Forward = 0, Backward = 1, Both = 2 };

// Its tensors in the order in which the record, the parameter tables and the queries list them.
template <class Tensor>
struct LstmTensors {
  Tensor InputDesc;
  Tensor WeightDesc;
  Tensor RecurrenceDesc;
  Optional<Tensor> BiasDesc;
  Optional<Tensor> HiddenInitDesc;
  Optional<Tensor> CellMemInitDesc;
  Optional<Tensor> SequenceLengthsDesc;
  Optional<Tensor> PeepholeDesc;
  Optional<Tensor> SingleOutputDesc;
  Optional<Tensor> SequenceOutputDesc;
  Optional<Tensor> CellSingleOutputDesc;
};

struct LstmDesc {
  static constexpr size_t RecordSize = 1964;

  LstmTensors<MetaCommandTensorDesc> Tensors;
  LstmAttributes Attributes;
};
static_assert(offsetof(LstmDesc, Attributes) + sizeof(LstmAttributes) == LstmDesc::RecordSize);
static_assert(offsetof(LstmDesc, Tensors.CellSingleOutputDesc.IsNull) == 1816);
static_assert(offsetof(LstmDesc, Attributes.Direction) == 1928);
static_assert(offsetof(LstmDesc, Attributes.BindFlags) == 1956);

enum class ConvolutionDirection : uint64_t { Forward = 0, Backward = 1 };

// Entry 0 of the spatial arrays is the height axis, entry 1 the width axis.
struct ConvolutionAttributes {
  uint64_t Mode;  // 1 is cross-correlation.
  uint64_t Direction;
  uint64_t Precision;
  std::array<uint64_t, 3> Stride;
  std::array<uint64_t, 3> Dilation;
  std::array<uint64_t, 3> StartPadding;
  std::array<uint64_t, 3> EndPadding;
  uint64_t DimensionCount;
  std::array<uint64_t, 5> OutputPadding;
  uint64_t GroupCount;
  OptionalActivation Activation;
  uint64_t BindFlags;
};
static_assert(sizeof(ConvolutionAttributes) == 208);

struct ConvolutionDesc {
  MetaCommandTensorDesc InputDesc;
  MetaCommandTensorDesc FilterDesc;
  Optional<MetaCommandTensorDesc> BiasDesc;
  MetaCommandTensorDesc OutputDesc;
  ConvolutionAttributes Attributes;
};
static_assert(sizeof(ConvolutionDesc) == 856);

// The legacy records, which creation converts into the current ones.

struct LegacyGemmDesc {
  LegacyTensorDesc DescA;
  LegacyTensorDesc DescB;
  Optional<LegacyTensorDesc> DescC;
  LegacyTensorDesc DescOut;
  GemmAttributes Attributes;  // Precision, TransA, TransB and the rest, in the current order.
};
static_assert(sizeof(LegacyGemmDesc) == 520);

struct LegacyPoolingDesc {
  uint64_t Function;
  LegacyTensorDesc DescIn;
  LegacyTensorDesc DescOut;
  uint64_t Precision;
  PoolingWindows Windows;

  // With the missing strides of both tensors filled.
  PoolingDesc ToCurrent() const;
};
static_assert(sizeof(LegacyPoolingDesc) == 352);

struct LegacyConvolutionDesc {
  LegacyTensorDesc DescIn;
  LegacyTensorDesc DescFilter;
  Optional<LegacyTensorDesc> DescBias;
  LegacyTensorDesc DescOut;
  ConvolutionAttributes Attributes;  // Under the same names, without the prefix.

  ConvolutionDesc ToCurrent() const;
};
static_assert(sizeof(LegacyConvolutionDesc) == 664);
inline constexpr size_t LegacyConvolutionDescSize = sizeof(LegacyConvolutionDesc);

// The bytes of a record that the runtime passes, without any padding behind them.
template <class Record>
constexpr size_t RecordSizeOf() {
  if constexpr (requires { Record::RecordSize; }) {
    return Record::RecordSize;
  } else {
    return sizeof(Record);
  }
}

}  // namespace TORVA
