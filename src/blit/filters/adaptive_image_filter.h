// The adaptive image filter, the first of a device's optional image filters. When a list closes it
// analyses each slice of an eligible resource that the list used, lets the GPU size a second pass
// and a write-back pass from what it found, and dispatches those two indirectly. The write-back
// writes the resource in place, which starts and ends the chain in the common state.
//
// Its objects are created once with the device and only read afterwards. Each resource's record is
// touched by the lists that close with it, which may close at once: the filter's mutex guards the
// residency requests, once for the filter's own objects and once for each record.

#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "blit/filters/filter_client.h"
#include "device/image_filter.h"

namespace TORVA {

class AdaptiveImageFilter final : public ImageFilter {
 public:
  static constexpr uint32_t ProgramCount = 8;
  // The views of one slice: the resource's UAV, the five intermediates', the argument buffer's and
  // the resource's SRV.
  static constexpr uint32_t SlotsPerSlice = 8;
  static constexpr uint32_t MaxSlices = 2;
  static constexpr size_t RecordSize = 384;

  enum class Mode : uint32_t { Float, Exponential, Unorm, Uint };

  explicit AdaptiveImageFilter(const SubObjectSetup& setup);
  ~AdaptiveImageFilter();

  static constexpr size_t GetPrivateSize() { return sizeof(AdaptiveImageFilter); }
  // Answers whether the filter is ready. If not, it has destroyed itself.
  static bool Create(const SubObjectSetup& setup, void* storage, uint32_t value);
  static void Destroy(void* storage) noexcept;
  // Builds the filter's objects, and answers whether it is ready.
  bool Initialize();
  static ImageFilter* AsFilter(void* storage) { return static_cast<AdaptiveImageFilter*>(storage); }

  size_t GetResourcePrivateSize() const override { return RecordSize; }
  bool OnResourceCreated(D3D10DDI_HRESOURCE hResource, const ResourceArgs& args,
                         void* storage) override;
  void ReleaseResourceData(void* record) noexcept override;
  bool Serves(const Resource& resource) const override;
  void OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) override;

  Mode SelectMode(Format format) const;

 private:
  struct Record;

  // Both passes of the set-up over the same list of objects.
  void BuildObjects(HandleBlock<32>& block);
  bool BuildRecord(Record& record, HandleBlock<16>& block) const;
  void Release(Record& record) noexcept;
  void OnCommandListClose(Record& record, D3D12DDI_HCOMMANDLIST hList);
  void MakeResident(Record& record);

  ImageFilterDdiClient m_client;
  std::array<FilterProgram, ProgramCount> m_programs{};
  D3D12DDI_HROOTSIGNATURE m_rootSignature{};
  D3D12DDI_HCOMMANDSIGNATURE m_commandSignature{};
  FilterResource m_argumentBuffer;
  D3D12DDI_HDESCRIPTORHEAP m_sharedHeap{};
  D3D12DDI_CPU_DESCRIPTOR_HANDLE m_argumentView{};
  uint32_t m_descriptorSize = 0;
  HandleBlock<32> m_block;
  bool m_initialized = false;
  std::mutex m_mutex;
  bool m_sharedResident = false;
};

}  // namespace TORVA
