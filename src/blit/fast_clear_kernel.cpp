/*
 * Fast-clears an unordered-access view on the compute pipeline, by a kernel that runs over the
 * resource's control surface. FastClearUnorderedAccessView stores the colour, requests a flush and
 * dispatches the kernel between saving and restoring the blit registers. It then requests the
 * closing flushes and puts the application's compute state back. DispatchFastClear works out how
 * much of the control surface to cover.
 */
#include <algorithm>

#include "blit/clear_color.h"
#include "blit/fast_clear.h"
#include "commandlist/compute_commands.h"
#include "commandlist/internal_dispatch.h"
#include "device/internal_memory.h"

namespace TORVA {
namespace {

using hw::Pipe;

// One control byte stands for 256 bytes of surface, so 1 MiB of surface needs 4096 control bytes,
// or 32 groups.
constexpr uint32_t SurfaceBytesPerControlByte = 256;
constexpr uint32_t ControlBytesPerGroup = 128;

constexpr Program FastClearCode({.Operation = ProgramOperation::FastClearControlSurface,
                                 .Parameters = {ControlBytesPerGroup}},
                                {.UnorderedAccess = true,
                                 .GroupSize = {ControlBytesPerGroup / sizeof(uint32_t)}});

// A root view holds only an address, so the length travels beside it as a constant. The order must
// match the arguments given in DispatchFastClear.
constexpr RootParameter FastClearParameters[] = {
    {.ParameterType = RootParameterType::UnorderedAccessView, .Descriptor = {}},
    {.ParameterType = RootParameterType::Constants, .Constants = {.Num32BitValues = 1}}};

constexpr InternalComputeProgram FastClearProgram{
    .Code = FastClearCode, .Parameters = FastClearParameters, .Predicated = true};

constexpr FlushRequest FlushBeforeComputeFastClear{FlushPreset::BeforeComputeFastClear};
constexpr FlushRequest FlushAfterComputeFastClear{
    FlushPreset::AfterComputeFastClear,
    CompletedPipeControl<Pipe::HdcPipelineFlush | Pipe::DcFlush | Pipe::CsStall |
                         Pipe::TileCacheFlush>,
    FlushTiming::Deferred};

void DispatchFastClear(CommandList& list, const Resource& resource) {
  const SurfaceRecord& control = resource.Aux.CompressionControl;
  const uint64_t needed =
      DivideRoundingUp(resource.Main.LayoutResource->MainSurfaceSize(), SurfaceBytesPerControlByte);
  // The run never exceeds the control surface, even if the main surface would call for more.
  const uint32_t bytes = Low32(std::min(needed, control.Size));

  const GpuAddress address = hw::CanonicalAddress(control.GpuVa);
  // For 1000 bytes the kernel is told 250 dwords, while the group count is rounded up to 8, enough
  // for 1024 bytes.
  const uint32_t dwords = bytes / sizeof(uint32_t);
  DispatchInternalKernel(list, list.GetDevice().InternalMemory->FastClearKernel, FastClearProgram,
                         DivideRoundingUp(bytes, ControlBytesPerGroup),
                         {BytesOf(address), BytesOf(dwords)});
}

}  // namespace

void FastClearUnorderedAccessView(CommandList& list, const hw::SurfaceState& view,
                                  const Resource& resource, const ColorWords& values,
                                  const ColorWords& fastClearForm) {
  list.SelectPipeline(PipelineKind::Compute);
  WriteUnorderedAccessClearColor(list, view, values, resource);
  // The area holds the colour twice: as the view's values, written above, and here in the encoded
  // form.
  EmitStoreColor(list.Batch(), resource.ClearColor.GpuVa + ClearColorArea::EncodedValue,
                 fastClearForm);
  list.RequestFlush(FlushBeforeComputeFastClear);

  SaveBlitRegisters(list);
  DispatchFastClear(list, resource);
  RestoreBlitRegisters(list);

  list.RequestFlush(FlushAfterComputeFastClear);
  list.RequestFlush(FinishFastClear);
  // The internal dispatch ran another kernel, so the header of the application's own is emitted
  // again. With no compute pipeline bound there is none to bring back.
  if (PipelineState* const pipeline = list.Current().Compute)
    EmitComputeStateHeader(list, list.Batch(), pipeline->AsCompute().Kernel);
}

}  // namespace TORVA
