#include "sim/compiler/kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/bits.h"
#include "base/hash.h"
#include "hw/commands.h"
#include "sim/compiler/compiler.h"

namespace TORVA::sim {
namespace {

constexpr uint32_t DefaultKernelSize = 128;
constexpr uint32_t DefaultUrbOutputSize = 4;
constexpr uint32_t DefaultSimdWidth = 16;
constexpr uint32_t DefaultControlPoints = 3;
constexpr uint32_t MaxThreads = 64;
constexpr uint32_t ViewConstantCount = 3;
constexpr uint32_t GrfBytes = 32;

uint32_t OrDefault(uint32_t value, uint32_t fallback) { return value != 0 ? value : fallback; }

uint64_t Mixed(uint64_t seed, Bytes bytes) { return Hash128To64(seed, CityHash64(bytes)); }

class Generator {
 public:
  // Kernels that differ in `seed` differ in their bytes.
  Generator(const AcceptedProgram& program, uint64_t seed, OutputArrays& arrays)
      : m_program(program), m_uses(program.Source.Uses), m_seed(seed), m_arrays(arrays) {
    Require(m_uses.KernelSize <= Compiler::LargestKernel &&
            m_uses.DataSize <= Compiler::LargestConstantData);
  }

  void FillShared(StageRecord record) {
    KernelInfo& info = record.Info();
    info.ScratchSize = m_uses.ScratchSize;
    info.SpillSize = m_uses.SpillSize;
    info.NeedsEndOfWorkFlush = m_uses.EndOfWorkFlush;
    info.Candidates = Keep(std::span(m_uses.Candidates, m_uses.CandidateCount));
    info.DebugData = m_program.Hash;
    info.DebugMap = ~m_program.Hash;
    info.DebugDataSize = m_program.Source.Record.WordCount;
    std::copy_n(m_uses.Promotions, record.Promotions().size(), record.Promotions().begin());

    DriverConstants& constants = record.Constants();
    if (m_uses.HeapBase) constants.HeapBase = AddConstant(sizeof(uint64_t));
    if (m_uses.DataSize != 0) constants.DataAddress = AddConstant(sizeof(uint64_t));
    if (m_uses.StaticSamplers) constants.StaticSamplers = AddConstant(sizeof(uint32_t));
    if (m_uses.NullAddress) constants.NullAddress = AddConstant(sizeof(uint64_t));
    if (record.Stage().Stage == ShaderStage::Vertex && m_uses.ViewId) {
      record.As<VertexRecord>().ViewConstants = AddConstant(sizeof(uint32_t), ViewConstantCount);
    }
    constants.Table = Keep(std::span<const DriverConstantEntry>(m_constants));
    constants.BlockCount = DivideRoundingUp(m_constantBytes, DriverConstants::BlockSize);
    constants.Data = {Noise(m_uses.DataSize), m_uses.DataSize};
    constants.DataMode = m_uses.DataMode;
  }

  void Fill(VertexRecord& record) {
    FillProducer(record);
    record.Vs.Store(EnabledStage<hw::Vs>());
    record.VfSgvs.Store(hw::VfSgvs());
    record.HasDriverRootSlot = m_uses.HasDriverRootSlot;
    record.DriverRootSlot = m_uses.DriverRootSlot;
    record.ReadsDrawArguments = m_uses.DrawArguments;
    record.ViewMode = m_uses.ViewMode;
    std::ranges::copy(m_uses.InputComponentMasks, record.InputComponentMasks);
  }

  void Fill(HullRecord& record) {
    hw::Te te;
    te.Set(te.Enable);
    record.Hs.Store(EnabledStage<hw::Hs>());
    record.Te.Store(te);
    record.Kernel = Kernel();
    record.UrbOutputSize = OrDefault(m_uses.UrbOutputSize, DefaultUrbOutputSize);
    record.InputControlPoints = OrDefault(m_uses.InputControlPoints, DefaultControlPoints);
    FillLink(record.Link, record.InputControlPoints);
  }

  void Fill(DomainRecord& record) {
    FillProducer(record);
    auto ds = EnabledStage<hw::Ds>();
    ds.Set(ds.DispatchMode, m_uses.DualPatchKernel ? hw::DomainDispatch::DualPatch
                                                   : hw::DomainDispatch::SinglePatch);
    record.Ds.Store(ds);
    if (m_uses.DualPatchKernel) record.DualPatchKernel = Kernel();
    FillLink(record.Link, record.UrbOutputSize);
  }

  void Fill(GeometryRecord& record) {
    FillProducer(record);
    record.Gs.Store(EnabledStage<hw::Gs>());
    record.NeedsWideOutputVertex = m_uses.WideOutputVertex;
    record.PassesInputsThrough = m_uses.PassesInputsThrough;
    FillLink(record.Link, record.UrbOutputSize);
  }

  void Fill(PixelRecord& record, const PipelineCompileInput& input) {
    // A forced width of 8, 16 or 32 is eight times its bit.
    const uint32_t widths = OrDefault(input.ForcedPixelSimdWidth / 8,
                                      OrDefault(m_uses.PixelWidths, PixelWidth::Simd16));
    const bool several = !std::has_single_bit(widths);
    if (!several || widths & PixelWidth::Simd8) record.Kernels[0] = Kernel();
    if (several && widths & PixelWidth::Simd32) record.Kernels[1] = Kernel();
    if (several && widths & PixelWidth::Simd16) record.Kernels[2] = Kernel();
    record.VariantMask = widths;

    auto ps = Threaded<hw::Ps>();
    ps.Set(ps.DispatchEnables, widths);
    hw::Wm wm;
    wm.Set(wm.Statistics);
    record.Ps.Store(ps);
    record.PsExtra.Store(PixelExtra(input));
    record.Wm.Store(wm);
    record.Sbe.Store(hw::Sbe());

    record.UsesNonPerspectiveBarycentrics = m_uses.NonPerspectiveBarycentrics;
    record.RunsPerSample = m_uses.PerSample;
    record.DisablesScissorClamp = m_uses.DisablesScissorClamp;
    record.AllowsDepthTestTightening = m_uses.DepthTestTightening;
    record.ForbidsEarlyTests = m_uses.ForbidsEarlyTests;
    record.NeedsRegisterOverride = m_uses.RegisterOverride;
    record.HasNoSideEffects = !m_uses.UnorderedAccess;
    record.WritesSecondColor = m_uses.WritesSecondColor;
    FillLink(record.Link, m_uses.NonPerspectiveBarycentrics);
  }

  void Fill(AmplificationRecord& record) { record.Kernel = Kernel(); }

  void Fill(MeshRecord& record) {
    record.Kernel = Kernel();
    record.ViewMode = m_uses.ViewMode;
    record.WritesArrayIndex = {m_uses.WritesViewportIndex, m_uses.WritesRenderTargetIndex};
  }

  // Each thread of a group gets one register of static constants.
  void Fill(ComputeRecord& record, uint32_t rootSize) {
    const auto walker = record.Walker.As<hw::GpgpuWalker>();
    const uint32_t threads = walker.Get(walker.ThreadsPerGroupMinus1) + 1;
    const uint32_t shared =
        AlignUp(rootSize, GrfBytes) + record.Constants.BlockCount * DriverConstants::BlockSize;
    record.Kernel = Kernel();
    record.StaticConstants = {Noise(threads * GrfBytes), threads * GrfBytes};
    record.ConstantDataSize = shared + threads * GrfBytes;
    record.DispatchAlongY = m_uses.DispatchAlongY;
    record.KernelStartOffset = m_uses.KernelStartOffset;
    record.Info.NeedsPipelineSelect = m_uses.OwnPipelineSelect;

    hw::InterfaceDescriptor descriptor;
    descriptor.Set(descriptor.PerThreadReadLength, 1);
    descriptor.Set(descriptor.ThreadsPerGroup, threads);
    descriptor.Set(descriptor.CrossThreadReadLength, shared / GrfBytes);
    record.InterfaceDescriptor.Store(descriptor);

    hw::MediaVfeState vfe;
    vfe.Set(vfe.MaxThreads, MaxThreads);
    vfe.Set(vfe.PerThreadScratch, ScratchCode());
    record.VfeState.Store(vfe);
  }

 private:
  template <class Element>
  RecordArray<Element> Keep(std::span<const Element> elements) {
    if (elements.empty()) return {};
    const Bytes bytes = std::as_bytes(elements);
    const auto& copy = m_arrays.emplace_back(bytes.begin(), bytes.end());
    return {reinterpret_cast<const Element*>(copy.data()), uint32_t(elements.size())};
  }

  std::byte* Noise(uint32_t size) {
    if (size == 0) return nullptr;
    auto& bytes = m_arrays.emplace_back(size);
    for (std::byte& byte : bytes) byte = std::byte(m_seed = Hash128To64(m_seed, size));
    return bytes.data();
  }

  KernelCode Kernel() {
    const uint32_t size =
        std::max<uint32_t>(OrDefault(m_uses.KernelSize, DefaultKernelSize), sizeof(ProgramRecord));
    std::byte* const code = Noise(size);
    StoreUnaligned(code, m_program.Source.Record);
    return {code, size};
  }

  DriverConstant AddConstant(uint32_t size, uint32_t count = 1) {
    const DriverConstant first{.Index = uint32_t(m_constants.size()), .Present = true};
    for (; count != 0; --count, m_constantBytes += size) {
      m_constants.push_back({m_constantBytes, size});
    }
    return first;
  }

  template <size_t WordCount>
  void FillLink(LinkBlock<WordCount>& link, uint32_t firstWord) const {
    link = {.WordsPresent = true,
            .Words = {firstWord},
            .OptionPresent = m_uses.ExtendedLink,
            .Option = m_uses.ExtendedLink ? Low32(m_program.Hash) : 0};
  }

  // Code n is 2^n KiB a thread.
  uint32_t ScratchCode() const {
    return std::countr_zero(std::bit_ceil(DivideRoundingUp(m_uses.ScratchSize, KiB)));
  }

  template <class Command>
  Command Threaded() const {
    Command command;
    command.Set(command.MaxThreadsMinus1, MaxThreads - 1);
    command.Set(command.PerThreadScratch, ScratchCode());
    return command;
  }

  template <class Command>
  Command EnabledStage() const {
    auto command = Threaded<Command>();
    command.Set(command.Enable);
    return command;
  }

  // What the stages have in common that can be the last before the rasterizer.
  template <class Record>
  void FillProducer(Record& record) {
    record.Kernel = Kernel();
    record.UrbOutputSize = OrDefault(m_uses.UrbOutputSize, DefaultUrbOutputSize);
    record.WritesArrayIndex = {m_uses.WritesViewportIndex, m_uses.WritesRenderTargetIndex};
    record.ShiftsOutputRegisters = m_uses.ShiftsOutputRegisters;
  }

  hw::PsExtra PixelExtra(const PipelineCompileInput& input) const {
    hw::PsExtra extra;
    extra.Set(extra.Valid);
    extra.Set(extra.HasUav, m_uses.UnorderedAccess);
    extra.Set(extra.ComputesStencil, m_uses.WritesStencil);
    extra.Set(extra.PerSample, m_uses.PerSample);
    extra.Set(extra.ComputedDepthMode, m_uses.WritesDepth);
    extra.Set(extra.KillsPixels, m_uses.KillsPixels);
    extra.Set(extra.NoRenderTargetWrite,
              input.OutputMasks.Components == PixelOutputMasks().Components);
    return extra;
  }

  const AcceptedProgram& m_program;
  const ProgramUses& m_uses;
  uint64_t m_seed;
  OutputArrays& m_arrays;
  std::vector<DriverConstantEntry> m_constants;
  uint32_t m_constantBytes = 0;
};

bool IsQuickCompile(const PipelineCompileInput& input, ShaderStage stage) {
  return (stage == ShaderStage::Vertex && input.Flags.VertexVariant != 0) ||
         (stage == ShaderStage::Pixel && input.Flags.PixelVariant != 0);
}

hw::GpgpuWalker PlanWalker(const ProgramUses& uses, uint32_t forcedWidth) {
  const uint32_t width = OrDefault(forcedWidth, OrDefault(uses.SimdWidth, DefaultSimdWidth));
  uint32_t items = 1;
  for (uint32_t extent : uses.GroupSize) items *= OrDefault(extent, 1);
  Require(DivideRoundingUp(items, width) <= MaxThreads);

  hw::GpgpuWalker walker;
  walker.Set(walker.Simd, std::countr_zero(width / 8));
  walker.Set(walker.ThreadsPerGroupMinus1, DivideRoundingUp(items, width) - 1);
  walker.Set(walker.RightExecutionMask, hw::BitRange((items - 1) % width, 0));
  walker.Set(walker.BottomExecutionMask, ~0u);
  return walker;
}

}  // namespace

void GenerateStage(StageRecord record, const PipelineCompileInput& input, OutputArrays& arrays) {
  const StageInfo& stage = record.Stage();
  const AcceptedProgram& program = FindProgram(stage.Stage, input.Handles[stage.InputIndex]);
  const bool nonRoot = program.Source.Uses.NonRootVariant && IsQuickCompile(input, stage.Stage);

  uint64_t seed = program.Hash + nonRoot;
  if (stage.Stage == ShaderStage::Pixel) seed = Mixed(seed, BytesOf(input.OutputMasks));
  if (stage.InputIndex < ClassicStages.size()) {
    seed = Mixed(seed, std::as_bytes(input.EntryLists[stage.InputIndex].KeyRecords.View()));
  }

  Generator generator(program, seed, arrays);
  generator.FillShared(record);
  record.Info().Handle = input.Handles[stage.InputIndex];
  record.Info().NeedsNonRootVariant = nonRoot;
  switch (stage.Stage) {
    case ShaderStage::Vertex: return generator.Fill(record.As<VertexRecord>());
    case ShaderStage::Hull: return generator.Fill(record.As<HullRecord>());
    case ShaderStage::Domain: return generator.Fill(record.As<DomainRecord>());
    case ShaderStage::Geometry: return generator.Fill(record.As<GeometryRecord>());
    case ShaderStage::Pixel: return generator.Fill(record.As<PixelRecord>(), input);
    case ShaderStage::Mesh: return generator.Fill(record.As<MeshRecord>());
    default: return generator.Fill(record.As<AmplificationRecord>());
  }
}

void PlanComputeKernel(ComputeRecord& record, const ComputeOptions* given) {
  const ComputeOptions options = given ? *given : ComputeOptions{};
  const AcceptedProgram& program = FindProgram(ShaderStage::Compute, record.Info.Handle);
  const bool nonRoot = program.Source.Uses.NonRootVariant && options.Variant != 0;
  record.Walker.Store(PlanWalker(program.Source.Uses, options.ForcedSimdWidth));
  record.Info.NeedsNonRootVariant = nonRoot;
  record.Info.Key = Mixed(program.Hash + nonRoot,
                          BytesAt(options.KeyRecords, options.KeyRecordCount * sizeof(KeyRecord)));
}

void GenerateComputeKernel(ComputeRecord& record, const ComputeRecord& plan,
                           const RootLayout* layout, OutputArrays& arrays) {
  record.Info.Handle = plan.Info.Handle;
  record.Info.NeedsNonRootVariant = plan.Info.NeedsNonRootVariant;
  record.Walker = plan.Walker;

  Generator generator(FindProgram(ShaderStage::Compute, plan.Info.Handle), plan.Info.Key, arrays);
  generator.FillShared(record);
  generator.Fill(record, layout ? Low32(layout->BlockSize) : 0);
}

}  // namespace TORVA::sim
