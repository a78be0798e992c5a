/*
 * Answers how much memory a resource would take by building temporary layouts and reading their
 * sizes and alignments. QueryAllocationInfo chooses between the full path, which plans every
 * surface as creation does, and the light path, which places a main and perhaps a stencil layout
 * from light records. The descriptions are taken by value where formats get replaced, so the
 * caller's stays as it was. AdjustAllocationInfo works on a record that is already filled, and
 * CalcHelperPrivateSize adds up what the image filters need.
 */
#include "resource/allocation_query.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "device/device.h"
#include "device/image_filter.h"
#include "hw/formats.h"
#include "resource/light_records.h"
#include "resource/planned_layouts.h"

namespace TORVA {
namespace {

// The layout is given back to the library that placed it, so the deleter carries that library,
// which must outlive the layout.
struct ReleaseLightLayout {
  LayoutContext* Library;
  void operator()(RlmLayout* layout) const { Library->ReleaseLayout(layout); }
};
using QueryLayout = std::unique_ptr<RlmLayout, ReleaseLightLayout>;

// Returns null when the library does not accept the record. The deleter does not run for null, so
// callers need only test the pointer.
QueryLayout CreateQueryLayout(LayoutContext& library, const RlmLightRecord& record) {
  RlmLayout* layout = nullptr;
  const RlmStatus status = library.PlaceLayout(record, 0, 0, layout);
  return QueryLayout(Accepted(status) ? layout : nullptr, {&library});
}

// The bytes of the first mip level of one slice, without any padding.
uint64_t TightSizeOf(const ResourceDescription& description) {
  const hw::FormatDesc& format = hw::DescribeFormat(description.Format);
  uint64_t columns = description.Width;
  uint64_t rows = description.Height;
  // Compressed formats are counted in blocks. With 4 by 4 blocks of 64 bits, 10 by 10 texels
  // become 3 by 3 blocks, and 64 * 3 * 3 / 8 gives 72 bytes. The lower bound of 1 keeps a zero
  // extent from making the size 0.
  if (format.IsBlockCompressed()) {
    columns = std::max(DivideRoundingUp(Low32(columns), format.BlockWidth()), 1u);
    rows = std::max(DivideRoundingUp(description.Height, format.BlockHeight()), 1u);
  }
  // Dividing last keeps formats with less than a byte per element from rounding to 0 too early.
  return format.BitsPerElement * columns * rows / 8;
}

}  // namespace

void QueryAllocationInfo(const Device& device, const ResourceDescription& description,
                         const AllocationQuery& query, ResourceAllocation& allocation) {
  const Resource* const placement = description.hPlacement.ObjectOrNull();
  // The light path is taken only for a placement that the library owns; no placement at all leads
  // to the full one. The alignment cap is not handed to the light path.
  if (placement && placement->IsLibraryOwned()) {
    ComputeAllocationInfoLight(device, description, query.Presentable, allocation);
  } else {
    ComputeAllocationInfo(device, description, query, allocation);
  }
}

void ComputeAllocationInfo(const Device& device, ResourceDescription description,
                           const AllocationQuery& query, ResourceAllocation& allocation) {
  // Has to precede the extension request and the format check, which both see the replaced format.
  // Either replacement is enough to mark the layout as sampler feedback.
  bool feedback = ReplaceSamplerFeedbackFormat(description);
  const ExtensionRequest request = ApplyExtensionRequest(description, device, ExtensionUse::Query);
  feedback |= ReplaceSamplerFeedbackFormat(description);  // The record can name such a format too.
  RequireKnownFormat(description);

  const LayoutOptions options{.Presentable = query.Presentable,
                              .SamplerFeedback = feedback,
                              .ExtensionLayout = request.ExtensionLayout,
                              .CompressionForbidden = request.CompressionForbidden};
  const LayoutRules rules = LayoutRules::For(device.GetAdapter(), description.Format);
  const PlannedLayouts layouts(device.Layout(),
                               PlanLayout(description, options, rules, PlanPurpose::SizeQuery));
  if (!layouts.IsComplete()) return;
  layouts.Arrange(description, allocation);

  // The cap only lowers: an alignment of 65536 under a cap of 4096 becomes 4096, and one of 256
  // stays. The sizes are left as they were arranged.
  if (query.AlignmentCap == 0) return;
  for (uint32_t* alignment :
       {&allocation.ResourceDataAlignment, &allocation.AdditionalDataAlignment}) {
    *alignment = Low32(std::min<uint64_t>(*alignment, query.AlignmentCap));
  }
}

void ComputeAllocationInfoLight(const Device& device, ResourceDescription description,
                                bool presentable, ResourceAllocation& allocation) {
  ReplaceSamplerFeedbackFormat(description);
  RequireKnownFormat(description);
  const LightLayoutPlan plan =
      BuildLightLayoutRecord(description, LayoutRules::For(device.GetAdapter(), description.Format),
                             {.Presentable = presentable});

  // Both layouts live until the function returns, which is long enough to measure them. Nothing is
  // written to the allocation before both are known to exist.
  const QueryLayout main = CreateQueryLayout(device.Layout(), plan.Main);
  if (!main) return;
  const QueryLayout stencil =
      plan.Stencil ? CreateQueryLayout(device.Layout(), *plan.Stencil) : nullptr;
  if (plan.Stencil && !stencil) return;
  FillAllocationInfo(description, *main, stencil.get(), allocation);
}

// Without a stencil layout the additional data takes the main alignment, and AdditionalDataSize
// keeps what the caller put there.
void FillAllocationInfo(const ResourceDescription& description, const RlmLayout& main,
                        const RlmLayout* stencil, ResourceAllocation& allocation) {
  allocation.ResourceDataSize = main.Size();
  allocation.ResourceDataAlignment = main.Alignment();
  allocation.AdditionalDataHeaderAlignment = 1;
  allocation.AdditionalDataAlignment = (stencil ? *stencil : main).Alignment();
  if (stencil) allocation.AdditionalDataSize = AlignUp(stencil->Size(), stencil->Alignment());
  // Reads allocation.Layout as input for the new code, so the caller must have set that field
  // beforehand.
  SetLayoutCode(allocation,
                LayoutCodeOf(main.Flags(), description, description.Dimension, allocation.Layout));
}

// Changes the record only while the adapter feature is on. The format is replaced first because
// the tight size depends on it.
uint64_t AdjustAllocationInfo(const Device& device, ResourceDescription description, bool committed,
                              ResourceAllocation& allocation) {
  if (!device.GetAdapter().AilFeatures.D3D12AilReportSmallerResourceDataSize.IsEnabled()) return 0;
  ReplaceSamplerFeedbackFormat(description);

  if (description.Dimension == ResourceDimension::Texture2D &&
      description.Layout == TextureLayout::UndefinedSwizzle) {
    // A 100 by 50 texture with 32 bits per element gets 20000 bytes. Had the record said 65536,
    // the answer would be 45536.
    const uint64_t padded = std::exchange(allocation.ResourceDataSize, TightSizeOf(description));
    return padded - allocation.ResourceDataSize;
  }
  // Every condition has to hold, the last being that the size is exactly the width, with no
  // padding. Such a buffer grows by one alignment, from 65536 to 131072 if both are 65536, and the
  // answer is still 0 because nothing shrank.
  if (committed && description.IsBuffer() && description.Format == Format::Unknown &&
      description.Layout == TextureLayout::RowMajor &&
      description.Flags == (ResourceFlags::ShaderReadable | ResourceFlags::ShaderWritable) &&
      allocation.ResourceDataSize == description.Width) {
    allocation.ResourceDataSize += allocation.ResourceDataAlignment;
  }
  return 0;
}

uint64_t CalcHelperPrivateSize(const Device& device, const ResourceArgs& resource,
                               const HeapArgs* heap) {
  if (!heap || !HasAny(heap->Flags, HeapFlags::Presentable)) return 0;
  uint64_t size = 0;
  for (const ImageFilter* filter : device.SubObjects.FiltersFor(resource.SampleCount)) {
    // Each filter's part is rounded up by itself, not the sum. With an alignment of 8, parts of 12
    // and 20 bytes take 16 + 24 = 40. Empty filter slots are skipped.
    if (filter) size += AlignUp(filter->GetResourcePrivateSize(), ObjectAlignment);
  }
  return size;
}

}  // namespace TORVA
