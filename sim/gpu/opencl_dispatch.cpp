/*
 * Turns a traced dispatch into a call of RunOpenClKernel. The program's texts give the kernel and
 * its signature, and the signature tells which words of the argument block are buffer values and
 * which are scalars. Buffer values are resolved to views, and equal views become one region, which
 * arguments name by index. Failures of the OpenCL side leave as GpuFault.
 */
#include "sim/gpu/opencl_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/bits.h"
#include "base/bytes.h"
#include "sim/gpu/opencl_runner.h"

namespace TORVA::sim {
namespace {

// The texts that follow the record, each padded to whole dwords.
std::vector<std::string> ProgramTexts(const Engine& engine, GpuAddress program,
                                      const ProgramRecord& record) {
  std::vector<std::string> texts;
  GpuAddress address = program + sizeof record;
  // The first three parameters are the texts' lengths in bytes, without padding. Lengths of 5, 10
  // and 0 put the texts at 0, 8 and 20 bytes past the record.
  for (int i = 0; i < 3; ++i) {
    std::string text(record.Parameters[i], '\0');
    engine.ReadBytes(address, std::as_writable_bytes(std::span(text)));
    address += AlignUp(text.size(), sizeof(uint32_t));
    texts.push_back(std::move(text));
  }
  return texts;
}

struct View {
  GpuAddress Address;
  uint64_t Size;

  // Both members must match, so views of different sizes at one address stay separate regions.
  bool operator==(const View&) const = default;
};

// The value holds the surface state's offset above its low six bits: 0x2000 leads to byte 0x80
// past the bindless base.
View ViewOf(const TracedDispatch& dispatch, uint32_t value) {
  const hw::SurfaceState state =
      dispatch.State.Read<hw::SurfaceState>(dispatch.State.Bases.BindlessSurfaces + (value >> 6));
  if (state.Get(state.Type) != hw::SurfaceType::Buffer) {
    throw GpuFault("a kernel buffer that names no buffer view",
                   dispatch.State.Bases.BindlessSurfaces + (value >> 6));
  }
  const bool raw = state.Get(state.Format) == hw::SurfaceFormat::Raw;
  // Size is in bytes. A raw view counts bytes already; otherwise 100 entries with PitchMinus1 of
  // 15 make 1600.
  const uint64_t entrySize = raw ? 1 : state.Get(state.PitchMinus1) + 1;
  return {state.Get(state.Address), state.BufferEntries() * entrySize};
}

// "argument 2, the view at GPU address 0x10040": what a report of the GPU calls the buffer.
std::string NameOf(const View& view, uint32_t region, std::span<const OpenClArgument> arguments) {
  std::string indices;
  int count = 0;
  for (uint32_t i = 0; i < arguments.size(); ++i) {
    // Several arguments may share a region, and the name then lists them all, as in "arguments 0,
    // 2".
    if (!arguments[i].IsBuffer || arguments[i].Value != region) continue;
    indices += (count++ ? ", " : " ") + std::to_string(i);
  }
  std::string name = (count > 1 ? "arguments" : "argument") + indices;
  char address[32];
  std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(view.Address));
  return name + ", the view at GPU address " + address + ",";
}

// The offset is in bytes from the start of the block: with 12 words, 44 is the last whole word and
// 48 faults.
uint32_t ArgumentWord(const TracedDispatch& dispatch, uint32_t offset) {
  const std::vector<uint32_t>& block = dispatch.Constants;
  if (offset / 4 >= block.size()) {
    throw GpuFault("a kernel argument beyond its argument block", offset);
  }
  return block[offset / 4];
}

}  // namespace

void RunOpenClDispatch(const Engine& engine, GpuAddress program, const TracedDispatch& dispatch) {
  const auto record = engine.Read<ProgramRecord>(program);
  const std::vector<std::string> texts = ProgramTexts(engine, program, record);
  const OpenClKernel kernel{texts[0], texts[1], texts[2]};
  try {
    const OpenClSignature signature = SignatureOf(kernel);
    std::vector<OpenClArgument> arguments;
    std::vector<View> views;
    // Without scalars this equals the argument count, and the branch that uses it is never taken.
    const auto firstScalar =
        std::ranges::find(signature.IsBuffer, false) - signature.IsBuffer.begin();
    for (uint32_t i = 0; i < signature.IsBuffer.size(); ++i) {
      if (!signature.IsBuffer[i]) {
        // For two buffers followed by two scalars, firstScalar is 2 and the scalars lie at 48 and
        // 52.
        const uint32_t offset = OpenClArgumentBase + OpenClArgumentStride * firstScalar +
                                sizeof(uint32_t) * (i - firstScalar);
        arguments.push_back(OpenClArgument::Scalar(ArgumentWord(dispatch, offset)));
        continue;
      }
      const View view =
          ViewOf(dispatch, ArgumentWord(dispatch, OpenClArgumentBase + OpenClArgumentStride * i));
      // Arguments that name one view share its memory.
      auto found = std::ranges::find(views, view);
      // Views are only ever appended, so an index handed to an earlier argument stays valid.
      if (found == views.end()) found = views.insert(views.end(), view);
      arguments.push_back(OpenClArgument::Buffer(static_cast<uint32_t>(found - views.begin())));
    }
    std::vector<std::span<std::byte>> regions;
    std::vector<std::string> names;
    // This waits until all arguments are known, since NameOf searches them for each region.
    // Regions and names keep the order of views, which the argument indices rely on.
    for (uint32_t r = 0; r < views.size(); ++r) {
      // A kernel gets each view as one span, so the view must lie within a single mapping;
      // MemoryAt faults otherwise.
      regions.push_back(engine.MemoryAt(views[r].Address, views[r].Size));
      names.push_back(NameOf(views[r], r, arguments));
    }
    const hw::GpgpuWalker& walker = dispatch.Walker;
    RunOpenClKernel(
        kernel, arguments, regions,
        {walker.Get(walker.GroupsX), walker.Get(walker.GroupsY), walker.Get(walker.GroupsZ)},
        names);
  } catch (const OpenClError& error) {
    // The fault carries the program's address, which tells the failing kernel from others.
    throw GpuFault(std::string("an OpenCL kernel failed: ") + error.what(), program);
  }
}

}  // namespace TORVA::sim
