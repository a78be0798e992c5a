// What the stand-in compiler's files share. Each fills its own entries of the table.

#pragma once

#include <string>
#include <string_view>

#include "platform/compiler.h"
#include "platform/program.h"

namespace TORVA::sim {

void AddShaderEntries(CompilerTable& table);
void AddPipelineEntries(CompilerTable& table);
void AddRootLayoutEntries(CompilerTable& table);
void AddVectorComputeEntries(CompilerTable& table);
void AddInternalProgramEntries(CompilerTable& table);

// The name of a stage's entry, such as "CreateHullShader".
std::string EntryName(std::string_view verb, ShaderStage stage, std::string_view noun);

// Notes a violation and throws, unless the condition holds.
void CompilerExpects(bool condition, std::string_view what);
void CheckContext(const CompilerContext* context);

}  // namespace TORVA::sim
