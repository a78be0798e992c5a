/*
 * Keeps the root arguments of graphics and compute as blocks of memory taken from the list's
 * streams, laid out by the root signature. A new signature takes a zeroed block, and the setters
 * write arguments into it at the signature's offsets. Graphics writes go through
 * PrepareRootArgumentWrite, which moves to a copy once the current block has been consumed. If the
 * adapter's feature asks for it, descriptor tables are also remembered by hashed keys, and
 * ReplayDescriptorTables writes them again for the next pipeline state.
 */
#include "draw/root_arguments.h"

#include <cstring>

#include "commandlist/stage_constant_upload.h"
#include "pipeline/shader/shader.h"

namespace TORVA {
namespace {

// Stream memory can hold old data, so the block is zeroed and an argument that is never set reads
// as 0. The block starts out dirty because it has not been sent yet.
void TakeZeroedBlock(CommandList& list, ChunkList& stream, RootArguments& arguments,
                     const RootSignature& signature) {
  const uint64_t size = RootBlockSize(&signature);
  arguments = {&signature, stream.ReserveAligned(size, ConstantUnitBytes), /*Dirty=*/true};
  ZeroConstantUnits(arguments.Block.Cpu, size);
  list.Current().RootArgumentBlock = arguments.Block;
}

void TakeGraphicsBlock(CommandList& list, const RootSignature& signature) {
  TakeZeroedBlock(list, list.Streams.RootArguments, list.GraphicsArguments, signature);
}

void TakeComputeBlock(CommandList& list, const RootSignature& signature) {
  TakeZeroedBlock(list, list.Streams.ComputeRootArguments, list.ComputeArguments, signature);
  if (list.Current().Flags == 0) list.Current().Signature = &signature;
}

// The parameter must be a valid index of the signature, as it is not checked here. A missing
// signature is caught by Required.
std::byte* ArgumentPlace(const RootArguments& arguments, uint32_t parameter) {
  return arguments.Block.Cpu + Required(arguments.Signature).ParameterOffsets()[parameter];
}

// The type is tested first, because the table's fields mean something only for a descriptor table,
// and the number of ranges before the first range is read. Only that first range decides.
bool HasDescriptorRanges(const RootParameter& parameter) {
  const auto& table = parameter.DescriptorTable;
  return parameter.ParameterType == RootParameterType::DescriptorTable &&
         table.NumDescriptorRanges != 0 &&
         table.DescriptorRanges->RangeType <= DescriptorRangeType::Sampler;
}

// Null unless tables are remembered, and there is a pipeline state to remember them for.
const GraphicsPipelineState* TableReader(const CommandList& list, PipelineState* pipeline) {
  const bool remembers = list.GetAdapter().AilFeatures.AilRebindDescriptorTable.IsEnabled() &&
                         list.GraphicsArguments.Signature && pipeline && pipeline->IsGraphics();
  return remembers ? &pipeline->AsGraphics() : nullptr;
}

// Built on the hash of the description, so signatures with equal descriptions share their entries.
DescriptorTableKey SignatureKey(const RootSignature& signature, uint32_t parameter) {
  return {parameter, ShaderVisibility::All, signature.DescriptionHash()};
}

// That of the one shader that sees the parameter, if there is such a shader.
DescriptorTableKey ReaderKey(const RootSignature& signature, uint32_t parameter,
                             const GraphicsPipelineState& pipeline) {
  const ShaderVisibility visibility = signature.Parameters()[parameter].Visibility;
  if (visibility >= ShaderVisibility::Vertex && visibility <= ShaderVisibility::Pixel) {
    // Shader visibilities from Vertex to Pixel map to the indices of the shader array, with Vertex
    // at 0. A stage without a shader falls through to the signature's key.
    const uint32_t stage = ToUnderlying(visibility) - ToUnderlying(ShaderVisibility::Vertex);
    if (const Shader* shader = pipeline.Description.Shaders[stage])
      return {parameter, visibility, shader->BytecodeHash()};
  }
  return SignatureKey(signature, parameter);
}

// Stores the table under the signature's key and under the reader's. If no single shader sees the
// parameter, the two keys are equal and the second store repeats the first.
[[gnu::cold]] void RememberTable(CommandList& list, const GraphicsPipelineState& reader,
                                 uint32_t parameter, D3D12DDI_GPU_DESCRIPTOR_HANDLE start) {
  const RootSignature& signature = *list.GraphicsArguments.Signature;
  list.RememberedTables[SignatureKey(signature, parameter)] = start;
  list.RememberedTables[ReaderKey(signature, parameter, reader)] = start;
}

}  // namespace

void SetGraphicsRootSignature(CommandList& list, const RootSignature& signature) {
  // Setting the signature that is already set keeps its arguments. Any other one starts with a
  // zeroed block, even if its layout is the same.
  if (&signature == list.GraphicsArguments.Signature) return;
  TakeGraphicsBlock(list, signature);
  if (list.IsRecordingForApplication()) list.Current().Signature = &signature;
}

void SetComputeRootSignature(CommandList& list, const RootSignature& signature) {
  if (&signature != list.ComputeArguments.Signature) TakeComputeBlock(list, signature);
}

// Each signature stays set and gets a new zeroed block; the old block is not zeroed in place,
// since recorded work may still read it. A side without a signature has nothing to clear.
void ClearRootArguments(CommandList& list) {
  if (const auto* signature = list.GraphicsArguments.Signature) TakeGraphicsBlock(list, *signature);
  if (const auto* signature = list.ComputeArguments.Signature) TakeComputeBlock(list, *signature);
}

// Must be called before each write to the graphics arguments, and the write must go to the block
// that it leaves in place. A block that has not been consumed is returned as it is, so several
// writes between two draws share it.
RootArguments& PrepareRootArgumentWrite(CommandList& list) {
  RootArguments& arguments = list.GraphicsArguments;
  if (arguments.Consumed) {
    const uint64_t size = RootBlockSize(arguments.Signature);
    // The old address is taken before Block is replaced, because the whole block is copied: a
    // write changes one argument, and the others must keep their values.
    const std::byte* const consumed = arguments.Block.Cpu;
    arguments.Block = list.Streams.RootArguments.ReserveAligned(size, ConstantUnitBytes);
    arguments.Dirty = true;
    arguments.Consumed = false;
    CopyConstantUnits(arguments.Block.Cpu, consumed, size);
  }
  return arguments;
}

// Constants are 4 bytes each, so firstConstant 2 starts 8 bytes into the parameter. A null pointer
// is refused even when the count is 0. The range is not checked against the parameter's size, so
// the caller must keep within it.
void SetRootConstants(RootArguments& arguments, uint32_t parameter, const uint32_t* values,
                      uint32_t count, uint32_t firstConstant) {
  Require(values);
  if (count == 0) return;
  std::memcpy(ArgumentPlace(arguments, parameter) + firstConstant * sizeof *values, values,
              count * sizeof *values);
}

void SetRootAddress(RootArguments& arguments, uint32_t parameter, GpuAddress address) {
  StoreUnaligned(ArgumentPlace(arguments, parameter), hw::CanonicalAddress(address));
}

// A parameter without usable ranges is left untouched, as there is nothing for its table to
// describe.
void SetDescriptorTable(RootArguments& arguments, uint32_t parameter,
                        D3D12DDI_GPU_DESCRIPTOR_HANDLE start) {
  const RootSignature& signature = Required(arguments.Signature);
  if (HasDescriptorRanges(signature.Parameters()[parameter]))
    StoreUnaligned(ArgumentPlace(arguments, parameter), signature.EncodeTable(parameter, start));
}

void SetDriverRootArgument(CommandList& list, uint32_t parameter, GpuAddress address) {
  const RootSignature& signature = Required(list.GraphicsArguments.Signature);
  const auto offsets = signature.ParameterOffsets();
  // The whole 8-byte address has to fit in the block: with a block of 64 bytes an offset of 56
  // passes and 60 does not. The index is tested first, so that the offset is never read out of
  // bounds.
  Require(parameter < offsets.size() &&
          offsets[parameter] + sizeof address <= RootBlockSize(&signature));
  PrepareGraphicsRootArguments(list, parameter, address);
}

void SetGraphicsRootDescriptorTable(CommandList& list, uint32_t parameter,
                                    D3D12DDI_GPU_DESCRIPTOR_HANDLE start) {
  SetDescriptorTable(PrepareRootArgumentWrite(list), parameter, start);
  if (const GraphicsPipelineState* reader = TableReader(list, list.Pipeline.Bound))
    RememberTable(list, *reader, parameter, start);
}

// Must run while the old pipeline state is still the bound one, since the tables are looked up by
// the keys of its shaders. It does nothing if tables are not remembered or no graphics state is
// bound.
void ReplayDescriptorTables(CommandList& list, PipelineState& next) {
  const GraphicsPipelineState* previous = TableReader(list, list.Pipeline.Bound);
  if (!previous) return;

  const RootSignature& signature = *list.GraphicsArguments.Signature;
  for (uint32_t parameter = 0; parameter < signature.Parameters().size(); ++parameter) {
    const auto entry = list.RememberedTables.find(ReaderKey(signature, parameter, *previous));
    if (entry == list.RememberedTables.end()) continue;

    // Asked for only once a remembered table is found, so a consumed block is not copied when
    // there is nothing to replay.
    RootArguments& arguments = PrepareRootArgumentWrite(list);
    // Remembering the table under the next state's keys lets the following change of state find it
    // again.
    if (next.IsGraphics()) RememberTable(list, next.AsGraphics(), parameter, entry->second);
    SetDescriptorTable(arguments, parameter, entry->second);
  }
}

}  // namespace TORVA
