// Values of the runtime's shader cache, handed to the creation of classic, mesh and compute
// pipelines that are then bound, drawn or dispatched, and run on the simulated GPU.
//
// The first byte chooses one value that a cold creation stored. The rest are laid over that value:
// each input byte is xored into the value's byte at its place. With the first byte's high bit set,
// the value also ends where the input does, and takes the input's bytes beyond its own end. So a
// seed of a byte and zeros is the value as it was stored. The programs at the start of the kernels
// keep their bytes: a kernel is the compiler's instructions, which nothing can check, and a damaged
// one may ask the GPU for work that it cannot do.
//
// Every input must give a pipeline that the GPU runs without a fault. A value that the driver
// refuses must be compiled again, give the commands of the cold pipeline, and be stored over, so
// that the next creation finds the new value. Nothing may be left behind.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ddi/adapter/adapter_ddis.h"
#include "sim/common/ledger.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "sim/runtime/shader_cache.h"

namespace TORVA {
namespace {

using Description = std::variant<sim::GraphicsPipelineDesc, Program>;

const Description Subjects[] = {
    // Classic: every stage is a value of its own, and so is the link of geometry and pixel.
    sim::GraphicsPipelineDesc{
        .Vertex = Program(1, {.ScratchSize = 1024, .DataSize = 12, .InputComponentMasks = {15}}),
        .Hull = Program(3, {.HeapBase = true}),
        .Domain = Program(4, {.DualPatchKernel = true}),
        .Geometry = Program(5),
        .Pixel = Program(2, {.DataSize = 20, .PixelWidths = 7}),
        .Elements = {{{.Format = Format::R32G32B32A32Float}}}},
    // Mesh: one value for the whole pipeline.
    sim::GraphicsPipelineDesc{.Vertex = {}, .Amplification = Program(6), .Mesh = Program(7)},
    Program(9, {.ScratchSize = 2048, .DataSize = 24, .HeapBase = true, .GroupSize = {64}}),
};

using Opcodes = std::vector<uint32_t>;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

struct StoredValue {
  const Description* Subject;
  sim::ShaderCache::Key Key;
  sim::ShaderCache::Value Cold;
};

class Bench {
 public:
  Bench()
      : m_adapter(sim::DefaultAdapterInfo(),
                  [](OpenAdapterArgs* args) { return DdiAdapter::OpenAdapter(args, {}); }),
        m_device(m_adapter),
        m_root(m_device, {sim::RootConstantsAt(0, 4)}),
        m_queue(m_device) {
    m_cache.Install(m_device);
    for (const Description& subject : Subjects) {
      const auto before = m_cache.Values;
      m_cold[&subject] = Run(subject);
      for (const auto& [key, value] : m_cache.Values) {
        if (!before.contains(key)) m_values.push_back({&subject, key, value});
      }
    }
    for (const std::string& violation : sim::Ledger::TakeViolations()) Finding(violation);
    m_held = sim::Ledger::Size();
  }

  // The device keeps some memory for later pipelines, such as a scratch block for each size. What
  // the same input leaves behind a second time is lost.
  void Test(Bytes input) {
    TestOnce(input);
    if (sim::Ledger::Size() == m_held) return;
    m_held = sim::Ledger::Size();
    TestOnce(input);
    if (sim::Ledger::Size() == m_held) return;
    std::string open;
    for (const std::string& entry : sim::Ledger::OpenEntries()) open += " " + entry;
    Finding("every run of the input leaves more behind:" + open);
  }

 private:
  void TestOnce(Bytes input) {
    const StoredValue& chosen =
        m_values[std::to_integer<size_t>(input[0] & std::byte{0x7F}) % m_values.size()];
    sim::ShaderCache::Value& value = m_cache.Values[chosen.Key];
    value = Damaged(chosen.Cold, input);
    const sim::ShaderCache::Value damaged = value;

    Opcodes ran;
    // Creation may fail only as the driver reports it, and no value may make it fail.
    if (const HRESULT result = Guard([&] { ran = Run(*chosen.Subject); }); Failed(result)) {
      Finding("a stored value made creation fail with " + std::to_string(result));
    }
    if (value != damaged) {
      // Refused, and stored anew: the pipeline is the cold one, and the new value is found.
      if (ran != m_cold.at(chosen.Subject)) Finding("a refused value gave another pipeline");
      const sim::ShaderCache::Value healed = value;
      if (Run(*chosen.Subject) != ran || value != healed) Finding("a healed value was not found");
    }
    value = chosen.Cold;
    // A command that the GPU refused, or any other call that a real one would refuse.
    for (const std::string& violation : sim::Ledger::TakeViolations()) Finding(violation);
  }

  static sim::ShaderCache::Value Damaged(const sim::ShaderCache::Value& cold, Bytes input) {
    sim::ShaderCache::Value value = cold;
    const Bytes overlay = input.subspan(1);
    const bool setsLength = (input[0] & std::byte{0x80}) != std::byte{};
    if (setsLength) value.resize(overlay.size());
    // Bytes beyond the stored ones start as zeros, and so take the input's.
    for (size_t i = 0; i < std::min(overlay.size(), value.size()); ++i) {
      if (!InProgram(cold, i)) value[i] ^= overlay[i];
    }
    return value;
  }

  static bool InProgram(const sim::ShaderCache::Value& cold, size_t position) {
    const size_t first =
        position >= sizeof(ProgramRecord) ? position - sizeof(ProgramRecord) + 1 : 0;
    for (size_t start = first; start <= position && start + sizeof(uint32_t) <= cold.size();
         ++start) {
      if (LoadUnaligned<uint32_t>(&cold[start]) == ProgramRecord::Signature) return true;
    }
    return false;
  }

  // Creates the pipeline, draws or dispatches with it, and answers the opcodes that the GPU ran.
  Opcodes Run(const Description& subject) {
    sim::CommandList list(m_device);
    std::optional<sim::Pipeline> pipeline;
    if (const auto* graphics = std::get_if<sim::GraphicsPipelineDesc>(&subject)) {
      const sim::GraphicsPipelineParts parts(m_device, m_root, *graphics);
      pipeline.emplace(m_device, parts.Args);
      list.SetGraphicsRoot(m_root);
      list.SetPipeline(pipeline->Handle());
      if (graphics->Mesh) list.Check(ListDdi::DispatchMesh, 1, 1, 1);
      list.Draw();
    } else {
      const sim::ComputePipeline compute(m_device, m_root, std::get<Program>(subject));
      list.SetComputeRoot(m_root);
      list.SetPipeline(compute.Handle());
      list.Dispatch(2, 1, 1);
      list.Close();
      return OpcodesOf(m_queue.Execute(list));
    }
    list.Close();
    return OpcodesOf(m_queue.Execute(list));
  }

  static Opcodes OpcodesOf(const sim::Trace& trace) {
    Opcodes opcodes;
    for (const sim::TracedCommand& command : trace.Work()) {
      opcodes.push_back(hw::OpcodeOf(command.Dwords.front()));
    }
    return opcodes;
  }

  sim::Adapter m_adapter;
  sim::Device m_device;
  sim::ShaderCache m_cache;
  sim::RootSignature m_root;
  sim::CommandQueue m_queue;
  std::map<const Description*, Opcodes> m_cold;
  std::vector<StoredValue> m_values;
  size_t m_held = 0;
};

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace TORVA;
  if (size == 0) return 0;
  static Bench bench;
  bench.Test(BytesAt(data, size));
  return 0;
}
