/*
 * Derives from a tensor description its layout, its missing strides, its element counts and the
 * memory it covers. GetLayout tries the stride orders of one table through AcceptsOrder, and
 * ResolveStrides uses the answer to pick a fill order from another. Span and Reach measure in
 * elements, the byte methods scale them by the element size, and KeptBytes takes the larger. The
 * older and shorter descriptions come to the same methods through ToCurrent, which rewrites them
 * in the current form.
 */
#include "ml/metacommand/tensor.h"

#include <algorithm>
#include <span>

#include "base/checked.h"

namespace TORVA {
namespace {

using DimensionOrder = std::array<uint32_t, MaxTensorDimensions>;

// The orders, outermost first, that the classifier tries, with the layout each one stands for.
struct LayoutTrial {
  TensorLayout Layout;
  DimensionOrder Order4;
  DimensionOrder Order5;
};
constexpr LayoutTrial LayoutTrials[] = {
    {TensorLayout::Nchw, {0, 1, 2, 3}, {0, 1, 2, 3, 4}},
    {TensorLayout::Nhwc, {0, 2, 3, 1}, {0, 2, 3, 4, 1}},
    {TensorLayout::Nhcw, {0, 2, 1, 3}, {0, 2, 3, 1, 4}},
};

// The orders in which missing strides are filled. Five-dimensional NHCW differs from its trial.
constexpr DimensionOrder FillOrders4[] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 2, 3, 1}};
constexpr DimensionOrder FillOrders5[] = {{0, 1, 2, 3, 4}, {0, 3, 2, 1, 4}, {0, 2, 3, 4, 1}};

bool AcceptsOrder(const MetaCommandTensorDesc& desc, const DimensionOrder& order, uint32_t count) {
  uint32_t first = 0;
  while (first < count && desc.IsDegenerate(order[first])) ++first;
  // With every dimension degenerate nothing contradicts the order, so the first trial, NCHW, wins.
  if (first == count) return true;

  const auto stride = [&](uint32_t position) { return desc.Stride[order[position]]; };
  uint64_t running = stride(first);
  for (uint32_t k = first; k + 1 < count; ++k) {
    if (count == 4) {
      // A degenerate dimension leaves the stride of the last real one in place, so its own 0 is
      // not what the next stride is measured against. Equal strides pass.
      if (!desc.IsDegenerate(order[k])) running = stride(k);
      if (running < stride(k + 1)) return false;
    } else {
      // Five dimensions: a degenerate dimension is stepped over, and the next one compares with
      // the stride that was stepped onto.
      if (desc.IsDegenerate(order[k])) continue;
      if (running < stride(k + 1)) return false;
      running = stride(k + 1);
    }
  }
  return true;
}

// Both forms of description share these.
template <class Tensor>
uint32_t UsedDimensionsOf(const Tensor& tensor) {
  // The minimum is taken in 64 bits, before narrowing: a count of 2^32 + 1 gives 5, where casting
  // first would give 1.
  return static_cast<uint32_t>(std::min<uint64_t>(tensor.DimensionCount, MaxTensorDimensions));
}

// The current form of an older or shorter one, with unit stride alignments.
template <class Tensor>
MetaCommandTensorDesc CurrentFormOf(const Tensor& tensor, uint64_t baseAlignment) {
  return {.DataType = tensor.DataType,
          .Flags = tensor.Flags,
          .DimensionCount = tensor.DimensionCount,
          .Size = tensor.Size,
          .Stride = tensor.Stride,
          .StrideAlignment = {1, 1, 1, 1, 1},
          .BaseAlignmentInBytes = baseAlignment,
          .PhysicalSizeInElements = 0};
}

template <class Tensor>
uint64_t NumElementsOf(const Tensor& tensor) {
  // Without this test a description of no dimensions would count 1 element, the empty product.
  if (tensor.DimensionCount == 0) return 0;
  uint64_t count = 1;
  for (uint32_t i = 0; i < UsedDimensionsOf(tensor); ++i) count *= tensor.Size[i];
  return count;
}

}  // namespace

uint64_t ElementSizeOf(uint64_t dataType) {
  constexpr uint64_t Sizes[] = {4, 2, 4, 4, 2, 2, 1, 1};
  // A type of 8 or more gives 0, which makes the byte figures built on it 0 as well.
  return dataType < std::size(Sizes) ? Sizes[dataType] : 0;
}

uint64_t SpanOf(const TensorExtents& size, const TensorExtents& stride, uint32_t dimensions) {
  if (dimensions == 0) return 0;
  // Sizes {2, 3} with strides {4, 1} give 1 + 1 x 4 + 2 x 1 = 7. The test for size 0 also keeps
  // size - 1 from wrapping.
  uint64_t span = 1;
  for (uint32_t i = 0; i < dimensions; ++i) {
    // A size of 0 reaches nothing along its dimension.
    if (size[i] != 0) span = AddChecked(span, MultiplyChecked(size[i] - 1, stride[i]));
  }
  return span;
}

uint32_t MetaCommandTensorDesc::UsedDimensions() const { return UsedDimensionsOf(*this); }

TensorLayout MetaCommandTensorDesc::GetLayout() const {
  if (DimensionCount != 4 && DimensionCount != 5) return TensorLayout::Other;
  const auto count = static_cast<uint32_t>(DimensionCount);
  for (uint32_t i = 0; i < count; ++i) {
    // A zero stride on a size other than 1 is a broadcast, which no order describes.
    if (Stride[i] == 0 && Size[i] != 1) return TensorLayout::Other;
  }
  // The first order that fits wins, so the table's sequence settles ties. Strides {60, 1, 15, 3}
  // fail NCHW because 1 < 15, then pass NHWC, where they read 60, 15, 3, 1.
  for (const LayoutTrial& trial : LayoutTrials) {
    if (AcceptsOrder(*this, count == 4 ? trial.Order4 : trial.Order5, count)) return trial.Layout;
  }
  return TensorLayout::Other;
}

void MetaCommandTensorDesc::ResolveStrides() {
  const TensorLayout layout = GetLayout();
  if (layout == TensorLayout::Other) return;
  const auto count = static_cast<uint32_t>(DimensionCount);
  // The enum's value indexes the fill tables, which therefore follow the enum and not the sequence
  // of the trials. Other would index past their end and has to leave first.
  const auto index = static_cast<size_t>(layout);
  const DimensionOrder& order = count == 4 ? FillOrders4[index] : FillOrders5[index];
  // Runs from the innermost dimension outwards, so the inner stride is already filled when an
  // outer one needs it. NCHW sizes {1, 3, 4, 5} with strides {0, 20, 5, 1} get 3 x 20 = 60 for
  // dimension 0.
  for (uint32_t i = count; i >= 1; --i) {
    const uint32_t dimension = order[i - 1];
    if (!IsDegenerate(dimension)) continue;
    const uint32_t inner = i < count ? order[i] : 0;
    Stride[dimension] = i == count ? 1 : MultiplyChecked(Size[inner], Stride[inner]);
  }
}

uint64_t MetaCommandTensorDesc::GetNumElements() const { return NumElementsOf(*this); }

uint64_t MetaCommandTensorDesc::Span() const { return SpanOf(Size, Stride, UsedDimensions()); }

uint64_t MetaCommandTensorDesc::Reach() const {
  if (DimensionCount == 0) return 0;
  uint64_t reach = 1;
  for (uint32_t i = 0; i < UsedDimensions(); ++i) {
    // Sizes {2, 3} with strides {4, 1} give 8, one more than their span, since the padding after
    // the last row counts here.
    reach = std::max(reach, MultiplyChecked(Size[i], Stride[i]));
  }
  return reach;
}

uint64_t MetaCommandTensorDesc::CheckedElementCount() const {
  if (DimensionCount == 0) return 0;
  uint64_t count = 1;
  for (uint32_t i = 0; i < UsedDimensions(); ++i) count = MultiplyChecked(count, Size[i]);
  return count;
}

uint64_t MetaCommandTensorDesc::SpanBytes() const { return MultiplyChecked(ElementSize(), Span()); }

uint64_t MetaCommandTensorDesc::ReachBytes() const {
  return MultiplyChecked(ElementSize(), Reach());
}

// Neither figure bounds the other: sizes {2, 2} with strides {1, 1} have a span of 3 but a reach
// of 2.
uint64_t MetaCommandTensorDesc::KeptBytes() const { return std::max(SpanBytes(), ReachBytes()); }

uint64_t MetaCommandTensorDesc::ElementSize() const { return ElementSizeOf(DataType); }

bool MetaCommandTensorDesc::IsBroadcasted() const {
  // Only the low 32 bits are judged, as a signed value: a count of 2^31 or 2^32 answers false
  // before any stride is read.
  if (static_cast<int32_t>(DimensionCount) <= 0) return false;
  for (uint32_t i = 0; i < UsedDimensions(); ++i) {
    if (Stride[i] == 0 && Size[i] != 1) return true;
  }
  return false;
}

bool MetaCommandTensorDesc::HasAlignedStrides() const {
  for (uint32_t i = 0; i < UsedDimensions(); ++i) {
    // The test for 0 comes first because the remainder would otherwise divide by zero.
    if (StrideAlignment[i] == 0 || Stride[i] % StrideAlignment[i] != 0) return false;
  }
  return true;
}

uint32_t ShortTensorDesc::UsedDimensions() const { return UsedDimensionsOf(*this); }
uint64_t ShortTensorDesc::GetNumElements() const { return NumElementsOf(*this); }

bool ShortTensorDesc::IsBroadcasted() const {
  if (static_cast<int32_t>(DimensionCount) <= 0) return false;
  for (uint32_t i = 0; i < UsedDimensions(); ++i) {
    // Unlike the current form, one non-zero stride is enough here, whatever the size.
    if (Stride[i] != 0) return true;
  }
  return false;
}

uint64_t ShortTensorDesc::PhysicalSize() const {
  if (DimensionCount == 0) return 0;
  if (static_cast<int32_t>(DimensionCount) <= 0) return 1;
  uint64_t size = 1;
  // Sizes {2, 3, 4, 5} with strides {0, 20, 5, 1} give 60: the first dimension is shared and adds
  // nothing.
  for (uint32_t d = 0; d < UsedDimensions(); ++d) {
    if (Stride[d] != 0) size = MultiplyChecked(size, Size[d]);
  }
  return size;
}

MetaCommandTensorDesc ShortTensorDesc::ToCurrent() const {
  MetaCommandTensorDesc desc = CurrentFormOf(*this, 0);
  const uint32_t count = UsedDimensions();
  // Leaving on a count of 0 also keeps count - 1 below from wrapping.
  if (HasStrides() || count == 0) return desc;
  desc.Stride[count - 1] = 1;
  // Each stride is the product of all sizes inside it: {2, 3, 4, 5} becomes {60, 20, 5, 1}.
  for (uint32_t i = count - 1; i-- > 0;) {
    desc.Stride[i] = MultiplyChecked(desc.Stride[i + 1], Size[i + 1]);
  }
  return desc;
}

MetaCommandTensorDesc LegacyTensorDesc::ToCurrent() const {
  MetaCommandTensorDesc desc = CurrentFormOf(*this, 4);
  // Measured on the strides as they came, before any ResolveStrides, so a degenerate dimension
  // adds nothing.
  desc.PhysicalSizeInElements = desc.Reach();
  return desc;
}

}  // namespace TORVA
