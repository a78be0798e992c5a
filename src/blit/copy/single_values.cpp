// Copies and writes of single values, which the command streamer makes by itself in whichever
// pipeline is current.

#include "commandlist/command_list.h"
#include "hw/mi_commands.h"
#include "platform/ddi/copy.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

using hw::AtomicOp;
using hw::Register;

// A destination below this is taken for none.
constexpr GpuAddress LowestWritableAddress = 256;

// Adding zero is the only atomic read that there is.
void EmitAtomicRead(ChunkList& batch, AtomicOp add, GpuAddress address) {
  auto& read = batch.Emit<hw::Atomic>(add, address);
  read.Set(read.InlineData);
  read.Set(read.CsStall);
  read.Set(read.ReturnData);
}

void EmitQwordCopy(ChunkList& batch, const AdapterWorkarounds& workarounds, GpuAddress destination,
                   GpuAddress source) {
  const bool remap = workarounds.RemapRegisters;
  EmitAtomicRead(batch, AtomicOp::Add64, source);
  batch.Emit<hw::LoadRegisterReg>(Register::AtomicReturn, Register::Gpr0, remap);
  batch.Emit<hw::LoadRegisterReg>(hw::HighHalf(Register::AtomicReturn),
                                  hw::HighHalf(Register::Gpr0), remap);
  batch.Emit<hw::Atomic>(AtomicOp::Move64, destination).Set(hw::Atomic::CsStall);
}

void EmitDwordCopy(ChunkList& batch, const AdapterWorkarounds& workarounds, GpuAddress destination,
                   GpuAddress source) {
  EmitAtomicRead(batch, AtomicOp::Add32, source);
  batch.Emit<hw::StoreRegisterMem>(Register::AtomicReturn, destination, workarounds.RemapRegisters);
  if (workarounds.LoadBesideRegisterStore) {
    batch.Emit<hw::LoadRegisterMem>(Register::StoreReadBack, destination);
  }
}

// The predicate would skip a jump to the next chunk as well, so all that it covers shares one.
uint32_t PredicatedCopyBytes(uint32_t elementSize, const AdapterWorkarounds& workarounds) {
  constexpr uint32_t QwordCopyBytes = 128;
  if (elementSize == sizeof(uint64_t)) return QwordCopyBytes;
  return 2 * sizeof(hw::SetPredicate) + sizeof(hw::Atomic) + sizeof(hw::StoreRegisterMem) +
         (workarounds.LoadBesideRegisterStore ? sizeof(hw::LoadRegisterMem) : 0);
}

void WriteAfterAllWork(CommandList& list, const WriteBufferImmediateParameter& write) {
  if (list.CurrentKind() == PipelineKind::CopyEngine) list.SelectPipeline(PipelineKind::Graphics);
  auto& move = list.Emit<hw::Atomic>(AtomicOp::Move32, write.Destination);
  move.Set(move.PostSync);
  move.Set(move.InlineData);
  move.Set(move.Operand, write.Value);
}

void WriteAtOnce(CommandList& list, const WriteBufferImmediateParameter& write) {
  list.Emit<hw::StoreDword>(0u, write.Value)
      .Store.Set(hw::StoreDataImm::RawAddress, write.Destination);
}

}  // namespace

void CommandList::AtomicCopyBufferUINT64(const Resource* destination, uint64_t destinationOffset,
                                         const Resource* source, uint64_t sourceOffset,
                                         uint32_t elementSize) {
  ++Work.Copies;
  if (!destination || !source) return;
  FlushBarrierBatch();
  ++Work.Copies;

  ChunkList& batch = Batch();
  if (Draw.PredicationActive) {
    batch.EnsureRoom(PredicatedCopyBytes(elementSize, Workarounds()));
    batch.Emit<hw::SetPredicate>(hw::SkipCommands::WhenResultClear);
  }
  const GpuAddress to = destination->Address() + destinationOffset;
  const GpuAddress from = source->Address() + sourceOffset;
  if (elementSize == sizeof(uint64_t)) EmitQwordCopy(batch, Workarounds(), to, from);
  if (elementSize == sizeof(uint32_t)) EmitDwordCopy(batch, Workarounds(), to, from);
  if (Draw.PredicationActive) batch.Emit<hw::SetPredicate>(hw::SkipCommands::Never);
}

void CommandList::WriteBufferImmediate(uint32_t count, const WriteBufferImmediateParameter* writes,
                                       const WriteBufferImmediateMode* modes) {
  if (count == 0 || !writes) return;
  ++Work.Copies;
  FlushBarrierBatch();
  EnsurePipelineState();

  for (uint32_t i = 0; i < count; ++i) {
    if (writes[i].Destination < LowestWritableAddress) continue;
    if (modes && modes[i] == WriteBufferImmediateMode::MarkerOut) {
      WriteAfterAllWork(*this, writes[i]);
    } else {
      WriteAtOnce(*this, writes[i]);
    }
  }
}

}  // namespace TORVA
