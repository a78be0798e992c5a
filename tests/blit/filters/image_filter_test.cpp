#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <span>
#include <thread>

#include "blit/filters/adaptive_image_filter.h"
#include "blit/filters/simple_image_filter.h"
#include "hw/formats.h"
#include "platform/program.h"
#include "resource/resource.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/barriers.h"
#include "sim/runtime/resource.h"
#include "tests/support/host_allocations.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using enum ResourceStates;

// 2: the adaptive filter, which leaves multisampled resources alone.
DeviceSetup WithFilters(uint32_t adaptive, uint32_t simple, uint32_t strength = 0) {
  return {.Config = {.Settings = {.SubObjectASetting = adaptive,
                                  .SubObjectBSetting = simple,
                                  .SubObjectBValue = strength}}};
}

// What one dispatch ran: its program, its groups, and what some of its views name.
struct Pass {
  uint32_t Program;
  std::array<uint32_t, 3> Groups;
  uint32_t Slice;  // Of the view in the slot that the test names.

  bool operator==(const Pass&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Pass& pass) {
    return out << std::hex << pass.Program << std::dec << " [" << pass.Groups[0] << ' '
               << pass.Groups[1] << ' ' << pass.Groups[2] << "] slice " << pass.Slice;
  }
};

hw::SurfaceState ViewAt(const sim::TracedDispatch& dispatch, uint32_t slot) {
  return dispatch.State.Read<hw::SurfaceState>(dispatch.State.Bases.BindlessSurfaces +
                                               dispatch.Constants.at(0) +
                                               slot * sizeof(hw::SurfaceState));
}

uint32_t ProgramOf(const sim::TracedDispatch& dispatch) {
  return dispatch.State
      .Read<ProgramRecord>(dispatch.State.Bases.Instructions +
                           dispatch.Descriptor.Get(hw::InterfaceDescriptor::KernelStart))
      .Identity;
}

std::vector<Pass> Passes(const sim::WorkTrace& work, uint32_t slot) {
  std::vector<Pass> passes;
  for (const sim::TracedDispatch& dispatch : work.Dispatches) {
    const hw::GpgpuWalker& walker = dispatch.Walker;
    const hw::SurfaceState view = ViewAt(dispatch, slot);
    passes.push_back(
        {ProgramOf(dispatch),
         {walker.Get(walker.GroupsX), walker.Get(walker.GroupsY), walker.Get(walker.GroupsZ)},
         view.Get(view.MinArrayElement)});
  }
  return passes;
}

// A presentable texture that a graphics list has used and returned to the common state.
struct FilteredScene : Recording {
  explicit FilteredScene(const DeviceSetup& setup) : Recording(setup) {}

  const sim::Resource& Use(const ResourceArgs& args) {
    const sim::Resource& resource =
        m_resources.emplace_back(sim::Resource::Committed(Device, args, sim::PresentableHeap));
    sim::Transition(List, resource, RenderTarget, Common);
    return resource;
  }

  std::vector<Pass> Run(uint32_t slot) { return Passes(sim::WorkTrace(Execute()), slot); }

  std::deque<sim::Resource> m_resources;
};

constexpr uint32_t A(uint32_t program) { return 0x41460000 + program; }
constexpr uint32_t B(uint32_t program) { return 0x53460000 + program; }

// The passes of one slice of the adaptive filter. The GPU sizes the indirect ones, which the
// programs leave at no groups.
std::vector<Pass> AdaptiveSlice(std::array<uint32_t, 3> analysis, uint32_t second,
                                uint32_t writeBack, uint32_t slice) {
  return {{A(0), analysis, slice},
          {A(7), {2, 1, 1}, slice},
          {A(second), {0, 0, 0}, slice},
          {A(7), {1, 2, 1}, slice},
          {A(writeBack), {0, 0, 0}, slice}};
}

TEST(AdaptiveImageFilter, RecordsItsPassesOverEachSliceOfAnEligibleResource) {
  struct Case {
    const char* Name;
    ResourceArgs Args;
    std::array<uint32_t, 3> Analysis;
    uint32_t SecondPass, WriteBack;
    std::optional<Format> WrittenAs;  // The format of the image's UAV, where it is not its own.
  };
  using enum Format;
  const Case cases[] = {
      {"full size", sim::TextureArgs(R8G8B8A8Unorm, 1920, 1080), {69, 39, 1}, 1, 3},
      {"exponential", sim::TextureArgs(B8G8R8A8UnormSrgb, 30, 29), {2, 2, 1}, 1, 4},
      {"unorm", sim::TextureArgs(R16G16B16A16Float, 28, 28), {1, 1, 1}, 2, 5},
      // Without typed loads of its format.
      {"ten-bit", sim::TextureArgs(R10G10B10A2Unorm, 29, 2), {2, 1, 1}, 1, 6, R32Uint},
      {"two slices", sim::TextureArgs(R8G8B8A8UnormSrgb, 64, 8, {}, 1, 2), {3, 1, 1}, 1, 4},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FilteredScene scene(WithFilters(2, 0));
    scene.Use(c.Args);
    std::vector<Pass> expected;
    for (uint32_t slice = 0; slice < c.Args.DepthOrArraySize; ++slice) {
      const auto passes = AdaptiveSlice(c.Analysis, c.SecondPass, c.WriteBack, slice);
      expected.insert(expected.end(), passes.begin(), passes.end());
    }
    // Both the image's UAV and its SRV name the slice that is filtered.
    const sim::WorkTrace work(scene.Execute());
    EXPECT_THAT(Passes(work, 0), ElementsAreArray(expected));
    EXPECT_THAT(Passes(work, 7), ElementsAreArray(expected));
    if (c.WrittenAs) {
      const hw::SurfaceState uav = ViewAt(work.Dispatches.at(0), 0);
      EXPECT_EQ(uav.Get(uav.Format), hw::DescribeFormat(*c.WrittenAs).Surface);
    }
  }
}

TEST(AdaptiveImageFilter, SizesItsIntermediatesByThePixelCount) {
  FilteredScene scene(WithFilters(2, 0));
  scene.Use(sim::TextureArgs(Format::R8G8B8A8Unorm, 2, 2));
  const sim::WorkTrace work(scene.Execute());
  ASSERT_FALSE(work.Dispatches.empty());
  const sim::TracedDispatch& analysis = work.Dispatches[0];
  // R1 and R5 are textures of half the width, R2 to R4 buffers of 1, 1 and 2 elements.
  std::vector<uint32_t> widths;
  for (uint32_t slot = 1; slot <= 5; ++slot) {
    const hw::SurfaceState view = ViewAt(analysis, slot);
    widths.push_back(slot == 1 || slot == 5 ? view.Get(view.WidthMinus1) + 1
                                            : view.BufferEntries());
  }
  EXPECT_THAT(widths, ElementsAre(1, 1, 1, 2, 1));
  EXPECT_EQ(ViewAt(analysis, 6).BufferEntries(), 64u);  // The argument buffer, raw.
}

TEST(AdaptiveImageFilter, LeavesIneligibleResourcesAlone) {
  struct Case {
    const char* Name;
    ResourceArgs Args;
  };
  const Case cases[] = {
      {"three pixels", sim::TextureArgs(Format::R8G8B8A8Unorm, 1, 3)},
      {"three slices", sim::TextureArgs(Format::R8G8B8A8Unorm, 16, 16, {}, 1, 3)},
      {"a buffer", sim::BufferArgs(4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FilteredScene scene(WithFilters(2, 0));
    EXPECT_EQ(scene.Use(c.Args).Driver().AdaptiveFilterData, nullptr);
    EXPECT_THAT(scene.Run(0), ElementsAre());
  }
}

TEST(SimpleImageFilter, FiltersEachSliceAndCopiesItBack) {
  struct Case {
    const char* Name;
    ResourceArgs Args;
    DeviceSetup Setup;
    uint32_t FilterProgram, Strength;
    std::array<uint32_t, 3> Groups;
  };
  const Case cases[] = {
      {"rounded up",
       sim::TextureArgs(Format::R8G8B8A8Unorm, 97, 65),
       WithFilters(0, 1, 7),
       0,
       7,
       {4, 3, 1}},
      {"exponential",
       sim::TextureArgs(Format::B8G8R8A8UnormSrgb, 33, 32),
       WithFilters(0, 2, 7),
       2,
       0,
       {2, 1, 1}},
      {"two slices",
       sim::TextureArgs(Format::R8G8B8A8Unorm, 16, 16, {}, 1, 2),
       WithFilters(0, 1, 0),
       0,
       0,
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FilteredScene scene(c.Setup);
    scene.Use(c.Args);
    const sim::WorkTrace work(scene.Execute());
    std::vector<Pass> expected;
    for (uint32_t slice = 0; slice < c.Args.DepthOrArraySize; ++slice) {
      expected.push_back({B(c.FilterProgram), c.Groups, slice});
      expected.push_back({B(1), c.Groups, slice});
    }
    EXPECT_THAT(Passes(work, 2), ElementsAreArray(expected));  // The image's SRV.
    EXPECT_THAT(Passes(work, 0), ElementsAreArray(expected));  // Its UAV.
    for (const sim::TracedDispatch& dispatch : work.Dispatches)
      EXPECT_EQ(dispatch.Constants.at(1), c.Strength);
  }
}

// The filter passes take the image as it is, so what the copy-back writes must be the image again,
// in every slice.
TEST(SimpleImageFilter, GivesBackTheImageThatItFiltered) {
  using enum Format;
  // Those of wide texels, of swapped channels and of the sRGB curve read the intermediate back in
  // another format than their own. The last writes the curve through its own view.
  for (const Format format : {R8G8B8A8Unorm, R16G16B16A16Unorm, B8G8R8A8Unorm, B8G8R8A8UnormSrgb,
                              R8G8B8A8UnormSrgb, B8G8R8X8UnormSrgb}) {
    SCOPED_TRACE(ToUnderlying(format));
    FilteredScene scene(WithFilters(0, 1));
    const sim::Resource& image = scene.Use(sim::TextureArgs(format, 40, 33, {}, 1, 2));
    const SurfaceRecord& surface = image.Driver().Main;
    const std::span<std::byte> bytes =
        scene.Device.MemoryAt(surface.GpuVa, surface.LayoutResource->MainSurfaceSize());
    // The byte that stands in for a missing alpha is written as zero.
    const bool withoutAlpha = format == B8G8R8X8UnormSrgb;
    uint32_t noise = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
      noise = noise * 1103515245 + 12345;
      bytes[i] = withoutAlpha && i % 4 == 3 ? std::byte{0} : std::byte(noise >> 16);
    }
    const std::vector<std::byte> before(bytes.begin(), bytes.end());
    EXPECT_EQ(scene.Run(0).size(), 4u);
    EXPECT_TRUE(std::ranges::equal(bytes, before));
  }
}

TEST(ImageFilters, LeaveResourcesThatTheyCannotServeAlone) {
  FilteredScene scene(WithFilters(2, 2));
  // The simple filter does not take this format; the adaptive one does.
  const sim::Resource& resource = scene.Use(sim::TextureArgs(Format::R10G10B10A2Unorm, 8, 8));
  EXPECT_NE(resource.Driver().AdaptiveFilterData, nullptr);
  EXPECT_EQ(resource.Driver().SimpleFilterData, nullptr);
  // Nor are resources on other heaps filtered.
  const auto other =
      sim::Resource::Committed(scene.Device, sim::TextureArgs(Format::R8G8B8A8Unorm, 8, 8));
  sim::Transition(scene.List, other, RenderTarget, Common);
  EXPECT_EQ(other.Driver().AdaptiveFilterData, nullptr);
  EXPECT_EQ(scene.Run(0).size(), 5u);
}

// One barrier that a filter recorded, its resources named in the order in which they first come.
struct Barrier {
  ResourceBarrierType Type;
  char Resource;  // 'i' for the image
  uint32_t Subresource;
  ResourceStates Before, After;

  bool operator==(const Barrier&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Barrier& b) {
    return out << ToUnderlying(b.Type) << ' ' << b.Resource << ' ' << b.Subresource << ' '
               << std::hex << ToUnderlying(b.Before) << ' ' << ToUnderlying(b.After) << std::dec;
  }
};

// The filters fill their command-list tables through the adapter's entry, which this replaces for
// the adapters that a test makes while it lives, and keeps each call of their barriers.
class FilterBarriers {
  TestAdapter m_adapter;  // Outlives the device.

 public:
  using Call = std::vector<Barrier>;

  explicit FilterBarriers(const DeviceSetup& setup) : m_adapter(setup.Info, setup.Config) {
    auto& fill = m_adapter.Driver().SiblingFillDdiTable;
    s_fill = std::exchange(fill, &FillTable);
    s_calls.clear();
    s_names.clear();
    Device.emplace(m_adapter, setup.Version);
  }

  // The calls that closing a graphics list which used `args` made.
  std::vector<Call> Close(const ResourceArgs& args) {
    const auto image = sim::Resource::Committed(*Device, args, sim::PresentableHeap);
    sim::CommandList list(*Device);
    sim::Transition(list, image, RenderTarget, Common);
    s_names = {{image.Handle().Area, 'i'}};
    s_calls.clear();
    list.Close();
    return s_calls;
  }

  std::optional<sim::Device> Device;

 private:
  static void RecordBarriers(D3D12DDI_HCOMMANDLIST list, uint32_t count,
                             const ResourceBarrierRecord* records) {
    Call& call = s_calls.emplace_back();
    for (const ResourceBarrierRecord& record : std::span(records, count)) {
      const ResourceTransition& t = record.Transition;
      const auto [named, _] =
          s_names.try_emplace(t.hResource.Area, static_cast<char>('a' + s_names.size() - 1));
      const bool transition = record.Type == ResourceBarrierType::Transition;
      call.push_back({record.Type, named->second, transition ? t.Subresource : 0,
                      transition ? t.Before : ResourceStates{},
                      transition ? t.After : ResourceStates{}});
    }
    s_forward(list, count, records);
  }

  static HRESULT FillTable(D3D12DDI_HADAPTER adapter, DdiTableType type, void* table, uint64_t size,
                           CommandListTableVariant variant, RuntimeHandle runtime) {
    const HRESULT result = s_fill(adapter, type, table, size, variant, runtime);
    if (type == DdiTableType::CommandList && result == S_OK) {
      auto* entries = static_cast<AnyFunction*>(table);
      AnyFunction& entry = entries[ListDdi::ResourceBarrier.Position];
      s_forward = reinterpret_cast<decltype(s_forward)>(entry);
      entry = reinterpret_cast<AnyFunction>(&RecordBarriers);
    }
    return result;
  }

  static inline decltype(AdapterDdi::FillDdiTable)::Function s_fill = nullptr;
  static inline decltype(ListDdi::ResourceBarrier)::Function s_forward = nullptr;
  static inline std::vector<Call> s_calls;
  static inline std::map<const void*, char> s_names;
};

constexpr Barrier Turn(char resource, uint32_t subresource, ResourceStates before,
                       ResourceStates after) {
  return {ResourceBarrierType::Transition, resource, subresource, before, after};
}
constexpr Barrier Uav(char resource) { return {ResourceBarrierType::Uav, resource, 0, {}, {}}; }

// Each slice of an image with two mips, in turn: the image's own subresources are those of the
// slice's first mip, the intermediates' always the first.
TEST(ImageFilters, BarrierEachSliceOfTheImageAndTheirIntermediates) {
  const ResourceArgs args = sim::TextureArgs(Format::R8G8B8A8Unorm, 32, 16, {}, 2, 2);
  using Calls = std::vector<FilterBarriers::Call>;
  {
    SCOPED_TRACE("adaptive");
    FilterBarriers scene(WithFilters(2, 0));
    Calls expected;
    for (const uint32_t subresource : {0u, 2u}) {
      const Calls slice{{Turn('i', subresource, Common, NonPixelShaderResource)},
                        {Uav('a'), Uav('b'), Uav('a'), Uav('c')},
                        {Uav('c')},
                        {Uav('d'), Uav('e'), Uav('b'), Uav('c')},
                        {Uav('c')},
                        {Turn('i', subresource, NonPixelShaderResource, UnorderedAccess)},
                        {Uav('i')},
                        {Turn('i', subresource, UnorderedAccess, Common)}};
      expected.insert(expected.end(), slice.begin(), slice.end());
    }
    EXPECT_THAT(scene.Close(args), ElementsAreArray(expected));
  }
  {
    SCOPED_TRACE("simple");
    FilterBarriers scene(WithFilters(0, 1));
    Calls expected;
    for (const uint32_t subresource : {0u, 2u}) {
      const Calls slice{{Turn('i', subresource, Common, NonPixelShaderResource)},
                        {Uav('a')},
                        {Turn('i', subresource, NonPixelShaderResource, UnorderedAccess),
                         Turn('a', 0, UnorderedAccess, NonPixelShaderResource)},
                        {Uav('i')},
                        {Turn('i', subresource, UnorderedAccess, Common),
                         Turn('a', 0, NonPixelShaderResource, UnorderedAccess)}};
      expected.insert(expected.end(), slice.begin(), slice.end());
    }
    EXPECT_THAT(scene.Close(args), ElementsAreArray(expected));
  }
}

// Fails the runtime call or host allocation of that index while `run` runs, and answers whether
// the failure struck.
bool FailedWhile(bool hostAllocation, size_t index, const std::function<void()>& run) {
  HostAllocationWatch watch;
  sim::Calls::Reset();
  if (hostAllocation) {
    watch.Fail(index);
  } else {
    sim::Calls::FailAny(index);
  }
  run();
  const bool struck = hostAllocation ? watch.HasFailed() : sim::Calls::LastFailure().has_value();
  sim::Calls::Reset();
  watch.Fail(SIZE_MAX / 2);
  return struck;
}

// Each runtime call and host allocation of a device's creation fails in turn. A failure inside a
// filter leaves the device without that filter, and the device works.
TEST(ImageFilters, AFilterThatFailsLeavesAWorkingDevice) {
  size_t withoutA = 0, withoutB = 0;
  const std::vector<std::string> heldBefore = sim::Ledger::OpenEntries();
  for (const bool host : {false, true}) {
    for (size_t index = 0;; ++index) {
      SCOPED_TRACE(testing::Message() << (host ? "allocation " : "call ") << index);
      std::optional<TestDevice> device;
      HRESULT created = S_OK;
      if (!FailedWhile(host, index,
                       [&] { created = Guard([&] { device.emplace(WithFilters(1, 1)); }); }))
        break;
      if (!device) {
        EXPECT_THAT(created, testing::AnyOf(E_OUTOFMEMORY, E_FAIL));  // E_FAIL: a library's
        continue;
      }
      const SubObjects& filters = device->Driver().SubObjects;
      withoutA += !filters.A;
      withoutB += !filters.B;
      EXPECT_EQ(filters.AEnabled, filters.A != nullptr);
      EXPECT_EQ(filters.BEnabled, filters.B != nullptr);
      EXPECT_EQ(filters.AReplacesMultisampling, filters.A != nullptr);

      const HRESULT used = Guard([&] {
        const auto resource = sim::Resource::Committed(
            *device, sim::TextureArgs(Format::R8G8B8A8Unorm, 8, 8), sim::PresentableHeap);
        sim::CommandList list(*device);
        sim::Transition(list, resource, RenderTarget, Common);
        list.Close();
        sim::CommandQueue queue(*device, QueueFlags::Graphics);
        queue.Execute(list);
      });
      EXPECT_EQ(used, S_OK);
      device.reset();
      EXPECT_THAT(sim::Ledger::TakeViolations(), testing::IsEmpty());
      EXPECT_EQ(sim::Ledger::OpenEntries(), heldBefore);
    }
  }
  EXPECT_GT(withoutA, 0u);
  EXPECT_GT(withoutB, 0u);
}

// Each runtime call and host allocation of a presentable resource's creation fails in turn. A
// failure inside a filter leaves the resource without that filter's record, and the record's
// objects are all released.
TEST(ImageFilters, AResourceWhoseRecordFailsIsNotFiltered) {
  TestDevice device(WithFilters(2, 2));
  const std::vector<std::string> heldBefore = sim::Ledger::OpenEntries();
  size_t withoutA = 0, withoutB = 0;
  for (const bool host : {false, true}) {
    for (size_t index = 0;; ++index) {
      SCOPED_TRACE(testing::Message() << (host ? "allocation " : "call ") << index);
      std::optional<sim::Resource> resource;
      HRESULT created = S_OK;
      const bool struck = FailedWhile(host, index, [&] {
        created = Guard([&] {
          resource = sim::Resource::Committed(device, sim::TextureArgs(Format::R8G8B8A8Unorm, 8, 8),
                                              sim::PresentableHeap);
        });
      });
      if (!struck) break;
      if (!resource) {
        EXPECT_EQ(created, E_OUTOFMEMORY);
        continue;
      }
      withoutA += !resource->Driver().AdaptiveFilterData;
      withoutB += !resource->Driver().SimpleFilterData;
      const size_t expected = (resource->Driver().AdaptiveFilterData ? 5 : 0) +
                              (resource->Driver().SimpleFilterData ? 2 : 0);
      const HRESULT used = Guard([&] {
        sim::CommandList list(device);
        sim::Transition(list, *resource, RenderTarget, Common);
        list.Close();
        sim::CommandQueue queue(device, QueueFlags::Graphics);
        EXPECT_EQ(sim::WorkTrace(queue.Execute(list)).Dispatches.size(), expected);
      });
      EXPECT_EQ(used, S_OK);
      resource.reset();
      EXPECT_THAT(sim::Ledger::TakeViolations(), testing::IsEmpty());
      EXPECT_EQ(sim::Ledger::OpenEntries(), heldBefore);
    }
  }
  EXPECT_GT(withoutA, 0u);
  EXPECT_GT(withoutB, 0u);
}

// The adaptive filter's own objects are made resident once, and each record's objects once, in
// three lists; the simple filter's record in one. A pending request is waited for, and a record
// gives up what it was given when its resource goes.
TEST(ImageFilters, AskForResidencyOnceAndWaitForIt) {
  struct Case {
    const char* Name;
    DeviceSetup Setup;
    size_t FirstClose, AnotherRecord;
  };
  const Case cases[] = {{"adaptive", WithFilters(2, 0), 4, 3}, {"simple", WithFilters(0, 1), 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestDevice device(c.Setup);
    const auto a = sim::Resource::Committed(device, sim::TextureArgs(Format::R8G8B8A8Unorm, 16, 16),
                                            sim::PresentableHeap);
    std::optional b = sim::Resource::Committed(
        device, sim::TextureArgs(Format::R8G8B8A8Unorm, 16, 16), sim::PresentableHeap);
    const auto close = [&](std::initializer_list<const sim::Resource*> used) {
      sim::Calls::Reset();
      sim::Calls::Fail("MakeResident", E_PENDING, 0, 100);
      sim::CommandList list(device);
      for (const sim::Resource* resource : used)
        sim::Transition(list, *resource, RenderTarget, Common);
      list.Close();
      const std::array counts{sim::Calls::Count("MakeResident"), sim::Calls::Count("WaitFromCpu")};
      sim::Calls::Reset();
      return counts;
    };
    // The second close of each shows what the recording of the passes asks for by itself.
    const auto firstOfA = close({&a}), againA = close({&a});
    const auto firstOfB = close({&*b}), againB = close({&*b});
    EXPECT_THAT((std::array{firstOfA[0] - againA[0], firstOfA[1] - againA[1]}),
                ElementsAre(c.FirstClose, c.FirstClose));
    EXPECT_THAT((std::array{firstOfB[0] - againB[0], firstOfB[1] - againB[1]}),
                ElementsAre(c.AnotherRecord, c.AnotherRecord));

    sim::Calls::Reset();
    b.reset();
    EXPECT_EQ(sim::Calls::Count("Evict"), c.AnotherRecord);
  }
}

// Lists that close on several threads share the resource's record, whose residency is asked once.
TEST(ImageFilters, ListsThatShareAResourceCloseOnSeveralThreads) {
  TestDevice device(WithFilters(2, 2));
  const auto resource = sim::Resource::Committed(
      device, sim::TextureArgs(Format::R8G8B8A8Unorm, 64, 64), sim::PresentableHeap);
  std::deque<sim::CommandList> lists;
  for (int i = 0; i < 4; ++i) {
    sim::Transition(lists.emplace_back(device), resource, RenderTarget, Common);
  }
  std::vector<std::thread> threads;
  for (sim::CommandList& list : lists) threads.emplace_back([&list] { list.Close(); });
  for (std::thread& thread : threads) thread.join();

  sim::CommandQueue queue(device, QueueFlags::Graphics);
  for (sim::CommandList& list : lists) {
    const sim::WorkTrace work(queue.Execute(list));
    EXPECT_EQ(work.Dispatches.size(), 5u + 2u);
  }
}

}  // namespace
}  // namespace TORVA::test
