/*
 * Plays the kernels that turn the records of an indirect buffer into finished GPU commands.
 * Patcher's constructor decodes the dispatch's constants and settles how many commands to make,
 * and Run makes them in order. A command starts as the template and takes values from its record.
 * A root block of its own is built where one is wanted, then a draw's shader stages or a
 * dispatch's walker are pointed at their data, and the command is written to its slot.
 */
#include "sim/gpu/patch_kernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "platform/ddi/format.h"
#include "platform/patch_parameters.h"

namespace TORVA::sim {
namespace {

constexpr uint32_t GroupWidth = 16;
constexpr uint32_t Word = sizeof(uint32_t);

// Both are byte offsets: Destination into the command or the root block, Source into the record.
struct Patch {
  uint32_t Destination;
  uint32_t Source;
};

// What the compiler packed into the kernel's static constant data.
struct Inputs {
  std::vector<uint32_t> Template;
  std::vector<Patch> CommandPatches;
  std::vector<Patch> RootPatches;
  std::vector<uint32_t> Constants;
};

// The parts lie end to end, so the order of the reads is the layout. The template's size is in
// bytes and is rounded up to words: 10 bytes take 3 words.
Inputs ReadInputs(BoundedReader reader) {
  const auto header = reader.Read<PatchInputs>();
  Inputs inputs;
  inputs.Template.resize(AlignUp(header.TemplateSize, Word) / Word);
  for (uint32_t& word : inputs.Template) word = reader.Read<uint32_t>();
  inputs.CommandPatches.resize(header.CommandPatchCount);
  for (Patch& patch : inputs.CommandPatches) patch = reader.Read<Patch>();
  inputs.RootPatches.resize(header.RootPatchCount);
  for (Patch& patch : inputs.RootPatches) patch = reader.Read<Patch>();
  inputs.Constants.resize(header.ConstantWords);
  for (uint32_t& word : inputs.Constants) word = reader.Read<uint32_t>();
  return inputs;
}

uint32_t IndexFormatOf(uint32_t format) {
  switch (Format(format)) {
    case Format::R16Uint: return 1;
    case Format::R32Uint: return 2;
    default: return 0;
  }
}

uint64_t Pair(const uint32_t* words) { return uint64_t{words[1]} << 32 | words[0]; }

// The low 5 bits are dropped and the high dword keeps 16, so 0x1007F is stored as 0x10060.
void StoreAddress(uint32_t* command, uint32_t dword, GpuAddress address) {
  command[dword] = Low32(address) & ~0x1Fu;
  command[dword + 1] = High32(address) & 0xFFFF;
}

class Patcher {
 public:
  Patcher(const Engine& engine, const ProgramRecord& kernel, const TracedDispatch& dispatch)
      : m_engine(engine), m_draws(kernel.Operation == ProgramOperation::PatchIndirectDraws) {
    const Bytes constants = std::as_bytes(std::span(dispatch.Constants));
    const BoundedReader reader(constants, E_FAIL);
    // The kernel's parameters are byte offsets into the dispatch's constants, indexed by argument.
    const auto argument = [&](PatchArgument which) {
      return reader.ReadAt<uint64_t>(kernel.Parameters[ToUnderlying(which)]);
    };
    m_arguments = argument(PatchArgument::Arguments);
    m_count = argument(PatchArgument::Count);
    m_inherited = argument(PatchArgument::InheritedRoot);
    m_commands = argument(PatchArgument::Commands);
    m_commandData = argument(PatchArgument::CommandData);
    m_parameters =
        reader.ReadAt<PatchParameters>(kernel.Parameters[ToUnderlying(PatchArgument::Parameters)]);
    m_inputs = ReadInputs(BoundedReader(constants.subspan(kernel.Parameters[0]), E_FAIL));

    const hw::GpgpuWalker& walker = dispatch.Walker;
    const uint64_t threads =
        uint64_t{walker.Get(walker.GroupsX)} * walker.Get(walker.GroupsY) * GroupWidth;
    // The smallest limit wins, and a thread makes one command. With 2 by 1 groups there are 32
    // threads, so a maximum of 100 and a count buffer that says 40 give 32 commands.
    uint64_t count = m_parameters.MaxCommandCount;
    if (m_parameters.UseCountBuffer) count = std::min<uint64_t>(count, Read<uint32_t>(m_count));
    m_commandCount = std::min(count, threads);
  }

  void Run() {
    for (uint64_t i = 0; i < m_commandCount; ++i) PatchCommand(i);
  }

 private:
  template <class T>
  T Read(GpuAddress address) const {
    return m_engine.Read<T>(address);
  }

  uint32_t Constant(size_t word) const { return m_inputs.Constants.at(word); }

  void PatchCommand(uint64_t i) {
    const uint32_t stride = Constant(1);
    const uint64_t byteStride = Constant(m_draws ? 4 : 3);
    const GpuAddress record = m_arguments + byteStride * i;
    std::vector<uint32_t> command = m_inputs.Template;
    command.resize(stride / Word);
    // Where the command holds zero, the record's dword is taken whole. Elsewhere only the low 12
    // bits change: 0x12345000 with a value of 0x20 becomes 0x12345020.
    for (const Patch& patch : m_inputs.CommandPatches) {
      uint32_t& target = command.at(patch.Destination / Word);
      const uint32_t value = Read<uint32_t>(record + patch.Source);
      // A vertex buffer's stride goes into the pitch of its entry, beside the template's fields.
      target = target != 0 ? (target & ~0xFFFu) | (value & 0xFFF) : value;
    }
    const uint32_t blockSize = m_draws ? Constant(3) : m_parameters.CommandDataStride;
    const GpuAddress block = m_commandData + uint64_t{blockSize} * i;
    // The block must be in memory before PointStagesAt runs, which may read a view's address back
    // from it.
    if ((!m_draws || Constant(5) != 0) && blockSize != 0) BuildRootBlock(record, block, blockSize);
    if (m_draws) {
      PatchIndexFormat(command, record);
      if (Constant(5) != 0) PointStagesAt(command, block);
    } else {
      PointWalkerAt(command, i);
    }
    m_engine.WriteBytes(m_commands + uint64_t{stride} * i, std::as_bytes(std::span(command)));
  }

  // Values that no root patch names keep what the inherited root holds.
  void BuildRootBlock(GpuAddress record, GpuAddress block, uint32_t size) const {
    std::vector<std::byte> bytes(size);
    m_engine.ReadBytes(m_inherited, bytes);
    for (const Patch& patch : m_inputs.RootPatches) {
      const uint32_t value = Read<uint32_t>(record + patch.Source);
      std::memcpy(bytes.data() + patch.Destination, &value, Word);
    }
    m_engine.WriteBytes(block, bytes);
  }

  void PatchIndexFormat(std::vector<uint32_t>& command, GpuAddress record) const {
    if (Constant(32) == 0) return;
    // The index format sits in bits 8 and 9, so R32Uint sets 0x200.
    uint32_t& dword = command.at(Constant(34) / Word);
    dword = (dword & ~0x300u) | IndexFormatOf(Read<uint32_t>(record + Constant(33))) << 8;
  }

  // Each stage as a direct draw points it: the command's root block, the stage's driver
  // constants and its promoted view.
  void PointStagesAt(std::vector<uint32_t>& command, GpuAddress block) const {
    const PatchParameters& p = m_parameters;
    for (uint32_t s = 0; s < PatchStageCount; ++s) {
      const uint32_t buffer1 = Constant(6 + s);
      if (buffer1 == 0) continue;
      // The constant is the byte offset of the stage's dword 5: 52 is dword 13 of the command, so
      // the stage starts at dword 8. Its dword 0 stays and the next ten are cleared, so a
      // `continue` below leaves zero lengths and addresses for whatever it skips.
      uint32_t* const stage = &command.at(buffer1 / Word - 5);
      std::fill(stage + 1, stage + 11, 0u);
      const uint32_t rootLength = p.RootBufferLength[s] >> 16;
      if (rootLength == 0) continue;
      stage[1] = rootLength;
      StoreAddress(stage, 3, block);
      if (p.SlotLength[s] != 0) {
        stage[1] |= p.SlotLength[s] << 16;
        StoreAddress(stage, 5, Pair(&p.SlotAddress[2 * s]));
      }
      if (p.PromotionReadLength[s] == 0) continue;
      // A non-negative index names the root patch that supplied the view, whose address then
      // differs by command and comes from the block; otherwise the parameters hold it.
      const int32_t index = p.PromotionPatchIndex[s];
      GpuAddress view = Pair(&p.PromotionAddress[2 * s]);
      if (index >= 0)
        view = Read<uint64_t>(block + m_inputs.RootPatches.at(size_t(index)).Destination);
      if (view == 0) continue;
      stage[2] = p.PromotionReadLength[s];
      StoreAddress(stage, 7, view + p.PromotionOffset[s]);
    }
  }

  // The walker counts the offset of its data from the base of its window.
  void PointWalkerAt(std::vector<uint32_t>& command, uint64_t i) const {
    const PatchParameters& p = m_parameters;
    // With a base of 0x1000 and a stride of 0x40, command 3 gets 0x10C0. Pair takes the word after
    // CommandDataLow as the high half, so the two must stay adjacent.
    command.at(Constant(6) / Word) =
        Low32(Pair(&p.CommandDataLow) + uint64_t{p.CommandDataStride} * i);
    command.at(Constant(7) / Word) = p.WalkerDataLength;
    command.at(Constant(8) / Word) = p.WalkerThreadShape;
    command.at(Constant(9) / Word) = p.WalkerRightMask;
    command.at(Constant(10) / Word) = p.WalkerBottomMask;
  }

  const Engine& m_engine;
  const bool m_draws;
  GpuAddress m_arguments = 0, m_count = 0, m_inherited = 0, m_commands = 0, m_commandData = 0;
  PatchParameters m_parameters{};
  Inputs m_inputs;
  uint64_t m_commandCount = 0;
};

}  // namespace

void RunIndirectPatch(const Engine& engine, const ProgramRecord& kernel,
                      const TracedDispatch& dispatch) {
  Patcher(engine, kernel, dispatch).Run();
}

}  // namespace TORVA::sim
