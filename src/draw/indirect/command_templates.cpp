// What a patch program writes for one command: the template of its hardware commands, with every
// field filled in that does not depend on the arguments, and the lists that say which dword of the
// argument record goes where. They are built in the signature's template page, and they are the
// program's inputs and part of its key.

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "draw/indirect/command_signature.h"
#include "hw/stage_commands.h"
#include "hw/vertex_commands.h"

namespace TORVA {
namespace {

using Argument = IndirectArgumentType;

constexpr uint32_t Word = sizeof(uint32_t);

// The dwords of each kind of argument in the argument record.
constexpr uint32_t DrawWords = 4;
constexpr uint32_t DrawIndexedWords = 5;
constexpr uint32_t DispatchWords = 3;
constexpr uint32_t BufferViewWords = 4;
constexpr uint32_t RootViewWords = 2;

// The byte offset of a command's field.
template <class Field>
constexpr uint32_t ByteOf(Field) {
  // Only the parameter's type matters, not its value. The result is the start of the field's first
  // dword, whatever bit the field begins at: dword 5 gives byte 20.
  return static_cast<uint32_t>(Field::FirstDword * Word);
}

bool IsRootView(Argument type) {
  return type == Argument::ConstantBufferView || type == Argument::ShaderResourceView ||
         type == Argument::UnorderedAccessView;
}

bool IsRootArgument(Argument type) { return type == Argument::Constant || IsRootView(type); }

uint32_t RootOffsetOf(const RootSignature& root, uint32_t parameter) {
  return Low32(root.ParameterOffsets()[parameter]);
}

// The root-argument patches of a root constant or a root view, which both kinds of program make
// alike. Answers the argument's dwords.
uint32_t AddRootPatches(const CreateCommandSignatureArgs& args, const IndirectArgumentDesc& desc,
                        uint32_t word, std::vector<IndirectPatch>& patches) {
  const RootSignature& root = Required(args.RootSignature.ObjectOrNull());
  const uint32_t offset = RootOffsetOf(root, desc.SlotOrRootParameter);
  if (IsRootView(desc.Type)) {
    // A root view is a 64-bit GPU address, copied as two dwords with the low one first. At root
    // offset 24 and argument dword 5, the patches are 24 from 20 and 28 from 24.
    patches.push_back({offset, Word * word});
    patches.push_back({offset + Word, Word * (word + 1)});
    return RootViewWords;
  }
  // With parameter offset 8, destination offset 2, three values and argument dword 0, bytes 0, 4
  // and 8 of the record go to bytes 16, 20 and 24 of the root block. A count of zero adds no patch
  // and takes no dwords.
  for (uint32_t j = 0; j < desc.Num32BitValuesToSet; ++j) {
    patches.push_back({offset + Word * desc.DestOffsetIn32BitValues + Word * j, Word * (word + j)});
  }
  return desc.Num32BitValuesToSet;
}

}  // namespace

// Constructs the command in place with its default fields. The reference points into the template
// page, where the next template overwrites it.
template <class Command>
Command& CommandSignature::AppendToTemplate() {
  std::byte* const place = m_templatePage.CpuVa + m_templateBytesUsed;
  m_templateBytesUsed += sizeof(Command);
  return *new (place) Command();
}

void CommandSignature::BuildDispatchTemplate(const CreateCommandSignatureArgs& args,
                                             ProgramInputs& inputs,
                                             DispatchProgramConstants& record, uint32_t index) {
  using Walker = hw::GpgpuWalker;
  // Each template starts at the beginning of the one page and overwrites the last, so a program
  // has to be acquired before the next template is built. The two Build...Program methods keep
  // that order.
  m_templateBytesUsed = 0;
  auto& walker = AppendToTemplate<Walker>();
  walker.Set(walker.PredicateEnable);

  // The walker is the template's first command, so offsets within it are also offsets within the
  // template.
  record.IndirectDataStart = ByteOf(Walker::IndirectDataOffset);
  record.IndirectDataLength = ByteOf(Walker::IndirectDataBytes);
  record.ThreadLimits = ByteOf(Walker::ThreadShape);
  record.RightMask = ByteOf(Walker::RightExecutionMask);
  record.BottomMask = ByteOf(Walker::BottomExecutionMask);

  // Program 1 is for kernels that count their groups along Y.
  const uint32_t x = index == 1 ? ByteOf(Walker::GroupsY) : ByteOf(Walker::GroupsX);
  // The first two group counts trade places for program 1, so the application's X count lands in
  // the walker's Y field and its Y count in the X field.
  const uint32_t y = index == 1 ? ByteOf(Walker::GroupsX) : ByteOf(Walker::GroupsY);
  uint32_t word = 0;
  for (const IndirectArgumentDesc& desc : std::span(args.ArgumentDescs, ArgumentCount)) {
    if (IsRootArgument(desc.Type)) {
      word += AddRootPatches(args, desc, word, inputs.RootPatches);
    } else if (desc.Type == IndirectArgumentType::Dispatch) {
      // The sources depend on what precedes the dispatch: after two root constants, word is 2 and
      // the three counts are read from bytes 8, 12 and 16.
      inputs.CommandPatches.push_back({x, Word * word});
      inputs.CommandPatches.push_back({y, Word * (word + 1)});
      inputs.CommandPatches.push_back({ByteOf(Walker::GroupsZ), Word * (word + 2)});
      word += DispatchWords;
    }
  }
  record.CommandPatchCount = Low32(inputs.CommandPatches.size());
  record.RootPatchCount = Low32(inputs.RootPatches.size());
}

void CommandSignature::BuildConstantCommands(const CreateCommandSignatureArgs& args,
                                             const StageSelection& stages,
                                             DrawProgramConstants& record) {
  Required(args.RootSignature.ObjectOrNull());
  const uint32_t mocs = m_device.GetAdapter().CacheControl(CachePolicy::ConstantBuffer) & 0x7F;
  for (uint32_t s = 0; s < DrawStageCount; ++s) {
    // A skipped stage takes no room in the template and keeps its zeros in the record. Zero is
    // unambiguous, since even a command at offset 0 has its first recorded offset at 4.
    if (!stages.Stages[s]) continue;
    const uint32_t at = Low32(m_templateBytesUsed);
    auto& command = AppendToTemplate<hw::Constants>();
    // The assignment replaces the whole command, so fields can be set only after it.
    command = hw::Constants(hw::Stage(s));
    command.Set(command.Mocs, mocs);
    // The two length dwords follow the header, and then come the 64-bit buffer addresses, two
    // dwords each. For a command at offset 0, buffers 1 to 3 have theirs at bytes 20, 28 and 36,
    // and the lengths are at 4 and 8.
    record.Buffer1Address[s] = at + 5 * Word;
    record.Buffer2Address[s] = at + 7 * Word;
    record.Buffer3Address[s] = at + 9 * Word;
    record.Buffer01Lengths[s] = at + 1 * Word;
    record.Buffer23Lengths[s] = at + 2 * Word;
  }
}

void CommandSignature::BuildDrawTemplate(const CreateCommandSignatureArgs& args,
                                         const StageSelection& stages, ProgramInputs& inputs,
                                         DrawProgramConstants& record, uint32_t index) {
  const AdapterInfo& info = m_device.Info();
  const Adapter& adapter = m_device.GetAdapter();
  m_templateBytesUsed = 0;
  record.HasRootViews = RootViews;
  // State commands precede the primitive in the template because the draw takes the state that is
  // set when it is reached.
  if (RootArguments) BuildConstantCommands(args, stages, record);

  const uint32_t vertexBuffers = Low32(m_templateBytesUsed);
  if (VertexBuffers) {
    std::byte* const place = m_templatePage.CpuVa + m_templateBytesUsed;
    m_templateBytesUsed += hw::VertexBuffers::BytesFor(VertexBufferCount);
    const auto entries = hw::ConstructWithEntries<hw::VertexBuffers>(place, VertexBufferCount);
    const uint32_t mocs = adapter.CacheControl(info.IsFamilyA() ? CachePolicy::VertexBufferFamilyA
                                                                : CachePolicy::VertexBuffer);
    // Counts vertex buffer views alone, in argument order. The patch loop below counts them the
    // same way, which keeps each view's address with its own slot.
    uint32_t k = 0;
    for (const IndirectArgumentDesc& desc : std::span(args.ArgumentDescs, ArgumentCount)) {
      if (desc.Type != Argument::VertexBufferView) continue;
      hw::VertexBuffer& entry = entries.Entries[k++];
      entry.Set(entry.Slot, desc.SlotOrRootParameter);
      entry.Set(entry.ApplicationBuffer);
      entry.Set(entry.Mocs, mocs & 0x7F);
    }
  }

  const uint32_t indexBuffer = Low32(m_templateBytesUsed);
  if (IndexBuffer) {
    auto& command = AppendToTemplate<hw::IndexBuffer>();
    command.Set(command.Mocs,
                adapter.CacheControl(info.IsFamilyA() ? CachePolicy::IndexBufferFamilyA
                                                      : CachePolicy::IndexBuffer) &
                    0x7F);
    command.Set(command.ApplicationBuffer);
    // The view's format is not among the copied patches; the program gets its source and its
    // destination as constants instead.
    record.IndexFormatField = indexBuffer + Word;
  }

  const uint32_t primitive = Low32(m_templateBytesUsed);
  auto& draw = AppendToTemplate<hw::Primitive>();
  draw.Set(draw.PredicateEnable);
  draw.Set(draw.Indexed, Indexed);

  uint32_t word = 0, k = 0;
  for (const IndirectArgumentDesc& desc : std::span(args.ArgumentDescs, ArgumentCount)) {
    auto& patches = inputs.CommandPatches;
    // The lambda sees the current value of word, so argumentWord counts from the start of the
    // argument being handled.
    const auto add = [&](uint32_t destination, uint32_t argumentWord) {
      patches.push_back({destination, Word * (word + argumentWord)});
    };
    using enum IndirectArgumentType;
    switch (desc.Type) {
      case Draw:
      case DrawIndexed: {
        using P = hw::Primitive;
        add(primitive + ByteOf(P::VertexCount), 0);
        add(primitive + ByteOf(P::InstanceCount), 1);
        add(primitive + ByteOf(P::StartVertex), 2);
        // An indexed draw has a base vertex as its fourth dword, which moves the start instance
        // from dword 3 to dword 4. The count and start fields serve vertices and indices alike.
        if (desc.Type == DrawIndexed) add(primitive + ByteOf(P::BaseVertex), 3);
        add(primitive + ByteOf(P::StartInstance), desc.Type == DrawIndexed ? 4 : 3);
        word += desc.Type == DrawIndexed ? DrawIndexedWords : DrawWords;
        break;
      }
      case VertexBufferView: {
        // Skips the command's header dword and the entries before this one. With 16-byte entries
        // and the command at offset 0, the second entry starts at 20.
        const uint32_t entry = vertexBuffers + Word + Low32(sizeof(hw::VertexBuffer)) * k++;
        add(entry + Word, 0);
        add(entry + 2 * Word, 1);
        add(entry + 3 * Word, 2);
        add(entry, 3);  // the stride, into the pitch
        word += BufferViewWords;
        break;
      }
      case IndexBufferView:
        add(indexBuffer + 2 * Word, 0);
        add(indexBuffer + 3 * Word, 1);
        add(indexBuffer + 4 * Word, 2);
        // The arguments before this one add one patch per dword, and three dwords of the view have
        // just been added, so the number of patches is the dword index of Format. After one vertex
        // buffer view that is 4 + 3 = 7, or byte 28.
        record.IndexFormatSource =
            Word * Low32(inputs.CommandPatches.size() + inputs.RootPatches.size());
        word += BufferViewWords;
        break;
      case Constant:
      case ConstantBufferView:
      case ShaderResourceView:
      case UnorderedAccessView: {
        if (IsRootView(desc.Type)) {
          const RootSignature& root = Required(args.RootSignature.ObjectOrNull());
          // Must come before AddRootPatches, while the list's size is still the index of the
          // view's first patch: after three root constants it is 3. If a parameter occurs twice,
          // the later patches win.
          m_programs[index].RootViewPatches.insert_or_assign(
              RootOffsetOf(root, desc.SlotOrRootParameter), Low32(inputs.RootPatches.size()));
        }
        word += AddRootPatches(args, desc, word, inputs.RootPatches);
        break;
      }
      default: break;
    }
  }
  record.CommandPatchCount = Low32(inputs.CommandPatches.size());
  record.RootPatchCount = Low32(inputs.RootPatches.size());
}

template <class Constants>
void CommandSignature::AcquireProgram(const CreateCommandSignatureArgs& args, uint32_t index,
                                      ProgramInputs& inputs, Constants& record) {
  // Commands are packed without gaps: the stride equals the size of the template just built, so
  // command i starts at i times that size.
  record.TemplateSize = record.CommandStride = Low32(m_templateBytesUsed);
  record.ByteStride = ByteStride;
  record.One = 1;
  m_programs[index].TemplateSize = record.TemplateSize;
  // The record is passed on as plain dwords, 20 for a dispatch and 43 for a draw, so every field
  // must be set before this copy.
  inputs.Constants.assign(reinterpret_cast<const uint32_t*>(&record),
                          reinterpret_cast<const uint32_t*>(&record + 1));
  GetIndirectPatchProgram(args.RootSignature.ObjectOrNull(), inputs, index);
}

void CommandSignature::BuildDispatchProgram(const CreateCommandSignatureArgs& args,
                                            uint32_t index) {
  ProgramInputs inputs;
  DispatchProgramConstants record{};
  BuildDispatchTemplate(args, inputs, record, index);
  AcquireProgram(args, index, inputs, record);
}

void CommandSignature::BuildDrawProgram(const CreateCommandSignatureArgs& args, uint32_t index,
                                        const StageSelection& stages) {
  ProgramInputs inputs;
  // Zeroing the record gives reserved dwords and absent commands a fixed value, so equal
  // signatures yield equal constants.
  DrawProgramConstants record{};
  record.AllStages = index == 0;
  BuildDrawTemplate(args, stages, inputs, record, index);
  record.RootArgumentStride = RootArgumentStride;
  record.HasRootArguments = RootArguments;
  record.HasIndexBuffer = IndexBuffer;
  AcquireProgram(args, index, inputs, record);
}

}  // namespace TORVA
