/*
 * Rewrites the root arguments of a compute kernel into the form that its binding rules ask for.
 * PrepareComputeBindings first sees to it that the interface descriptor may still change, then has
 * BindingPreparer copy the root block into a vector that the list owns and apply the rules to that
 * copy in a fixed order. Arguments are read from the untouched source block, surfaces from the CPU
 * side of the bound resource heap, and copies of surfaces go to the dynamic state heap. The answer
 * is a view of the list's vector, so the next preparation overwrites it.
 */
#include "draw/compute_bindings.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "commandlist/compute_commands.h"
#include "commandlist/dynamic_state_heap.h"
#include "draw/root_arguments.h"

namespace TORVA {
namespace {

// The offsets of the parameters that name descriptors.
std::span<const uint64_t> DescriptorParameters(const RootSignature* signature) {
  // The test keeps size() - 1 from wrapping below zero. Of three parameters, the offsets of the
  // second and third remain.
  if (!signature || signature->Parameters().empty()) return {};
  return signature->ParameterOffsets().subspan(1, signature->Parameters().size() - 1);
}

class BindingPreparer {
 public:
  BindingPreparer(CommandList& list, const BindingPreparation& rules)
      : m_list(list),
        m_rules(rules),
        m_parameters(DescriptorParameters(list.ComputeArguments.Signature)),
        m_source(list.ComputeArguments.Block.Cpu, RootBlockSize(list.ComputeArguments.Signature)),
        m_block(list.Dispatch.PreparedArguments),
        m_descriptor(list.Compute.CurrentDescriptor()) {}

  // The order matters: the read length is taken once the block has its final layout from the
  // binding table step, and before ApplyPatches, so it does not count an appended fixed block.
  Bytes Run() {
    m_block.assign(m_source.begin(), m_source.end());
    if (m_rules.ConvertTableOffsets) {
      for (const uint64_t parameter : m_parameters) Put<uint64_t>(parameter, TableValue(parameter));
    }
    if (m_list.Heaps.Resources()) {
      if (m_rules.Mode == BindingMode::SurfaceAddresses) PassSurfaceAddresses();
      if (m_rules.Mode == BindingMode::BindingTable) PassBindingTable();
    }
    if (m_rules.SetReadLengths) {
      m_descriptor.Set(m_descriptor.PerThreadReadLength, 1);
      m_descriptor.Set(m_descriptor.CrossThreadReadLength, m_block.size() / ConstantUnitBytes);
    }
    ApplyPatches();
    return m_block;
  }

 private:
  // What would land behind the block is never read.
  template <class T>
  void Put(uint64_t offset, T value) {
    // A value that straddles the end is cut: eight bytes at offset 60 of a 64-byte block store
    // four.
    if (offset < m_block.size())
      std::memcpy(&m_block[offset], &value, std::min(sizeof value, m_block.size() - offset));
  }

  // Reads the source and not m_block, so the answer stays the same after Put has changed the block
  // or KeepOnlyBufferArguments has cleared it.
  uint32_t TableValue(uint64_t parameter) const {
    const auto value = BoundedReader(m_source).ReadAt<uint32_t>(parameter);
    return m_rules.ConvertTableOffsets ? value / sizeof(hw::SurfaceState) : value;
  }

  // Needs a bound resource heap, which Run tests before it takes either path that leads here.
  hw::SurfaceState SurfaceOf(uint64_t parameter) const {
    const AllocationInfo& heap = m_list.Heaps.Resources()->Store();
    return BoundedReader({heap.CpuVa, heap.Size}).ReadAt<hw::SurfaceState>(TableValue(parameter));
  }

  bool IsBuffer(uint64_t parameter) const {
    return SurfaceOf(parameter).Get(hw::SurfaceState::Type) == hw::SurfaceType::Buffer;
  }

  void PassSurfaceAddresses() {
    for (const uint64_t parameter : m_parameters) {
      const hw::SurfaceState surface = SurfaceOf(parameter);
      StoreUnaligned(DynamicStateHeap::AllocateSurfaceState(m_list).Cpu, surface);
      // The argument keeps its place in the block, but now holds the address out of the surface
      // state.
      Put(parameter, hw::CanonicalAddress(surface.Get(surface.Address)));
    }
  }

  // Entry i of the table belongs to the i-th descriptor parameter and points to a copy of its
  // surface in the dynamic state heap.
  void PassBindingTable() {
    const auto count = static_cast<uint32_t>(m_parameters.size());
    const StreamPosition table = DynamicStateHeap::AllocateBindingTable(m_list, count);
    for (uint32_t i = 0; i < count; ++i) {
      const StreamPosition copy = DynamicStateHeap::AllocateSurfaceState(m_list);
      StoreUnaligned(copy.Cpu, SurfaceOf(m_parameters[i]));
      StoreUnaligned(table.Cpu + i * sizeof(BindingTableEntry), BindingTableEntryFor(copy));
    }

    // Where the rules want no count, 0 is written, so that none stays behind from an earlier
    // kernel.
    m_descriptor.Set(m_descriptor.BindingTableEntries, m_rules.SetBindingTableCount ? count : 0);
    m_descriptor.Set(m_descriptor.BindingTableIndex,
                     table.Offset / hw::BindingTablePointers::TableAlignment);
    if (m_rules.SetSamplerPointer) m_descriptor.Set(m_descriptor.Samplers, m_rules.SamplerState);
    // The next draw must not rely on the binding table that it finds in force.
    m_list.Restore.Mask |= RestoreMask::RenderTargets;
    KeepOnlyBufferArguments();
  }

  // Other surfaces are reached through the table alone, and have no argument in such a kernel.
  void KeepOnlyBufferArguments() {
    const size_t buffers = std::ranges::count_if(
        m_parameters, [&](uint64_t parameter) { return IsBuffer(parameter); });
    // With no buffers, or nothing but buffers, there is no gap to close and the block stays as
    // copied.
    if (buffers == 0 || buffers == m_parameters.size()) return;

    // Say the parameters lie at 8, 16 and 24, and the second is no buffer. Two buffers remain, so
    // the block ends at 16 + 8 = 24, rounded up to a whole unit; the first argument goes to 8 and
    // the third to 16. The rest of the block is zero.
    m_block.assign(AlignUp(m_parameters[buffers - 1] + sizeof(uint64_t), ConstantUnitBytes), {});
    auto place = m_parameters.begin();
    for (const uint64_t parameter : m_parameters) {
      if (IsBuffer(parameter)) Put(*place++, TableValue(parameter));
    }
  }

  void ApplyPatches() {
    // Patch offsets count from the start of the appended unit if there is one, and otherwise from
    // the start of the block. Each is rounded down to a multiple of the value's size.
    const uint64_t base = m_rules.AppendFixedBlock ? m_block.size() : 0;
    if (m_rules.AppendFixedBlock) m_block.resize(base + ConstantUnitBytes);
    for (const BindingPreparation::Patch& patch : m_rules.Patches)
      Put(base + AlignDown(patch.Offset, sizeof patch.Value), patch.Value);
  }

  CommandList& m_list;
  const BindingPreparation& m_rules;
  const std::span<const uint64_t> m_parameters;
  const Bytes m_source;
  std::vector<std::byte>& m_block;
  hw::InterfaceDescriptor& m_descriptor;
};

}  // namespace

Bytes PrepareComputeBindings(CommandList& list, const ComputeKernel& kernel) {
  ComputeState& state = list.Compute;
  const BindingPreparation& rules = kernel.Bindings;
  const bool patchesDescriptor = rules.Mode == BindingMode::BindingTable || rules.SetReadLengths;
  // A walker already recorded may name this descriptor, which must then keep its contents. The
  // flush has to come before BindingPreparer is built, because its constructor takes a reference
  // to the current descriptor.
  if (patchesDescriptor && state.DescriptorInUse)
    FlushComputeState(list, state, kernel, kernel.KernelStartOffset);

  const Bytes arguments = BindingPreparer(list, rules).Run();
  // ConstantDataIsStale reads this: while it is clear, the next dispatch of such a kernel prepares
  // its arguments again.
  state.BindingsPrepared = true;
  return arguments;
}

}  // namespace TORVA
