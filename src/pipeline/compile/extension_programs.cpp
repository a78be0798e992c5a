#include "pipeline/compile/extension_programs.h"

#include <algorithm>
#include <string_view>

#include "device/device.h"
#include "pipeline/kernel/kernel_build.h"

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
constexpr uint32_t KernelOptionsPosition = 64;

enum class KernelSource { Container, Quick, VectorCompute, Unsupported };

KernelSource SourceOfKind(uint32_t kind) {
  using enum KernelSource;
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

void ApplyExtensionPrograms(PipelineCompileInput& input) {
  const std::optional<ExtensionRecord> extension = FindGraphicsExtension();
  if (!extension) return;
  input.Flags.ExtensionFlag = extension->ReadOrZero<uint8_t>(GraphicsFlagPosition) & 1;
  for (size_t i = 0; i < ClassicStages.size(); ++i) {
    const uint64_t position = GraphicsProgramsPosition + i * sizeof(ExtensionProgram);
    Require(!extension->ReadOrZero<ExtensionProgram>(position), E_NOTIMPL);
  }
}

bool BuildExtensionKernel(Device& device, const RootLayout* layout, ExtensionKernel& kernel,
                          ComputeRecord& record) {
  const std::optional<ExtensionRecord> extension = FindComputeExtension();
  if (!extension) return false;

  const auto program = extension->ReadOrZero<ExtensionProgram>(ComputeProgramPosition);
  const Bytes bytes = program ? extension->Payload(program.Offset, program.Size) : Bytes();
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
