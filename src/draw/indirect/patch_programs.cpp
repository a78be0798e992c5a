// The patch programs of a command signature: their fixed binding layout, how a variant is obtained
// from the shader cache or the compiler, how its kernel reaches GPU memory and the commands that
// launch it.

#include <algorithm>
#include <cstring>

#include "base/hash.h"
#include "descriptor/root_signature.h"
#include "device/device.h"
#include "draw/indirect/command_signature.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/urb_sizing.h"
#include "platform/program.h"

namespace TORVA {
namespace {

// Each kernel's size is rounded up to this, which keeps the start of the next one aligned within
// the buffer. The gap is added once, behind the last kernel.
constexpr uint32_t KernelAlignment = 64;
constexpr uint32_t KernelBufferGap = 512;
constexpr uint32_t RunTimeParameterCount = 84;

// The programs' own program types, which also enter their keys.
constexpr uint32_t DispatchProgramType = 1;
constexpr uint32_t DrawProgramType = 4;

constexpr ProgramUses PatchProgramUses{.UnorderedAccess = true,
                                       .GroupSize = {CommandSignature::PatchGroupWidth}};
// The code words are constants of the driver; GetIndirectPatchProgram hands them to the compiler
// like any other bytecode.
constexpr Program DispatchPatchCode({.Operation = ProgramOperation::PatchIndirectDispatches},
                                    PatchProgramUses);
constexpr Program DrawPatchCode({.Operation = ProgramOperation::PatchIndirectDraws},
                                PatchProgramUses);

// t0: the template and the patch lists; t4 to t6: the argument, count and inherited root-argument
// buffers; u0, u1: the command buffer and the commands' root-argument blocks; b0: the run-time
// parameters.
constexpr DescriptorRange StaticInputRange{.RangeType = DescriptorRangeType::ShaderResource,
                                           .NumDescriptors = 4};

constexpr RootParameter RootView(RootParameterType type, uint32_t reg) {
  return {.ParameterType = type, .Descriptor = {.ShaderRegister = reg}};
}

// The position of an entry is its root parameter index, so reordering the list changes the binding
// layout. The table refers to StaticInputRange by pointer, which is why that is a constant with
// static lifetime.
const RootParameter PatchProgramParameters[] = {
    {.ParameterType = RootParameterType::DescriptorTable,
     .DescriptorTable = {.NumDescriptorRanges = 1, .DescriptorRanges = &StaticInputRange}},
    RootView(RootParameterType::ShaderResourceView, 4),
    RootView(RootParameterType::ShaderResourceView, 5),
    RootView(RootParameterType::ShaderResourceView, 6),
    RootView(RootParameterType::UnorderedAccessView, 0),
    RootView(RootParameterType::UnorderedAccessView, 1),
    {.ParameterType = RootParameterType::Constants,
     .Constants = {.Num32BitValues = RunTimeParameterCount}},
};

// Each patch becomes two words, destination first, so three patches add six words to the key.
void AppendPatches(std::vector<uint32_t>& words, const std::vector<IndirectPatch>& patches) {
  for (const IndirectPatch& patch : patches) {
    words.push_back(patch.Destination);
    words.push_back(patch.Source);
  }
}

}  // namespace

// This has to run before any patch program is obtained: the key, the static size and the compile
// request all use the layout. The description is only lent to the compiler for the call.
void CommandSignature::CreateBindingLayout() {
  const RootSignatureDesc desc{.NumParameters = std::size(PatchProgramParameters),
                               .RootParameters = PatchProgramParameters};
  const RootLayoutRequest request{.Description = &desc};
  m_bindingLayout = std::make_unique<RootLayout>();
  m_device.Compiler().Call(&CompilerTable::CreateRootLayout, &request, m_bindingLayout.get());
}

// The key covers what the program is compiled from: the root signature, the binding layout, the
// template, the patches and the constants. An input that affects the code but is left out here
// would let a stored program be found for the wrong signature. The order of the words is part of
// the key as well.
uint64_t CommandSignature::ComputePatchProgramKey(const RootSignature* root,
                                                  const ProgramInputs& inputs,
                                                  uint32_t index) const {
  const RootLayout& layout = *m_bindingLayout;
  std::vector<uint32_t> words;
  if (root) {
    words.push_back(Low32(root->DescriptionHash()));
    words.push_back(High32(root->DescriptionHash()));
  }
  AppendBytesAsDwords(words, BytesAt(layout.Offsets, Low32(layout.OffsetsSize)));
  // The sizes and the stage words of the layout record, as the compiler laid them out.
  const auto* record = reinterpret_cast<const std::byte*>(&layout);
  // These are raw ranges of the record, six dwords from BlockSize and sixteen from Flags. Moving
  // or adding fields within them changes the keys, or what the keys cover.
  AppendBytesAsDwords(words,
                      BytesAt(record + offsetof(RootLayout, BlockSize), 6 * sizeof(uint32_t)));
  AppendBytesAsDwords(words, BytesAt(record + offsetof(RootLayout, Flags), 16 * sizeof(uint32_t)));
  // The template's bytes enter the key, so the template must be complete before a program is
  // requested.
  AppendBytesAsDwords(words, BytesAt(m_templatePage.CpuVa, m_templateBytesUsed));
  AppendPatches(words, inputs.CommandPatches);
  AppendPatches(words, inputs.RootPatches);
  words.insert(words.end(), inputs.Constants.begin(), inputs.Constants.end());
  words.push_back(index);
  // The index alone does not tell a dispatch program from a draw program, so the type is added.
  words.push_back(Dispatch ? DispatchProgramType : DrawProgramType);
  return CityHash64(std::as_bytes(std::span(words)));
}

// A program comes from the cache if a stored one is found and from the compiler otherwise; both
// ways end in EncodeDispatchBlock. The kernel itself reaches GPU memory later, in
// UploadPatchKernels.
void CommandSignature::GetIndirectPatchProgram(const RootSignature* root,
                                               const ProgramInputs& inputs, uint32_t index) {
  PatchProgram& program = m_programs[index];
  CompileRecord& record = program.Compiled.emplace(CompileKind::PatchProgram);
  program.Present = true;

  const bool usesCache = ShaderCache::IsUsable(m_device.GetAdapter(), record.Kind);
  // What follows the binding layout's block is what the driver handed the compiler, so a stored
  // program must say that it carries just that much.
  const auto staticSizeOf = [this](uint64_t size) {
    // The subtraction is clamped at zero. With a block of 336 bytes, a size of 400 leaves 64
    // static bytes, and a size of 300 leaves none instead of wrapping.
    return size - std::min<uint64_t>(size, m_bindingLayout->BlockSize);
  };
  if (usesCache) {
    record.Key = ComputePatchProgramKey(root, inputs, index);
    ShaderCache::Load(m_device, nullptr, record, [&](const CompileRecord& loaded) {
      // A stored record is checked before use: its kernel first, then whether its static size
      // agrees with the one derived from the current binding layout.
      const ComputeRecord& stored = std::get<ComputeOutput>(loaded.Output).Record;
      CheckStoredKernel(m_device, stored);
      Require(loaded.StaticConstantsSize == staticSizeOf(stored.ConstantDataSize), E_FAIL);
    });
  }
  if (record.NeedsCompile()) {
    const uint32_t* const bytecode = (Dispatch ? DispatchPatchCode : DrawPatchCode).Words();
    // There are as many inputs as StaticInputRange has descriptors. A signature may have no root
    // patches, and the compiler is then given null explicitly. The pointers are borrowed from the
    // signature and the caller for the duration of the compile.
    const void* const staticInputs[] = {
        m_templatePage.CpuVa, inputs.CommandPatches.data(),
        inputs.RootPatches.empty() ? nullptr : inputs.RootPatches.data(), inputs.Constants.data()};
    const InternalCompileRequest request{.Layout = m_bindingLayout.get(),
                                         .StaticInputs = staticInputs,
                                         .StaticInputCount = std::size(staticInputs),
                                         .RootSignature = root,
                                         .VariantIndex = index,
                                         .Record = &program,
                                         .ProgramIndex = index,
                                         .Program = bytecode};
    // The compiler gets an empty output to fill, with nothing left from an earlier attempt to
    // load.
    record.Compute() = {};
    m_device.Compiler().Call(&CompilerTable::CompileInternalProgram, bytecode, &m_compileOptions,
                             &request, &record.Compute());
  }
  // A found record brings its static size with it, already checked. A compiled one gets it here,
  // before it is stored, because a later load compares against it.
  if (!record.WasFound()) record.StaticConstantsSize = staticSizeOf(program.ConstantDataSize());
  if (usesCache && record.NeedsStore()) ShaderCache::Store(m_device, nullptr, record);
  EncodeDispatchBlock(program);
}

void CommandSignature::EncodeDispatchBlock(PatchProgram& program) {
  const ComputeRecord& code = program.Code();
  program.VfeState = code.VfeState.As<hw::MediaVfeState>();
  SizeComputeUrb(program.VfeState, m_device.Info(), code.ConstantDataSize);

  // Descriptors are appended to one stream, each at an aligned offset. If the alignment were 64
  // and a descriptor took 32 bytes, 32 used bytes would place the next one at 64 and leave 96
  // used.
  const uint64_t offset = AlignUp(m_descriptorBytesUsed, hw::InterfaceDescriptor::TableAlignment);
  m_descriptorBytesUsed = offset + sizeof(hw::InterfaceDescriptor);
  const StreamPosition place = m_descriptors.At(offset);
  program.Descriptor = place.Cpu;
  // Without CPU memory behind the stream only the byte count advances, and UploadPatchKernels
  // leaves that descriptor alone. The kernel's address is not yet known here and is filled in
  // there.
  if (place.Cpu) std::memcpy(place.Cpu, &code.InterfaceDescriptor, sizeof(hw::InterfaceDescriptor));
  program.DescriptorLoad = {place.GpuVa, 1};

  hw::GpgpuWalker& walker = program.Walker = code.Walker.As<hw::GpgpuWalker>();
  walker.Set(walker.IndirectDataBytes, code.ConstantDataSize);
  // A launch runs a single thread group.
  walker.Set(walker.GroupsX, 1);
  walker.Set(walker.GroupsY, 1);
  walker.Set(walker.GroupsZ, 1);
}

// This runs once the wanted programs have been encoded, since it completes their state and
// descriptors. The first pass sizes the buffer and the second copies with the same rounded sizes.
// Kernels of 100 and 130 bytes take 128 and 192, so the second starts at 128 and the buffer needs
// 320 bytes plus the gap.
void CommandSignature::UploadPatchKernels() {
  uint64_t sizes[ProgramCount] = {};
  for (uint32_t k = 0; k < ProgramCount; ++k) {
    if (m_programs[k].Present)
      sizes[k] = AlignUp(m_programs[k].Code().Kernel.View().size(), KernelAlignment);
  }
  // The sum names three sizes, so it must be extended if ProgramCount grows. Absent programs add
  // zero.
  m_kernelBuffer = m_device.GeneralPool.Allocate(sizes[0] + sizes[1] + sizes[2] + KernelBufferGap);

  uint64_t offset = 0;
  for (uint32_t k = 0; k < ProgramCount; ++k) {
    PatchProgram& program = m_programs[k];
    if (!program.Present) continue;
    const Bytes kernel = program.Code().Kernel.View();
    if (!kernel.empty()) std::memcpy(m_kernelBuffer.CpuVa + offset, kernel.data(), kernel.size());
    program.VfeState.Set(program.VfeState.ScratchBase, 0);
    if (program.Descriptor) {
      // The descriptor is read back, given its kernel's address and rewritten, which keeps the
      // fields that the compiler set.
      auto descriptor = LoadUnaligned<hw::InterfaceDescriptor>(program.Descriptor);
      descriptor.Set(descriptor.KernelStart, m_kernelBuffer.GpuVa + offset);
      StoreUnaligned(program.Descriptor, descriptor);
    }
    offset += sizes[k];
  }
}

// Calling this again is harmless, as a program without a compiled record returns at once.
// Afterwards Code() has nothing to refer to, so the kernel must have been uploaded before.
void CommandSignature::ReleaseProgram(PatchProgram& program) noexcept {
  if (!program.Compiled) return;
  CompileRecord& record = *program.Compiled;
  // Only output that the compiler produced goes back to it; a record found in the cache does not.
  // The output is then cleared, so that the released handle is not left in the record.
  if (!record.WasFound() && record.Compute().Record.Info.Handle) {
    m_device.Compiler().ReleaseInternalProgram(&record.Compute());
    record.Compute() = {};
  }
  program.Compiled.reset();
  program.Present = false;
}

}  // namespace TORVA
