// Resources full of noise, a list that copies between them, and a model of what each copy must do.
// The model finds texels by asking the layout library, and so shares nothing with the copy code.
//
//   CopyScene scene(CopyList);
//   const sim::Resource& to = scene.Create(args);
//   scene.Copy(scene.ImageOf(to, 1), scene.Staging(format, 8, 8));
//   scene.ExecuteAndCheck();

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "resource/resource.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/copies.h"
#include "sim/runtime/resource.h"
#include "tests/support/recording.h"

namespace TORVA::test {

inline constexpr QueueFlags DirectList = QueueFlags::Graphics;
inline constexpr QueueFlags CopyList = QueueFlags::Copy;
// On an adapter with a compute engine, whose lists copy with kernels.
inline constexpr QueueFlags ComputeList = QueueFlags::Compute;
// For tests that loop over the kinds of list.
inline constexpr QueueFlags EveryList[] = {DirectList, CopyList, ComputeList};

// A subresource or a footprint, and where its texels lie.
struct Image {
  // In texels of the image's own level, from the origin, so it can serve as the source box of a
  // copy.
  Box Whole() const { return {0, 0, 0, Shape.Width, Shape.Height, Shape.Depth}; }

  sim::TexturePlace Place;
  // The list is given Place, while the model works from Address and Shape alone.
  GpuAddress Address = 0;
  PlacedFootprint Shape;
};

// Copies made by draws or dispatches are not counted, so zero shows that a list did without these
// three blits.
inline size_t BlitCount(const sim::Trace& trace) {
  return trace.Only<hw::FastCopyBlt, hw::SourceCopyBlt, hw::BlockCopyBlt>().size();
}

inline ResourceArgs VolumeArgs(Format format, uint32_t width, uint32_t height, uint16_t depth,
                               uint16_t mipLevels = 1) {
  // The depth goes in as the slice count. The change of dimension below turns the same field into
  // a depth.
  ResourceArgs args = sim::TextureArgs(format, width, height, {}, mipLevels, depth);
  args.Dimension = ResourceDimension::Texture3D;
  return args;
}

inline ResourceArgs LineArgs(Format format, uint32_t width, uint16_t mipLevels, uint16_t slices) {
  ResourceArgs args = sim::TextureArgs(format, width, 1, {}, mipLevels, slices);
  args.Dimension = ResourceDimension::Texture1D;
  return args;
}

// Each copy method records on the list and at once applies the same move to the expected bytes, so
// the model follows the order of recording. Nothing is compared until ExecuteAndCheck. A test that
// calls the list directly must report the effect itself through ExpectMoved.
class CopyScene : public Recording {
 public:
  explicit CopyScene(QueueFlags queue = DirectList, const DeviceSetup& setup = {})
      : Recording(WithEngineFor(queue, setup), {.Queue = queue}) {}

  const sim::Resource& Create(const ResourceArgs& args) {
    // The resource is kept in a deque, so the reference returned here stays valid when more are
    // created.
    const sim::Resource& created = m_resources.emplace_back(sim::Resource::Committed(Device, args));
    const Resource& resource = created.Driver();
    // Stencil and a second plane can have surfaces of their own, which need noise and checks too.
    // Records without a layout are skipped.
    for (const SurfaceRecord* surface : {&resource.Main, &resource.Stencil, &resource.Planes[0]}) {
      if (const RlmLayout* layout = surface->LayoutResource) {
        Watch(surface->GpuVa, layout->MainSurfaceSize());
      }
    }
    return created;
  }

  // Fills memory with noise, and from then on checks all of it.
  void Watch(GpuAddress address, size_t size) {
    // The size must be a multiple of eight, because the copy below reads that many bytes from
    // whole words.
    std::vector<uint64_t> noise(size / sizeof(uint64_t));
    // The generator carries its state from call to call, so memory watched later gets different
    // noise, yet a run can be repeated exactly.
    for (uint64_t& word : noise)
      word = m_noise = m_noise * 6364136223846793005 + 1442695040888963407;
    std::memcpy(Device.MemoryAt(address, size).data(), noise.data(), size);
    m_expected[address] = std::move(noise);
  }

  static uint32_t PlaneCount(const sim::Resource& resource) {
    const hw::FormatDesc& format = hw::DescribeFormat(resource.Args().Format);
    return format.HasStencil() || format.IsMultiPlane() ? 2 : 1;
  }

  static uint32_t SubresourceCount(const sim::Resource& resource) {
    return resource.Args().MipLevels * resource.Driver().Desc.ArraySize() * PlaneCount(resource);
  }

  static Image ImageOf(const sim::Resource& texture, uint32_t index = 0) {
    const Resource& resource = texture.Driver();
    const ResourceDescription& desc = resource.Desc;
    // Levels vary fastest, then slices, then planes. With 3 levels and 4 slices, index 10 is level
    // 1 of slice 3, and index 12 begins the second plane.
    const uint32_t mip = index % desc.MipLevels, slice = index / desc.MipLevels % desc.ArraySize();
    const uint32_t plane = index / desc.MipLevels / desc.ArraySize();
    const bool chroma = plane == 1 && !resource.HasStencil;
    // The second plane is the stencil surface, a separate chroma surface, or a part of the main
    // surface when no extra plane exists.
    const SurfaceRecord& surface = plane == 0                 ? resource.Main
                                   : resource.HasStencil      ? resource.Stencil
                                   : resource.ExtraPlaneCount ? resource.Planes[0]
                                                              : resource.Main;
    const auto lock = surface.LayoutResource
                          ->QueryOffset({.Wanted = RlmOffsetRequest::Kind::Lock,
                                         .ArrayIndex = slice,
                                         .MipLevel = mip,
                                         .Plane = chroma ? 2u : 0u})
                          .Lock;
    // Chroma is halved once more after the level: a width of 64 at level 1 becomes 16. No extent
    // falls below 1.
    const auto extent = [&](uint64_t base) { return std::max(Low32(base) >> mip >> chroma, 1u); };
    PlacedFootprint shape = sim::FootprintOf(PlaneFormat(desc.Format, plane), extent(desc.Width),
                                             extent(desc.Height), extent(desc.Depth()));
    // The footprint's own pitches suit a buffer. The texels of the texture lie as the layout
    // library says, so its pitches replace them.
    shape.RowPitch = lock.Pitch;
    shape.DepthPitch = lock.SlicePitch;
    return {sim::Subresource(texture, index), surface.GpuVa + lock.Offset, shape};
  }

  static Image ImageOf(const sim::Resource& buffer, const PlacedFootprint& shape, uint64_t offset) {
    return {sim::Footprint(buffer, shape, offset), buffer.Address() + offset, shape};
  }

  // A footprint in a buffer of its own.
  Image Staging(Format format, uint32_t width, uint32_t height, uint32_t depth = 1) {
    // Noise before and after the footprint, which the check covers as well, so a write that strays
    // past either end is caught.
    constexpr uint32_t Guard = 512;
    const PlacedFootprint shape = sim::FootprintOf(format, width, height, depth);
    return ImageOf(Create(sim::BufferArgs(shape.DepthPitch * depth + 2 * Guard)), shape, Guard);
  }
  Image StagingLike(const Image& image) {
    return Staging(image.Shape.Format, image.Shape.Width, image.Shape.Height, image.Shape.Depth);
  }

  void Copy(const Image& to, const Image& from, const std::optional<Box>& box = {}, uint32_t x = 0,
            uint32_t y = 0, uint32_t z = 0) {
    sim::CopyTexture(List, to.Place, from.Place, box, x, y, z);
    // Without a box the whole source is expected to move, as on the list.
    ExpectCopied(to, from, box.value_or(from.Whole()), x, y, z);
  }

  // The padding between the texels may be copied or not.
  void CopyResource(const sim::Resource& to, const sim::Resource& from) {
    sim::CopyResource(List, to, from);
    // A buffer has no padding between texels, so it keeps the exact check.
    if (to.Driver().Desc.IsBuffer())
      return ExpectMoved(to.Address(), from.Address(), to.Args().Width);
    for (uint32_t i = 0; i < SubresourceCount(to); ++i) {
      Image destination = ImageOf(to, i), source = ImageOf(from, i);
      for (Image* image : {&destination, &source}) {
        // Samples are compared as if they were slices: with 4 samples, one slice of pitch 4096
        // becomes four of 1024.
        image->Shape.Depth *= to.Args().SampleCount;
        image->Shape.DepthPitch /= to.Args().SampleCount;
      }
      m_loose.emplace_back(destination, source);
    }
    for (const SurfaceRecord* surface :
         {&to.Driver().Main, &to.Driver().Stencil, &to.Driver().Planes[0]}) {
      // The exact check would also judge the padding, so the destination leaves it and just its
      // rows are compared. Later modelled copies must not touch this destination, since Expected
      // can no longer find it.
      m_expected.erase(surface->GpuVa);
    }
  }

  void CopyBuffer(const sim::Resource& to, uint64_t toOffset, const sim::Resource& from,
                  uint64_t fromOffset, uint64_t size) {
    sim::CopyBuffer(List, {to, toOffset}, {from, fromOffset}, size);
    ExpectMoved(to.Address() + toOffset, from.Address() + fromOffset, size);
  }

  void ExpectMoved(GpuAddress to, GpuAddress from, size_t size) {
    // Source and destination may overlap within one buffer, which memcpy does not allow.
    std::memmove(Expected(to), Expected(from), size);
  }

  sim::Trace ExecuteAndCheck() {
    sim::Trace trace = Execute();
    for (const auto& [address, words] : m_expected) {
      ExpectBytes(address, words.data(), words.size() * sizeof(uint64_t));
    }
    // Rows are compared with what the source is expected to hold at the end, so a source copied by
    // CopyResource must not be changed later in the list.
    for (const auto& [to, from] : m_loose) {
      ForEachRow(to, from, from.Whole(), 0, 0, 0, [&](GpuAddress a, GpuAddress b, size_t size) {
        // After a first failure the rest are skipped, or one bad surface would report every row.
        if (!testing::Test::HasFailure()) ExpectBytes(a, Expected(b), size);
      });
    }
    return trace;
  }

 private:
  static DeviceSetup WithEngineFor(QueueFlags queue, DeviceSetup setup) {
    // The setup is a copy, so the caller's stays unchanged. The feature has to be set before the
    // base class creates the device.
    if (queue == ComputeList) setup.Info.Features.ComputeEngine = true;
    return setup;
  }

  static Format PlaneFormat(Format format, uint32_t plane) {
    if (hw::DescribeFormat(format).HasStencil())
      return plane ? Format::R8Typeless : Format::R32Typeless;
    if (format == Format::Nv12) return plane ? Format::R8G8Typeless : Format::R8Typeless;
    if (format == Format::P010) return plane ? Format::R16G16Typeless : Format::R16Typeless;
    return format;
  }

  template <class Visit>
  static void ForEachRow(const Image& to, const Image& from, const Box& box, uint32_t x, uint32_t y,
                         uint32_t z, Visit visit) {
    const auto at = [](const Image& image, uint32_t left, uint32_t top, uint32_t row,
                       uint64_t slice) {
      // The edges are in texels but the row is in blocks: in Bc1, top 8 and row 1 lie three
      // pitches down.
      const hw::FormatDesc& format = hw::DescribeFormat(image.Shape.Format);
      return image.Address + slice * image.Shape.DepthPitch +
             (top / format.BlockHeight() + row) * image.Shape.RowPitch +
             left / format.BlockWidth() * format.BytesPerElement();
    };
    const hw::FormatDesc& format = hw::DescribeFormat(from.Shape.Format);
    for (uint32_t slice = 0; slice < box.Depth(); ++slice) {
      // The divisions round down, so a box must span whole blocks. A row of Bc1 that is 16 texels
      // wide is 4 blocks, or 32 bytes.
      for (uint32_t row = 0; row < box.Height() / format.BlockHeight(); ++row) {
        visit(at(to, x, y, row, z + slice), at(from, box.Left, box.Top, row, box.Front + slice),
              box.Width() / format.BlockWidth() * format.BytesPerElement());
      }
    }
  }

  void ExpectCopied(const Image& to, const Image& from, const Box& box, uint32_t x, uint32_t y,
                    uint32_t z) {
    ForEachRow(to, from, box, x, y, z,
               [&](GpuAddress a, GpuAddress b, size_t size) { ExpectMoved(a, b, size); });
  }

  std::byte* Expected(GpuAddress address) {
    // The last block that starts at or below the address: with starts 0x1000 and 0x3000, 0x1800 is
    // 0x800 bytes into the first. The address must lie in watched memory, as nothing here tests
    // that.
    auto& [start, words] = *std::prev(m_expected.upper_bound(address));
    return reinterpret_cast<std::byte*>(words.data()) + (address - start);
  }

  void ExpectBytes(GpuAddress address, const void* expected, size_t size) {
    const std::span actual = Device.MemoryAt(address, size);
    if (std::memcmp(actual.data(), expected, size) == 0) return;
    // Looks for the first difference only once the quick comparison has failed, to name its
    // offset.
    const auto wrong =
        std::mismatch(actual.begin(), actual.end(), static_cast<const std::byte*>(expected));
    ADD_FAILURE() << "wrong byte " << wrong.first - actual.begin() << " of " << size << " at 0x"
                  << std::hex << address;
  }

  std::deque<sim::Resource> m_resources;
  std::map<GpuAddress, std::vector<uint64_t>> m_expected;
  // Destination and source of the copies whose padding is not checked, compared row by row at the
  // end.
  std::vector<std::pair<Image, Image>> m_loose;
  uint64_t m_noise = 1;
};

}  // namespace TORVA::test
