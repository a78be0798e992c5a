/*
 * Runs copies, mostly on compute lists, and checks the dispatches and memory that result. A
 * CopyScene creates the resources and records the copies; ExecuteAndCheck then returns the traced
 * work, from which the tests read group counts, constants and surface states. The offsets and size
 * of a buffer copy decide the row of the kernel table, the row gives the element size of the
 * views, and the view widths give the group counts. The later tests look at the device's kernel
 * table and at copies made while driver calls fail.
 */
#include "blit/kernels/copy_kernels.h"
#include "descriptor/root_signature.h"
#include "device/internal_memory.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// The walkers' group counts, x, y and z, and the row that each bound.
std::vector<std::array<uint32_t, 3>> Groups(const sim::WorkTrace& work) {
  std::vector<std::array<uint32_t, 3>> groups;
  for (const sim::TracedDispatch& dispatch : work.Dispatches) {
    const hw::GpgpuWalker& walker = dispatch.Walker;
    groups.push_back(
        {walker.Get(walker.GroupsX), walker.Get(walker.GroupsY), walker.Get(walker.GroupsZ)});
  }
  return groups;
}

TEST(ComputeListCopy, BufferPassesFitTheirViews) {
  struct Case {
    const char* Name;
    uint64_t ToOffset, FromOffset, Size;
    uint32_t Row;
    std::vector<std::array<uint32_t, 3>> Groups;
    std::vector<uint32_t> Widths;  // Of each pass's views, less one.
  };
  // A group covers 16 elements of one line. In "aligned", 40000 bytes are 2500 elements of 16
  // bytes, so the width field holds 2499 and 157 groups are needed. In "odd", the offset of 1
  // forces single bytes: 65537 is 4 lines of 16384, each 1024 groups, and one byte left for a
  // second pass. In "dwords", 64 bytes are 16 elements, one group.
  const Case cases[] = {
      {"aligned", 0, 16, 40000, 76, {{157, 1, 1}}, {2499}},
      {"odd", 1, 0, 65537, 71, {{1024, 4, 1}, {1, 1, 1}}, {16383, 0}},
      {"dwords", 4, 8, 64, 73, {{1, 1, 1}}, {15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CopyScene scene(ComputeList);
    const sim::Resource& to = scene.Create(sim::BufferArgs(c.ToOffset + c.Size + 64));
    const sim::Resource& from = scene.Create(sim::BufferArgs(c.FromOffset + c.Size));
    scene.CopyBuffer(to, c.ToOffset, from, c.FromOffset, c.Size);
    const sim::WorkTrace work(scene.ExecuteAndCheck());
    EXPECT_EQ(Groups(work), c.Groups);
    for (size_t pass = 0; pass < work.Dispatches.size(); ++pass) {
      // The first constant is the view's offset from the bindless surface base, so the state must
      // be read with the bases in force at that dispatch.
      const hw::SurfaceState view = work.Dispatches[pass].State.Read<hw::SurfaceState>(
          work.Dispatches[pass].State.Bases.BindlessSurfaces + work.Dispatches[pass].Constants[0]);
      EXPECT_EQ(view.Get(view.WidthMinus1), c.Widths.at(pass));
      EXPECT_EQ(view.Get(view.Format),
                hw::DescribeFormat(CopyKernelRowAt(c.Row).ViewFormat).Surface);
    }
  }
}

TEST(ComputeListCopy, AVolumeIsCopiedSliceBySlice) {
  CopyScene scene(ComputeList);
  const sim::Resource& from = scene.Create(VolumeArgs(Format::R8G8B8A8Unorm, 20, 6, 5));
  const sim::Resource& to = scene.Create(VolumeArgs(Format::R8G8B8A8Unorm, 20, 6, 5));
  // The box is 18 x 5 x 3 texels from (2, 1, 1). Each of the 3 slices gets its own dispatch of 2 x
  // 5 groups, as 18 texels need two groups of 16. They land in slices 2 to 4, the last that a
  // depth of 5 has.
  scene.Copy(scene.ImageOf(to), scene.ImageOf(from), Box{2, 1, 1, 20, 6, 4}, 0, 0, 2);
  const sim::WorkTrace work(scene.ExecuteAndCheck());
  EXPECT_EQ(Groups(work), (std::vector<std::array<uint32_t, 3>>(3, {2, 5, 1})));
  // Destination x and y, two spares, the source's left and top, a spare, height and width.
  EXPECT_THAT(std::vector(work.Dispatches[0].Constants.begin() + 1,
                          work.Dispatches[0].Constants.begin() + 10),
              ElementsAre(0, 0, 0, 0, 2, 1, 0, 5, 18));
}

// Texels of the footprint's format, also where the other side is a buffer without one.
TEST(ComputeListCopy, AFootprintIntoABufferMovesTexelsOfItsFormat) {
  for (const QueueFlags queue : EveryList) {
    SCOPED_TRACE(ToUnderlying(queue));
    CopyScene scene(queue);
    const sim::Resource& from = scene.Create(sim::BufferArgs(4096));
    const sim::Resource& to = scene.Create(sim::BufferArgs(4096));
    const PlacedFootprint shape = sim::FootprintOf(Format::R32Uint, 8, 2);
    // Six texels of 4 bytes move. Left = 1 skips 4 bytes after the footprint's offset of 256, and
    // the destination's x of 16 counts texels too, so it means byte 64.
    sim::CopyTexture(scene.List, sim::Subresource(to), sim::Footprint(from, shape, 256),
                     Box{.Left = 1, .Right = 7, .Bottom = 1}, 16);
    scene.ExpectMoved(to.Address() + 16 * 4, from.Address() + 256 + 4, 6 * 4);
    scene.ExecuteAndCheck();
  }
}

TEST(ComputeListCopy, CreatesEachKernelOncePerDevice) {
  CopyScene scene(ComputeList);
  const sim::Resource& a = scene.Create(sim::BufferArgs(4096));
  const sim::Resource& b = scene.Create(sim::BufferArgs(4096));
  // Three equal copies at offsets divisible by 16 share row 76. The copy below starts at byte 1
  // and needs row 71.
  for (int i = 0; i < 3; ++i) scene.CopyBuffer(a, 16, b, 32, 1024);
  scene.CopyBuffer(a, 1, b, 0, 10);
  // A reference, so the checks after EnsureCopyKernel see the entries which that call fills in.
  auto& table = scene.Driver().GetDevice().InternalMemory->InternalCopyKernelTable;
  EXPECT_TRUE(table.RootSignatures[0]);
  EXPECT_FALSE(table.RootSignatures[1]);
  std::vector<size_t> made;
  for (size_t row = 0; row < table.Entries.size(); ++row) {
    if (table.Entries[row].PipelineState) made.push_back(row);
  }
  EXPECT_THAT(made, ElementsAre(71, 76));
  scene.ExecuteAndCheck();

  // What no copy selects: a row of its own, and the signature with a third view.
  const InternalPipeline unused = EnsureCopyKernel(scene.Driver().GetDevice(), 13, 1);
  EXPECT_EQ(unused.RootSignature.Area, table.RootSignatures[1].Area);
  EXPECT_EQ(unused.PipelineState.Area, table.Entries[13].PipelineState.Area);
  EXPECT_EQ(Required(unused.RootSignature)
                .Parameters()[0]
                .DescriptorTable.DescriptorRanges[0]
                .NumDescriptors,
            3u);
}

TEST(ComputeListCopy, SurvivesEveryFailure) {
  DeviceSetup setup;
  setup.Info.Features.ComputeEngine = true;
  // The callback creates its resources and list from the device it is given, so it relies on
  // nothing left by another run.
  SweepFailures(setup,
                [](TestDevice& device) {
                  const auto buffer = sim::Resource::Committed(device, sim::BufferArgs(64 * KiB));
                  const ResourceArgs args = sim::TextureArgs(Format::R16Float, 32, 8, {}, 2);
                  const auto a = sim::Resource::Committed(device, args);
                  const auto b = sim::Resource::Committed(device, args);
                  sim::CommandList list(device, {.Queue = ComputeList});
                  sim::CopyBuffer(list, {buffer}, {buffer, 128}, 100);
                  // Subresource 1 is the second mip, 16 x 4 texels, so the box ends exactly at its
                  // bottom edge.
                  sim::CopyTexture(list, sim::Subresource(a, 1), sim::Subresource(b, 1),
                                   Box{1, 1, 0, 9, 4, 1});
                  sim::CopyTexture(
                      list, sim::Footprint(buffer, sim::FootprintOf(Format::R16Float, 32, 8)),
                      sim::Subresource(a));
                  sim::CopyResource(list, a, b);
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
