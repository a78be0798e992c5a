/*
 * Lays out a descriptor heap as a header of null descriptors followed by the application's
 * descriptors, and makes the handles that point behind the header. One constructor allocates the
 * block under a policy chosen from type and flags; the other builds the heap in memory lent by its
 * owner. Both set the block's used size to the header size, which the start handles and the
 * null-type fill then take as the offset of the first application descriptor.
 */
#include "descriptor/descriptor_heap.h"

#include "device/device.h"

namespace TORVA {
namespace {

constexpr uint32_t NullSurfaceCount = 5;  // One for each sample count from 1 to 16.

bool IsReadByShaders(DescriptorHeapType type) {
  return type == DescriptorHeapType::CbvSrvUav || type == DescriptorHeapType::Sampler;
}

uint32_t HeaderSize(DescriptorHeapType type) {
  switch (type) {
    case DescriptorHeapType::CbvSrvUav: return NullSurfaceCount * sizeof(hw::SurfaceState);
    case DescriptorHeapType::Sampler: return sizeof(hw::SamplerState);
    default: return 0;
  }
}

// One Direct3D 9 layer gives the size of its largest heaps in bytes.
uint32_t AdjustedCount(const Device& device, const CreateDescriptorHeapArgs& args) {
  constexpr uint32_t SmallestByteCount = 1'000'000;
  const AilFeatureSet& features = device.GetAdapter().AilFeatures;
  // A count below the threshold is taken as a real count even for this layer. With a descriptor
  // size of 64, a request for 1'000'001 becomes 15'626 descriptors.
  const bool inBytes = features.AilD3D9on12.Marker && features.AilOverrideDescriptorSize.Marker &&
                       args.NumDescriptors >= SmallestByteCount;
  return inBytes ? DivideRoundingUp<uint64_t>(args.NumDescriptors, DescriptorSize(args.Type))
                 : args.NumDescriptors;
}

PoolPolicy StorePolicy(const CreateDescriptorHeapArgs& args) {
  // Render-target and depth-stencil heaps stay in host memory even if the shader-visible flag is
  // set.
  if (!IsReadByShaders(args.Type) || !HasAny(args.Flags, DescriptorHeapFlags::ShaderVisible)) {
    return HostPoolPolicy;
  }
  return PageablePoolPolicy(args.Type == DescriptorHeapType::Sampler ? RlmUsage::DynamicState
                                                                     : RlmUsage::SurfaceState);
}

}  // namespace

DescriptorHeap::DescriptorHeap(D3D12DDI_HDESCRIPTORHEAP handle, Device& device,
                               const CreateDescriptorHeapArgs& args)
    : DdiObject(handle),
      m_type(args.Type),
      m_flags(args.Flags),
      m_count(AdjustedCount(device, args)),
      m_id(++device.DescriptorHeapCount),
      m_pool(device, StorePolicy(args)) {
  Require(m_count != 0);
  if (m_type == DescriptorHeapType::CbvSrvUav) {
    Require(args.NumDescriptors <= device.Info().MaxDescriptorCount(), E_OUTOFMEMORY);
  }
  // The count is widened to 64 bits first, so a large heap cannot wrap the product.
  m_block.Init(m_pool, HeaderSize(m_type) + uint64_t{m_count} * DescriptorSize(m_type));
  // This must come before WriteNullSurfaces, which starts its fill at the used size.
  m_block.Used = HeaderSize(m_type);
  if (m_type == DescriptorHeapType::CbvSrvUav) WriteNullSurfaces(device);
  if (m_type == DescriptorHeapType::Sampler) WriteNullSampler();
}

DescriptorHeap::DescriptorHeap(D3D12DDI_HDESCRIPTORHEAP handle, Device& device,
                               const CreateDescriptorHeapArgs& args, const StreamPosition& store)
    : DdiObject(handle),
      m_type(args.Type),
      m_flags(args.Flags),
      m_count(args.NumDescriptors),
      m_id(++device.DescriptorHeapCount),
      m_pool(device, HostPoolPolicy),
      m_borrowed(true) {
  Require(m_count != 0 && m_type == DescriptorHeapType::CbvSrvUav);
  Require(m_count <= device.Info().MaxDescriptorCount(), E_FAIL);
  // The owner's memory must hold at least StoreSize(m_count) bytes from this position on and must
  // outlive the heap's use.
  m_block.CpuBase = store.Cpu;
  m_block.Record = {.GpuVa = store.GpuVa, .CpuVa = store.Cpu, .Size = StoreSize(m_count)};
  m_block.Used = m_block.Limit = HeaderSize(m_type);
  WriteNullSurfaces(device);
}

DescriptorHeap::~DescriptorHeap() {
  // The body runs before m_block is destroyed, so the chunk goes away with an empty record and not
  // with one that names the owner's memory.
  if (m_borrowed) m_block.Record = {};
}

uint64_t DescriptorHeap::StoreSize(uint32_t count) {
  return HeaderSize(DescriptorHeapType::CbvSrvUav) + uint64_t{count} * sizeof(hw::SurfaceState);
}

D3D12DDI_CPU_DESCRIPTOR_HANDLE DescriptorHeap::CpuStart() const {
  // A heap without the CPU-visible flag answers with a null handle.
  if (!HasAny(m_flags, DescriptorHeapFlags::CpuVisible)) return {};
  return {m_block.CpuBase + m_block.Used};
}

D3D12DDI_GPU_DESCRIPTOR_HANDLE DescriptorHeap::GpuStart() const {
  // Blocks are page-aligned, so this leaves the whole low half of a handle to the offset.
  constexpr uint32_t AddressShift = 20;
  const GpuAddress address = Store().GpuVa;
  if (address == 0) return {reinterpret_cast<uintptr_t>(m_block.CpuBase) + m_block.Used};
  // An address of 0x12345000 and a header of 0x140 bytes give 0x1234500000140. Its low 32 bits are
  // the offset from the start of the block, which is what Resolve adds to the CPU base. The other
  // heap types have no header, so their plain address already names the first descriptor.
  return {IsReadByShaders(m_type) ? address << AddressShift | m_block.Used : address};
}

void DescriptorHeap::WriteNullSurfaces(const Device& device) {
  using hw::SurfaceState;
  // The surface at index n stands for 2^n samples, so index 3 serves 8 samples.
  for (uint32_t samplesLog2 = 0; samplesLog2 < NullSurfaceCount; ++samplesLog2) {
    auto& surface = *new (m_block.CpuBase + samplesLog2 * sizeof(SurfaceState)) SurfaceState;
    surface.Set(surface.SamplesLog2, samplesLog2);
  }

  // For applications whose shaders read descriptors that were never written. One byte of each is
  // enough to give it the null type.
  if (!device.GetAdapter().AilFeatures.AilSurfaceStateHeapNullTypeInit.IsEnabled()) return;
  constexpr size_t TypeByte = 3;
  // Byte 3 holds bits 24 to 31. The shifted mask sets all bits of the type field that lie there,
  // and the descriptor's other bytes stay as they were.
  constexpr std::byte NullType{SurfaceState::Type.Mask >> 8 * TypeByte};
  for (uint64_t at = m_block.Used; at + sizeof(SurfaceState) <= m_block.Capacity();
       at += sizeof(SurfaceState)) {
    m_block.CpuBase[at + TypeByte] = NullType;
  }
}

void DescriptorHeap::WriteNullSampler() {
  // This fills the one slot that HeaderSize sets aside before the application's samplers.
  auto& sampler = *new (m_block.CpuBase) hw::SamplerState;
  sampler.Set(sampler.LodClampMagnification, false);
}

}  // namespace TORVA
