/*
 * Swaps a pipeline's programs for those that a pending extension record carries. For graphics,
 * each program present in the record has its chunk found and copied to aligned words, and a
 * compiler shader is created from it, whose handle replaces the stage's in the compile input.
 * ReplacementPrograms owns these shaders until its destruction. For compute, the record's function
 * and kernel kind decide which builder fills the compute record, and the pending record is then
 * cleared.
 */
#include "pipeline/compile/extension_programs.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "device/device.h"
#include "pipeline/compile/dxbc_container.h"
#include "pipeline/kernel/kernel_build.h"

namespace TORVA {
namespace {

// Where a program lies in the record's payload.
struct ExtensionProgram {
  explicit operator bool() const { return Offset != 0 && Size != 0; }

  uint64_t Offset;
  uint64_t Size;
};

// Each entry takes 16 bytes, so the five programs lie at 56, 72, 88, 104 and 120 and end at 136,
// where the flag follows. Reordering ReplacedStageOrder would give programs to the wrong stages.
constexpr uint32_t GraphicsProgramsPosition = 56;
// The order of the graphics programs in the record.
constexpr ShaderStage ReplacedStageOrder[] = {ShaderStage::Vertex, ShaderStage::Pixel,
                                              ShaderStage::Domain, ShaderStage::Hull,
                                              ShaderStage::Geometry};
constexpr uint32_t GraphicsFlagPosition = 136;
constexpr uint32_t ComputeProgramPosition = 40;
constexpr uint32_t KernelKindPosition = 56;
constexpr uint32_t KernelOptionsPosition = 64;

enum class KernelSource { Container, Quick, VectorCompute, Unsupported };

KernelSource SourceOfKind(uint32_t kind) {
  using enum KernelSource;
  // The kind is the index: 0 and 5 are Container, 1, 3 and 6 are Quick, 2 and 7 are VectorCompute.
  // Kind 4 and kinds from 8 up come out as Unsupported, which BuildKernelOfKind turns into an
  // error.
  constexpr KernelSource sources[] = {Container,   Quick,     VectorCompute, Quick,
                                      Unsupported, Container, Quick,         VectorCompute};
  return kind < std::size(sources) ? sources[kind] : Unsupported;
}

// A text that the record points at, up to its terminating zero; empty for a null offset.
std::string_view TextAt(const ExtensionRecord& extension, uint64_t position) {
  const uint64_t offset = extension.ReadOrZero<uint64_t>(position);
  if (offset == 0) return {};
  const Bytes rest = extension.PayloadFrom(offset);
  const auto end = std::ranges::find(rest, std::byte{0});
  // A text that runs to the payload's end without a zero is refused. The view returned points into
  // the payload and copies nothing.
  Require(end != rest.end());
  return {reinterpret_cast<const char*>(rest.data()), size_t(end - rest.begin())};
}

void BuildKernelOfKind(Device& device, const RootLayout* layout, const ExtensionRecord& extension,
                       Bytes program, ExtensionKernel& kernel, ComputeRecord& record) {
  const uint32_t kind = extension.ReadOrZero<uint32_t>(KernelKindPosition);
  const KernelSource source = SourceOfKind(kind);
  Require(source != KernelSource::Unsupported, DXGI_ERROR_UNSUPPORTED);
  const std::string_view options = TextAt(extension, KernelOptionsPosition);
  if (source == KernelSource::Container) {
    return ApplyKernelDispatchOptions(device, layout, record, program, options);
  }
  // Container kinds have returned above, with or without a program. The other kinds need one, and
  // without it kernel.Build stays as it was.
  if (program.empty()) return;
  kernel.Build = std::make_unique<KernelBuild>(device);
  const KernelBuildInput input{program, kind, options};
  if (source == KernelSource::Quick) {
    BuildQkKernel(device, *kernel.Build, kernel.Layout, record, input);
  } else {
    BuildVcKernel(device, *kernel.Build, kernel.Layout, record, input);
  }
}

}  // namespace

ReplacementPrograms::~ReplacementPrograms() {
  for (Replacement& replacement : m_replacements) {
    DestroyCompilerShader(m_compiler,
                          {StageInfoOf(replacement.Stage), replacement.Compiled.Record});
  }
}

CompilerHandle ReplacementPrograms::Create(const ShaderDesc& desc) {
  // The entry is made first because creation fills it in place. A deque does not move its elements
  // when one is added at the end, so earlier records stay where they are. If creation throws, the
  // entry is removed, so that the destructor does not destroy a shader that was never made.
  Replacement& replacement = m_replacements.emplace_back(desc.Stage);
  try {
    CreateCompilerShader(m_compiler, desc, replacement.Compiled.Hash);
  } catch (...) {
    m_replacements.pop_back();
    throw;
  }
  return StageRecord(StageInfoOf(desc.Stage), replacement.Compiled.Record).Info().Handle;
}

uint32_t ApplyExtensionPrograms(ReplacementPrograms& replacements, const RootSignature* root,
                                PipelineCompileInput& input, bool perStage) {
  const std::optional<ExtensionRecord> extension = FindGraphicsExtension();
  if (!extension) return 0;
  input.Flags.ExtensionFlag = extension->ReadOrZero<uint8_t>(GraphicsFlagPosition) & 1;

  uint32_t replaced = 0;
  for (size_t i = 0; i < std::size(ReplacedStageOrder); ++i) {
    const uint64_t position = GraphicsProgramsPosition + i * sizeof(ExtensionProgram);
    const auto program = extension->ReadOrZero<ExtensionProgram>(position);
    if (!program) continue;
    Require(program.Size <= extension->PayloadFrom(program.Offset).size());
    const std::optional<Bytes> chunk = FindDxbcProgramChunk(extension->PayloadFrom(program.Offset));
    Require(chunk.has_value());

    // The application may have put the container at any address.
    std::vector<uint32_t> words(DivideRoundingUp(chunk->size(), sizeof(uint32_t)));
    std::memcpy(words.data(), chunk->data(), chunk->size());
    const StageInfo& stage = StageInfoOf(ReplacedStageOrder[i]);
    input.Handles[stage.InputIndex] =
        replacements.Create({.Stage = stage.Stage, .Root = root, .Bytecode = words.data()});
    // The hash covers the chunk's exact bytes, without the zero padding of the last word.
    if (perStage) input.KeysOf(stage).BytecodeHash = CityHash64(*chunk);
    replaced |= StageBit(stage.Stage);
  }
  return replaced;
}

bool BuildExtensionKernel(Device& device, const RootLayout* layout, ExtensionKernel& kernel,
                          ComputeRecord& record) {
  const std::optional<ExtensionRecord> extension = FindComputeExtension();
  if (!extension) return false;

  const auto program = extension->ReadOrZero<ExtensionProgram>(ComputeProgramPosition);
  const Bytes bytes = program ? extension->Payload(program.Offset, program.Size) : Bytes();
  // This function is dispatched even when there is no program, and BuildKernelOfKind decides by
  // kind what that means.
  if (extension->Function() == ExtensionFunction::ComputePipeline2) {
    BuildKernelOfKind(device, layout, *extension, bytes, kernel, record);
  } else if (program) {
    // This container is not bounded by the size that the record gives it.
    CompileContainerProgram(device.Compiler(), layout, extension->PayloadFrom(program.Offset),
                            nullptr, record);
  }
  PendingExtension::Clear();
  return true;
}

}  // namespace TORVA
