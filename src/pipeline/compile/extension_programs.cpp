#include "pipeline/compile/extension_programs.h"

#include <cstring>
#include <vector>

#include "pipeline/compile/dxbc_container.h"

namespace TORVA {
namespace {

// Where a program lies in the record's payload.
struct ExtensionProgram {
  explicit operator bool() const { return Offset != 0 && Size != 0; }

  uint64_t Offset;
  uint64_t Size;
};

constexpr uint32_t GraphicsProgramsPosition = 56;
constexpr uint32_t GraphicsFlagPosition = 136;
constexpr uint32_t ComputeProgramPosition = 40;
constexpr uint32_t KernelKindPosition = 56;

enum class KernelSource { Container, Text, Unsupported };

KernelSource SourceOfKind(uint32_t kind) {
  using enum KernelSource;
  constexpr KernelSource sources[] = {Container,   Text,      Text, Text,
                                      Unsupported, Container, Text, Text};
  return kind < std::size(sources) ? sources[kind] : Unsupported;
}

void CheckKernelKind(const ExtensionRecord& extension, bool hasProgram) {
  const KernelSource source = SourceOfKind(extension.ReadOrZero<uint32_t>(KernelKindPosition));
  if (source != KernelSource::Container && !hasProgram) return;
  Throw(source == KernelSource::Unsupported ? DXGI_ERROR_UNSUPPORTED : E_NOTIMPL);
}

void CompileContainer(const CompilerTable& compiler, const RootLayout* layout, Bytes container,
                      ComputeRecord& record) {
  const std::optional<Bytes> program = FindDxbcProgramChunk(container);
  if (!program) return;
  // The application may have put the container at any address.
  std::vector<uint32_t> words(program->size() / sizeof(uint32_t));
  std::memcpy(words.data(), program->data(), program->size());

  const ShaderHash noHash{};
  compiler.Call(&CompilerTable::CreateComputeShader, words.data(), &noHash, layout, 0, nullptr,
                &record.Info.Handle);
}

}  // namespace

void ApplyExtensionPrograms(PipelineCompileInput& input) {
  const std::optional<ExtensionRecord> extension = FindGraphicsExtension();
  if (!extension) return;
  input.Flags.ExtensionFlag = extension->ReadOrZero<uint8_t>(GraphicsFlagPosition) & 1;
  for (size_t i = 0; i < ClassicStages.size(); ++i) {
    const uint64_t position = GraphicsProgramsPosition + i * sizeof(ExtensionProgram);
    Require(!extension->ReadOrZero<ExtensionProgram>(position), E_NOTIMPL);
  }
}

bool BuildExtensionKernel(const CompilerTable& compiler, const RootLayout* layout,
                          ComputeRecord& record) {
  const std::optional<ExtensionRecord> extension = FindComputeExtension();
  if (!extension) return false;

  const auto program = extension->ReadOrZero<ExtensionProgram>(ComputeProgramPosition);
  if (program) Require(program.Size <= extension->PayloadFrom(program.Offset).size());
  if (extension->Function() == ExtensionFunction::ComputePipeline2) {
    CheckKernelKind(*extension, bool(program));
  } else if (program) {
    CompileContainer(compiler, layout, extension->PayloadFrom(program.Offset), record);
  }
  PendingExtension::Clear();
  return true;
}

}  // namespace TORVA
