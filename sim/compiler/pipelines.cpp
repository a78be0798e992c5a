// The entries that compile stages and pipelines, and release the results.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/bits.h"
#include "base/hash.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/compiler/compiler.h"
#include "sim/compiler/entries.h"
#include "sim/compiler/kernels.h"

namespace TORVA::sim {
namespace {

constexpr std::string_view PipelineEntry = "compiled pipeline";

std::mutex g_outputMutex;
Compiler::Inputs g_lastInputs;
// Single stages are never released, so equal ones share their arrays.
std::map<uint64_t, OutputArrays> g_stageOutputs;
// A pipeline's arrays are named by the address of one of them.
std::map<const void*, OutputArrays> g_pipelineOutputs;

template <class Input>
void Remember(Input Compiler::Inputs::*member, const Input& input) {
  const std::lock_guard lock(g_outputMutex);
  g_lastInputs.*member = input;
}

void ExpectZeroed(Bytes output) {
  CompilerExpects(std::ranges::all_of(output, [](std::byte b) { return b == std::byte{}; }),
                  "the output is not zeroed");
}

void KeepForever(StageRecord record, OutputArrays arrays) {
  uint64_t content = 0;
  for (const auto& array : arrays) content = Hash128To64(content, CityHash64(array));

  const std::lock_guard lock(g_outputMutex);
  const OutputArrays& kept = g_stageOutputs.try_emplace(content, arrays).first->second;
  auto twin = kept.begin();
  for (const auto& array : arrays) {
    for (const ArrayField& field : record.Stage().Format.Arrays) {
      std::byte* const pointer = &record.Bytes()[field.Offset];
      if (LoadUnaligned<const void*>(pointer) == array.data())
        StoreUnaligned(pointer, twin->data());
    }
    ++twin;
  }
}

void KeepUntilReleased(const void* name, OutputArrays arrays) {
  Ledger::Enter(PipelineEntry, name);
  const std::lock_guard lock(g_outputMutex);
  g_pipelineOutputs[name] = std::move(arrays);
}

void ReleaseArrays(const void* name) {
  if (!Ledger::Strike(PipelineEntry, name)) return;
  const std::lock_guard lock(g_outputMutex);
  g_pipelineOutputs.erase(name);
}

template <ShaderStage Stage>
void CompileStage(CompilerContext* context, const PipelineCompileInput* input, void* output) {
  const StandInScope scope;
  const StandInCall call(EntryName("Compile", Stage, "Shader"));
  call.ThrowIfFails();
  CheckContext(context);
  Remember(&Compiler::Inputs::Graphics, *input);

  const StageRecord record(StageInfoOf(Stage), output);
  ExpectZeroed(record.Bytes());
  OutputArrays arrays;
  GenerateStage(record, *input, arrays);
  KeepForever(record, std::move(arrays));
}

void CompileLink(CompilerContext* context, const PipelineCompileInput* input, LinkRecord* link) {
  const StandInCall call("CompileLink");
  call.ThrowIfFails();
  CheckContext(context);
  ExpectZeroed(BytesOf(*link));

  constexpr StageInfo geometry = StageInfoOf(ShaderStage::Geometry);
  const AcceptedProgram& program = FindProgram(geometry.Stage, input->Handles[geometry.InputIndex]);
  CompilerExpects(program.HasCode, "nothing to link");
  link->FirstPresent = true;
  link->FirstWords[0] = Low32(program.Hash);
  link->SecondPresent = program.Source.Uses.ExtendedLink;
  if (link->SecondPresent) link->SecondWords[0] = High32(program.Hash);
}

void CompilePipeline(CompilerContext* context, const PipelineCompileInput* input,
                     PipelineOutput* output, const RootLayout* layout, FixedFunctionState state) {
  const StandInCall call("CompilePipeline");
  call.ThrowIfFails();
  CheckContext(context);
  CheckContext(input->Whole.Context);
  ExpectZeroed(BytesOf(*output));
  CompilerExpects(layout == input->Layout && std::memcmp(&state, input, sizeof(state.State)) == 0,
                  "the arguments disagree with the compile input");
  Remember(&Compiler::Inputs::Graphics, *input);
  Remember(&Compiler::Inputs::FixedFunction, state);

  OutputArrays arrays;
  const void* const name = arrays.emplace_back(1).data();
  for (const StageInfo& stage : GraphicsStages) {
    if (input->Handles[stage.InputIndex]) GenerateStage({stage, output->Stages}, *input, arrays);
  }
  output->Handle = {reinterpret_cast<uintptr_t>(name)};
  KeepUntilReleased(name, std::move(arrays));
}

void ReleasePipeline(CompilerContext* context, PipelineOutput* output) {
  const StandInCall call("ReleasePipeline", CallKind::Infallible);
  CheckContext(context);
  ReleaseArrays(reinterpret_cast<const void*>(output->Handle.Value));
}

void CompileComputePipeline(CompilerContext* context, const ComputeCompileInput* input,
                            ComputeOutput* output, const RootLayout* layout) {
  const StandInCall call("CompileComputePipeline");
  call.ThrowIfFails();
  CheckContext(context);
  ExpectZeroed(BytesOf(output->Record));
  Remember(&Compiler::Inputs::Compute, *input);

  OutputArrays arrays;
  GenerateComputeKernel(output->Record, input->Record, layout, arrays);
  KeepUntilReleased(output->Record.Kernel.Data, std::move(arrays));
}

// An output without a kernel holds nothing.
void ReleaseComputePipeline(CompilerContext* context, ComputeOutput* output) {
  const StandInCall call("ReleaseComputePipeline", CallKind::Infallible);
  CheckContext(context);
  if (output->Record.Kernel.Data) ReleaseArrays(output->Record.Kernel.Data);
}

}  // namespace

void AddPipelineEntries(CompilerTable& table) {
  [&]<size_t... Row>(std::index_sequence<Row...>) {
    ((table.*StageTable[Row].Entries.Compile = CompileStage<StageTable[Row].Stage>), ...);
  }
  (std::make_index_sequence<GraphicsStages.size()>());
  table.CompileLink = CompileLink;
  table.CompilePipeline = CompilePipeline;
  table.ReleasePipeline = ReleasePipeline;
  table.CompileComputePipeline = CompileComputePipeline;
  table.ReleaseComputePipeline = ReleaseComputePipeline;
}

Compiler::Inputs Compiler::LastInputs() {
  const std::lock_guard lock(g_outputMutex);
  return g_lastInputs;
}

}  // namespace TORVA::sim
