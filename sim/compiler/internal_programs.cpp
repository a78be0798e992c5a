// The stand-in compiler's internal-program entries, which specialise the driver's patch programs
// for a command signature, in the form that platform/patch_parameters.h describes, so that the
// simulated GPU can perform the program from what the driver really placed in memory.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "base/bits.h"
#include "base/bytes.h"
#include "base/hash.h"
#include "hw/compute_commands.h"
#include "platform/patch_parameters.h"
#include "platform/program.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/compiler/entries.h"

namespace TORVA::sim {
namespace {

constexpr std::string_view ProgramEntry = "compiled internal program";
constexpr uint32_t KernelSize = 128;
constexpr uint32_t RegisterSize = 32;

std::mutex g_mutex;
std::map<const void*, std::vector<std::vector<std::byte>>> g_outputs;

template <class T>
void Append(std::vector<std::byte>& bytes, const T* data, size_t count) {
  const auto* first = reinterpret_cast<const std::byte*>(data);
  if (count != 0) bytes.insert(bytes.end(), first, first + count * sizeof(T));
}

void CompileInternalProgram(CompilerContext* context, const uint32_t* words,
                            const ComputeOptions* options, const InternalCompileRequest* request,
                            ComputeOutput* output) {
  const StandInCall call("CompileInternalProgram");
  call.ThrowIfFails();
  CheckContext(context);
  CompilerExpects(words && options && request && output, "an argument is missing");
  CompilerExpects(request->Program == words, "the request names another program");
  CompilerExpects(request->Layout && request->Layout->Offsets, "the program has no root layout");
  CompilerExpects(request->StaticInputCount == 4 && request->StaticInputs,
                  "a patch program takes four static inputs");
  const auto* outputBytes = reinterpret_cast<const std::byte*>(output);
  CompilerExpects(std::all_of(outputBytes, outputBytes + sizeof(ComputeOutput),
                              [](std::byte b) { return b == std::byte{}; }),
                  "the output is not zeroed");

  ProgramRecord record = LoadUnaligned<ProgramRecord>(words);
  CompilerExpects(record.Magic == ProgramRecord::Signature, "not a program");
  const bool dispatches = record.Operation == ProgramOperation::PatchIndirectDispatches;
  CompilerExpects(dispatches || record.Operation == ProgramOperation::PatchIndirectDraws,
                  "not a patch program");

  const void* const* inputs = request->StaticInputs;
  const auto* constants = static_cast<const uint32_t*>(inputs[3]);
  CompilerExpects(inputs[0] && constants, "a static input is missing");
  const PatchInputs header{
      .TemplateSize = constants[0],
      .CommandPatchCount = constants[2],
      .RootPatchCount = constants[dispatches ? 4 : 35],
      .ConstantWords = dispatches ? 20u : 43u,
  };
  CompilerExpects(header.CommandPatchCount == 0 || inputs[1], "the command patches are missing");
  CompilerExpects((header.RootPatchCount == 0) == (inputs[2] == nullptr),
                  "the root patches do not match their count");

  std::vector<std::byte> data;
  Append(data, &header, 1);
  Append(data, static_cast<const std::byte*>(inputs[0]), AlignUp(header.TemplateSize, 4));
  Append(data, static_cast<const uint32_t*>(inputs[1]), 2 * header.CommandPatchCount);
  Append(data, static_cast<const uint32_t*>(inputs[2]), 2 * header.RootPatchCount);
  Append(data, constants, header.ConstantWords);
  data.resize(AlignUp(data.size(), RegisterSize));

  const RootLayout& layout = *request->Layout;
  const uint32_t rootBytes = Low32(AlignUp(layout.BlockSize, RegisterSize));
  record.Parameters[0] = rootBytes;
  for (uint32_t i = 1; i <= 6; ++i) record.Parameters[i] = Low32(layout.Offsets[i]);

  std::vector<std::byte> kernel(KernelSize);
  uint64_t seed = CityHash64(data);
  for (std::byte& byte : kernel) byte = std::byte(seed = Hash128To64(seed, KernelSize));
  std::memcpy(kernel.data(), &record, sizeof(record));

  ComputeRecord& out = output->Record;
  out.Info.Handle = CompilerHandle{reinterpret_cast<uintptr_t>(kernel.data())};
  out.Info.Key = seed;
  out.Kernel = {kernel.data(), KernelSize};
  out.StaticConstants = {data.data(), Low32(data.size())};
  out.ConstantDataSize = rootBytes + Low32(data.size());

  hw::GpgpuWalker walker;
  walker.Set(walker.Simd, hw::SimdSize::Simd16);
  walker.Set(walker.RightExecutionMask, 0xFFFF);
  walker.Set(walker.BottomExecutionMask, ~0u);
  out.Walker.Store(walker);
  hw::InterfaceDescriptor descriptor;
  descriptor.Set(descriptor.PerThreadReadLength, 1);
  descriptor.Set(descriptor.ThreadsPerGroup, 1);
  descriptor.Set(descriptor.CrossThreadReadLength, out.ConstantDataSize / RegisterSize);
  out.InterfaceDescriptor.Store(descriptor);
  hw::MediaVfeState vfe;
  vfe.Set(vfe.MaxThreads, 64);
  out.VfeState.Store(vfe);

  const void* const name = kernel.data();
  Ledger::Enter(ProgramEntry, name);
  const std::lock_guard lock(g_mutex);
  auto& kept = g_outputs[name];
  kept.push_back(std::move(kernel));
  kept.push_back(std::move(data));
}

// An output without a kernel holds nothing.
void ReleaseInternalProgram(ComputeOutput* output) {
  const StandInCall call("ReleaseInternalProgram", CallKind::Infallible);
  const void* const name = output->Record.Kernel.Data;
  if (!name || !Ledger::Strike(ProgramEntry, name)) return;
  const std::lock_guard lock(g_mutex);
  g_outputs.erase(name);
}

}  // namespace

void AddInternalProgramEntries(CompilerTable& table) {
  table.CompileInternalProgram = CompileInternalProgram;
  table.ReleaseInternalProgram = ReleaseInternalProgram;
}

}  // namespace TORVA::sim
