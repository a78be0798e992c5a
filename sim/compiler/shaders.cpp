// The entries that create and destroy shaders. Creation only accepts the program: kernels are made
// when a pipeline is compiled.

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "platform/compiler_stages.h"
#include "platform/ddi/shader.h"
#include "sim/common/calls.h"
#include "sim/compiler/compiler.h"
#include "sim/compiler/entries.h"
#include "sim/compiler/kernels.h"
#include "sim/compiler/programs.h"

namespace TORVA::sim {
namespace {

std::mutex g_creationMutex;
Compiler::Creation g_lastCreation;

void Accept(CompilerContext* context, Compiler::Creation creation, CompilerHandle* handle) {
  CheckContext(context);
  CompilerExpects(!*handle, "the handle field is in use");
  *handle = AcceptProgram(creation.Stage, creation.Program);

  const std::lock_guard lock(g_creationMutex);
  g_lastCreation = std::move(creation);
}

void CheckRecordBehindHash(ShaderStage stage, ShaderHash* hash, const CompilerHandle* handle) {
  const StageRecord record(StageInfoOf(stage), hash + 1);
  CompilerExpects(handle == &record.Info().Handle, "the record does not follow the shader hash");
  CompilerExpects(std::ranges::all_of(record.Bytes(), [](std::byte b) { return b == std::byte{}; }),
                  "the record is not zeroed");
}

template <ShaderStage Stage>
void CreateLinked(CompilerContext* context, const uint32_t* program, ShaderHash* hash,
                  const RootLayout* layout, uint64_t signatures, uint32_t flags,
                  CompilerHandle* handle) {
  const StandInScope scope;
  const StandInCall call(EntryName("Create", Stage, "Shader"));
  call.ThrowIfFails();
  CheckRecordBehindHash(Stage, hash, handle);
  Accept(context, {Stage, program, *hash, layout, signatures, flags}, handle);
}

template <ShaderStage Stage>
void Create(CompilerContext* context, const uint32_t* program, ShaderHash* hash,
            const RootLayout* layout, uint32_t flags, CompilerHandle* handle) {
  CreateLinked<Stage>(context, program, hash, layout, 0, flags, handle);
}

void CreateStreamOutputShader(CompilerContext* context, const uint32_t* program, ShaderHash* hash,
                              const RootLayout* layout, const StreamOutputShaderArgs* args,
                              uint64_t signatures, uint32_t flags, CompilerHandle* handle) {
  const StandInCall call("CreateStreamOutputShader");
  call.ThrowIfFails();
  CheckRecordBehindHash(ShaderStage::Geometry, hash, handle);
  CompilerExpects(args && args->Shader.Bytecode == program, "stream output of another program");
  const Bytes bytes = BytesOf(*args);
  Accept(context,
         {ShaderStage::Geometry,
          program,
          *hash,
          layout,
          signatures,
          flags,
          std::nullopt,
          {bytes.begin(), bytes.end()}},
         handle);
}

void CreateComputeShader(CompilerContext* context, const uint32_t* program, const ShaderHash* hash,
                         const RootLayout* layout, uint32_t flags, const ComputeOptions* options,
                         CompilerHandle* handle) {
  const StandInCall call("CreateComputeShader");
  if (call.Result() == S_FALSE) return;  // Takes the program and, without a word, yields nothing.
  call.ThrowIfFails();
  CompilerExpects(program && hash, "a compute shader lacks its program or its hash");
  const auto given = options ? std::optional(*options) : std::nullopt;
  Accept(context, {ShaderStage::Compute, program, *hash, layout, 0, flags, given}, handle);
  std::byte* const record = reinterpret_cast<std::byte*>(handle) - offsetof(KernelInfo, Handle);
  PlanComputeKernel(*reinterpret_cast<ComputeRecord*>(record), options);
}

template <ShaderStage Stage>
void Destroy(CompilerContext* context, CompilerHandle* handle) {
  const StandInScope scope;
  const StandInCall call(EntryName("Destroy", Stage, "Shader"), CallKind::Infallible);
  CheckContext(context);
  ReleaseProgram(Stage, *handle);
}

template <ShaderStage Stage>
void DestroyNamed(CompilerContext* context, CompilerHandle* handle, void* /*ddiHandle*/) {
  Destroy<Stage>(context, handle);
}

// The arrays of a stage's output live as long as its program, so there is nothing to free.
template <ShaderStage Stage>
void ReleaseOutput(void* record) {
  const StandInScope scope;
  const StandInCall call(EntryName("Release", Stage, "Output"), CallKind::Infallible);
  CompilerExpects(record, "released a null output");
}

template <ShaderStage Stage>
void AddStageEntries(CompilerTable& table, const StageEntries& entries) {
  if (entries.Create) table.*entries.Create = Create<Stage>;
  if (entries.CreateLinked) table.*entries.CreateLinked = CreateLinked<Stage>;
  if (entries.Destroy) table.*entries.Destroy = Destroy<Stage>;
  if (entries.DestroyNamed) table.*entries.DestroyNamed = DestroyNamed<Stage>;
  if (entries.ReleaseOutput) table.*entries.ReleaseOutput = ReleaseOutput<Stage>;
}

}  // namespace

std::string EntryName(std::string_view verb, ShaderStage stage, std::string_view noun) {
  static constexpr std::string_view Names[] = {"Vertex", "Hull",          "Domain", "Geometry",
                                               "Pixel",  "Amplification", "Mesh",   "Compute"};
  return std::string(verb).append(Names[StageInfoOf(stage).InputIndex]).append(noun);
}

void AddShaderEntries(CompilerTable& table) {
  [&]<size_t... Row>(std::index_sequence<Row...>) {
    (AddStageEntries<StageTable[Row].Stage>(table, StageTable[Row].Entries), ...);
  }
  (std::make_index_sequence<std::size(StageTable)>());
  table.CreateStreamOutputShader = CreateStreamOutputShader;
  table.CreateComputeShader = CreateComputeShader;
}

Compiler::Creation Compiler::LastCreation() {
  const std::lock_guard lock(g_creationMutex);
  return g_lastCreation;
}

}  // namespace TORVA::sim
