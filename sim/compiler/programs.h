// The programs that the stand-in compiler has accepted. A handle is derived from its program, and
// the program stays known for the life of the process, as do the records compiled from it.

#pragma once

#include <cstdint>

#include "platform/program.h"

namespace TORVA::sim {

struct AcceptedProgram {
  ShaderStage Stage;
  Program Source;  // With every default that the bytecode left out.
  uint64_t Hash;   // Of the whole bytecode.
  bool HasCode;    // False for stream output from the stage before.
};

// Throws for bytecode in another format.
CompilerHandle AcceptProgram(ShaderStage stage, const uint32_t* words);
void ReleaseProgram(ShaderStage stage, CompilerHandle handle);

// An unknown handle, or one of another stage, is a violation.
const AcceptedProgram& FindProgram(ShaderStage stage, CompilerHandle handle);

}  // namespace TORVA::sim
