/*
 * Turns the kernel that the compile state produced into GPU allocations and the commands that a
 * dispatch copies. Both constructors get a record first, by compiling or by restoring a library
 * entry, and then share the same finishing step. That step allocates buffers from the sizes the
 * compile left behind before it uploads the kernel and constants into them. An entry's own values
 * come after it, since it fills the same fields from the record.
 */
#include "pipeline/compute/compute_pipeline_state.h"

#include "device/device.h"
#include "pipeline/kernel_report.h"
#include "pipeline/urb_sizing.h"

namespace TORVA {

ComputePipelineState::ComputePipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                                           const ComputePipelineDescription& description,
                                           const ComputeKey* variant)
    : PipelineState(handle, device, PipelineStateKind::Compute, description.Mode),
      Description(description),
      CompileState(device, description) {
  CompileState.Compile(KeySeed, variant);
  Finish(variant != nullptr);
}

namespace {

ComputePipelineDescription WithMode(ComputePipelineDescription description, CompileMode mode) {
  description.Mode = mode;
  return description;
}

}  // namespace

// The base takes the entry's mode first, so `Mode` already holds it when `Description` is built.
// The compile state then gets the member, not the parameter, and so sees that mode.
ComputePipelineState::ComputePipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                                           const ComputePipelineDescription& description,
                                           Bytes entry)
    : PipelineState(handle, device, PipelineStateKind::Compute,
                    ReadEntryHeader<ComputeEntryHeader>(entry).Mode),
      Description(WithMode(description, Mode)),
      CompileState(device, Description) {
  const auto header = ReadEntryHeader<ComputeEntryHeader>(entry);
  const bool fromEntry = CompileState.Restore(header, entry);
  Finish(false);
  // If the cache's final kernel was used instead, the values that SetupKernel took from its record
  // stand, and the header's do not apply.
  if (!fromEntry) return;
  Kernel.ConstantDataSize = header.ConstantDataSize;
  Kernel.HasNoShader = header.NoKernel != 0;
}

void ComputePipelineState::Finish(bool isVariant) {
  Mode = CompileState.Mode;
  Buffers.Allocate(GetDevice(), CompileState.Sizes);
  SetupKernel();

  Packets.Add(StatePacketStream::CompleteSetKey, [](ChunkList&) {});
  ReportKernels(*this);
  // A variant's constants are known already.
  if (!isVariant && !GetDevice().Profiling.Disabled) {
    BuildProfileRecord(GetDevice(), ShaderStage::Compute,
                       CompileState.Record().Info.Candidates.View(), Description.Shader,
                       Description.Root, Variants.Profile(ShaderStage::Compute),
                       Variants.ProfiledStages);
  }
  ComputeKeyHash(isVariant);
}

// The dependents go while `Kernel`, `Description` and `CompileState` still exist, as members are
// destroyed only after this body.
ComputePipelineState::~ComputePipelineState() { ReleaseDependents(); }

void ComputePipelineState::SetupKernel() {
  const ComputeRecord& record = CompileState.Record();
  Kernel.HasNoShader = !Description.Shader;
  Kernel.ConstantDataSize = record.ConstantDataSize;
  Kernel.Bindings = CompileState.Bindings;
  // A state without kernel data keeps bare commands, but has its flag, constant size and bindings
  // set by now.
  if (!record.Kernel.Data) return;

  AddKernelNeeds(record.Info);
  Kernel.DispatchAlongY = record.DispatchAlongY;
  Kernel.NeedsPipelineSelect = record.Info.NeedsPipelineSelect;
  Kernel.KernelStartOffset = record.KernelStartOffset;
  Kernel.StaticConstants = CompileState.StaticConstants();
  Kernel.VfeState = record.VfeState.As<hw::MediaVfeState>();
  Kernel.InterfaceDescriptor = record.InterfaceDescriptor.As<hw::InterfaceDescriptor>();
  Kernel.Walker = record.Walker.As<hw::GpgpuWalker>();

  if (record.Kernel.Count != 0) {
    Kernel.InterfaceDescriptor.Set(hw::InterfaceDescriptor::KernelStart,
                                   Buffers.Kernels.UploadKernel(record.Kernel.View()));
  }
  if (record.Info.ScratchSize != 0) AssignScratchSpace(record.Info.ScratchSize);
  Kernel.Constants = StageConstants(record, Buffers.Data.UploadData(record.Constants));

  const AdapterInfo& info = GetDevice().Info();
  if (info.Workarounds.DisableFusedDispatch) {
    Kernel.VfeState.Set(hw::MediaVfeState::DispatchWorkaround);
  }
  // Copied once the scratch base and the workaround are in, so that both engines get them, and
  // before the URB sizing, which is done separately for each.
  Kernel.ComputeEngineVfeState = Kernel.VfeState;
  SizeComputeUrb(Kernel.VfeState, info, Kernel.ConstantDataSize);
  SizeComputeEngineUrb(Kernel.ComputeEngineVfeState, info, Kernel.ConstantDataSize);
}

// A thread that can be preempted keeps its scratch while others run, so its shader shares none.
void ComputePipelineState::AssignScratchSpace(uint32_t bytesPerThread) {
  Device& device = GetDevice();
  ShaderKernelAllocations& set = device.Info().UsesSystemRoutine() && Description.Shader
                                     ? Description.Shader->ScratchSet()
                                     : device.StageOwners[ShaderStage::Compute];
  hw::MediaVfeState& vfe = Kernel.VfeState;
  // The per-thread scratch field is read from the commands, so they must already be those of the
  // record.
  vfe.Set(vfe.ScratchBase, AssignScratch(set, vfe.Get(vfe.PerThreadScratch), bytesPerThread,
                                         device.Info().Topology.ScratchThreadCapacity()));
}

}  // namespace TORVA
