// What a list remembers of the GPGPU pipeline from one dispatch to the next. Dispatches and
// metacommands each have a record.

#pragma once

namespace TORVA {

struct ComputeState {
  bool Rebuild = false;  // A pipeline switch has come between: the last state cannot be extended.
  bool HeaderWritten = false;
  bool DescriptorLoadPending = false;
};

}  // namespace TORVA
