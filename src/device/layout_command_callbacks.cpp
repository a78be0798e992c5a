/*
 * Turns the layout library's requests into commands at the write position of a queue's stream.
 * Each callback hands its opaque context and a lambda to WriteForQueue, which finds the queue and
 * its stream, runs the lambda and makes the return value. Flushes depend on the engine: the copy
 * engine gets a flush command where the others get pipe controls. The stream may move to a new
 * chunk between two commands of one sequence.
 */
#include "device/layout_command_callbacks.h"

#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "device/memory/fast_memcpy.h"
#include "hw/common_commands.h"

namespace TORVA {
namespace {

template <class Write>
int WriteForQueue(void* context, Write write) {
  if (!context) return 0;
  // The cast holds only if the context was made from a LayoutCommandTarget pointer. The address of
  // the derived queue may differ from that of this base.
  auto& queue = *static_cast<LayoutCommandTarget*>(context);
  write(queue, queue.LayoutCommandStream());
  return 1;
}

void WriteLayoutPipeControl(ChunkList& stream, hw::Pipe flags) {
  // Asks for twice the room of the command it writes, so the stream can move to its next chunk
  // while a single command would still have fitted.
  stream.EnsureRoom(2 * sizeof(hw::PipeControl));
  stream.Emit<hw::PipeControl>(flags);
}

void WriteLayoutStore(ChunkList& stream, uint32_t count, GpuAddress address, const uint32_t* data) {
  // A store takes the room of a qword at least; what it leaves of that is no-ops.
  constexpr uint32_t ShortestData = 2;
  // With a count of 1 the place has room for two dwords. Both are cleared, the copy then fills the
  // first, and the second stays 0, while the command itself is still built with the true count.
  std::byte* const place =
      stream.Reserve(hw::StoreDataImm::BytesFor(std::max(count, ShortestData)));
  auto& store = *new (place) hw::StoreDataImm(count);
  store.Set(store.Address, address);
  if (count < ShortestData) std::memset(place + sizeof(store), 0, ShortestData * sizeof(*data));
  FastMemcpy(place + sizeof(store), data, count * sizeof(*data));
}

}  // namespace

int LayoutCommandCallbacks::EmitFlushSequence(void* context) {
  return WriteForQueue(context, [](LayoutCommandTarget& queue, ChunkList& stream) {
    // On the copy engine one flush command stands for the whole sequence below.
    if (queue.IsOnCopyEngine()) {
      stream.Emit<hw::FlushDw>();
      return;
    }

    const AdapterWorkarounds& workarounds = queue.OwningDevice().Info().Workarounds;
    const auto setFlushGuard = [&](bool on) {
      if (!workarounds.BracketInvalidations) return;
      stream.Emit<hw::LoadRegisterImm>(hw::Register::StateFetchControl,
                                       hw::MaskedWrite(hw::StateFetchControl::FlushGuard, on));
    };

    using enum hw::Pipe;
    // The guard must be switched off again after the last pipe control, or it would stay set for
    // the work that follows.
    setFlushGuard(true);
    // The caches that hold written data are flushed, with a stall, before any cache is
    // invalidated. A read cache that was emptied earlier could fill up again with data from before
    // the flush.
    WriteLayoutPipeControl(stream, HdcPipelineFlush | TileCacheFlush | CsStall |
                                       RenderTargetCacheFlush | DcFlush | DepthCacheFlush);
    WriteLayoutPipeControl(stream, ReadOnlyCacheInvalidate | TextureCacheInvalidate |
                                       StateCacheInvalidate |
                                       FlagsIf(workarounds.HdcFlush, HdcPipelineFlush));
    WriteLayoutPipeControl(stream, ReadOnlyCacheInvalidate | VfCacheInvalidate);
    setFlushGuard(false);
  });
}

int LayoutCommandCallbacks::EmitStoreDwords(void* context, uint32_t count, GpuAddress address,
                                            const uint32_t* data) {
  return WriteForQueue(context, [&](LayoutCommandTarget&, ChunkList& stream) {
    constexpr uint32_t LongestStore = 1022;  // All that the length field can count.
    do {
      // A count of 2500 becomes stores of 1022, 1022 and 456 dwords. The address advances in
      // bytes, 4088 for a full part, and the data pointer in dwords.
      const uint32_t part = std::min(count, LongestStore);
      WriteLayoutStore(stream, part, address, data);
      address += part * sizeof(*data);
      data += part;
      count -= part;
    } while (count != 0);
  });
}

int LayoutCommandCallbacks::EmitStoreQword(void* context, GpuAddress address, uint64_t value) {
  return WriteForQueue(context, [&](LayoutCommandTarget&, ChunkList& stream) {
    stream.Emit<hw::StoreQword>(address, value);
  });
}

int LayoutCommandCallbacks::EmitSingleFlush(void* context) {
  return WriteForQueue(context, [](LayoutCommandTarget& queue, ChunkList& stream) {
    if (!queue.IsOnCopyEngine()) {
      // The stall makes later commands wait for the work before them, so that translations are not
      // dropped while that work still uses them.
      return WriteLayoutPipeControl(stream, hw::Pipe::CsStall | hw::Pipe::TlbInvalidate);
    }
    // The invalidation takes effect only with a post-sync write, whose value nobody reads.
    auto& flush = stream.Emit<hw::FlushDw>();
    flush.Set(flush.InvalidateTlb);
    flush.Set(flush.PostSyncOperation, hw::PostSync::WriteImmediate);
    flush.Set(flush.Address, queue.OwningDevice().ConstantPage.ScratchAddress());
    flush.Set(flush.ImmediateData, reinterpret_cast<uintptr_t>(&flush));
  });
}

int LayoutCommandCallbacks::EmitMemoryCopy(void* context, GpuAddress destination,
                                           GpuAddress source) {
  return WriteForQueue(context, [&](LayoutCommandTarget&, ChunkList& stream) {
    stream.Emit<hw::CopyMemMem>(destination, source);
  });
}

int LayoutCommandCallbacks::EmitRegisterLoads(void* context, uint64_t value, uint64_t registers) {
  return WriteForQueue(context, [&](LayoutCommandTarget& queue, ChunkList& stream) {
    const bool remaps = queue.OwningDevice().Info().Workarounds.RemapRegisters;
    // The low halves go first. With a value of 0x0000000500000007, the register in the low half of
    // `registers` is loaded with 7 and the one in the high half with 5.
    for (const auto half : {Low32, High32}) {
      auto& load = stream.Emit<hw::LoadRegisterImm>(hw::Register{half(registers)}, half(value));
      // The target is read back from the command just built, so each register is judged by itself
      // and one of the two may be remapped without the other.
      load.Set(load.Remap, remaps && hw::IsRemappable(load.Get(load.Target)));
    }
  });
}

}  // namespace TORVA
