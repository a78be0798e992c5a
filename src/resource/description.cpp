#include "resource/description.h"

#include <array>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/pending_extension.h"
#include "hw/formats.h"
#include "platform/extension_record.h"

namespace TORVA {
namespace {

// The next entry of a batch record, for each version of the resource arguments.
constinit thread_local std::array<uint32_t, 3> batchCursors{};

Format FeedbackStorageFormat(const ResourceDescription& description) {
  const uint32_t regionWidth = description.FeedbackRegion.Width;
  if (description.Version != ResourceArgsVersion::Ddi12_70 || regionWidth < 8) {
    return Format::R16G16B16A16Unorm;
  }
  return regionWidth < 16 ? Format::R8G8B8A8Unorm : Format::R8G8Unorm;
}

bool AllowsExtensionLayout(const ResourceDescription& description, const Device& device) {
  const bool texture = description.Dimension >= ResourceDimension::Texture1D &&
                       description.Dimension <= ResourceDimension::Texture3D;
  return texture && description.Has(ResourceFlags::ShaderReadable) &&
         description.Layout != TextureLayout::StandardSwizzle &&
         !device.Layout().IsPlanar(hw::DescribeFormat(description.Format).RlmFormat);
}

ExtensionRequest ApplyPlacementRecord(const ExtensionRecord& record,
                                      ResourceDescription& description, const Device& device) {
  const auto format = record.Read<Format>(ResourcePlacementRecord::Format);
  if (format != Format::Unknown) description.Format = format;
  const bool wanted = record.Read<uint32_t>(ResourcePlacementRecord::WantsExtensionLayout) != 0;
  return {.ExtensionLayout = wanted && AllowsExtensionLayout(description, device)};
}

ExtensionRequest ApplyOptionsRecord(const ExtensionRecord& record,
                                    ResourceDescription& description) {
  if (record.Read<uint32_t>(ResourceOptionsRecord::OverridesMipLevels) != 0) {
    description.MipLevels = record.ReadOrZero<uint16_t>(ResourceOptionsRecord::MipLevels);
  }
  return {.CompressionForbidden =
              record.Read<uint32_t>(ResourceOptionsRecord::ForbidsCompression) != 0};
}

ExtensionRequest TakeBatchEntry(const ExtensionRecord& record, uint32_t& cursor) {
  const auto count = record.Read<uint32_t>(ExtensionList::Count);
  if (cursor >= count) return {};
  const uint64_t entry = ExtensionList::Entries + uint64_t{cursor} * ResourceBatchRecord::EntrySize;
  const auto forbidden =
      record.Read<uint32_t>(entry + ResourceBatchRecord::EntryForbidsCompression);
  cursor = (cursor + 1) % count;
  return {.CompressionForbidden = forbidden != 0};
}

}  // namespace

bool ReplaceSamplerFeedbackFormat(ResourceDescription& description) {
  if (!IsSamplerFeedback(description.Format)) return false;
  description.Format = FeedbackStorageFormat(description);
  return true;
}

void RequireKnownFormat(const ResourceDescription& description) {
  Require(hw::IsFormatInRange(description.Format) &&
          description.Dimension <= ResourceDimension::Texture3D);
}

ExtensionRequest ApplyExtensionRequest(ResourceDescription& description, const Device& device,
                                       ExtensionUse use) {
  using enum ExtensionFunction;
  if (const auto record = PendingExtension::Find(ResourcePlacement, ResourcePlacement2)) {
    return ApplyPlacementRecord(*record, description, device);
  }
  const auto record = PendingExtension::Find(ResourceOptions, ResourceBatch);
  if (!record) return {};
  if (use == ExtensionUse::Creation) PendingExtension::Clear();
  if (record->Function() == ResourceOptions) return ApplyOptionsRecord(*record, description);

  uint32_t& cursor = batchCursors[ToUnderlying(description.Version)];
  const ExtensionRequest request = TakeBatchEntry(*record, cursor);
  if (use == ExtensionUse::Creation) cursor = 0;
  return request;
}

}  // namespace TORVA
