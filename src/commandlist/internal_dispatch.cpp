/*
 * Compiles the driver's own compute kernels on first use and records dispatches of them into a
 * command list. A dispatch fetches the kernel from the preamble, building it under the preamble's
 * lock if needed, writes its arguments to dynamic memory, requests a stall and then emits prepared
 * copies of the state commands and the walker. The kernel's commands are shared between lists, so
 * what differs per dispatch is patched in the emitted walker. A separate pair of functions parks
 * the compute invocation counter in a general register and puts it back.
 */
#include "commandlist/internal_dispatch.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/bytes.h"
#include "device/memory/fast_memcpy.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/urb_sizing.h"
#include "platform/compiler_input.h"

namespace TORVA {
namespace {

constexpr uint32_t InternalConstantsAlignment = 64;
// Nothing recorded between SaveBlitRegisters and RestoreBlitRegisters may write this register, or
// the restored count is wrong.
constexpr hw::Register ParkedInvocations = hw::Gpr(3);

constexpr FlushRequest StallForInternalKernel{FlushPreset::BeforeComputeState,
                                              PipeControls<hw::Pipe::CsStall>};

std::unique_ptr<RootLayout> CreateInternalLayout(const CompilerTable& compiler,
                                                 std::span<const RootParameter> parameters) {
  const RootSignatureDesc desc{.NumParameters = Low32(parameters.size()),
                               .RootParameters = parameters.data()};
  const RootLayoutRequest request{.Description = &desc};
  auto layout = std::make_unique<RootLayout>();
  compiler.Call(&CompilerTable::CreateRootLayout, &request, layout.get());
  return layout;
}

// Fills in what is the same for every dispatch of the kernel, from its compiled record. Needs
// kernel.Buffer, whose address goes into the interface descriptor.
void PrepareCommands(ComputePreamble& preamble, const InternalComputeProgram& program) {
  ComputePreamble::Kernel& kernel = preamble.Kernels[program.KernelIndex];
  const ComputeRecord& record = kernel.Code.Record;

  kernel.VfeState = record.VfeState.As<hw::MediaVfeState>();
  SizeComputeUrb(kernel.VfeState, preamble.Pool.GetDevice().Info(), record.ConstantDataSize);

  auto descriptor = record.InterfaceDescriptor.As<hw::InterfaceDescriptor>();
  descriptor.Set(descriptor.KernelStart, kernel.Buffer.GpuVa);
  // Each kernel has its own descriptor slot in the preamble's dynamic state: index 0 lies at the
  // start, index 2 at twice the table alignment.
  const StreamPosition table =
      preamble.DynamicState.At(program.KernelIndex * descriptor.TableAlignment);
  StoreUnaligned(table.Cpu, descriptor);
  kernel.DescriptorLoad = {table.GpuVa, 1};

  hw::GpgpuWalker& walker = kernel.Walker = record.Walker.As<hw::GpgpuWalker>();
  if (program.Predicated) walker.Set(walker.PredicateEnable);
  walker.Set(walker.IndirectDataBytes, record.ConstantDataSize);
  // One group on each axis is the starting point. A dispatch overwrites a single axis with its
  // group count, so the other two must already be 1.
  walker.Set(walker.GroupsX, 1);
  walker.Set(walker.GroupsY, 1);
  walker.Set(walker.GroupsZ, 1);
}

// Returns the preamble's kernel, building it the first time. The lock keeps two lists from
// building the same kernel at once, and once Present is set later calls return the kernel as it
// is.
const ComputePreamble::Kernel& BuildKernel(ComputePreamble& preamble,
                                           const InternalComputeProgram& program) {
  std::scoped_lock lock(preamble.Mutex);
  ComputePreamble::Kernel& kernel = preamble.Kernels[program.KernelIndex];
  if (kernel.Present) return kernel;

  Device& device = preamble.Pool.GetDevice();
  const CompilerTable& compiler = device.Compiler();
  // Made from the parameters of whichever program is built first, then reused for the others.
  if (!preamble.Layout) preamble.Layout = CreateInternalLayout(compiler, program.Parameters);

  const ShaderHash noHash{};
  compiler.Call(&CompilerTable::CreateComputeShader, program.Code.Words(), &noHash,
                preamble.Layout.get(), 0, nullptr, &kernel.Program.Info.Handle);
  // Until Dismiss, an exception releases the half-built kernel. Present is still false then, so
  // the next dispatch starts over.
  ScopeExit undo([&] { Guard([&] { preamble.ReleaseKernel(kernel); }); });
  Require(kernel.Program.Info.Handle || !program.RequiresCompiledKernel, E_FAIL);
  if (kernel.Program.Info.Handle) {
    const ComputeCompileInput input{.Record = kernel.Program};
    compiler.Call(&CompilerTable::CompileComputePipeline, &input, &kernel.Code,
                  preamble.Layout.get());
  }

  const Bytes code = kernel.Code.Record.Kernel.View();
  // The gap is added to the code's size, so the allocation has room behind the last instruction,
  // and is not a request for zero bytes when there is no code.
  kernel.Buffer = device.GeneralPool.Allocate(code.size() + KernelBufferSlot::KernelGap);
  if (!code.empty()) FastMemcpy(kernel.Buffer.CpuVa, code.data(), code.size());
  PrepareCommands(preamble, program);
  undo.Dismiss();
  // Set last, and also when the compiler gave no program that was required, so such a kernel is
  // not compiled again.
  kernel.Present = true;
  return kernel;
}

// The root arguments, and behind them the kernel's own constants.
GpuAddress WriteArguments(CommandList& list, const RootLayout& layout, const ComputeRecord& record,
                          std::initializer_list<Bytes> arguments) {
  const uint32_t size = record.ConstantDataSize;
  // A kernel without constant data gets address 0 and takes no dynamic memory.
  if (size == 0) return 0;
  const StreamPosition data =
      list.Streams.DynamicMemory.ReserveAligned(size, InternalConstantsAlignment);
  // Clears the gaps between arguments and any tail that neither they nor the static constants
  // fill.
  std::memset(data.Cpu, 0, size);

  // Offsets are used up in step with the arguments, so the caller must pass them in the order of
  // the root parameters and no more of them than the layout has.
  const uint64_t* offset = layout.Offsets;
  for (const Bytes argument : arguments) std::ranges::copy(argument, data.Cpu + *offset++);

  const uint64_t rootBytes = AlignUp(+layout.BlockSize, DriverConstants::BlockSize);
  // The static constants fill what is left: with 32 root bytes and a size of 96, 64 bytes are
  // copied to offset 32. If the root arguments take up the whole size, nothing is copied.
  if (record.StaticConstants.Data && rootBytes < size)
    std::memcpy(data.Cpu + rootBytes, record.StaticConstants.Data, size - rootBytes);
  return data.GpuVa;
}

// Copies a 64-bit register in two 32-bit halves, since each command moves one half.
void EmitCopyRegisterPair(CommandList& list, hw::Register source, hw::Register target) {
  const bool remap = list.Workarounds().RemapRegisters;
  list.Emit<hw::LoadRegisterReg>(source, target, remap);
  list.Emit<hw::LoadRegisterReg>(hw::HighHalf(source), hw::HighHalf(target), remap);
}

}  // namespace

void DispatchInternalKernel(CommandList& list, ComputePreamble& preamble,
                            const InternalComputeProgram& program, uint32_t groupCount,
                            std::initializer_list<Bytes> arguments) {
  // Must come before WriteArguments, which dereferences the layout that the first build creates.
  const ComputePreamble::Kernel& kernel = BuildKernel(preamble, program);
  const ComputeRecord& record = kernel.Code.Record;
  const GpuAddress constants = WriteArguments(list, *preamble.Layout, record, arguments);

  list.RequestFlush(StallForInternalKernel);
  ChunkList& batch = list.Batch();
  batch.Emit<hw::MediaVfeState>(kernel.VfeState);
  batch.Emit<hw::MediaStateFlush>();
  batch.Emit<hw::InterfaceDescriptorLoad>(kernel.DescriptorLoad);

  // Room is made before the position is noted, so that LastWalker points at the walker itself and
  // not at the end of a chunk that Emit would leave.
  batch.EnsureRoom(sizeof(hw::GpgpuWalker));
  list.Dispatch.LastWalker = batch.Position();
  auto& walker = batch.Emit<hw::GpgpuWalker>(kernel.Walker);
  walker.Set(walker.IndirectDataOffset, constants);
  // The groups form a single row, along Y if the compiled record asks for it and along X
  // otherwise.
  if (record.DispatchAlongY) {
    walker.Set(walker.GroupsY, groupCount);
  } else {
    walker.Set(walker.GroupsX, groupCount);
  }
}

void SaveBlitRegisters(CommandList& list) {
  EmitCopyRegisterPair(list, hw::Register::CsInvocations, ParkedInvocations);
}

void RestoreBlitRegisters(CommandList& list) {
  EmitCopyRegisterPair(list, ParkedInvocations, hw::Register::CsInvocations);
}

}  // namespace TORVA
