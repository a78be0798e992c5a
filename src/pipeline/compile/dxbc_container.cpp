/*
 * Finds the shader program inside a container: one function maps the chunk codes to their data,
 * and the other takes the first of three program codes that is present and cuts the program to the
 * length in its own header.
 */
#include "pipeline/compile/dxbc_container.h"

#include <algorithm>

namespace TORVA {
namespace {

constexpr size_t DxbcChunkCountOffset = 28;
constexpr size_t DxbcChunkTableOffset = 32;

struct DxbcChunkHeader {
  uint32_t Code;
  uint32_t Size;
};

struct DxbcProgramHeader {
  uint32_t Version;
  uint32_t LengthInDwords;
};

}  // namespace

DxbcChunks ParseDxbcContainer(Bytes bytes) {
  const BoundedReader container(bytes);
  DxbcChunks chunks;
  if (container.ReadAt<uint32_t>(0) != FourCharacterCode("DXBC")) return chunks;

  const uint64_t count = container.ReadAt<uint32_t>(DxbcChunkCountOffset);
  BoundedReader table(container.Slice(DxbcChunkTableOffset, count * sizeof(uint32_t)));
  while (table.Remaining() != 0) {
    const uint64_t offset = table.Read<uint32_t>();
    const auto header = container.ReadAt<DxbcChunkHeader>(offset);
    chunks[header.Code] = container.Slice(offset + sizeof(header), header.Size);
  }
  return chunks;
}

std::optional<Bytes> FindDxbcProgramChunk(Bytes bytes) {
  const DxbcChunks chunks = ParseDxbcContainer(bytes);
  for (uint32_t code :
       {FourCharacterCode("SHDR"), FourCharacterCode("SHEX"), FourCharacterCode("DXIL")}) {
    const auto found = chunks.find(code);
    if (found == chunks.end()) continue;
    // The reader runs from the chunk's data to the end of the input, since the program's own
    // length may pass the chunk's size. A length of 10 gives 40 bytes; one of 0 still gives the
    // 8-byte header.
    const BoundedReader rest(bytes.subspan(found->second.data() - bytes.data()));
    const uint64_t length = rest.ReadAt<DxbcProgramHeader>(0).LengthInDwords;
    return rest.Slice(0, std::max(length * sizeof(uint32_t), sizeof(DxbcProgramHeader)));
  }
  return std::nullopt;
}

}  // namespace TORVA
