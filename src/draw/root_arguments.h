// The root arguments of draws and of dispatches. Each kind has one block, laid out by its root
// signature. The runtime keeps parameter indices and constant ranges inside that signature.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "descriptor/root_signature.h"

namespace TORVA {

// The size of a block for the signature, in whole constant units. 0 without one.
inline uint64_t RootBlockSize(const RootSignature* signature) {
  return signature ? AlignUp(signature->RootArgumentSize(), ConstantUnitBytes) : 0;
}

// Each takes a zeroed block, unless the signature is set already. A failure changes nothing.
void SetGraphicsRootSignature(CommandList& list, const RootSignature& signature);
void SetComputeRootSignature(CommandList& list, const RootSignature& signature);
// Takes a zeroed block for each signature that is set.
void ClearRootArguments(CommandList& list);

// These answer the arguments ready to be changed, and make the next draw or dispatch send them.
RootArguments& PrepareRootArgumentWrite(CommandList& list);
inline RootArguments& PrepareComputeRootArgumentWrite(CommandList& list) {
  list.ComputeArguments.Dirty = true;
  return list.ComputeArguments;
}

// For arguments that were prepared so. Without a signature, each is E_INVALIDARG.
void SetRootConstants(RootArguments& arguments, uint32_t parameter, const uint32_t* values,
                      uint32_t count, uint32_t firstConstant);
void SetRootAddress(RootArguments& arguments, uint32_t parameter, GpuAddress address);
void SetDescriptorTable(RootArguments& arguments, uint32_t parameter,
                        D3D12DDI_GPU_DESCRIPTOR_HANDLE start);

// Sets a root view.
inline void PrepareGraphicsRootArguments(CommandList& list, uint32_t parameter,
                                         GpuAddress address) {
  SetRootAddress(PrepareRootArgumentWrite(list), parameter, address);
}

// Sets the parameter that a pipeline state leaves to the driver. The runtime knows nothing of that
// one, so here a signature without room for it is E_INVALIDARG.
void SetDriverRootArgument(CommandList& list, uint32_t parameter, GpuAddress address);

void SetGraphicsRootDescriptorTable(CommandList& list, uint32_t parameter,
                                    D3D12DDI_GPU_DESCRIPTOR_HANDLE start);

// For AilRebindDescriptorTable: before `next` is bound, sets again the tables that were set for the
// shaders of the graphics pipeline state that is bound now.
void ReplayDescriptorTables(CommandList& list, PipelineState& next);

}  // namespace TORVA
