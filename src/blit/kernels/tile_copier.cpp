#include "blit/kernels/tile_copier.h"

#include <array>
#include <utility>

#include "blit/kernels/internal_kernels.h"
#include "device/internal_memory.h"

namespace TORVA {
namespace {

// Table slot 0 is the buffer's view, slot 1 the tiled resource's. The constants: the tile's width,
// height and depth in elements, the tile's first element in the buffer's view, and the direction.
const InternalSignature TileCopySignature(2, 5);
constexpr uint32_t KernelCount = 6;

constexpr Program TileCopyProgram(uint32_t key) {
  return Program(
      ProgramRecord{.Operation = ProgramOperation::CopyTiles, .Identity = key, .Parameters = {key}},
      {.UnorderedAccess = true, .GroupSize = {1, 1, 1}});
}

constexpr auto TileCopyPrograms = []<size_t... Key>(std::index_sequence<Key...>) {
  return std::array{TileCopyProgram(Key)...};
}
(std::make_index_sequence<KernelCount>());

// A buffer that is tiled is one of bytes.
uint32_t TileElementBits(const Resource& resource) {
  if (resource.Desc.IsBuffer()) return 8;
  return hw::DescribeFormat(resource.Desc.Format).BitsPerElement;
}

Format ViewFormat(uint32_t bits) {
  switch (bits) {
    case 8: return Format::R8Uint;
    case 16: return Format::R16Uint;
    case 32:
    case 96: return Format::R32Uint;
    case 64: return Format::R32G32Uint;
    case 128: return Format::R32G32B32A32Uint;
    default: return Format::Unknown;
  }
}

ViewDimension ViewDimensionOf(const Resource& resource) {
  switch (resource.Desc.Dimension) {
    case ResourceDimension::Buffer: return ViewDimension::Buffer;
    case ResourceDimension::Texture1D: return ViewDimension::Texture1D;
    case ResourceDimension::Texture3D: return ViewDimension::Texture3D;
    default: return ViewDimension::Texture2D;
  }
}

// The view's width and height count the kernels' elements, which are blocks of a compressed
// format, and become whole tiles, so that the kernels reach all of each tile. The levels after the
// first lie where the first level's size puts them, so a view of one of those keeps that size;
// beyond the edge of its level the kernels read 0 and write nothing.
void PadSurfaceToWholeTiles(hw::SurfaceState& view, const Resource& resource,
                            const TileShape& shape, bool firstLevel) {
  const hw::FormatDesc& format = hw::DescribeFormat(resource.Desc.Format);
  const auto pad = [&](uint32_t size, uint32_t block, uint32_t tile) {
    const uint32_t elements = std::max(format.IsBlockCompressed() ? size / block : size, 1u);
    return firstLevel ? AlignUp(elements, tile) : elements;
  };
  view.Set(view.WidthMinus1,
           pad(view.Get(view.WidthMinus1) + 1, format.BlockWidth(), shape.Width) - 1);
  view.Set(view.HeightMinus1,
           pad(view.Get(view.HeightMinus1) + 1, format.BlockHeight(), shape.Height) - 1);
}

class TileCopy {
 public:
  TileCopy(CommandList& list, const Resource& tiled, const TileShape& shape, const Resource& buffer,
           uint64_t bufferOffset)
      : m_pass(list),
        m_tiled(tiled),
        m_shape(shape),
        m_buffer(buffer),
        m_bits(TileElementBits(tiled)),
        m_bufferOffset(bufferOffset) {
    Require(ViewFormat(m_bits) != Format::Unknown);
  }

  // Both views, for the tiles of one subresource. The kernel is bound behind the first ones.
  void WriteViews(uint32_t subresource) {
    m_pass.ReserveDescriptors(2);
    const uint64_t elementBytes = m_bits / 8;
    UnorderedAccessViewDesc buffer{.hResource = m_buffer.Handle(),
                                   .Format = ViewFormat(m_bits),
                                   .Dimension = ViewDimension::Buffer};
    buffer.Buffer = {
        .Elements = {m_bufferOffset / elementBytes, Low32(m_buffer.Desc.Width / elementBytes), 0}};
    const BlitDescriptorPool::Place place = m_pass.CreateView(buffer);

    UnorderedAccessViewDesc tiled{.hResource = m_tiled.Handle(),
                                  .Format = ViewFormat(m_bits),
                                  .Dimension = ViewDimensionOf(m_tiled)};
    if (tiled.Dimension == ViewDimension::Buffer) {
      tiled.Buffer = {.Elements = {0, Low32(m_tiled.Desc.Width), 0}};
    } else {
      const uint32_t mips = std::max<uint32_t>(m_tiled.Desc.MipLevels, 1);
      const uint32_t slice = subresource / mips;
      tiled.Texture = {{subresource % mips, slice, m_tiled.Desc.DepthOrArraySize - slice}, 0};
    }
    const BlitDescriptorPool::Place view = m_pass.CreateView(tiled);
    if (tiled.Dimension != ViewDimension::Buffer) {
      PadSurfaceToWholeTiles(*reinterpret_cast<hw::SurfaceState*>(view.Cpu), m_tiled, m_shape,
                             tiled.Texture.Slices.MipSlice == 0);
    }
    if (!std::exchange(m_bound, true)) m_pass.Bind(m_pipeline);
    CallListDdi(m_pass.List(), ListDdi::SetComputeRootDescriptorTable, InternalSignature::ViewTable,
                place.Gpu);
  }

  InternalComputePass& Pass() { return m_pass; }
  uint32_t ElementsPerTile() const { return TileSize / (m_bits / 8); }

 private:
  InternalComputePass m_pass;
  const Resource& m_tiled;
  const TileShape m_shape;
  const Resource& m_buffer;
  const uint32_t m_bits;
  const uint64_t m_bufferOffset;
  const InternalPipeline m_pipeline = EnsureKernel();
  bool m_bound = false;

  InternalPipeline EnsureKernel() const {
    Device& device = m_pass.List().GetDevice();
    const uint32_t key = TileCopyKernelKey(m_tiled);
    return EnsureInternalPipeline(device, device.InternalMemory->TileCopier, key,
                                  TileCopyPrograms[key], 0, TileCopySignature.Desc());
  }
};

}  // namespace

uint32_t TileCopyKernelKey(const Resource& tiled) {
  const uint32_t bits = TileElementBits(tiled);
  if (tiled.Desc.Is3D()) {
    if (bits == 128) return 5;
    if (bits == 64) return 4;
    return bits == 8 || bits == 16 || bits == 32 || bits == 96 ? 3 : 0;
  }
  return bits == 128 ? 2 : bits == 64 ? 1 : 0;
}

void CopyTilesOnComputeList(CommandList& list, const Resource& tiled, const TileShape& shape,
                            const TiledResourceCoordinate& start, const TileRegionSize& size,
                            const Resource& buffer, uint64_t bufferOffset, bool toTiled) {
  // The buffer's view counts whole elements from its first one, so it cannot begin inside one.
  Require(bufferOffset % (TileElementBits(tiled) / 8) == 0);
  TileCopy copy(list, tiled, shape, buffer, bufferOffset);
  // From here on the tile counts elements, which are blocks of a compressed format.
  const hw::FormatDesc& format = hw::DescribeFormat(tiled.Desc.Format);
  const bool blocks = format.IsBlockCompressed();
  const uint32_t width = blocks ? shape.Width / format.BlockWidth() : shape.Width;
  const uint32_t height = blocks ? shape.Height / format.BlockHeight() : shape.Height;
  std::array<uint32_t, 5> constants{width, height, shape.Depth, 0, toTiled};

  TileWalker walker(tiled, shape, start, size);
  bool first = true;
  while (walker.Next()) {
    if (first || walker.EnteredSubresource()) copy.WriteViews(walker.Subresource());
    first = false;
    const uint32_t x = walker.X(), y = walker.Y(), z = walker.Z();
    const uint64_t tile = size.UseBox ? (x - start.X) + uint64_t{y - start.Y} * size.Width +
                                            uint64_t{z - start.Z} * size.Width * size.Height
                                      : walker.Index();
    constants[3] = Low32(tile * copy.ElementsPerTile());
    CallListDdi(list, ListDdi::SetComputeRoot32BitConstants, InternalSignature::Constants,
                Low32(constants.size()), constants.data(), 0u);
    copy.Pass().Dispatch({width * (x + 1), height * (y + 1), shape.Depth * (z + 1)},
                         {width * x, height * y, shape.Depth * z});
  }
  copy.Pass().Finish();
}

}  // namespace TORVA
