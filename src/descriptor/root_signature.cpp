/*
 * Builds what a root signature needs beyond its description: static samplers written to device
 * memory, and the compiler's layout of the root arguments. BuildLayout runs once from the
 * constructor and places the samplers first, because the layout request carries their encoded
 * pointers. EncodeTable later uses the same compiler table to turn a heap handle into a root
 * argument.
 */
#include "descriptor/root_signature.h"

#include <mutex>

#include "descriptor/sampler.h"
#include "device/device.h"

namespace TORVA {
namespace {

// The size of a slot, padding included, is both the stride and the alignment of the reservation
// below.
struct StaticSamplerSlot {
  hw::SamplerState State;
  std::array<uint32_t, 4> Padding{};
};

// The slots stay taken for the life of the device.
StreamPosition ReserveSamplerSlots(Device& device, size_t count) {
  ChunkList& chunks = device.RootSignatureMemory.Chunks;
  // The chunk list belongs to the device, so signatures created on several threads would otherwise
  // race for it.
  std::scoped_lock lock(chunks.Mutex());
  return chunks.ReserveAligned(count * sizeof(StaticSamplerSlot), sizeof(StaticSamplerSlot));
}

}  // namespace

RootSignature::OwnedLayout::OwnedLayout(Device& device) : Compiler(device.Compiler()) {}

// m_layout is complete before BuildLayout starts, so an exception there still leads here.
RootSignature::OwnedLayout::~OwnedLayout() {
  Guard([&] { Compiler.ReleaseRootLayout(&Record); });
}

uint32_t RootSignature::EncodeTable(uint32_t parameter,
                                    D3D12DDI_GPU_DESCRIPTOR_HANDLE start) const {
  const DescriptorRange* first = Parameters()[parameter].DescriptorTable.DescriptorRanges;
  // Direct3D 12 does not let samplers share a table with other descriptors, so the first range
  // speaks for all. A table without a range pointer is encoded as one of resources.
  const bool ofSamplers = first && first->RangeType == DescriptorRangeType::Sampler;
  return m_layout.Compiler.Call(&CompilerTable::EncodePointer, Low32(start.Value),
                                ofSamplers ? &SamplerTableEncoding : &ResourceTableEncoding);
}

void RootSignature::BuildLayout(Device& device) {
  PlaceStaticSamplers(device);
  const size_t parameterCount = Parameters().size();
  // A signature without parameters keeps a zeroed layout record and no offsets, but its static
  // samplers are already in place.
  if (parameterCount == 0) return;

  const RootSignatureDesc desc = m_description.Desc();
  const RootLayoutRequest request{
      .Description = &desc,
      .StaticSamplerPointers = desc.NumStaticSamplers ? m_staticSamplerPointers.data() : nullptr,
      .ForApplication = true};
  RootLayout& layout = m_layout.Record;
  m_layout.Compiler.Call(&CompilerTable::CreateRootLayout, &request, &layout);
  if (const uint64_t* offsets = layout.Offsets) {
    // With 3 parameters and 2 extras this copies 5 offsets. Without an array from the compiler,
    // each parameter gets offset 0.
    m_parameterOffsets.assign(offsets, offsets + parameterCount + layout.ExtraCount);
  } else {
    m_parameterOffsets.resize(parameterCount);
  }
}

void RootSignature::PlaceStaticSamplers(Device& device) {
  const std::span samplers = m_description.Samplers();
  m_staticSamplerPointers.reserve(samplers.size());
  const StreamPosition slots = ReserveSamplerSlots(device, samplers.size());
  for (size_t i = 0; i < samplers.size(); ++i) {
    const size_t offset = i * sizeof(StaticSamplerSlot);
    new (slots.Cpu + offset) StaticSamplerSlot{Sampler::EncodeStaticSampler(device, samplers[i])};
    m_staticSamplerPointers.push_back(m_layout.Compiler.Call(
        &CompilerTable::EncodePointer, Low32(slots.GpuVa + offset), &StaticSamplerEncoding));
  }
}

}  // namespace TORVA
