// How a patch program that the stand-in compiler specialised carries its inputs. Its kernel is the
// program's record, whose parameters say where its constant data holds what:
//   0: the byte offset of the static constant data, behind the root arguments;
//   1 to 6: the byte offsets of root parameters 1 to 6: the argument buffer, the count buffer, the
//   inherited root-argument block, the command buffer, the commands' root-argument blocks and the
//   run-time parameters.
// The static constant data begins with a `PatchInputs`, then holds the command template (padded
// to dwords), the command patches and the root-argument patches (two dwords each: destination,
// source), and the create-time constants.

#pragma once

#include <cstdint>

namespace TORVA::sim {

struct PatchInputs {
  uint32_t TemplateSize;
  uint32_t CommandPatchCount;
  uint32_t RootPatchCount;
  uint32_t ConstantWords;
};

}  // namespace TORVA::sim
