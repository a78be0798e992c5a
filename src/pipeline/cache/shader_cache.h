// The driver's side of the runtime's shader cache, a store of values under 8-byte keys that
// outlives the process. A cache that is absent, full or damaged costs time and never fails a
// creation, so nothing here throws. Any thread may call it; it takes no lock.

#pragma once

#include <cstdint>
#include <functional>

#include "pipeline/cache/compile_record.h"
#include "platform/ddi/handles.h"

namespace TORVA {

class Adapter;
class Device;

// In all of these, `caller` is only passed on to the runtime.
class ShaderCache {
 public:
  // Whether a compilation of this kind may use the cache at all.
  static bool IsUsable(const Adapter& adapter, CompileKind kind);

  // Refuse a value that was read, by throwing, before it replaces the record's outputs or stage.
  using StoredCheck = std::function<void(const CompileRecord& loaded)>;
  using StoredStageCheck = std::function<void(ConstStageRecord loaded)>;

  // The whole record. A lookup sets its status, unless the runtime gave no answer that it knows; a
  // hit replaces its outputs. A value that cannot be read, or that `check` refuses, is missing.
  static void Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                   const StoredCheck& check = {}) noexcept;
  static void Store(const Device& device, RuntimeHandle caller,
                    const CompileRecord& record) noexcept;
  // Asks whether the whole record's key is there, and keeps nothing.
  static bool Contains(const Device& device, RuntimeHandle caller,
                       const CompileRecord& record) noexcept;

  // One stage under its own key, if the record is in per-stage mode, and otherwise as above. A hit
  // replaces the stage's record and `arrays`; anything else leaves both alone.
  static void Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                   uint64_t stageKey, StageRecord stage, RecordArrays& arrays,
                   const StoredStageCheck& check = {}) noexcept;
  static void Store(const Device& device, RuntimeHandle caller, const CompileRecord& record,
                    uint64_t stageKey, ConstStageRecord stage) noexcept;

  // The same for the pre-geometry link step.
  static void Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                   uint64_t linkKey, LinkRecord& link) noexcept;
  static void Store(const Device& device, RuntimeHandle caller, const CompileRecord& record,
                    uint64_t linkKey, const LinkRecord& link) noexcept;
};

}  // namespace TORVA
