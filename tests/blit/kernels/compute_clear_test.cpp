/*
 * Tests clearing of writable views on compute command lists, where a clear runs as compute
 * dispatches instead of draws. The tests record clears through the sim helpers, run the list and
 * inspect the resulting work trace, or read the simulated memory back. One group takes the drawn
 * clear as its reference and demands identical bytes. The others check which kernel a view
 * selects, how rectangles become thread groups, what barriers surround the work, and that
 * application state, failures and warm allocation behave. The anonymous-namespace helpers supply
 * the device setup and queue options that put a list on the compute path.
 */
#include <thread>

#include "blit/kernels/clear_kernels.h"
#include "descriptor/surface_encoding.h"
#include "device/internal_memory.h"
#include "platform/ddi/device_ddis.h"
#include "tests/blit/clearing.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr ResourceFlags Writable = ResourceFlags::ShaderWritable;

// Takes the setup by value, so it can wrap another helper's result, as in
// WithImmediateBarriers(WithComputeEngine()), without changing a caller's copy.
DeviceSetup WithComputeEngine(DeviceSetup setup = {}) {
  setup.Info.Features.ComputeEngine = true;
  return setup;
}
constexpr sim::ListOptions OnComputeQueue{.Queue = QueueFlags::Compute};

// One clear, described independently of the list type so that the same case can run on both.
// Elements selects a buffer view, and only then do ViewFormat and Flags matter; without it, View
// selects part of a texture.
struct ClearCase {
  const char* Name;
  ResourceArgs Resource;
  sim::ViewChoice View;
  std::optional<BufferElements> Elements;  // For a buffer view.
  TORVA::Format ViewFormat = Format::Unknown;
  BufferViewFlags Flags{};
  std::optional<std::array<float, 4>> Floats;  // Otherwise integer values.
  // Left empty, the clear covers the whole view.
  sim::RectList Rects;
};

ResourceArgs Dimensioned(ResourceArgs args, ResourceDimension dimension) {
  args.Dimension = dimension;
  return args;
}

// The bytes of the resource after the clear, which began on bytes of 0xA5.
std::vector<std::byte> ClearedBytes(const ClearCase& c, bool onComputeList) {
  // The optional holds whichever Clearing is constructed. Both branches yield references into it,
  // so the object is never copied or moved.
  std::optional<Clearing> made;
  Clearing& clearing =
      onComputeList ? made.emplace(WithComputeEngine(), OnComputeQueue) : made.emplace();
  const auto resource = clearing.Create(c.Resource);
  // Must come before the clear is run: this puts the known pattern in memory, which makes bytes
  // the clear leaves alone recognisable.
  const Canvas canvas(resource);
  const auto view =
      clearing.View(c.Elements ? sim::BufferUavDesc(resource, c.ViewFormat, *c.Elements, c.Flags)
                               : sim::UavDesc(resource, c.View));
  if (c.Floats) {
    sim::ClearFloat(clearing.List, view, resource, *c.Floats, c.Rects);
  } else {
    // The first two values need more than 16 bits, so with narrow channels, such as the 8-bit ones
    // of the rgba cases, the comparison also covers how oversized values are reduced.
    sim::ClearUint(clearing.List, view, resource, {0x12345678, 0x9ABCDEF0, 3, 4}, c.Rects);
  }
  const sim::WorkTrace work = clearing.Run();
  // Proves that each run took its own path, draws on the default list and dispatches on the
  // compute list. Otherwise the caller could be comparing one path with itself.
  EXPECT_EQ(work.Draws.empty(), onComputeList);
  EXPECT_EQ(work.Dispatches.empty(), !onComputeList);
  const SurfaceRecord& main = resource.Driver().Main;
  // Reads the whole main surface rather than just the view, so stray writes into other levels,
  // slices or padding show up as differences too.
  const std::span<std::byte> bytes =
      clearing.Device.MemoryAt(main.GpuVa, main.LayoutResource->MainSurfaceSize());
  // Copies the bytes, because the memory belongs to the device inside the local Clearing, which is
  // gone after the return.
  return {bytes.begin(), bytes.end()};
}

TEST(ComputeListClear, WritesTheBytesOfADrawnClear) {
  using enum ResourceDimension;
  const ResourceArgs buffer = sim::BufferArgs(256 * KiB, Writable);
  const ResourceArgs rgba = sim::TextureArgs(Format::R8G8B8A8Unorm, 50, 21, Writable, 3, 12);
  // The rectangles aim at clipping and group edges. Those of the second buffer case start before
  // the view, are empty, lie below its single row, and run far past its end. Level 1 of the 50 by
  // 21 texture is 25 by 10, so {20, 0, 90, 90} has to shrink to columns 20 to 24. With groups 16
  // columns wide, {33, 1, 64, 6} starts in the group that begins at column 32, and that column
  // must stay untouched.
  const ClearCase cases[] = {
      {.Name = "buffer",
       .Resource = buffer,
       .Elements = {{4, 40000}},
       .ViewFormat = Format::R32Uint},
      {.Name = "buffer rectangles",
       .Resource = buffer,
       .Elements = {{10, 20000}},
       .ViewFormat = Format::R16Uint,
       .Floats = {{513.9f}},
       .Rects = {{-9, 0, 5, 1}, {7, 0, 7, 1}, {8, 1, 9, 2}, {100, -3, INT32_MAX, 9}}},
      {.Name = "raw",
       .Resource = buffer,
       .Elements = {{1024, 6000}},
       .ViewFormat = Format::R32Typeless,
       .Flags = BufferViewFlags::Raw},
      {.Name = "slices of a level",
       .Resource = rgba,
       .View = {.Mip = 1, .FirstSlice = 2, .SliceCount = 3}},
      {.Name = "float rectangle",
       .Resource = rgba,
       .View = {.Mip = 1, .FirstSlice = 2, .SliceCount = 3},
       .Floats = {{1, 0, 0.5f, 2}},
       .Rects = {{20, 0, 90, 90}, {1, 3, 17, 4}}},
      {.Name = "40 slices",
       .Resource = sim::TextureArgs(Format::R32Uint, 100, 7, Writable, 1, 40),
       .Rects = {{33, 1, 64, 6}}},
      {.Name = "one-dimensional array",
       .Resource =
           Dimensioned(sim::TextureArgs(Format::R16G16Float, 70, 1, Writable, 2, 5), Texture1D),
       .View = {.FirstSlice = 1},
       .Floats = {{-2, 0.25f, 0, 0}}},
      {.Name = "volume",
       .Resource = Dimensioned(sim::TextureArgs(Format::R32G32B32A32Float, 19, 9, Writable, 2, 6),
                               Texture3D),
       .View = {.Mip = 1},
       .Floats = {{1, 2, 3, 4}}},
      {.Name = "packed float",
       .Resource = sim::TextureArgs(Format::R11G11B10Float, 40, 8, Writable),
       .Floats = {{1, 0.5f, 2, 0}}},
      {.Name = "no channel class",
       .Resource = sim::TextureArgs(Format::B5G6R5Unorm, 40, 8, Writable),
       .Floats = {{1, 0.5f, 0, 0}}},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::byte> drawn = ClearedBytes(c, false);
    // Guards against an empty success: if neither path wrote anything, the two results would still
    // be equal.
    EXPECT_NE(std::ranges::count(drawn, std::byte{0xA5}), std::ssize(drawn));
    EXPECT_TRUE(std::ranges::equal(ClearedBytes(c, true), drawn));
  }
}

// Copies the surface state out of the descriptor by value, so the result doesn't depend on the
// heap staying alive.
hw::SurfaceState ViewState(D3D12DDI_CPU_DESCRIPTOR_HANDLE handle) {
  return LoadUnaligned<hw::SurfaceState>(handle.Address);
}

// The expected numbers are positions in the kernel table. For every typed view here the integer
// kernel sits four after the float one, and the channel count picks the place within four. For
// two-dimensional arrays, one channel gives 37, three packed channels give 39, and a format
// without a channel class falls to 40, the four-channel kernel.
TEST(ComputeListClear, FindsTheKernelOfEachKindOfView) {
  struct Case {
    const char* Name;
    ResourceArgs Resource;
    sim::ViewChoice View;
    uint32_t Uint, Float;
  };
  ResourceArgs volume = sim::TextureArgs(Format::R32Uint, 8, 8, Writable, 1, 4);
  volume.Dimension = ResourceDimension::Texture3D;
  ResourceArgs line = sim::TextureArgs(Format::R8G8Unorm, 8, 1, Writable);
  line.Dimension = ResourceDimension::Texture1D;
  // The view decides whether a kernel is for arrays, not the resource. A default view of a
  // single-slice texture counts as an array, while a SliceCount of 0 asks for the plain
  // two-dimensional kernel.
  const Case cases[] = {
      {"two-dimensional array",
       sim::TextureArgs(Format::R32Uint, 8, 8, Writable, 1, 3),
       {},
       37,
       33},
      {"two-dimensional",
       sim::TextureArgs(Format::R16G16B16A16Float, 8, 8, Writable),
       {.SliceCount = 0},
       32,
       28},
      {"a volume is no array", volume, {}, 45, 41},
      {"one-dimensional array of two channels", line, {}, 22, 18},
      {"no channel class takes the widest",
       sim::TextureArgs(Format::B5G6R5Unorm, 8, 8, Writable),
       {},
       40,
       36},
      {"packed", sim::TextureArgs(Format::R11G11B10Float, 8, 8, Writable), {}, 39, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Clearing clearing;
    const auto texture = clearing.Create(c.Resource);
    const hw::SurfaceState view = ViewState(clearing.View(sim::UavDesc(texture, c.View)));
    EXPECT_EQ(FindUintKernel(view), c.Uint);
    EXPECT_EQ(FindFloatKernel(view), c.Float);
  }

  Clearing clearing;
  const auto buffer = sim::Buffer(clearing.Device, 4096, Writable);
  const auto raw = ViewState(clearing.View(
      sim::BufferUavDesc(buffer, Format::R32Typeless, {0, 1024}, BufferViewFlags::Raw)));
  // Raw views break the spacing of four: the integer kernel is 8, after the typed integer buffer
  // kernels, and the float clear uses kernel 0.
  EXPECT_EQ(FindUintKernel(raw), 8u);
  EXPECT_EQ(FindFloatKernel(raw), 0u);
  const auto typed =
      ViewState(clearing.View(sim::BufferUavDesc(buffer, Format::R8G8B8A8Uint, {0, 1024})));
  EXPECT_EQ(FindUintKernel(typed), 7u);
  EXPECT_EQ(FindFloatKernel(typed), 3u);
  // A structured view is a raw one.
  const auto structured =
      ViewState(clearing.View(sim::BufferUavDesc(buffer, Format::Unknown, {0, 16, 8})));
  EXPECT_EQ(FindUintKernel(structured), 8u);
}

TEST(ComputeListClear, DispatchesTheGroupsOfEachRectangle) {
  Clearing clearing(WithComputeEngine(), OnComputeQueue);
  const auto texture = clearing.Create(sim::TextureArgs(Format::R32Uint, 100, 9, Writable));
  const auto view = clearing.View(sim::UavDesc(texture));
  // Only two of these rectangles yield work. The second is clipped to columns 0 to 100 and rows 0
  // to 3; the third has no width, and the fourth begins at the right edge of the 100-column
  // texture.
  sim::ClearUint(clearing.List, view, texture, {5, 6, 7, 8},
                 {{32, 2, 64, 5}, {-5, -5, 200, 3}, {40, 4, 40, 9}, {100, 0, 120, 9}});
  sim::ClearUint(clearing.List, view, texture, {9});
  const Rect none{};
  // A count of zero with a non-null rectangle pointer adds no dispatch, unlike the clear above,
  // which covers the whole texture.
  clearing.List.Check(ListDdi::ClearUnorderedAccessViewUint, {}, view, texture,
                      std::array<uint32_t, 4>{}.data(), 0u, &none);

  const sim::WorkTrace work = clearing.Run();
  ASSERT_EQ(work.Dispatches.size(), 3u);
  // The Groups fields hold the exclusive end of the range, not a count. Groups are 16 columns by
  // one row, so {32, 2, 64, 5} runs from 32 / 16 = 2 to 64 / 16 = 4 in X and from 2 to 5 in Y.
  const auto groups = [&](size_t index) {
    const hw::GpgpuWalker& walker = work.Dispatches[index].Walker;
    return std::vector<uint32_t>{walker.Get(walker.StartX), walker.Get(walker.GroupsX),
                                 walker.Get(walker.StartY), walker.Get(walker.GroupsY),
                                 walker.Get(walker.StartZ), walker.Get(walker.GroupsZ)};
  };
  EXPECT_THAT(groups(0), ElementsAre(2, 4, 2, 5, 0, 1));
  // The right edge rounds up: 100 columns need seven groups, which span 112.
  EXPECT_THAT(groups(1), ElementsAre(0, 7, 0, 3, 0, 1));
  EXPECT_THAT(groups(2), ElementsAre(0, 7, 0, 9, 0, 1));
  const std::vector<uint32_t>& constants = work.Dispatches[0].Constants;
  // The kernel receives the four clear values followed by the left and right column limits. It
  // needs the limits because whole groups can reach beyond the rectangle.
  EXPECT_THAT(std::vector(constants.begin() + 1, constants.begin() + 7),
              ElementsAre(5, 6, 7, 8, 32, 64));
  EXPECT_EQ(work.Dispatches[1].Constants[5], 0u);
  EXPECT_EQ(work.Dispatches[1].Constants[6], 100u);
}

TEST(ComputeListClear, ImmediateBarriersInvalidateAndWaitForTheKernel) {
  Clearing clearing(WithImmediateBarriers(WithComputeEngine()), OnComputeQueue);
  const auto buffer = sim::Buffer(clearing.Device, 4096, Writable);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 64}));
  sim::ClearUint(clearing.List, view, buffer, {1});
  // Dword 1 of each PIPE_CONTROL, with the two flags of its header as bits 41 and 42.
  const std::vector<uint64_t> flushes = FlushWords(clearing.Finish());
  const auto invalidation = std::ranges::find(flushes, 0x400'00000404u);
  ASSERT_NE(invalidation, flushes.end());
  // The next entry has to exist before it is read below. Looking at the direct neighbour also
  // fixes the order, with no other flush between the two.
  ASSERT_NE(invalidation + 1, flushes.end());
  EXPECT_EQ(invalidation[1], 0x00104020u);  // Data-cache flush and stall, then a write.
}

TEST(ComputeListClear, FillsAViewsAuxSurfaceWithAKernel) {
  Clearing clearing(WithComputeEngine(), OnComputeQueue);
  const auto map = CreateFeedbackMap(clearing);
  const Resource& driver = map.Driver();
  const uint64_t size = FeedbackBytes(map);
  // With a size of zero the expected run would be empty and the test would prove nothing.
  ASSERT_NE(size, 0u);
  Canvas canvas = FeedbackCanvas(clearing, map, size);

  // The descriptor is a surface state on the stack, passed by address, so it must outlive the call
  // that records the clear.
  hw::SurfaceState view = BuildResourceSurfaceState(&driver);
  sim::ClearFloat(clearing.List, {reinterpret_cast<std::byte*>(&view)}, map, {}, {{0, 0, 1, 1}});
  const sim::WorkTrace work = clearing.Run();
  EXPECT_TRUE(work.Draws.empty());
  EXPECT_EQ(work.Dispatches.size(), 1u);
  // The one-texel rectangle and zero values don't limit the fill: all of the aux bytes, from
  // offset 64 of the canvas, become 0xFF.
  canvas.ExpectRun(64, size, uint8_t{0xFF});
  EXPECT_TRUE(canvas.IsAsExpected());
}

TEST(ComputeListClear, LeavesTheApplicationItsPipelineConstantsAndHeaps) {
  Drawing drawing(WithComputeEngine(), OnComputeQueue);
  const auto buffer = sim::Buffer(drawing.Device, 4096, Writable);
  const sim::DescriptorHeap views(drawing.Device, DescriptorHeapType::CbvSrvUav, 4);
  // The cleared view lives in a heap that is never set on the list, so the clear can't rely on the
  // application's bound heap to reach it.
  const sim::DescriptorHeap cpuViews(drawing.Device, DescriptorHeapType::CbvSrvUav, 1);
  const auto view = cpuViews.Write(0, sim::BufferUavDesc(buffer, Format::R32Uint, {0, 64}));
  drawing.List.SetHeaps({views});
  drawing.List.SetPipeline(drawing.Compute(Program(7)));
  // Pipeline, heaps and constant are set just once, before the first dispatch. The later
  // dispatches match it only if each clear puts back what it replaced.
  drawing.List.SetComputeConstant(Drawing::Constants, 0xC0FFEE, 2);
  drawing.List.Dispatch(3);
  for (const bool floats : {false, true}) {
    if (floats) {
      sim::ClearFloat(drawing.List, view, buffer, {1});
    } else {
      sim::ClearUint(drawing.List, view, buffer, {1});
    }
    drawing.List.Dispatch(3);
  }

  const sim::WorkTrace work = drawing.Run();
  ASSERT_EQ(work.Dispatches.size(), 5u);
  const sim::TracedDispatch& first = work.Dispatches[0];
  // The trace alternates: application work at 0, 2 and 4, the integer clear at 1 and the float
  // clear at 3.
  for (const size_t index : {2u, 4u}) {
    const sim::TracedDispatch& again = work.Dispatches[index];
    EXPECT_EQ(again.Descriptor.Get(hw::InterfaceDescriptor::KernelStart),
              first.Descriptor.Get(hw::InterfaceDescriptor::KernelStart));
    EXPECT_EQ(again.Constants, first.Constants);
    EXPECT_EQ(again.State.Bases.BindlessSurfaces, first.State.Bases.BindlessSurfaces);
    EXPECT_EQ(again.Walker.Get(again.Walker.GroupsX), 3u);
  }
  // Shows that the clear really did switch the surface base, so the equality above means it was
  // restored rather than never changed.
  EXPECT_NE(work.Dispatches[1].State.Bases.BindlessSurfaces, first.State.Bases.BindlessSurfaces);
}

TEST(ComputeListClear, CreatesEachKernelOncePerDeviceAndTriesAFailedOneAgain) {
  Clearing clearing(WithComputeEngine(), OnComputeQueue);
  const auto buffer = sim::Buffer(clearing.Device, 4096, Writable);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 64}));
  auto& table = clearing.Driver().GetDevice().InternalMemory->InternalClearKernels;
  DeviceFuncs& funcs = clearing.Driver().GetAdapter().InternalDeviceFuncs;
  // Static because the replacement is a lambda without captures, and atomic because two threads
  // may later create pipelines at once.
  static std::atomic<int> s_failures;
  static decltype(funcs[DeviceDdi::CreatePipelineState_Ddi12_20]) s_create;
  // Save the real function before replacing its entry; the replacement forwards to it once the
  // single planned failure is used up.
  s_create = funcs[DeviceDdi::CreatePipelineState_Ddi12_20];
  s_failures = 1;
  funcs.Set(DeviceDdi::CreatePipelineState_Ddi12_20,
            [](auto device, auto args, auto handle, auto runtime) {
              return s_failures-- > 0 ? E_OUTOFMEMORY : s_create(device, args, handle, runtime);
            });

  EXPECT_EQ(Guard([&] { sim::ClearUint(clearing.List, view, buffer, {1}); }), E_OUTOFMEMORY);
  // Entry 4 is the integer kernel for one-channel typed buffers. The failed attempt leaves its
  // shader in place but no pipeline state, which the next clear has to create.
  EXPECT_TRUE(table.Entries[4].Shader);
  EXPECT_FALSE(table.Entries[4].PipelineState);
  sim::CommandList other(clearing.Device, OnComputeQueue);
  {
    // Two lists clear at the same time while the pipeline is still missing. The jthread joins at
    // the end of this block, so the function table is restored and the entry read only after both
    // have finished.
    const std::jthread thread([&] { sim::ClearUint(other, view, buffer, {2}); });
    sim::ClearUint(clearing.List, view, buffer, {3});
  }
  funcs.Set(DeviceDdi::CreatePipelineState_Ddi12_20, s_create);
  EXPECT_TRUE(table.Entries[4].PipelineState);
  const auto boundKernel = [](const sim::Trace& trace) {
    return sim::WorkTrace(trace).Dispatches.at(0).Descriptor.Get(
        hw::InterfaceDescriptor::KernelStart);
  };
  other.Close();
  // Equal kernel addresses show that both lists ended up using the same kernel.
  EXPECT_EQ(boundKernel(clearing.Execute()), boundKernel(clearing.Queue().Execute(other)));
}

TEST(ComputeListClear, SurvivesEveryFailure) {
  // Everything is created inside the callback, so injected failures can strike the setup as well
  // as the clears. The integer and float clears need different kernels, which puts both creations
  // in the sweep.
  SweepFailures(WithComputeEngine(),
                [](TestDevice& device) {
                  const auto texture = sim::Resource::Committed(
                      device, sim::TextureArgs(Format::R8G8B8A8Unorm, 64, 64, Writable, 1, 2));
                  const sim::DescriptorHeap views(device, DescriptorHeapType::CbvSrvUav, 1);
                  const auto view = views.Write(0, sim::UavDesc(texture));
                  sim::CommandList list(device, OnComputeQueue);
                  sim::ClearUint(list, view, texture, {1}, {{0, 0, 8, 8}});
                  sim::ClearFloat(list, view, texture, {1});
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

TEST(ComputeListClear, AllocatesNothingOnceWarm) {
  Clearing clearing(WithComputeEngine(), OnComputeQueue);
  const auto buffer = sim::Buffer(clearing.Device, MiB, Writable);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 40001}));
  const auto clear = [&] {
    for (int i = 0; i < 100; ++i) sim::ClearUint(clearing.List, view, buffer, {}, {{0, 0, 8, 1}});
  };
  // The first hundred clears create the kernel and let reused storage reach its working size.
  clear();
  CommandStreams& streams = clearing.Driver().Streams;
  // Reserve enough for the second hundred, so that running out of stream space isn't mistaken for
  // an allocation per clear. 256 KiB of batch leaves about 2,600 bytes for each clear.
  clearing.Driver().Batch().EnsureRoom(256 * KiB);
  streams.DynamicMemory.EnsureRoom(64 * KiB);
  streams.DynamicState.EnsureRoom(64 * KiB);
  streams.ComputeRootArguments.EnsureRoom(16 * KiB);
  streams.BlitDescriptors.EnsureRoom(64 * KiB);
  streams.BlitObjects.EnsureRoom(4 * KiB);
  // Starts after the reservations, whose own allocations would otherwise be counted.
  const HostAllocationWatch watch;
  clear();
  EXPECT_EQ(watch.Count(), 0u);
}

}  // namespace
}  // namespace TORVA::test
