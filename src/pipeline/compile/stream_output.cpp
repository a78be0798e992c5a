/*
 * Turns a list of stream outputs into two hardware commands, one that lists the declarations by
 * stream and one that enables streaming and says how much of a vertex to read. One pass over the
 * outputs fills the list and gathers totals for each stream, from which the remaining fields
 * follow. The record is written last, so a declaration that fails a check leaves it unchanged.
 */
#include "pipeline/compile/stream_output.h"

#include <algorithm>
#include <array>

#include "hw/stage_commands.h"

namespace TORVA {
namespace {

// A vertex is read in pairs of registers, and starts with a pair of its own.
constexpr uint32_t RegistersPerRead = 2;

// Totals of one stream, gathered while its outputs are declared. HighestRegister is the index
// before any offset, and stays 0 if the stream has nothing but holes.
struct OutputStream {
  uint32_t DeclarationCount = 0;
  uint32_t HighestRegister = 0;
  uint32_t BufferMask = 0;
};

// Fills just the output's own stream column, so calls for different streams can share an entry.
void Declare(hw::SoDeclEntry& entry, const StreamOutputEntry& output, uint32_t registerOffset) {
  entry.Set(entry.BufferSlot[output.Stream], output.OutputSlot);
  entry.Set(entry.Hole[output.Stream], output.RegisterIndex == StreamOutputEntry::Hole);
  entry.Set(entry.RegisterIndex[output.Stream], output.RegisterIndex + registerOffset);
  entry.Set(entry.ComponentMask[output.Stream], output.RegisterMask);
}

hw::StreamOut EnableStreamOut(const StreamOutputBlock& block) {
  const bool enabled = !block.Entries.empty();
  hw::StreamOut command;
  command.Set(command.Enable, enabled);
  // Rendering is disabled only together with streaming; a block without entries leaves both off.
  command.Set(command.RenderingDisable,
              enabled && block.RasterizedStream == StreamOutputDeclaration::NoRasterizedStream);
  command.Set(command.RenderStream, block.RasterizedStream);
  command.Set(command.Statistics);
  for (size_t i = 0; i < std::min<size_t>(block.Strides.size(), hw::SoBufferCount); ++i) {
    command.Set(command.BufferPitch[i], block.Strides[i]);
  }
  return command;
}

}  // namespace

void BuildStreamOutputState(const StreamOutputBlock& block, GeometryRecord& record,
                            bool shiftsRegisters) {
  const bool hasKernel = record.Kernel.Data != nullptr;
  const uint32_t registerOffset = !hasKernel && shiftsRegisters ? RegistersPerRead : 0;

  // An entry holds one output of each stream, so entries beyond the list's capacity would be empty.
  const uint32_t entryCount = std::min<size_t>(block.Entries.size(), hw::MaxSoDeclEntries);
  hw::WithEntries<hw::SoDeclList, hw::MaxSoDeclEntries> list;
  list.SetEntryCount(entryCount);

  std::array<OutputStream, hw::StreamCount> streams;
  for (const StreamOutputEntry& output : block.Entries) {
    // These checks guard the array index and the shift below, so they must come first.
    Require(output.Stream < hw::StreamCount && output.OutputSlot < hw::SoBufferCount);
    OutputStream& stream = streams[output.Stream];
    Require(stream.DeclarationCount < entryCount);
    Declare(list.Entries[stream.DeclarationCount++], output, registerOffset);
    stream.BufferMask |= 1u << output.OutputSlot;
    // A hole takes up a declaration and marks its buffer, but reads no register.
    if (output.RegisterIndex != StreamOutputEntry::Hole) {
      stream.HighestRegister = std::max(stream.HighestRegister, output.RegisterIndex);
    }
  }

  hw::StreamOut command = EnableStreamOut(block);
  for (uint32_t i = 0; i < streams.size(); ++i) {
    list.Set(list.BufferMask[i], streams[i].BufferMask);
    list.Set(list.DeclCount[i], streams[i].DeclarationCount);
    // With a highest register of 5, a kernel's record gets 5 / 2 = 2, which means three pairs,
    // registers 0 to 5. Without a kernel it gets 3, one pair more for the vertex's own.
    command.Set(command.ReadLengthMinus1[i],
                streams[i].HighestRegister / RegistersPerRead + (hasKernel ? 0 : 1));
    command.Set(command.ReadOffset[i], streams[i].BufferMask != 0);
  }

  record.HasStreamOutput = true;
  record.StreamOutputEntryCount = entryCount;
  record.Streamout.Store(command);
  record.SoDeclList.Store(list);
}

}  // namespace TORVA
