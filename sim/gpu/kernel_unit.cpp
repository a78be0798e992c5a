/*
 * Recognises the driver's programs by the record found at a dispatch's kernel start, and carries
 * out the operation it names with host code. A matching dispatch goes to one Run function, chosen
 * by the record's Operation.
 */
#include "sim/gpu/kernel_unit.h"

#include <any>

#include "platform/program.h"
#include "sim/gpu/clears.h"
#include "sim/gpu/opencl_dispatch.h"
#include "sim/gpu/patch_kernels.h"
#include "sim/gpu/query_kernels.h"
#include "sim/gpu/view_kernels.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

void KernelUnit::Execute(Engine& engine, TracedCommand& command) {
  // The cast gives null unless Detail holds a TracedDispatch, so a unit that leaves one there must
  // see the command before this one does.
  const auto* dispatch = std::any_cast<TracedDispatch>(&command.Detail);
  if (!dispatch) return;

  // An application's kernel may be entered behind its record.
  const GpuAddress address = dispatch->State.Bases.Instructions +
                             dispatch->Descriptor.Get(hw::InterfaceDescriptor::KernelStart);
  const auto program = dispatch->State.Read<ProgramRecord>(address);
  // A kernel without the signature is passed over, while a signed record with an operation not
  // listed below faults.
  if (program.Magic != ProgramRecord::Signature) return;

  switch (program.Operation) {
    case ProgramOperation::None: return;
    case ProgramOperation::FastClearControlSurface:
      return RunControlSurfaceClear(engine, program, *dispatch);
    // This takes the address and not the record, because the kernel's texts follow the record in
    // memory.
    case ProgramOperation::RunOpenClKernel: return RunOpenClDispatch(engine, address, *dispatch);
    case ProgramOperation::PatchIndirectDraws:
    case ProgramOperation::PatchIndirectDispatches:
      return RunIndirectPatch(engine, program, *dispatch);
    case ProgramOperation::ResolveQueries: return RunQueryResolve(engine, program, *dispatch);
    case ProgramOperation::ClearUnorderedAccess:
      return RunUnorderedAccessClear(engine, program, *dispatch);
    case ProgramOperation::CopyUnorderedAccess:
      return RunUnorderedAccessCopy(engine, program, *dispatch);
    case ProgramOperation::CopyTiles: return RunTileCopy(engine, *dispatch);
    case ProgramOperation::CopyView: return RunViewCopy(engine, program, *dispatch);
    default: throw GpuFault("a compute program that the GPU cannot run", command.Address);
  }
}

}  // namespace TORVA::sim
