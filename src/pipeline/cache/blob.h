// The compiled-stage blob: all outputs of a compile record as one flat value. It has no magic,
// version or length; the reader knows the kind from its own record. The runtime keeps blobs across
// runs, so the layouts must never change.

#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/bytes.h"
#include "pipeline/cache/compile_record.h"

namespace TORVA {

// Empty for a kind that has no outputs.
std::vector<std::byte> WriteBlob(const CompileRecord& record);

// Replaces the record's outputs once `check`, if any, has passed what was read. When the bytes run
// out, the lengths disagree, an allocation fails or the check throws, it throws and leaves the
// record as it was.
void ReadBlob(BoundedReader& reader, CompileRecord& record,
              const std::function<void(const CompileRecord& loaded)>& check = {});

// Runs `write(writer)` twice: to size a value, and to fill it.
template <class Write>
std::vector<std::byte> Flatten(Write write) {
  SizeCounter counter;
  write(counter);
  std::vector<std::byte> value(counter.Size());
  BoundedWriter writer(value);
  write(writer);
  return value;
}

}  // namespace TORVA
