// Creating and opening heaps and resources through the DDI.

#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "hw/formats.h"
#include "resource/heap.h"
#include "resource/resource.h"
#include "sim/common/ledger.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/extension.h"
#include "tests/resource/recording_filter.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using sim::Calls;
using testing::ElementsAre;

// At four bytes a pixel the surface takes 256 KiB, which tells what the offsets and heap sizes
// below leave room for.
constexpr ResourceArgs ColorTarget = sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 256);
constexpr ResourceArgs DepthStencilTarget = sim::DepthBufferArgs(Format::D24UnormS8Uint, 256, 256);
// This format has two planes, and the swizzle needs page tables of the library. Several tests rely
// on one or the other.
constexpr ResourceArgs SwizzledVideo =
    sim::WithLayout(sim::TextureArgs(Format::Nv12, 512, 512), TextureLayout::StandardSwizzle);

TEST(Creation, EveryKindWorksInEveryVersion) {
  for (const DdiVersion version :
       {DdiVersion{Interface12_2}, DdiVersion{Interface12_20}, DdiVersion{Interface12_30},
        DdiVersion{Interface12_70}, DdiVersion::Of(Interface12_80, 4), NewestDdiVersion}) {
    // A failure then names the version, as the loop runs the same checks for each.
    SCOPED_TRACE(version.Packed());
    TestDevice device({.Version = version});

    const auto upload = sim::UploadBuffer(device, BytesOf(uint32_t{0xC0FFEE}));
    EXPECT_EQ(upload.Contents<uint32_t>()[0], 0xC0FFEEu);
    // A resource that brings its heap along is owned by that heap. The placed one below is owned
    // by the heap it was put into and has no allocation handle of its own.
    EXPECT_EQ(upload.Driver().OwningHeap, &upload.DriverHeap());

    const auto heap = sim::Resource::Heap(device, 1 * MiB);
    const auto placed = sim::Resource::Placed(heap, 128 * KiB, ColorTarget);
    EXPECT_EQ(placed.Address(), heap.Address() + 128 * KiB);
    EXPECT_EQ(placed.Driver().OwningHeap, &heap.DriverHeap());
    EXPECT_EQ(placed.Driver().Main.Handle, 0u);

    const auto reserved = sim::Resource::Reserved(
        device, sim::WithLayout(ColorTarget, TextureLayout::StandardSwizzle));
    // The runtime's name for the layout is not the one that a reserved resource is created with:
    // asking for the standard swizzle gives the undefined one.
    EXPECT_EQ(reserved.Args().Layout, TextureLayout::UndefinedSwizzle);
    EXPECT_NE(reserved.Address(), 0u);

    const auto opened = sim::Resource::Opened(device, upload);
    // Opening maps the same memory a second time, so the address differs and the contents agree.
    EXPECT_NE(opened.Address(), upload.Address());
    EXPECT_EQ(opened.Contents<uint32_t>()[0], 0xC0FFEEu);

    // Its last bytes lie in a page that it does not fill.
    const HeapArgs odd{.ByteSize = 3 * 4096 + 1};
    // The size is 12289 bytes, one more than three pages, so the last byte needs a fourth page to
    // be mapped.
    const sim::Resource alone(device, &odd, nullptr);
    EXPECT_NO_THROW(device.MemoryAt(alone.DriverHeap().Memory.GpuVa, odd.ByteSize));

    // With neither a heap nor a resource described there is nothing to make, which is no error.
    EXPECT_NO_THROW(sim::Resource(device, nullptr, nullptr));
  }
}

// The runtime lets threads create and destroy the resources of one device at once, so whatever
// they share is the driver's to guard.
TEST(CreationThreads, ResourcesOfEveryKindSideBySide) {
  TestDevice device({.Info = CompressionInfo()});
  const auto heap = sim::Resource::Heap(device, 4 * MiB);
  // The threads are declared after the device and the heap, so they are joined before either is
  // destroyed.
  std::vector<std::jthread> threads;
  for (uint64_t i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 4; ++round) {
        const auto upload = sim::UploadBuffer(device, BytesOf(uint32_t(i)));
        const auto committed = sim::Resource::Committed(device, DepthStencilTarget);
        // Each thread has a mebibyte of the heap to itself, so the placed resources do not
        // overlap.
        const auto placed = sim::Resource::Placed(heap, i * MiB, ColorTarget);
        const auto reserved = sim::Resource::Reserved(
            device, sim::WithLayout(ColorTarget, TextureLayout::StandardSwizzle));
        const auto opened = sim::Resource::Opened(device, upload);
        // Reading the thread's own number back shows that the opened resource did not get another
        // thread's memory.
        EXPECT_EQ(opened.Contents<uint32_t>()[0], i);
      }
    });
  }
}

TEST(Creation, EverySurfaceLiesInMappedMemoryAndApart) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), CompressionInfo(), HostBackedInfo()}) {
    TestDevice device({.Info = info});
    const auto heap = sim::Resource::Heap(device, 8 * MiB);
    for (ResourceArgs args : {ColorTarget, sim::Multisampled(ColorTarget, 4), DepthStencilTarget,
                              sim::Multisampled(DepthStencilTarget, 2),
                              sim::DepthBufferArgs(Format::D16Unorm, 100, 70)}) {
      for (const bool committed : {true, false}) {
        const auto made = committed ? sim::Resource::Committed(device, args)
                                    : sim::Resource::Placed(heap, 1 * MiB, args);
        const Resource& resource = made.Driver();
        SCOPED_TRACE(testing::Message() << "mask " << ToUnderlying(resource.Aux.Mask));
        // The sizes that the runtime was told beforehand must be those that the created resource
        // ends up with.
        EXPECT_EQ(resource.Allocation, sim::QueryAllocation(device, args));

        std::vector<std::pair<GpuAddress, uint64_t>> spans{
            {resource.Address(), resource.Main.LayoutResource->MainSurfaceSize()}};
        for (const auto& [bits, surface] :
             {std::pair{AuxMask::HiZ, resource.Aux.HiZ},
              {AuxMask::Stencil, resource.Stencil},
              {AuxMask::CompressionControl, resource.Aux.CompressionControl},
              {AuxMask::MultisampleControl, resource.Aux.MultisampleControl},
              {AuxMask::ClearColor, resource.ClearColor}}) {
          // Which surfaces exist depends on the adapter and the format, and the fields of an
          // absent one mean nothing.
          if (resource.Has(bits)) spans.emplace_back(surface.GpuVa, surface.Size);
        }
        // Pairs sort by address first, so comparing each start with the end before it is enough to
        // find an overlap.
        std::ranges::sort(spans);
        GpuAddress end = 0;
        for (const auto& [address, size] : spans) {
          EXPECT_GE(address, end);
          // The whole surface must resolve, not just its first byte, so a heap that is too small
          // is noticed as well.
          EXPECT_NO_THROW(device.MemoryAt(address, size));
          end = address + size;
        }
      }
    }
  }
}

TEST(Creation, DepthIsClearedToOneUnlessToldOtherwise) {
  TestDevice device;
  const auto plain = sim::Resource::Committed(device, DepthStencilTarget);
  // The default takes the format of the resource, so that it is complete without anything from the
  // caller.
  EXPECT_EQ(plain.Driver().OptimizedClearValue.Format, Format::D24UnormS8Uint);
  EXPECT_EQ(plain.Driver().OptimizedClearValue.DepthStencil.Depth, 1.0f);

  const ClearValue half{.Format = Format::D24UnormS8Uint, .DepthStencil = {0.5f, 7}};
  const auto told =
      sim::Resource::Committed(device, DepthStencilTarget, sim::DefaultHeap, {.Clear = half});
  EXPECT_EQ(told.Driver().OptimizedClearValue.DepthStencil.Depth, 0.5f);
}

TEST(Creation, CompressedPlacedResourceGetsAddressesOfItsOwn) {
  TestDevice device({.Info = CompressionInfo()});
  const auto heap = sim::Resource::Heap(device, 2 * MiB);
  // The script is installed after the heap is made, so the updates counted below are those of the
  // placed resource.
  sim::LayoutScript library;
  auto placed = sim::Resource::Placed(heap, 1 * MiB, ColorTarget);
  const GpuAddress address = placed.Address();
  EXPECT_NE(address, heap.Address() + 1 * MiB);
  // The addresses are new but the memory is not: byte 0 of the resource is still the byte at 1 MiB
  // of the heap.
  EXPECT_EQ(device.MemoryAt(address, 1).data(), &heap.Contents()[1 * MiB]);

  // The address was saved above, as it cannot be asked for after the reset.
  placed.Reset();
  EXPECT_TRUE(device.Memory.Resolve(address).empty());
  ASSERT_EQ(library.CompressionUpdates.size(), 2u);
  EXPECT_TRUE(library.CompressionUpdates[0].Map);
  EXPECT_FALSE(library.CompressionUpdates[1].Map);
  // Creation and destruction give exactly one update each, and the second must take back the
  // address that the first one mapped.
  EXPECT_EQ(library.CompressionUpdates[1].Address, address);
}

// A range of its own starts at a page, and the resource must still find its bytes where it lies.
TEST(Creation, CompressedResourceInsideAPageKeepsItsPlace) {
  TestDevice device({.Info = CompressionInfo()});
  const auto heap = sim::Resource::Heap(device, 2 * MiB);
  // 0x1800 is one and a half pages of 4 KiB, so the resource begins 0x800 bytes into a page and
  // its address must keep that remainder.
  constexpr uint64_t Offset = 1 * MiB + 0x1800;
  auto placed = sim::Resource::Placed(heap, Offset, DepthStencilTarget);
  const Resource& resource = placed.Driver();
  ASSERT_TRUE(resource.Has(AuxMask::Compression | AuxMask::Stencil));
  const GpuAddress address = resource.Address();
  EXPECT_NE(address, heap.Address() + Offset);
  EXPECT_EQ(device.MemoryAt(address, 1).data(), &heap.Contents()[Offset]);
  const SurfaceRecord& stencil = resource.Stencil;
  // Resolving from the first byte to the end of the stencil as one range requires that it is
  // mapped without a gap. The last byte then shows that nothing shifted on the way.
  const MutableBytes end = device.MemoryAt(address, stencil.Offset + stencil.Size);
  EXPECT_EQ(&end.back(), &heap.Contents()[Offset + stencil.Offset + stencil.Size - 1]);

  placed.Reset();
  EXPECT_TRUE(device.Memory.Resolve(address).empty());
}

TEST(Creation, StandardSwizzlePlanesAreMappedOneBehindTheOther) {
  TestDevice device;
  const auto heap = sim::Resource::Heap(device, 2 * MiB);
  const auto video = sim::Resource::Placed(heap, 64 * KiB, SwizzledVideo);
  const Resource& resource = video.Driver();
  ASSERT_EQ(resource.ExtraPlaneCount, 1u);
  EXPECT_EQ(device.MemoryAt(resource.Address(), 1).data(), &heap.Contents()[64 * KiB]);
  // The second plane starts where the first one ends, at 64 KiB plus the size of the main surface.
  EXPECT_EQ(device.MemoryAt(resource.Planes[0].GpuVa, 1).data(),
            &heap.Contents()[64 * KiB + resource.Main.Size]);
}

TEST(Creation, PlacedResourceWithAHeapOfItsOwnGivesItsFirstAddressesBack) {
  TestDevice device({.Info = CompressionInfo()});
  const auto heap = sim::Resource::Heap(device, 2 * MiB);
  for (ResourceArgs args : {SwizzledVideo, DepthStencilTarget}) {
    // The resource names a heap to be placed in and yet is created with a heap of its own. Its own
    // has to win, and the addresses prepared for the other must be returned.
    args.hPlacement = heap;
    const auto made = sim::Resource::Committed(device, args);
    EXPECT_EQ(made.Driver().OwningHeap, &made.DriverHeap());
  }
}

TEST(Creation, WithoutPageTablesOnlyTheStandardSwizzleFails) {
  // A library that declines page tables fails whatever cannot do without them. Compression can be
  // given up instead, so the colour target is still created.
  const sim::LayoutScript library({.DeclinesPageTables = true});
  TestDevice device({.Info = CompressionInfo()});
  EXPECT_NO_THROW(sim::Resource::Committed(device, ColorTarget));
  EXPECT_EQ(Guard([&] { sim::Resource::Committed(device, SwizzledVideo); }), E_FAIL);
}

TEST(Creation, CompressionThatTheKernelRefusesIsDropped) {
  TestDevice device({.Info = CompressionInfo()});
  // The callback is a plain function, so the original that it forwards to must be kept in a static
  // variable.
  static decltype(CoreCallback::Allocate)::Function allocate;
  allocate = device.CoreCallbacks[CoreCallback::Allocate];
  device.CoreCallbacks.Set(CoreCallback::Allocate, [](RuntimeHandle name, D3DDDICB_ALLOCATE* args) {
    // The kernel is imitated by clearing the flag in the layout while the allocation is made,
    // after the driver has planned its surfaces with compression.
    static_cast<RlmLayout*>(args->pAllocationInfo->pPrivateDriverData)
        ->SetInfoFlags(InfoFlags::RenderCompressed, {});
    return allocate(name, args);
  });

  const auto depth = sim::Resource::Committed(device, DepthStencilTarget);
  const Resource& resource = depth.Driver();
  ASSERT_TRUE(resource.SavedAux);
  // The plan is kept next to the outcome: 0x73 less the bit 0x10 gives 0x63. The other surfaces
  // remain, only uncompressed.
  EXPECT_EQ(resource.SavedAux->Mask, AuxMask{0x73});
  EXPECT_EQ(resource.Aux.Mask, AuxMask{0x63});
  EXPECT_FALSE(resource.Aux.HiZCompressed);
  // Stencil has a layout of its own, so the flag must be gone there too and not only where the
  // kernel cleared it.
  EXPECT_FALSE(resource.Stencil.LayoutResource->Has(InfoFlags::RenderCompressed));
}

TEST(Creation, HeapPlacementOnLocalMemory) {
  using enum InfoFlags;
  constexpr HeapArgs LocalBuffers{.Flags = HeapFlags::LocalBuffers};
  constexpr ResourceArgs Buffer = sim::BufferArgs(4096);
  // With this feature an upload heap is no longer confined to system memory, and its priority
  // changes as well.
  const auto uploadLocal = [](AilFeatureSet& set) { set.AilEnableUploadHeapLocalMemory.Enable(); };
  const struct {
    ResourceArgs Args;
    HeapArgs Heap;
    AilFeatureSelection Features;
    bool Protected;
    InfoFlags Expected;
    // This applies to every case that names no other, which is all but the upload heap with the
    // feature on.
    uint32_t Priority = 0x78000000;
  } cases[] = {
      {Buffer, sim::DefaultHeap, {}, false, NotCpuVisible},
      {Buffer, LocalBuffers, {}, false, NotCpuVisible | LocalMemoryOnly},
      {Buffer, sim::ReadbackHeap, {}, false, Cacheable},
      {ColorTarget, sim::UploadHeap, {}, false, SystemMemoryOnly},
      {ColorTarget, sim::UploadHeap, uploadLocal, false, None, 0x50000000},
      {ColorTarget, sim::DefaultHeap, {}, true, NotCpuVisible | LocalMemoryOnly},
      {sim::BufferArgs(4096, ResourceFlags::UnorderedAccess),
       sim::DefaultHeap,
       {},
       false,
       NotCpuVisible | SystemMemoryOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    TestDevice device({.Info = LocalMemoryInfo(), .Config = {.SelectFeatures = c.Features}});
    VideoAdapterFuncs sibling;
    // The sibling supplies the tag for a protected session. 77 must reach the layout in that case
    // alone, and the others keep 0.
    sibling.Set(VideoAdapterDdi::GetProtectionTag, [](DdiHandleArea*) { return 77u; });
    device.Adapter.Driver().SiblingAdapterFuncs.Publish(sibling);
    DdiHandleArea session{};

    const auto made = sim::Resource::Committed(device, c.Args, c.Heap,
                                               {.Session = c.Protected ? &session : nullptr});
    const sim::Allocation allocation = device.Memory.FindAt(made.Address());
    // Only the flags that decide the placement are compared. The layout may carry others.
    EXPECT_EQ(allocation.Layout().Flags().Info &
                  (Cacheable | NotCpuVisible | LocalMemoryOnly | SystemMemoryOnly),
              c.Expected);
    EXPECT_EQ(allocation.Priority, c.Priority);
    EXPECT_EQ(made.DriverHeap().Memory.LayoutResource->ProtectionTag(), c.Protected ? 77u : 0u);
  }
}

TEST(Creation, OverrideLetsHeapsWithoutADescriptionLieAnywhere) {
  const AilFeatureSelection anywhere = [](AilFeatureSet& set) {
    set.AilAllocationFlagsOverride.Enable();
  };
  for (const bool overridden : {false, true}) {
    TestDevice device(
        {.Info = LocalMemoryInfo(),
         .Config = {.SelectFeatures = overridden ? anywhere : AilFeatureSelection{}}});
    // Created before the script is installed, the shared resource does not appear among the two
    // layouts examined below.
    const auto shared = sim::Resource::Committed(device, ColorTarget);
    const HeapArgs args{.ByteSize = 4096};
    const sim::LayoutScript library;
    // A heap without a resource and an opened resource both get a layout with no description to
    // derive the placement from.
    sim::Resource(device, &args, nullptr);
    sim::Resource::Opened(device, shared);
    ASSERT_EQ(library.Created.size(), 2u);
    for (const RlmCreateRecord& heap : library.Created) {
      // The two values differ in the bit 0x200'0000, which the override takes away. Everything
      // else must stay as it was.
      EXPECT_EQ(ToUnderlying(heap.Flags.Info), overridden ? 0x108'0000u : 0x308'0000u);
    }
  }
}

TEST(Creation, RefusedAllocationIsRetriedOnceInSystemMemory) {
  TestDevice device;
  // A single refusal is overcome by the second attempt, which is confined to system memory.
  Calls::Fail("Allocate", E_INVALIDARG);
  const auto buffer = sim::Buffer(device, 4096);
  EXPECT_TRUE(device.Memory.FindAt(buffer.Address()).Layout().Has(InfoFlags::SystemMemoryOnly));

  // Now two calls in a row fail. The error comes out, since there is no third attempt.
  Calls::Fail("Allocate", E_INVALIDARG, 0, 2);
  EXPECT_EQ(Guard([&] { sim::Buffer(device, 4096); }), E_INVALIDARG);
}

TEST(Creation, HeapGrowsToItsResourceAndWaitsForItsAddress) {
  TestDevice device;
  Calls::Reset();
  // The address is not ready at once, so creation has to wait on the CPU before it hands the
  // resource out.
  Calls::Fail("MapGpuVirtualAddress", E_PENDING);
  const auto target = sim::Resource::Committed(device, ColorTarget, {.ByteSize = 4096});
  // The heap was asked for with 4096 bytes, but the target needs 256 * 256 * 4 = 262144, and the
  // larger size counts.
  EXPECT_EQ(target.DriverHeap().Memory.Size, 256u * 256 * 4);
  EXPECT_EQ(Calls::Count("WaitFromCpu"), 1u);
}

TEST(Creation, SamplerFeedbackMapsByVersion) {
  // In the middle version the region's width picks the stored format: 7 gives 11, 8 gives 28 and
  // 16 gives 49. The version before it and the newest one store 11 even for 16, and the earliest
  // does not remember what was asked.
  const struct {
    DdiVersion Version;
    uint32_t RegionWidth;
    Format Stored;
    bool Remembered;
  } cases[] = {{{Interface12_60}, 16, Format{11}, false},
               {{Interface12_70}, 7, Format{11}, true},
               {{Interface12_70}, 8, Format{28}, true},
               {{Interface12_70}, 16, Format{49}, true},
               {NewestDdiVersion, 16, Format{11}, true}};
  for (const auto& c : cases) {
    TestDevice device({.Version = c.Version});
    const auto map =
        sim::Resource::Committed(device, sim::TextureArgs(Format{189}, 64, 32), sim::DefaultHeap,
                                 {.FeedbackRegion = {c.RegionWidth, 4}});
    const Resource& resource = map.Driver();
    EXPECT_EQ(resource.Desc.Format, c.Stored);
    // Whatever the format becomes, the map needs its control surface, so the address must be set
    // in each version.
    EXPECT_NE(resource.Aux.CompressionControl.GpuVa, 0u);
    EXPECT_EQ(resource.Feedback.RequestedFormat, c.Remembered ? Format{189} : Format{});
    EXPECT_EQ(resource.Feedback.Region.Width, c.Remembered ? c.RegionWidth : 0);
  }
}

TEST(Creation, SampleCountOverride) {
  // Each row is the setting, the count asked for and the count created. A setting of 8 turns 4
  // into 8 but leaves a single sample alone, and 3 and 32 are ignored.
  for (const auto [setting, asked, created] :
       {std::array{1u, 4u, 1u}, {8u, 4u, 8u}, {8u, 1u, 1u}, {3u, 4u, 4u}, {32u, 4u, 4u}}) {
    TestDevice device({.Config = {.Settings = {.PipelineStateSetting = setting}}});
    const auto target = sim::Resource::Committed(device, sim::Multisampled(ColorTarget, asked));
    EXPECT_EQ(target.Driver().Desc.SampleCount, created) << setting << " " << asked;
  }
}

TEST(Creation, HeapMakesRoomForAuxiliarySurfacesThatTheQueryDidNotForesee) {
  // The setting turns the two samples asked for into eight, so the surfaces outgrow the size that
  // was given for two.
  TestDevice device({.Config = {.Settings = {.PipelineStateSetting = 8}}});
  const auto depth = sim::Resource::Committed(device, sim::Multisampled(DepthStencilTarget, 2));
  const SurfaceRecord& stencil = depth.Driver().Stencil;
  // Stencil lies behind the main surface, so it would be the one to reach past the end of a heap
  // that had not grown.
  EXPECT_NO_THROW(device.MemoryAt(stencil.GpuVa, stencil.Size));
}

TEST(Creation, UnderstatedSizeGetsOneAlignmentMore) {
  TestDevice device({.Config = {.SelectFeatures = [](AilFeatureSet& set) {
                       set.D3D12AilReportSmallerResourceDataSize.Enable();
                     }}});
  const auto texture = sim::Resource::Committed(
      device, sim::WithLayout(sim::TextureArgs(Format::Bc1Unorm, 64, 64), TextureLayout{2}));
  // The texture has 16 by 16 blocks of 8 bytes, which is 2048.
  EXPECT_EQ(texture.Driver().Allocation.ResourceDataSize, 2048u);
  // The heap takes the reported size and adds 64 KiB, so there is still room when the texture
  // needs more than was reported.
  EXPECT_EQ(texture.DriverHeap().Memory.LayoutResource->Width(), 2048u + 64 * KiB);
}

TEST(Creation, ImageFiltersGetRecordsUntilMultisamplingTurnsThemOff) {
  // The filters are declared before the device, so they are still there when its destruction
  // releases what is left.
  RecordingFilter adaptive(380, false), simple(240, true);
  TestDevice device({.Config = {.Settings = {.SubObjectASetting = 2, .SubObjectBSetting = 2}}});
  SubObjects& filters = device.Driver().SubObjects;
  filters.FilterA = &adaptive;
  filters.FilterB = &simple;

  auto shown = sim::Resource::Committed(device, ColorTarget, sim::PresentableHeap);
  EXPECT_EQ(shown.Driver().Desc.Flags, ResourceFlags{0x91});
  EXPECT_EQ(shown.Driver().AdaptiveFilterData, nullptr);
  // The records follow the resource in the runtime's memory. The first filter's 380 bytes are
  // rounded up to 384 and stay reserved although it has no record here, so the second always finds
  // its place.
  EXPECT_EQ(shown.Driver().SimpleFilterData,
            reinterpret_cast<char*>(shown.Handle().Area) + 24 + 384);

  // This target is gone at once, but creating it is enough to turn the filters off for later
  // resources of the device.
  sim::Resource::Committed(device, sim::Multisampled(ColorTarget, 4));
  const auto later = sim::Resource::Committed(device, ColorTarget, sim::PresentableHeap);
  EXPECT_EQ(later.Driver().Desc.Flags, ResourceFlags::RenderTarget);
  EXPECT_EQ(later.Driver().SimpleFilterData, nullptr);

  // The record was made while the filters were on, and it must be released even though they are
  // off by now.
  shown.Reset();
  EXPECT_EQ(adaptive.Releases, 0);
  EXPECT_EQ(simple.Releases, 1);
}

TEST(Creation, AdaptiveFilterCanReplaceMultisampling) {
  TestDevice device({.Config = {.Settings = {.SubObjectASetting = 1}}});
  // The filter takes the place of the four samples, so the target is created with one and the
  // filter is marked as enabled.
  const auto target = sim::Resource::Committed(device, sim::Multisampled(ColorTarget, 4));
  EXPECT_EQ(target.Driver().Desc.SampleCount, 1u);
  EXPECT_TRUE(device.Driver().SubObjects.AEnabled);
}

TEST(Creation, SiblingHearsOfAllButExtensionHeaps) {
  // The entries cannot capture, so what they hear goes into a static list, which is emptied after
  // each scenario.
  static std::vector<std::string> heard;
  DeviceFuncs sibling;
  sibling.Set(DeviceDdi::CreateHeapAndResource<ResourceArgs>, [](auto...) {
    heard.push_back("create");
    // Neither this failure nor the one from mapping may stop the driver, whose own part has
    // succeeded: the upload below goes through to its destruction.
    return E_FAIL;
  });
  sibling.Set(DeviceDdi::MapHeap, [](auto...) {
    heard.push_back("map");
    return E_FAIL;
  });
  sibling.Set(DeviceDdi::UnmapHeap, [](auto...) { heard.push_back("unmap"); });
  sibling.Set(DeviceDdi::DestroyHeapAndResource, [](D3D12DDI_HDEVICE, D3D12DDI_HHEAP heap, auto) {
    // The sibling may still look at the heap, so it must be told before the driver destroys its
    // object.
    heard.push_back(heap.Object() ? "destroy" : "too late");
  });
  const auto hear = [&](uint32_t interface, auto scenario) {
    TestDevice device({.Version = {interface}});
    device.Adapter.Driver().SiblingDeviceFuncs.Publish(sibling);
    scenario(device);
    return std::exchange(heard, {});
  };
  const auto upload = [](TestDevice& device) { sim::UploadBuffer(device, BytesOf(1)); };

  EXPECT_THAT(hear(Interface12_30, upload), ElementsAre("create", "map", "unmap", "destroy"));
  // The earlier interface does not tell the sibling of the creation, but mapping and destruction
  // are passed on as before.
  EXPECT_THAT(hear(Interface12_20, upload), ElementsAre("map", "unmap", "destroy"));
  EXPECT_THAT(
      hear(Interface12_30, [](TestDevice& device) { sim::ExtensionChannel(device).Send({}); }),
      ElementsAre("destroy"));
}

TEST(Creation, SiblingThatThrowsLeavesNothingBehind) {
  DeviceFuncs sibling;
  // The entry throws in the midst of the creation, when the driver already holds memory for the
  // buffer. The exception has to release it and arrive as its error code.
  sibling.Set(DeviceDdi::CreateHeapAndResource<ResourceArgs_Ddi12_80>,
              [](auto...) -> HRESULT { Throw(E_ACCESSDENIED); });
  TestDevice device;
  device.Adapter.Driver().SiblingDeviceFuncs.Publish(sibling);
  EXPECT_EQ(Guard([&] { sim::Buffer(device, 4096); }), E_ACCESSDENIED);
}

TEST(Opening, DescribesTheResourceFromItsLayout) {
  // Two devices stand for two processes: the opener knows nothing of the resource but what its
  // layout and private data say.
  TestDevice creator({.Info = CompressionInfo()}), opener({.Info = CompressionInfo()});
  ResourceArgs args = sim::TextureArgs(Format::R32G32B32A32Uint, 200, 100, {}, 3, 5);
  // The initial state is not part of what the opener is given as arguments, yet it must recognize
  // the acceleration structure below.
  args.InitialState = ResourceStates::AccelerationStructure;
  const auto shared = sim::Resource::Committed(creator, args);
  const auto opened = sim::Resource::Opened(opener, shared);

  const Resource& resource = opened.Driver();
  const ResourceDescription& desc = resource.Desc;
  EXPECT_EQ(desc.Dimension, ResourceDimension::Texture2D);
  EXPECT_EQ(std::tuple(desc.Width, desc.Height, desc.MipLevels, desc.DepthOrArraySize),
            std::tuple(200u, 100u, 3, 5));
  // Opening yields the typeless member of the format's family, as the layout does not say how the
  // texels are meant to be read.
  EXPECT_EQ(desc.Format, Format::R32G32B32A32Typeless);
  EXPECT_TRUE(resource.AccelerationStructure);
  EXPECT_EQ(opened.DriverHeap().Kind, MemoryKind::Opened);

  EXPECT_EQ(resource.Aux.Mask, AuxMask{0x78});
  // The opener maps the memory at an address of its own, so only the offset of the clear colour
  // can be compared with the creator's.
  EXPECT_EQ(resource.ClearColor.GpuVa - resource.Address(), shared.Driver().ClearColor.Offset);
  TestDevice withoutCompression;
  // The same shared resource opened without compression gets no auxiliary surfaces, as that device
  // would not keep them up to date.
  EXPECT_EQ(sim::Resource::Opened(withoutCompression, shared).Driver().Aux.Mask, AuxMask::None);

  const auto tiled = sim::Resource::Committed(creator, sim::WithLayout(args, TextureLayout{257}));
  const ResourceAllocation allocation = sim::Resource::Opened(opener, tiled).Driver().Allocation;
  EXPECT_EQ(allocation.Layout, TextureLayout{257});
  EXPECT_THAT(allocation.LayoutMarkers, ElementsAre(255, 255, 255, 255, 255, 0, 0));
}

// Views take what they need of a resource's main layout from what the resource kept when it was
// made. Whichever way it was made, and once its memory is its own, that is what the layout answers.
TEST(Creation, KeepsWhatItsMainLayoutAnswersItsViews) {
  TestDevice device({.Info = CompressionInfo()});
  // Four gibibytes make the heap much larger than the resource in it, so answers taken from the
  // heap's layout instead of the resource's would show.
  constexpr HeapArgs Large{.ByteSize = 4 * GiB, .Alignment = 64 * KiB};
  const auto heap = sim::Resource::Heap(device, 1 * MiB);
  const auto largeHeap = sim::Resource::Heap(device, 4 * GiB);
  const auto shared = sim::Resource::Committed(device, ColorTarget);
  std::vector<sim::Resource> made;
  made.push_back(sim::UploadBuffer(device, 4096));
  made.push_back(sim::Resource::Committed(device, SwizzledVideo));
  made.push_back(sim::Resource::Committed(device, sim::TextureArgs(Format::Nv12, 256, 128)));
  made.push_back(sim::Resource::Placed(heap, 128 * KiB, DepthStencilTarget));
  made.push_back(sim::Resource::Reserved(
      device, sim::WithLayout(ColorTarget, TextureLayout::StandardSwizzle)));
  made.push_back(sim::Resource::Opened(device, shared));
  made.push_back(sim::Resource::Committed(device, sim::Multisampled(ColorTarget, 4), Large));
  made.push_back(sim::Resource::Placed(largeHeap, 1 * GiB, DepthStencilTarget));

  for (const sim::Resource& each : made) {
    const Resource& resource = each.Driver();
    SCOPED_TRACE(&each - made.data());
    // The layout is asked again here, after creation is complete, so an answer stored too early
    // and changed since would be found.
    EXPECT_EQ(resource.MainAnswers, LayoutAnswers(*resource.Main.LayoutResource));
    EXPECT_EQ(resource.Planar, device.Driver().GetAdapter().Layout().IsPlanar(
                                   hw::DescribeFormat(resource.Desc.Format).RlmFormat));
  }
  // The plain video texture is third in the list. This makes sure that the comparison above has
  // met a planar format and did not just compare false with false.
  EXPECT_TRUE(made[2].Driver().Planar);
}

TEST(Destruction, ReservedResourceTakesItsTableAndSubAllocationsAlong) {
  TestDevice device;
  auto reserved = sim::Resource::Reserved(device, sim::WithLayout(ColorTarget, TextureLayout{2}));
  Resource& resource = reserved.Driver();
  // The table is attached by hand, as a mapping of tiles would have made it for auxiliary
  // surfaces.
  resource.Backing =
      std::make_unique<HeapAllocation>(device.Driver(), nullptr, MemoryKind::GpuOnly);
  resource.Backing->Allocate({.ByteSize = 64 * KiB}, nullptr, true);

  // As the library would have attached it. The ledger shows whether all of it is released.
  auto* const entries = new RlmSubAllocation[2]{};
  // The first entry stays empty and has to be skipped. Only the second has a layout and memory to
  // give back.
  entries[1].Layout = device.Driver().Layout().CreateLayout(RlmBufferRecord(4096, {}));
  device.Driver().Callbacks.AllocateGpuMemory(*entries[1].Layout, entries[1].Handle,
                                              resource.Identity.RuntimeResource, 0, false);
  RlmLayout* const layout = resource.Main.LayoutResource;
  (*layout->Operations)[RlmLayoutSlots::SetSubAllocations](
      layout, new RlmSubAllocation* [2] { &entries[0], &entries[1] });
  (*layout->Operations)[RlmLayoutSlots::SetSubAllocationCount](layout, 2);

  Calls::Reset();
  // A failed eviction must not keep the memory from being released.
  Calls::Fail("Evict");
  reserved.Reset();
  EXPECT_EQ(Calls::Count("Evict"), 1u);
  // One release is for the table and one for the sub-allocation. The reserved resource has no
  // memory of its own.
  EXPECT_EQ(Calls::Count("Deallocate"), 2u);
}

TEST(Creation, SurvivesEveryFailure) {
  // A refusal inside the size query leaves the stored information as the layout step made it.
  const SweepRules rules{.Tolerated = {"RlmCreateLayout"}};
  for (const AdapterInfo& info : {CompressionInfo(), HostBackedInfo()}) {
    SweepFailures(
        {.Info = info},
        [&](TestDevice& device) {
          const auto depth = sim::Resource::Committed(device, DepthStencilTarget);
          const auto heap = sim::Resource::Heap(device, 2 * MiB, sim::DefaultHeap);
          const auto placed = sim::Resource::Placed(heap, 0, sim::Multisampled(ColorTarget, 4));
          const auto opened = sim::Resource::Opened(device, depth);
          const sim::ExtensionChannel channel(device);
          const auto queries = sim::CreateQueryHeap(device, QueryHeapType::Timestamp, 4);
          sim::UploadBuffer(device, BytesOf(1));
          // Without this mode the remaining two cannot be created, so the sweep would see errors
          // that it did not cause.
          if (!info.Features.GpuMappedMode) return;
          sim::Resource::Committed(device, SwizzledVideo);
          sim::Resource::Reserved(device, sim::WithLayout(DepthStencilTarget, TextureLayout{2}));
        },
        rules);
  }
}

}  // namespace
}  // namespace TORVA::test
