// The commands that the layout library writes into a queue's stream to keep its page tables in step
// with the queue's work. They run under whatever guards that stream, and take no lock.

#pragma once

#include <cstdint>

#include "device/memory/chunk_list.h"
#include "platform/layout_library.h"

namespace TORVA {

class Device;

// What the callbacks need of the queue that the library works for. The queue passes its address to
// the library as the context.
class LayoutCommandTarget {
 public:
  virtual const Device& OwningDevice() const = 0;
  virtual bool IsOnCopyEngine() const = 0;
  virtual ChunkList& LayoutCommandStream() = 0;

 protected:
  ~LayoutCommandTarget() = default;
};

// Each callback answers 1, or 0 for a null context. A stream that cannot grow throws through the
// library.
struct LayoutCommandCallbacks {
  static int EmitFlushSequence(void* context);
  static int EmitStoreDwords(void* context, uint32_t count, GpuAddress address,
                             const uint32_t* data);
  static int EmitStoreQword(void* context, GpuAddress address, uint64_t value);
  static int EmitSingleFlush(void* context);
  static int EmitMemoryCopy(void* context, GpuAddress destination, GpuAddress source);
  // The low and the high half of `value` go to the registers in the halves of `registers`.
  static int EmitRegisterLoads(void* context, uint64_t value, uint64_t registers);

  static constexpr RlmCommandCallbacks Table{EmitFlushSequence, EmitStoreDwords, EmitStoreQword,
                                             EmitStoreQword,    EmitSingleFlush, EmitMemoryCopy,
                                             EmitRegisterLoads};
};

}  // namespace TORVA
