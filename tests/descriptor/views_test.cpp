// The stand-in layout library answers these cache controls: constant buffer 0x2E, shader resource
// 0x34, unordered access 0x52 (0x38 when reserved), render target 0x32, cross-adapter 0x3C, special
// 0x3A, depth 0x10, stencil 0x36 and HiZ 0x22. It gives a surface without a mip tail the start 15.

#include <gmock/gmock.h>

#include <latch>
#include <thread>

#include "descriptor/surface_encoding.h"
#include "descriptor/target_descriptors.h"
#include "device/pending_extension.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "tests/descriptor/descriptor_words.h"
#include "tests/support/device.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using enum Format;
using sim::DsvDesc, sim::RtvDesc, sim::SrvDesc, sim::UavDesc;
using testing::ElementsAre;

// Word 7 takes four 3-bit channel selectors from bits 25, 22, 19 and 16; here they are 4, 5, 6 and
// 7, so each channel of the texel goes to its own place.
constexpr uint32_t Identity = 0x09770000;

// Each heap has three slots: Write puts the view under test into the middle one, and the outer two
// act as guards. The device is declared before the heaps because they are built from it and must
// be destroyed before it.
class Views : public testing::Test {
 protected:
  explicit Views(const DeviceSetup& setup = {}) : device(setup) {}

  sim::Resource Create(const ResourceArgs& args) { return sim::Resource::Committed(device, args); }

  sim::Resource Create(ResourceDimension dimension, uint32_t height, uint16_t depthOrArraySize,
                       uint16_t mips = 1) {
    ResourceArgs args = sim::TextureArgs(R8G8B8A8Unorm, 64, height, {}, mips, depthOrArraySize);
    args.Dimension = dimension;
    return Create(args);
  }

  // Writes the view over other contents, and checks that its neighbours keep theirs.
  template <class Desc>
  const std::byte* Write(const sim::DescriptorHeap& heap, const Desc& view) {
    const size_t size = heap.Cpu(1).Address - heap.Cpu(0).Address;
    // Filling with 0xFF makes a word that the view fails to write stand out from an expected zero.
    std::memset(heap.Cpu(0).Address, 0xFF, 3 * size);
    const std::byte* written = heap.Write(1, view).Address;
    EXPECT_EQ(written[-1], std::byte{0xFF});
    EXPECT_EQ(written[size], std::byte{0xFF});
    return written;
  }

  // The surface state, with its address counted from the resource's.
  template <class Desc>
  Words Surface(const Desc& view) {
    const bool isTarget = std::is_same_v<Desc, RenderTargetViewDesc>;
    const Words words = WordsAt(Write(isTarget ? targets : shaderViews, view), 16);
    // A type of 7 in the top three bits marks a null surface, as in 0xE31D4000. Such a view may
    // carry no resource, so no address is looked up or subtracted for it.
    const bool isNull = words[0] >> 29 == 7;
    return isNull ? words : RelativeTo(view.hResource.Object()->Address(), 8, words);
  }

  RenderTargetViewDescriptor Target(const RenderTargetViewDesc& view) {
    Write(targets, view);
    return LoadDescriptor<RenderTargetViewDescriptor>(targets.Cpu(1));
  }

  DepthStencilViewDescriptor Depth(const DepthStencilViewDesc& view) {
    Write(depths, view);
    return LoadDescriptor<DepthStencilViewDescriptor>(depths.Cpu(1));
  }

  static Words State(const Words& leading) { return PaddedTo(16, leading); }

  TestDevice device;
  sim::DescriptorHeap shaderViews{device, DescriptorHeapType::CbvSrvUav, 3};
  sim::DescriptorHeap targets{device, DescriptorHeapType::RenderTarget, 3};
  sim::DescriptorHeap depths{device, DescriptorHeapType::DepthStencil, 3};
};

TEST_F(Views, ConstantBuffersAndAccelerationStructuresAreRawBuffers) {
  const auto constants = [&](GpuAddress address, uint32_t size) {
    return WordsAt(Write(shaderViews, ConstantBufferViewDesc{address, size}), 16);
  };
  EXPECT_EQ(constants(0, 256), NullSurfaceWords);
  // The size less one is split into 7 bits, then 14 bits from bit 16, then the rest from bit 21 of
  // word 3: 255 gives 0x7F and 1. Address bit 47 is set, so it is extended through the upper bits
  // and the high word reads 0xFFFF8000 rather than 0x8000.
  EXPECT_EQ(constants(0x800000001000, 256),
            State({0x87FD4000, 0xAE000000, 0x0001007F, 0, 0, 0, 0, Identity, 0x1000, 0xFFFF8000}));
  EXPECT_EQ(constants(0x1000, 0x200001),
            State({0x87FD4000, 0xAE000000, 0, 0x00200000, 0, 0, 0, Identity, 0x1000}));
  EXPECT_EQ(constants(0x1000, 0), State({0x87FD4000, 0xAE000000, 0, 0, 0, 0, 0, Identity, 0x1000}));

  const ShaderResourceViewDesc structure{.Format = R32Float,
                                         .Dimension = ViewDimension::AccelerationStructure,
                                         .AccelerationStructure = 0x123456789A00};
  EXPECT_EQ(WordsAt(Write(shaderViews, structure), 16),
            State({0x87FD4000, 0x80000000, 0, 0, 0, 0, 0, Identity, 0x56789A00, 0x1234}));
}

TEST_F(Views, Buffers) {
  const sim::Resource buffer = sim::Buffer(device, 4096);
  const auto srv = [&](Format format, BufferElements elements, BufferViewFlags flags = {}) {
    return Surface(sim::BufferSrvDesc(buffer, format, elements, flags));
  };
  const auto uav = [&](Format format, BufferElements elements) {
    return Surface(sim::BufferUavDesc(buffer, format, elements));
  };

  // Raw elements are four bytes: 256 of them give 1024 - 1 = 0x3FF, split into 0x7F and 7, and the
  // first element 3 gives byte offset 12.
  EXPECT_EQ(srv(Unknown, {3, 256}, BufferViewFlags::Raw),
            State({0x87FD4000, 0xB4000000, 0x0007007F, 0, 0, 0xF00, 0, Identity, 12}));
  EXPECT_EQ(srv(R32Float, {2, 10}),
            State({0x83614000, 0xB4008000, 9, 3, 0, 0xF00, 0, Identity, 8}));
  EXPECT_EQ(uav(Unknown, {2, 10, 16}),
            State({0x87FD4000, 0xD2000000, 0x0001001F, 0, 0, 0xF00, 0, Identity, 32}));
  // The format code is the one R8G8B8A8Unorm gets, so the selectors swap red and blue: 6, 5, 4, 7
  // instead of 4, 5, 6, 7.
  EXPECT_EQ(uav(B8G8R8A8Unorm, {0, 1}),
            State({0x831D4000, 0xD2000000, 0, 3, 0, 0xF00, 0, 0x0D670000}));
  EXPECT_EQ(
      Surface(RenderTargetViewDesc{buffer, R32G32B32A32Float, ViewDimension::Buffer, {{2, 10}}}),
      State({0x80014000, 0xB2000000, 9, 15, 0, 0xF00, 0, Identity, 32}));

  // Neither no element nor more than 4 GiB of them may wrap around.
  EXPECT_EQ(srv(Unknown, {0, 0, 16})[2], 0u);
  EXPECT_EQ(srv(R32Float, {0, 0})[2], 0u);
  // 0x10000001 elements of 16 bytes come to 16 bytes more than 4 GiB. The length is held at
  // 0xFFFFFFFF, which fills the three parts of the size: 0x7F, 0x3FFF and 0x7FF.
  EXPECT_EQ(srv(Unknown, {0, 0x10000001, 16}),
            State({0x87FD4000, 0xB4000000, 0x3FFF007F, 0xFFE00000, 0, 0xF00, 0, Identity}));

  const sim::Resource counter = sim::Buffer(device, 8192);
  UnorderedAccessViewDesc counted = sim::BufferUavDesc(buffer, Unknown, {0, 1, 4});
  counted.Buffer.hCounter = counter;
  counted.Buffer.CounterOffsetInBytes = 4096 + 4;
  // The counter offset 4100 is stored as the start of its 4 KiB page, 4096, and word 6 turns to 2.
  EXPECT_EQ(RelativeTo(counter.Address(), 10, Surface(counted)),
            State({0x87FD4000, 0xD2000000, 3, 0, 0, 0xF00, 2, Identity, 0, 0, 4096}));
}

TEST_F(Views, TexturesOfEveryDimension) {
  // 64 texels of four bytes a row, tiled in Y, with three mips of 32, 16 and 8 rows.
  const sim::Resource array = Create(ResourceDimension::Texture2D, 32, 12, 3);
  const sim::Resource line = Create(ResourceDimension::Texture1D, 1, 2);
  const sim::Resource volume = Create(ResourceDimension::Texture3D, 32, 8);
  const sim::ViewChoice part{.Mip = 1, .FirstSlice = 2, .SliceCount = 4};
  constexpr uint32_t Size = 0x001F003F;

  ShaderResourceViewDesc sampled = SrvDesc(array, part);
  sampled.Tex2D.ResourceMinLODClamp = 0.5f;
  // Each 3-bit field picks the source of one channel: blue, zero, one and red, which become the
  // selectors 6, 0, 1 and 4, or 0x0C0C0000 in word 7. The clamp of 0.5 adds 0x80, in steps of
  // 1/256.
  sampled.ComponentMapping = 2 | 4 << 3 | 5 << 6 | 0 << 9;
  // Word 3 holds 4 - 1 slices from bit 21 beside the pitch of 256 - 1, and word 4 the first slice
  // from bit 18 and the count less one from bit 7: 2 << 18 | 3 << 7 = 0x80180.
  EXPECT_EQ(Surface(sampled),
            State({0x331D7000, 0xB400000E, Size, 0x006000FF, 0x00080180, 0xF11, 0, 0x0C0C0080}));
  // The view's mip, 1, sits in bits 4 to 7 of word 5 here and in the sampled view, but in bits 0
  // to 3 of the render target's, where the sampled view keeps its mip count less one.
  EXPECT_EQ(Surface(UavDesc(array, part)),
            State({0x331D7000, 0xD200000E, Size, 0x006000FF, 0x00080180, 0xF10, 0, Identity}));
  EXPECT_EQ(Surface(RtvDesc(array, part)),
            State({0x331D7000, 0xB200000E, Size, 0x006000FF, 0x00080180, 0xF01, 0, Identity}));

  ShaderResourceViewDesc cubes = SrvDesc(array);
  cubes.Dimension = ViewDimension::TextureCube;
  cubes.TexCube = {0, 3, 6, 1, 20.0f};
  // One cube counts as 1 - 1 = 0 in word 3, starting at face 6, or 6 << 18. The clamp of 20 is
  // held at 14.0, which is 0xE00.
  EXPECT_EQ(Surface(cubes),
            State({0x731D703F, 0xB400000E, Size, 0xFF, 0x00180000, 0xF02, 0, Identity | 0xE00}));
  RenderTargetViewDesc faces = RtvDesc(array, {.SliceCount = 6});
  faces.Dimension = ViewDimension::TextureCube;
  EXPECT_EQ(Surface(faces),
            State({0x731D703F, 0xB200000E, Size, 0x00A000FF, 0x280, 0xF00, 0, Identity}));

  // Only the view that samples gives a 1D texture the layout's mip tail.
  EXPECT_EQ(Surface(SrvDesc(line)),
            State({0x131D4000, 0xB4000001, 0x3F, 0x002000FF, 0x80, 0xF00, 0, Identity}));
  EXPECT_EQ(Surface(UavDesc(line)),
            State({0x131D4000, 0xD2000001, 0x3F, 0x002000FF, 0x80, 0, 0, Identity}));
  EXPECT_EQ(Surface(RtvDesc(line)),
            State({0x131D4000, 0xB2000001, 0x3F, 0x002000FF, 0x80, 0, 0, Identity}));

  const sim::ViewChoice slab{.FirstSlice = 2, .SliceCount = 4};
  EXPECT_EQ(Surface(SrvDesc(volume)),
            State({0x431D7000, 0xB4000008, Size, 0x00E000FF, 0x380, 0xF00, 0, Identity}));
  // The slab narrows word 4 to slices 2 to 5, but word 3 keeps the depth of the whole volume, 8 -
  // 1 from bit 21.
  EXPECT_EQ(Surface(UavDesc(volume, slab)),
            State({0x431D7000, 0xD2000008, Size, 0x00E000FF, 0x00080180, 0xF00, 0, Identity}));
  EXPECT_EQ(Surface(RtvDesc(volume, slab)),
            State({0x531D7000, 0xB2000008, Size, 0x00E000FF, 0x00080180, 0xF00, 0, Identity}));

  EXPECT_EQ(RelativeTo(array.Address(), 8, WordsOf(BuildResourceSurfaceState(&array.Driver()))),
            State({0x331D7000, 0xD200000E, Size, 0x016000FF, 0x580, 0xF02, 0, Identity}));
  EXPECT_EQ(WordsOf(BuildResourceSurfaceState(nullptr)), NullSurfaceWords);

  // Mip 0 with the 12 slices counts as the whole resource although there are two more mips;
  // another mip or one slice fewer does not.
  EXPECT_TRUE(Target(RtvDesc(array)).WholeResource);
  EXPECT_FALSE(Target(RtvDesc(array, {.Mip = 1})).WholeResource);
  EXPECT_FALSE(Target(RtvDesc(array, {.SliceCount = 11})).WholeResource);
  EXPECT_EQ(Target(RtvDesc(array)).Target, &array.Driver());
}

TEST_F(Views, TheExtensionLayoutMakesA3DViewCoverItsWholeMip) {
  const sim::Resource volume = Create(ResourceDimension::Texture3D, 32, 8, 2);
  volume.Driver().ExtensionLayout = true;
  volume.Driver().Main.LayoutResource->SetInfoFlags(InfoFlags::ExtensionLayout,
                                                    InfoFlags::ExtensionLayout);
  const sim::ViewChoice oneSlice{.Mip = 1, .SliceCount = 1};
  for (const Words& words :
       {Surface(UavDesc(volume, oneSlice)), Surface(RtvDesc(volume, oneSlice))}) {
    // Mip 1 of a volume 8 deep has 4 slices, so the count less one is 3, although the view asks
    // for one slice.
    EXPECT_EQ(words[4], 3u << 7);
    EXPECT_TRUE(words[1] & 1 << 18);
  }
}

TEST_F(Views, MultisampledDepthAndStencilReads) {
  const sim::Resource color =
      Create(sim::Multisampled(sim::RenderTargetArgs(R8G8B8A8Unorm, 64, 32), 8));
  // The sample count goes in as its base-2 logarithm from bit 3: 8 samples give 3 << 3, and bit 1
  // is set beside it.
  EXPECT_EQ(Surface(SrvDesc(color))[4], 0x1Au);
  EXPECT_EQ(Surface(RtvDesc(color))[4], 0x1Au);

  const sim::Resource depth =
      Create(sim::Multisampled(sim::DepthBufferArgs(R32G8X24Typeless, 64, 32), 4));
  EXPECT_EQ(Surface(SrvDesc(depth, {R32FloatX8X24Typeless})),
            State({0x33617000, 0xB4008008, 0x801F003F, 0xFF, 0x52, 0xF00, 0, Identity}));
  const auto stencilOffset = static_cast<uint32_t>(depth.Driver().Stencil.GpuVa - depth.Address());
  // The stencil surface is separate and starts at its own offset. Its value is delivered in green:
  // the selectors read 0, 4, 6, 7, so green takes the surface's first channel and red is zero.
  EXPECT_EQ(
      Surface(SrvDesc(depth, {X32TypelessG8X24Uint})),
      State({0x350D7000, 0xB4008008, 0x801F003F, 0x7F, 0x52, 0xF00, 0, 0x01370000, stencilOffset}));

  // An unordered-access resource has no stencil surface to read.
  const sim::Resource writable =
      Create(sim::TextureArgs(R24G8Typeless, 64, 32, ResourceFlags::UnorderedAccess));
  EXPECT_EQ(Surface(SrvDesc(writable, {X24TypelessG8Uint})),
            State({0xE31D4000, 0x80008000, 0, 0, 0, 0, 0, Identity}));
}

TEST_F(Views, PlanesAndPackedTexels) {
  // 32 rows of luma and 16 of chroma, 128 bytes apart.
  const sim::Resource video = Create(sim::TextureArgs(Nv12, 64, 32, {}, 1, 2));
  const auto sizeAndAddress = [](const Words& words) {
    return Words{words[2], words[4], words[8]};
  };
  const auto secondSlice = [](Format format, uint32_t plane) {
    return sim::ViewChoice{.Format = format, .FirstSlice = 1, .Plane = plane};
  };
  // The distance between slices in bytes: the layout gives it in rows, and a row is 128 bytes.
  const uint32_t slice = video.Driver().Main.LayoutResource->QPitch() * 128;
  // The slice is reached through the address, not through word 4, whose first-slice field stays 0
  // for slice 1.
  EXPECT_THAT(sizeAndAddress(Surface(SrvDesc(video, secondSlice(R8Unorm, 0)))),
              ElementsAre(0x001F003F, 0, slice));
  // The format alone leads the sampled view to chroma, though the plane given is 0: 32 luma rows
  // further on, and half as wide and high.
  EXPECT_THAT(sizeAndAddress(Surface(SrvDesc(video, secondSlice(R8G8Unorm, 0)))),
              ElementsAre(0x000F001F, 0, slice + 32 * 128));
  EXPECT_THAT(sizeAndAddress(Surface(UavDesc(video, secondSlice(R8G8Unorm, 1)))),
              ElementsAre(0x001F003F, 0, slice + 32 * 128));
  EXPECT_THAT(sizeAndAddress(Surface(RtvDesc(video, secondSlice(R1Unorm, 0)))),
              ElementsAre(0x001F003F, 0, slice));

  const sim::Resource apart =
      Create(sim::WithLayout(sim::TextureArgs(Nv12, 64, 32), TextureLayout::StandardSwizzle));
  // With this layout the chroma plane has a surface record of its own, and plane 1 is found at
  // index 0 of Planes.
  EXPECT_EQ(Surface(SrvDesc(apart, {.Format = R8G8Unorm, .Plane = 1}))[8],
            apart.Driver().Planes[0].GpuVa - apart.Address());
  EXPECT_EQ(Surface(SrvDesc(apart, {.Format = R8G8B8A8Unorm, .Plane = 2})), NullSurfaceWords);
  EXPECT_EQ(Surface(UavDesc(apart, {.Plane = 2})), NullSurfaceWords);
  EXPECT_EQ(Surface(RtvDesc(apart, {.Plane = 2})), NullSurfaceWords);

  const sim::Resource packed = Create(sim::TextureArgs(Y210, 64, 32));
  // A 64-bit texel of this format spans two pixels, so 64 pixels are viewed as 32 texels, 0x1F
  // after subtracting one. The unordered view does so for the Uint format but not for Unorm.
  EXPECT_EQ(Surface(SrvDesc(packed, {R16G16B16A16Unorm}))[2], 0x001F001Fu);
  EXPECT_EQ(Surface(UavDesc(packed, {R16G16B16A16Uint}))[2], 0x001F001Fu);
  EXPECT_EQ(Surface(UavDesc(packed, {R16G16B16A16Unorm}))[2], 0x001F003Fu);
  EXPECT_EQ(Surface(RtvDesc(packed, {R16G16B16A16Uint}))[2], 0x001F003Fu);
}

TEST_F(Views, CacheControlFollowsTheResource) {
  const auto mocs = [&](const sim::Resource& resource) {
    return Words{Surface(SrvDesc(resource))[1] >> 24, Surface(UavDesc(resource))[1] >> 24,
                 Surface(RtvDesc(resource))[1] >> 24};
  };
  const ResourceArgs args = sim::RenderTargetArgs(R8G8B8A8Unorm, 256, 256);
  EXPECT_THAT(mocs(sim::Resource::Committed(device, args, sim::PresentableHeap)),
              ElementsAre(0xBA, 0xBA, 0xBA));
  EXPECT_THAT(
      mocs(sim::Resource::Reserved(device, sim::WithLayout(args, TextureLayout::UndefinedSwizzle))),
      ElementsAre(0xB4, 0xB8, 0xB2));
  EXPECT_THAT(mocs(Create(sim::TextureArgs(R8G8B8A8Unorm, 64, 64, ResourceFlags{0x11}))),
              ElementsAre(0xBC, 0xD2, 0xBC));
  DdiHandleArea session{};
  EXPECT_THAT(
      mocs(sim::Resource::Committed(device, args, sim::DefaultHeap, {.Session = {&session}})),
      ElementsAre(0xB5, 0xD3, 0xB3));
}

TEST_F(Views, EachKindHasItsOwnGateForAuxiliaryData) {
  const sim::Resource texture = Create(sim::RenderTargetArgs(R8G8B8A8Unorm, 64, 32));
  Resource& resource = texture.Driver();
  // The addresses set below are made up, so the real records must be back before the texture is
  // destroyed. This guard is declared after the texture and therefore runs first.
  const ScopeExit restore([&, aux = resource.Aux, clear = resource.ClearColor] {
    resource.Aux = aux;
    resource.ClearColor = clear;
  });
  // Two different addresses show which control surface a view picked, and the clear colour lies
  // above 4 GiB so that its high word is tested too.
  resource.Aux.CompressionControl.GpuVa = 0xC000;
  resource.Aux.MultisampleControl.GpuVa = 0xA000;
  resource.ClearColor.GpuVa = 0x1'0000'0040;

  // Mode, auxiliary address with the clear enable, and the clear colour's address.
  const auto aux = [](const Words& words) {
    return Words{words[6], words[10], words[12], words[13]};
  };
  const Words none{0, 0, 0, 0};
  // Bit 0x40 of Mask brings in the clear colour: with 0x58 the three views get 0x400 in the
  // address word and 0x40, 1 as its address, with 0x41 just the render target does. The last
  // column is the address kept beside the render target's surface state, which is set without that
  // bit too, as with 0x18.
  const struct {
    uint32_t Mask;
    bool RenderCompressed;
    Words Srv, Uav, Rtv;
    GpuAddress ClearColor;
  } cases[] = {
      {0x58, true, {5, 0xC400, 0x40, 1}, {5, 0xC400, 0x40, 1}, {5, 0xC400, 0x40, 1}, 0x1'0000'0040},
      {0x18, false, {0, 0xC000, 0, 0}, {0, 0xC000, 0, 0}, {0, 0xC000, 0, 0}, 0x1'0000'0040},
      {0x08, true, none, {0, 0xC000, 0, 0}, {0, 0xC000, 0, 0}, 0x1'0000'0040},
      {0x04, true, {5, 0xA000, 0, 0}, none, {5, 0xA000, 0, 0}, 0x1'0000'0040},
      {0x14, true, {4, 0xA000, 0, 0}, {4, 0xC000, 0, 0}, {4, 0xA000, 0, 0}, 0x1'0000'0040},
      {0x80, false, {1, 0xC000, 0, 0}, none, none, 0},
      {0x41, false, none, none, {0, 0x400, 0x40, 1}, 0x1'0000'0040},
      {0x11, true, {5, 0xC000, 0, 0}, {5, 0xC000, 0, 0}, {5, 0xC000, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mask);
    resource.Aux.Mask = AuxMask{c.Mask};
    // The first argument selects the flag and the second gives its value, so a false row clears
    // what the row before it set.
    resource.Main.LayoutResource->SetInfoFlags(
        InfoFlags::RenderCompressed, FlagsIf(c.RenderCompressed, InfoFlags::RenderCompressed));
    EXPECT_EQ(aux(Surface(SrvDesc(texture))), c.Srv);
    EXPECT_EQ(aux(Surface(UavDesc(texture))), c.Uav);
    EXPECT_EQ(aux(Surface(RtvDesc(texture))), c.Rtv);
    EXPECT_EQ(Target(RtvDesc(texture)).ClearColorAddress, c.ClearColor);
    EXPECT_EQ(Target(RtvDesc(texture)).Compressed, (c.Mask & 0x08) != 0);
  }

  resource.Aux.Mask = AuxMask::SamplerFeedback;
  resource.Main.LayoutResource->SetInfoFlags(InfoFlags::MediaCompressed,
                                             InfoFlags::MediaCompressed);
  const Words feedback = WordsOf(BuildResourceSurfaceState(&resource));
  EXPECT_THAT(aux(feedback), ElementsAre(1, 0xC800, 0, 0));
  EXPECT_EQ(feedback[7], Identity | 1u << 30);
  Target(RtvDesc(texture));
  EXPECT_TRUE(device.Driver().RenderTargetLayoutFlag);
}

// The features are set in the adapter information before the device is created, so that resources
// created on it get their control surfaces.
class CompressedViews : public Views {
 protected:
  CompressedViews()
      : Views({.Info = InfoWith([](AdapterInfo& info) {
                 info.Features.Compression = info.Features.MultisampledDepthCompression = true;
                 info.Features.LocalMemory = true;
               })}) {}
};

TEST_F(CompressedViews, MultisampledColourUsesItsControlSurfaceAndDepthIsReadPlain) {
  const sim::Resource color =
      Create(sim::Multisampled(sim::RenderTargetArgs(R8G8B8A8Unorm, 512, 512), 4));
  const SurfaceRecord& control = color.Driver().Aux.MultisampleControl;
  const Words words = RelativeTo(control.GpuVa, 10, Surface(SrvDesc(color)));
  EXPECT_EQ(words[6], 4 | (control.LayoutResource->AuxPitchInTiles() - 1) << 3 |
                          control.LayoutResource->AuxQPitch() / 4 << 16);
  EXPECT_EQ(words[10], 0x400u);

  const sim::Resource depth =
      Create(sim::Multisampled(sim::DepthBufferArgs(R32Typeless, 512, 512), 4));
  // Without compression the plain read expected next would prove nothing.
  ASSERT_TRUE(depth.Driver().Has(AuxMask::Compression));
  EXPECT_EQ(Surface(SrvDesc(depth, {R32Float}))[6], 0u);
  // The feature is read when a view is written, so changing it now alters the next view of the
  // same resource.
  device.Adapter.Driver().Info.Features.SampleCompressedDepth = true;
  EXPECT_EQ(Surface(SrvDesc(depth, {R32Float}))[6], 5u);
}

TEST_F(CompressedViews, DepthStencil) {
  const ClearValue clear{.Format = D24UnormS8Uint, .DepthStencil = {0.25f, 7}};
  const sim::Resource texture = sim::Resource::Committed(
      device, sim::TextureArgs(D24UnormS8Uint, 64, 32, ResourceFlags::DepthStencil, 2, 6),
      sim::DefaultHeap, {.Clear = clear});
  const Resource& resource = texture.Driver();

  DepthStencilViewDesc view = DsvDesc(texture, {.Mip = 1, .FirstSlice = 2, .SliceCount = 3});
  const DepthStencilViewDescriptor part = Depth(view);
  // Size and position, traced from the view: 31 << 17 | 63 << 1 = 0x3E007E; the slice count less
  // one from bit 20, first slice 2 from bit 8 and cache control 0x10 give 0x200210; the last word
  // has the count less one again from bit 21 and mip 1 at bit 16.
  EXPECT_THAT(
      RelativeTo(resource.Address(), 2, WordsOf(part.Depth)),
      ElementsAre(0x78050006, 0x336800FF, 0, 0, 0x003E007E, 0x00200210, 0x3C000000, 0x0041000C));
  EXPECT_THAT(
      RelativeTo(resource.Stencil.GpuVa, 2, WordsOf(part.Stencil)),
      ElementsAre(0x78060006, 0x3300007F, 0, 0, 0x003E007E, 0x00200236, 0x3C000000, 0x0041000C));
  EXPECT_THAT(RelativeTo(resource.Aux.HiZ.GpuVa, 2, WordsOf(part.HierDepth)),
              ElementsAre(0x78070003, 0x4410007F, 0, 0, 3));
  EXPECT_EQ(part.Target, &resource);
  EXPECT_EQ(part.OptimizedClearValue.DepthStencil.Depth, 0.25f);
  EXPECT_EQ(part.SampleCount, 1u);
  EXPECT_EQ(part.ClearValueAddress, resource.ClearColor.GpuVa);
  EXPECT_FALSE(Depth(DsvDesc(texture)).WholeResource);

  // Type, write enable and format.
  const auto modes = [&] {
    // Within this top byte the type takes the upper three bits, the write enable is 0x10 and the
    // format is below it.
    const DepthStencilViewDescriptor written = Depth(view);
    return Words{written.Depth.Dwords[1] >> 24, written.Stencil.Dwords[1] >> 24};
  };
  view.Flags = DepthStencilViewFlags::ReadOnlyDepth;
  view.Dimension = ViewDimension::Texture1D;
  EXPECT_THAT(modes(), ElementsAre(0x23, 0x33));
  view.Flags = DepthStencilViewFlags::ReadOnlyStencil;
  view.Dimension = ViewDimension::TextureCube;
  EXPECT_THAT(modes(), ElementsAre(0x73, 0x63));
  view.Flags = {};
  view.Format = D16Unorm;
  // D16Unorm has no stencil, so stencil writes stay off although no read-only flag is left.
  EXPECT_THAT(modes(), ElementsAre(0x75, 0x63));

  const sim::Resource plain = Create(sim::DepthBufferArgs(D32Float, 64, 32));
  EXPECT_EQ(WordsOf(Depth(DsvDesc(plain)).Stencil), PaddedTo(8, {0x78060006, 0xE0000000}));
  EXPECT_TRUE(Depth(DsvDesc(plain)).WholeResource);
}

TEST_F(Views, NullViews) {
  for (const ViewDimension dimension : {ViewDimension::Buffer, ViewDimension::Texture2D}) {
    EXPECT_EQ(Surface(ShaderResourceViewDesc{{}, R8G8B8A8Unorm, dimension}), NullSurfaceWords);
    EXPECT_EQ(Surface(ShaderResourceViewDesc{{}, R32Float, dimension})[1], 0x80008000);
    EXPECT_EQ(Surface(UnorderedAccessViewDesc{{}, R32Float, dimension}), NullSurfaceWords);
    const std::byte* target = Write(targets, RenderTargetViewDesc{{}, R32Float, dimension});
    EXPECT_EQ(WordsAt(target, 20), PaddedTo(20, NullSurfaceWords));
    EXPECT_THAT(WordsAt(target + 78, 1), ElementsAre(0));
  }

  // The depth, stencil and HiZ packets start at words 0, 8 and 16. Word 21 and the upper three
  // bytes of word 32 still show the 0xFF that Write filled in, as bytes that the null view leaves
  // alone.
  Words depth = PaddedTo(33, {0x78050006, 0xE1000000, 0, 0, 0, 0,         0, 0,  //
                              0x78060006, 0xE0000000, 0, 0, 0, 0,         0, 0,  //
                              0x78070003, 0,          0, 0, 0, 0xFFFFFFFF});
  depth[32] = 0xFFFFFF00;
  EXPECT_EQ(
      WordsAt(Write(depths, DepthStencilViewDesc{{}, D16Unorm, ViewDimension::Texture2D}), 33),
      depth);
}

TEST_F(Views, BadArgumentsWriteNothing) {
  const auto outcome = [&](const sim::DescriptorHeap& heap, const auto& view) {
    // When the write throws, the neighbour checks in Write are skipped, and the slot itself is
    // compared with the fill below.
    const HRESULT result = Guard([&] { Write(heap, view); });
    EXPECT_EQ(WordsAt(heap.Cpu(1).Address, 16), Words(16, 0xFFFFFFFF));
    return result;
  };
  // An unknown dimension is passed over without an error, except in a render-target view.
  EXPECT_EQ(outcome(shaderViews, ShaderResourceViewDesc{.Dimension = ViewDimension{7}}), S_OK);
  EXPECT_EQ(outcome(shaderViews, UnorderedAccessViewDesc{.Dimension = ViewDimension::TextureCube}),
            S_OK);
  EXPECT_EQ(outcome(depths, DepthStencilViewDesc{.Dimension = ViewDimension::Texture3D}), S_OK);
  EXPECT_EQ(outcome(targets, RenderTargetViewDesc{.Dimension = ViewDimension{6}}), E_INVALIDARG);

  // Only the views that look the format up refuse one that the table lacks.
  const sim::Resource buffer = sim::Buffer(device, 256);
  const sim::Resource video = Create(sim::TextureArgs(Nv12, 64, 32));
  EXPECT_EQ(outcome(shaderViews, sim::BufferSrvDesc(buffer, Format{134}, {0, 1})), E_INVALIDARG);
  EXPECT_EQ(outcome(shaderViews, UavDesc(video, {Format{134}})), E_INVALIDARG);
  // A texture view is built where it lies, so a refusal half-way puts back what was there.
  EXPECT_EQ(outcome(shaderViews, SrvDesc(video, {Format{134}})), E_INVALIDARG);
  EXPECT_EQ(Surface(sim::BufferUavDesc(buffer, Format{134}, {0, 1, 4}))[0], 0x87FD4000);

  const ConstantBufferViewDesc view{};
  device.Call(DeviceDdi::CreateConstantBufferView, nullptr, shaderViews.Cpu(0));
  device.Call(DeviceDdi::CreateConstantBufferView, &view, {});
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG));
}

TEST_F(Views, AnExtensionRecordServesOneViewOfItsKind) {
  const sim::Resource texture = Create(sim::TextureArgs(R10G10B10A2Unorm, 64, 32));
  const sim::ExtensionChannel channel(device);
  const auto formats = [&](uint32_t function, uint32_t format) {
    EXPECT_EQ(channel.Send(sim::ExtensionCall(function, 48).Set(40, format)), S_OK);
    Words codes;
    for (int round = 0; round < 2; ++round) {
      // A braced list is evaluated from left to right, so the views are written in the order
      // sampled, unordered, render target, on which the expected positions depend.
      for (const Words& words :
           {Surface(SrvDesc(texture)), Surface(UavDesc(texture)), Surface(RtvDesc(texture))}) {
        // The format code sits in bits 18 to 26 of word 0; this texture's own is 0xC2.
        codes.push_back(words[0] >> 18 & 0x1FF);
      }
    }
    return codes;
  };
  EXPECT_THAT(formats(10011, 133), ElementsAre(0xD5, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2));
  EXPECT_THAT(formats(10012, 133), ElementsAre(0xC2, 0xD5, 0xC2, 0xC2, 0xC2, 0xC2));
  EXPECT_THAT(formats(10013, 133), ElementsAre(0xC2, 0xC2, 0xD5, 0xC2, 0xC2, 0xC2));
  EXPECT_THAT(formats(10012, 28), testing::Each(0xC2));
  EXPECT_FALSE(PendingExtension::Current());

  EXPECT_EQ(channel.Send(sim::ExtensionCall(10002, 76)), S_OK);
  // An unordered view is not the kind this record waits for, so the record stays until a sampled
  // view is written.
  Surface(UavDesc(texture));
  EXPECT_TRUE(PendingExtension::Current());
  Surface(SrvDesc(texture));
  EXPECT_FALSE(PendingExtension::Current());
}

TEST_F(CompressedViews, AStreamedDescriptorMayLieAnywhere) {
  const ConstantBufferViewDesc view{0x1000, 256};
  for (size_t offset : {0, 1, 8, 15}) {
    // Alignment to 16 makes the offsets 1, 8 and 15 truly misaligned, and from offset 15 the 80
    // bytes read end at 95, inside the array.
    alignas(16) std::array<std::byte, 96> memory{};
    device.Check(DeviceDdi::CreateConstantBufferView, &view, {&memory[offset]});
    EXPECT_EQ(WordsAt(&memory[offset], 20),
              PaddedTo(20, {0x87FD4000, 0xAE000000, 0x0001007F, 0, 0, 0, 0, Identity, 0x1000}));
  }
}

TEST_F(Views, CreatingAndCopyingAllocateNothingAndCallNobody) {
  const sim::Resource color = Create(sim::RenderTargetArgs(R8G8B8A8Unorm, 64, 32));
  const sim::Resource depth = Create(sim::DepthBufferArgs(D24UnormS8Uint, 64, 32));
  const size_t calls = sim::Calls::Total();
  const HostAllocationWatch allocations;
  shaderViews.Write(0, ConstantBufferViewDesc{0x1000, 256});
  shaderViews.Write(0, SrvDesc(color));
  shaderViews.Write(0, UavDesc(color));
  targets.Write(0, RtvDesc(color));
  depths.Write(0, DsvDesc(depth));
  device.Check(DeviceDdi::CopyDescriptorsSimple, 1, depths.Cpu(1), depths.Cpu(0),
               DescriptorHeapType::DepthStencil);
  EXPECT_EQ(allocations.Count(), 0u);
  EXPECT_EQ(sim::Calls::Total(), calls);
}

TEST_F(Views, ThreadsWriteIntoOneHeapWhatOneThreadWould) {
  constexpr uint32_t ThreadCount = 4, PerThread = 8;
  const sim::Resource color = Create(sim::RenderTargetArgs(R8G8B8A8Unorm, 64, 32));
  const sim::DescriptorHeap views(device, DescriptorHeapType::CbvSrvUav, ThreadCount * PerThread);
  const sim::DescriptorHeap samplers(device, DescriptorHeapType::Sampler, ThreadCount * PerThread);
  const auto write = [&](uint32_t index) {
    switch (index % 3) {
      case 0: views.Write(index, ConstantBufferViewDesc{0x1000 * index, 256}); break;
      case 1: views.Write(index, SrvDesc(color)); break;
      case 2: views.Write(index, UavDesc(color)); break;
    }
    SamplerDesc sampler = sim::DefaultSampler;
    sampler.Rules.AddressU = AddressMode::Border;
    // Five colours are shared by 32 samplers, so threads may ask for the same border entries at
    // the same time.
    sampler.BorderColor = {float(index % 5), 0.5f, 0.0f, 1.0f};
    samplers.Write(index, sampler);
  };
  const auto contents = [&] {
    const auto bytes = [](const sim::DescriptorHeap& heap, uint32_t count) {
      return std::vector<std::byte>(heap.Cpu(0).Address, heap.Cpu(count).Address);
    };
    return std::pair(bytes(views, ThreadCount * PerThread),
                     bytes(samplers, ThreadCount * PerThread));
  };

  std::latch start(ThreadCount);
  {
    // Leaving this scope joins the threads, so the heaps are not read while they are still being
    // written.
    std::vector<std::jthread> threads;
    for (uint32_t thread = 0; thread < ThreadCount; ++thread) {
      threads.emplace_back([&, thread] {
        start.arrive_and_wait();
        // Slots are interleaved: thread 1 takes 1, 5, 9 and so on, so neighbours belong to
        // different threads and an over-long write would damage another's slot.
        for (uint32_t i = 0; i < PerThread; ++i) write(i * ThreadCount + thread);
      });
    }
  }
  const auto together = contents();
  // The second pass finds the border entries made by the threads, so the offsets agree whatever
  // order they were made in.
  for (uint32_t index = 0; index < ThreadCount * PerThread; ++index) write(index);
  EXPECT_EQ(contents(), together);
}

}  // namespace
}  // namespace TORVA::test
