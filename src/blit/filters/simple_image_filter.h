// The simple image filter, the second of a device's optional image filters. When a list closes it
// filters each slice of an eligible resource that the list used into an intermediate texture, with
// the strength that the adapter's settings give it, and copies the result back.
//
// Its objects are created once with the device and only read afterwards. Lists that close with the
// same resource at once share its record: the filter's mutex guards the record's residency request.

#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "blit/filters/filter_client.h"
#include "device/image_filter.h"

namespace TORVA {

class SimpleImageFilter final : public ImageFilter {
 public:
  static constexpr uint32_t ProgramCount = 3;
  // The views of one slice: the resource's and the intermediate's UAVs, then their SRVs.
  static constexpr uint32_t SlotsPerSlice = 4;
  static constexpr uint32_t MaxSlices = 2;
  static constexpr size_t RecordSize = 240;

  enum class Mode : uint32_t { Plain, Exponential };

  SimpleImageFilter(const SubObjectSetup& setup, uint32_t strength);
  ~SimpleImageFilter();

  static constexpr size_t GetPrivateSize() { return sizeof(SimpleImageFilter); }
  // Answers whether the filter is ready. If not, it has destroyed itself.
  static bool Create(const SubObjectSetup& setup, void* storage, uint32_t strength);
  static void Destroy(void* storage) noexcept;
  // Builds the filter's objects, and answers whether it is ready.
  bool Initialize();
  static ImageFilter* AsFilter(void* storage) { return static_cast<SimpleImageFilter*>(storage); }

  size_t GetResourcePrivateSize() const override { return RecordSize; }
  bool OnResourceCreated(D3D10DDI_HRESOURCE hResource, const ResourceArgs& args,
                         void* storage) override;
  void ReleaseResourceData(void* record) noexcept override;
  bool Serves(const Resource& resource) const override;
  void OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) override;

 private:
  struct Record;

  void BuildObjects();
  bool BuildRecord(Record& record) const;
  void Release(Record& record) noexcept;
  void OnCommandListClose(Record& record, D3D12DDI_HCOMMANDLIST hList);
  void MakeResident(Record& record);

  ImageFilterDdiClient m_client;
  std::array<FilterProgram, ProgramCount> m_programs{};
  const uint32_t m_strength;
  D3D12DDI_HROOTSIGNATURE m_rootSignature{};
  HandleBlock<8> m_block;
  bool m_initialized = false;
  std::mutex m_mutex;
};

}  // namespace TORVA
