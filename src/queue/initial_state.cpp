/*
 * Writes the set-up commands of a compute or a render context into a batch that the caller
 * supplies. Both entry points first select the compute pipeline and set the context mode, and both
 * use EmitCommonState for base addresses, heap registers and the scratch address. The render path
 * then switches to the render pipeline and adds binding table, drawing, raster and slice hashing
 * state. Commands take effect in the order they are emitted, so the order of the calls is part of
 * the result.
 */
#include "queue/initial_state.h"

#include "commandlist/flush_request.h"
#include "commandlist/state_commands.h"
#include "device/memory/pool_buffer.h"
#include "hw/stage_commands.h"

namespace TORVA {
namespace {

// The masked write touches only the given bits and leaves the rest of the register as it was.
void SetControlBits(ChunkList& batch, hw::Register control, uint32_t bits) {
  batch.Emit<hw::LoadRegisterImm>(control, hw::MaskedWrite(bits, true));
}

void EmitComputeMode(ChunkList& batch, const AdapterInfo& info) {
  EmitPipelineSelect(batch, info, PipelineSelectKind::Gpgpu);
  batch.Emit<hw::ContextMode>();
}

void EmitBindingTableDefaults(ChunkList& batch) {
  for (uint32_t stage = 0; stage < hw::StageCount; ++stage) {
    batch.Emit<hw::BindingTablePointers>(static_cast<hw::Stage>(stage));
  }
  SetControlBits(batch, hw::Register::StateFetchControl,
                 hw::StateFetchControl::BindingTableDefaults);
}

// The bases that never change. Lists add those of their surface states and descriptor heaps.
// They are those from which the pools count, so in host-backed mode the starts of the host heaps.
void EmitFixedBaseAddresses(ChunkList& batch, const Device& device) {
  const PoolWindow general = WindowOf(device, PoolMemory::General);
  const PoolWindow dynamic = WindowOf(device, PoolMemory::DynamicState);

  // The command is filled in place inside the batch, so its bases and sizes are set before
  // anything else is emitted.
  hw::StateBaseAddress& sba = EmitStateBaseAddress(batch, device.GetAdapter());
  const auto setWindow = [&](const auto& base, const auto& size, const PoolWindow& window) {
    sba.SetBase(base, window.Base);
    sba.SetSize(size, window.Size);
  };
  // Four bases share two windows: general state and instructions use the general pool, dynamic
  // state and indirect objects the dynamic one. An offset is therefore valid only against the pool
  // it was counted from.
  setWindow(sba.GeneralState, sba.GeneralStateSize, general);
  setWindow(sba.DynamicState, sba.DynamicStateSize, dynamic);
  setWindow(sba.IndirectObject, sba.IndirectObjectSize, dynamic);
  setWindow(sba.Instruction, sba.InstructionSize, general);
  sba.SetBase(sba.BindlessSurfaces, 0);
}

void EmitCommonState(ChunkList& batch, const Device& device, GpuAddress scratch) {
  EmitFixedBaseAddresses(batch, device);
  for (const hw::Register heap : {hw::Register::BoundViewHeap, hw::Register::BoundSamplerHeap}) {
    batch.Emit<hw::LoadRegisterImm>(heap, 0u, device.Info().Workarounds.RemapRegisters);
  }
  batch.Emit<SystemRoutine::AnnounceCommands>(device.SystemRoutine.Announce);
  auto& context = batch.Emit<hw::ContextScratch>(device.SystemRoutine.ContextScratch);
  // A scratch address of 0 gets no special treatment: the command is emitted all the same and
  // carries the 0.
  context.Set(context.Address, scratch);
}

void EmitRenderDefaults(ChunkList& batch, Device& device) {
  using hw::Register;
  const Adapter& adapter = device.GetAdapter();
  const AdapterWorkarounds& workarounds = adapter.Info.Workarounds;

  auto& mode = batch.Emit<hw::Mode3D>();
  // The mask names the bits that this command may change. EmitSliceHashing later emits a second
  // Mode3D with only the hashing mask set, so the two do not disturb each other.
  mode.Set(mode.AdapterModeMask, mode.AdapterModeMask.Max);
  mode.Set(mode.AdapterMode, adapter.Settings.Mode3dValue);

  if (workarounds.LoadRegister7010) {
    constexpr uint32_t Preamble = hw::PixelBackendControl::RenderTargetPreamble;
    // The stall goes ahead of the register write, so that earlier pixel work is finished when the
    // bits change.
    WritePipeControl(batch, hw::Pipe::CsStall | hw::Pipe::PixelScoreboardStall);
    SetControlBits(batch, Register::PixelBackendControl, Preamble);
    // The device keeps the same masked value that was just emitted. Change both together, or the
    // field no longer tells what the context was set to.
    device.PixelBackendControl = hw::MaskedWrite(Preamble, true);
  }
  SetControlBits(batch, Register::RenderCacheControl, hw::RenderCacheControl::QueueDefault);
  if (adapter.AilFeatures.AilDisableEUFusion.IsEnabled()) {
    SetControlBits(batch, Register::EuFusionControl, hw::EuFusionControl::Disable);
  }
  if (workarounds.LoadRegister20EC) {
    batch.Emit<hw::LoadRegisterImm>(Register::RenderEngineControl,
                                    hw::RenderEngineControl::WorkaroundValue,
                                    workarounds.RemapRegisters);
  }
  SetControlBits(batch, Register::RasterControl, hw::RasterControl::QueueDefault);
  batch.Emit<hw::SamplePattern>();
}

}  // namespace

void EmitComputeContextState(ChunkList& batch, const Device& device, GpuAddress scratch) {
  EmitComputeMode(batch, device.Info());
  EmitCommonState(batch, device, scratch);
}

// The device is not const here because EmitRenderDefaults may record a register value in it.
void EmitRenderContextState(ChunkList& batch, Device& device, GpuAddress scratch,
                            const SliceHashing& hashing) {
  EmitComputeMode(batch, device.Info());
  // EmitComputeMode has left the compute pipeline selected, so the render pipeline must be chosen
  // before the render state that follows.
  EmitPipelineSelect(batch, device.Info(), PipelineSelectKind::Render);
  EmitBindingTableDefaults(batch);
  batch.Emit<hw::DrawingRectangle>();
  batch.Emit<hw::AaLineParameters>();
  batch.Emit<hw::WmReset>();
  EmitCommonState(batch, device, scratch);
  EmitRenderDefaults(batch, device);
  hashing.EmitSliceHashing(batch);
}

}  // namespace TORVA
