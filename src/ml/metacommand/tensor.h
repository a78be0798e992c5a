// The tensor description that every metacommand record carries, and what the operators derive from
// it: its layout, its missing strides, its element count and the bytes that it reaches.
//
// The records come from the application, so every rule reads at most the five entries of each
// array, whatever DimensionCount claims.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace TORVA {

inline constexpr uint32_t MaxTensorDimensions = 5;

enum class TensorDataType : uint64_t { Float32 = 0, Float16 = 1, Uint32 = 2 };

// What Flags says of where a tensor's data lives.
enum class TensorFlags : uint64_t {
  None = 0,
  Static = 1,
  Managed = 2,  // In the metacommand's persistent resource, placed there at initialisation.
};

enum class TensorLayout : uint64_t { Nchw = 0, Nhcw = 1, Nhwc = 2, Other = 3 };

using TensorExtents = std::array<uint64_t, MaxTensorDimensions>;

// The form of the current records, 160 bytes.
struct MetaCommandTensorDesc {
  uint64_t DataType;
  uint64_t Flags;
  uint64_t DimensionCount;
  TensorExtents Size;
  TensorExtents Stride;  // In elements. 0 on a dimension of size 1 leaves it to be filled.
  TensorExtents StrideAlignment;
  uint64_t BaseAlignmentInBytes;
  uint64_t PhysicalSizeInElements;

  bool Is(TensorFlags flags) const { return Flags == static_cast<uint64_t>(flags); }
  bool IsManaged() const { return Is(TensorFlags::Managed); }
  // Static or managed: data that is placed once and kept, rather than bound at each execution.
  // Sizing and recording both ask this, so that they cannot disagree on a tensor.
  bool IsKept() const { return Is(TensorFlags::Static) || Is(TensorFlags::Managed); }
  bool HasKnownFlags() const { return Flags <= static_cast<uint64_t>(TensorFlags::Managed); }
  // The dimensions that the rules look at: DimensionCount, but never more than the arrays hold.
  uint32_t UsedDimensions() const;
  bool IsDegenerate(uint32_t dimension) const {
    return Size[dimension] == 1 && Stride[dimension] == 0;
  }

  TensorLayout GetLayout() const;
  // Fills the strides of degenerate dimensions in the order of the layout. A stride that does not
  // fit 64 bits is refused with E_INVALIDARG.
  void ResolveStrides();

  uint64_t GetNumElements() const;
  // The figures that size the tensor's memory. They are refused with E_INVALIDARG when they do not
  // fit 64 bits.
  // 1 + the sum of (Size - 1) x Stride, the elements from the first to the last one reached.
  uint64_t Span() const;
  // The largest Size x Stride, at least 1.
  uint64_t Reach() const;
  // The product of the sizes, as GetNumElements, but refused rather than wrapped.
  uint64_t CheckedElementCount() const;
  uint64_t SpanBytes() const;
  uint64_t ReachBytes() const;
  // What a copy of the tensor kept in a persistent resource takes: the span that the copy writes,
  // or the reach where that is larger, as those copies have always been counted.
  uint64_t KeptBytes() const;
  uint64_t ElementSize() const;
  // A dimension of a size other than 1 that all its elements share.
  bool IsBroadcasted() const;
  // Whether every stride within DimensionCount is a whole multiple of its non-zero alignment.
  bool HasAlignedStrides() const;
};
static_assert(sizeof(MetaCommandTensorDesc) == 160);
static_assert(offsetof(MetaCommandTensorDesc, Stride) == 64);
static_assert(offsetof(MetaCommandTensorDesc, PhysicalSizeInElements) == 152);

// The form of the legacy records, 112 bytes. Its layout field is not carried over.
struct LegacyTensorDesc {
  uint64_t DataType;
  uint64_t Layout;
  uint64_t Flags;
  uint64_t DimensionCount;
  TensorExtents Size;
  TensorExtents Stride;

  MetaCommandTensorDesc ToCurrent() const;
};
static_assert(sizeof(LegacyTensorDesc) == 112);

// The form in which the support queries describe a tensor: the leading words of the current form.
// Its strides are either all 0, for a packed tensor, or explicit, which counts as broadcast.
struct ShortTensorDesc {
  uint64_t DataType;
  uint64_t Flags;
  uint64_t DimensionCount;
  TensorExtents Size;
  TensorExtents Stride;

  bool IsManaged() const { return Flags == static_cast<uint64_t>(TensorFlags::Managed); }
  uint32_t UsedDimensions() const;
  uint64_t GetNumElements() const;
  bool IsBroadcasted() const;
  bool HasStrides() const { return IsBroadcasted(); }
  // The elements that a binding must hold: the product of the sizes of the dimensions with a
  // stride, 1 for a count that is not positive, 0 without dimensions. A product that does not fit
  // is refused with E_INVALIDARG.
  uint64_t PhysicalSize() const;
  // The form that creation would hold: the tensor's own strides, or packed NCHW strides for one
  // without, which has the same span in any packed layout. Strides that do not fit 64 bits are
  // refused with E_INVALIDARG.
  MetaCommandTensorDesc ToCurrent() const;
};
static_assert(sizeof(ShortTensorDesc) == 104);

// By data type 0 to 7; 0 above.
uint64_t ElementSizeOf(uint64_t dataType);

// 1 + the sum of (Size - 1) x Stride over the first `dimensions` entries, refused with E_INVALIDARG
// when it does not fit.
uint64_t SpanOf(const TensorExtents& size, const TensorExtents& stride, uint32_t dimensions);

constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace TORVA
