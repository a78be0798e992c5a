// Tile mappings, by the memory that the tiles then show and by their place in the queue's work.

#include "resource/heap.h"
#include "resource/resource.h"
#include "sim/layout/layout_script.h"
#include "tests/queue/queue_fixture.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

// The members are built in the order of their declaration, and the device has to come first
// because the queue, the heap and the buffer are all made on it. They are destroyed in reverse, so
// the device also goes last.
struct Tiles {
  explicit Tiles(const AdapterInfo& info = sim::DefaultAdapterInfo(), uint32_t count = 4)
      : Device({.Info = info}),
        Buffer(sim::Resource::Reserved(Device, sim::BufferArgs(uint64_t{count} * TileSize))) {}

  // The tile of the heap that each of a resource's first four tiles shows, or -1.
  std::vector<int> Backing(const sim::Resource& reserved) const {
    std::vector<int> tiles;
    for (uint32_t tile = 0; tile < 4; ++tile) {
      const auto memory = Device.Memory.Resolve(reserved.Address() + tile * TileSize);
      // The number comes from the distance between two CPU pointers, so it means something only
      // for memory that belongs to this heap.
      tiles.push_back(memory.empty() ? -1
                                     : int((memory.data() - Heap.Contents().data()) / TileSize));
    }
    return tiles;
  }

  TestDevice Device;
  sim::CommandQueue Queue{Device};
  sim::Resource Heap = sim::Resource::Heap(Device, 8 * TileSize);
  sim::Resource Buffer;
};

// The mappings travel in a batch of the queue. The first flag chooses between address updates from
// user mode and an escape, and the second makes the batch wait for those updates.
AdapterInfo InBatchInfo(bool inUserMode, bool fenced = false) {
  return InfoWith([&](AdapterInfo& info) {
    info.Features.TileMappingInBatch = true;
    info.Features.TileMappingInUserMode = inUserMode;
    info.Workarounds.FenceBatchedTileMappings = fenced;
  });
}

TEST(TileMappings, MapUnmapAndCopyBetweenASignalAndAWait) {
  for (const bool hardwareQueues : {false, true}) {
    Tiles tiles(WithMode(sim::DefaultAdapterInfo(), hardwareQueues));
    sim::CommandQueue& queue = tiles.Queue;
    // The mapping starts at tile 2 of the heap, so the four tiles of the buffer show 2 to 5.
    queue.MapTiles(tiles.Buffer, tiles.Heap, 2);
    EXPECT_EQ(tiles.Backing(tiles.Buffer), (std::vector{2, 3, 4, 5}));
    EXPECT_EQ(InWords(queue.Operations), (Texts{"signal render 1", "wait render 2"}));

    // An update follows the engine of the latest work, and a copy stays on the first engine.
    queue.Execute(TaggedList(tiles.Device, 1, {PipelineKind::CopyEngine}));
    // Without coordinates the ranges run on from the first tile: one is skipped and keeps 2, one
    // is unmapped, and two share tile 7 of the heap.
    const TileRangeKind kinds[] = {TileRangeKind::Skip, TileRangeKind::Null,
                                   TileRangeKind::ReuseSingleTile};
    const uint32_t starts[] = {0, 0, 7}, counts[] = {1, 1, 2};
    queue.Check(QueueDdi::UpdateTileMappings, tiles.Buffer, 1, nullptr, nullptr,
                tiles.Heap.HeapHandle(), 3, kinds, starts, counts, 0);
    EXPECT_EQ(tiles.Backing(tiles.Buffer), (std::vector{2, -1, 7, 7}));
    // The fence values go on from the last update, 1 and 2, even though the engine has changed.
    EXPECT_EQ(InWords(queue.Operations), (Texts{"signal copy 3", "wait copy 4"}));

    const auto other = sim::Resource::Reserved(tiles.Device, tiles.Buffer.Args());
    const TiledResourceCoordinate to{1}, from{0};
    const TileRegionSize size{3};
    queue.Check(QueueDdi::CopyTileMappings, other, &to, tiles.Buffer, &from, &size, 0);
    // Three tiles move up by one, so 2, -1 and 7 land on tiles 1 to 3. An unmapped source tile
    // unmaps its destination, and tile 0 was not part of the copy.
    EXPECT_EQ(tiles.Backing(other), (std::vector{-1, 2, -1, 7}));
    EXPECT_EQ(InWords(queue.Operations), (Texts{"signal render 5", "wait render 6"}));
  }
}

TEST(TileMappings, AFullBufferIsFlushedBeforeItTakesMore) {
  sim::LayoutScript script;
  Tiles tiles(sim::DefaultAdapterInfo(), 2048);
  const TileRangeKind kind = TileRangeKind::ReuseSingleTile;
  // A single range needs no count and then covers the whole buffer. Reusing one tile gives an
  // operation for each of the 2048 tiles, since the memory behind them is not contiguous.
  tiles.Queue.Check(QueueDdi::UpdateTileMappings, tiles.Buffer, 1, nullptr, nullptr,
                    tiles.Heap.HeapHandle(), 1, &kind, nullptr, nullptr, 0);
  // Two pairs show that the operations went out in two portions, each with its own signal and
  // wait.
  EXPECT_EQ(InWords(tiles.Queue.Operations),
            (Texts{"signal render 1", "wait render 2", "signal render 3", "wait render 4"}));
  ASSERT_EQ(script.AddressOperations.size(), 2048u);
  const GpuAddress last = tiles.Buffer.Address() + 2047 * TileSize;
  // The last operation must be for the last tile, 2047, so the flush in between lost nothing at
  // the end.
  EXPECT_EQ(script.AddressOperations.back().Map.Address, last);
}

TEST(TileMappings, TheCallbackServesBothBuffersAndWholeLayouts) {
  sim::LayoutScript script;
  Tiles tiles;
  Device& device = tiles.Device.Driver();
  UpdateFence fence;
  fence.Create(device.Callbacks);
  // The updates are built by hand on the first context, with a fence of their own, so the callback
  // can be called without a queue operation around it.
  const auto updates = std::make_unique<AddressUpdates>(
      device, tiles.Device.Kernel.Contexts()[0].Request.hContext, fence);
  const auto send = [&](RlmTileRequest request, uint32_t subKind = 19) {
    request.Kind = 2;
    request.SubKind = subKind;
    request.Queue = &tiles;
    const RlmTileCallbackContext context{&device, &request, sizeof request};
    return sim::CallDriver(device.TileCallback, 0, &context, updates.get());
  };
  // The second argument selects one of the two buffers and also the heap tile to map. The tile
  // that a mapping finally shows therefore tells which buffer it came through.
  const auto map = [&](uint64_t offset, uint64_t buffer) {
    return RlmTileRequest{.Operation = RlmTileRequest::Code::Map,
                          .Map = {tiles.Heap.DriverHeap().Memory.Handle, buffer * TileSize,
                                  tiles.Buffer.Address(), 4 * TileSize, offset, TileSize, buffer}};
  };

  // A wrong kind of request and a buffer beyond the second are failures, whereas the unknown
  // operation below is accepted and ignored.
  EXPECT_EQ(send(map(0, 0), 18), E_FAIL);
  EXPECT_EQ(send(map(0, 2)), E_FAIL);
  EXPECT_EQ(send({.Operation = RlmTileRequest::Code{5}}), S_OK);
  // The first offset is just past the four tiles. The second is so large that adding the tile's
  // size wraps to zero, which a plain check of the end would let through. Both answer S_OK but add
  // no operation.
  for (const uint64_t beyond : {uint64_t{4} * TileSize, uint64_t{0} - TileSize})
    EXPECT_EQ(send(map(beyond, 0)), S_OK);
  // Buffer 1 is filled before buffer 0, both for the first tile. That the tile ends up showing 1
  // means that the flush applies buffer 0 first, whatever the order of the calls.
  EXPECT_EQ(send(map(0, 1)), S_OK);
  EXPECT_EQ(send(map(0, 0)), S_OK);
  updates->Flush();
  EXPECT_EQ(script.AddressOperations.size(), 2u);
  EXPECT_EQ(tiles.Backing(tiles.Buffer), (std::vector{1, -1, -1, -1}));
  // One signal and one wait enclose both buffers. Each of the two takes a fence value of its own,
  // so the wait is for 3 and not for 2.
  EXPECT_EQ(InWords(tiles.Device.Gpu.TakeLog()), (Texts{"signal render 1", "wait render 3"}));

  RlmLayout* const layout = device.Layout().CreateLayout(RlmBufferRecord(TileSize, {}));
  const size_t reservations = sim::Ledger::Count(sim::ReservationEntry);
  EXPECT_EQ(send({.Operation = RlmTileRequest::Code::MapWhole, .Whole = layout}), S_OK);
  // Mapping a whole layout reserves a range of addresses for it, which must lie in the part set
  // aside for tiled resources.
  EXPECT_EQ(sim::Ledger::Count(sim::ReservationEntry), reservations + 1);
  EXPECT_GE(layout->Address(), device.Info().AddressRanges.Tiled.Base);
  EXPECT_EQ(send({.Operation = RlmTileRequest::Code::UnmapWhole, .Whole = layout}), S_OK);
  // The layout was created here and not by a resource, so the test has to destroy it, after its
  // range has been unmapped.
  device.Layout().DestroyLayout(layout);
}

TEST(TileMappings, MayBeCarriedByABatchOfTheQueue) {
  const Texts batch{"wait render 1", "submit render", "signal render 2"};
  const struct {
    AdapterInfo Info;
    size_t Escapes;
    Texts BeforeBatch;
  } cases[] = {{InBatchInfo(false), 1, {}},
               {InBatchInfo(true), 0, {"signal render 1"}},
               {InBatchInfo(true, true), 0, {"signal render 1", "wait render 2"}}};
  // Each case is copied, because its expected words are completed with the part that the cases
  // have in common.
  for (auto [info, escapes, expected] : cases) {
    Tiles tiles(info);
    // Setting up the device makes calls too, so counting starts afresh just before the mapping.
    sim::Calls::Reset();
    tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);
    expected.insert(expected.end(), batch.begin(), batch.end());
    EXPECT_EQ(InWords(tiles.Queue.Operations), expected);
    EXPECT_EQ(sim::Calls::Count("Escape"), escapes);
    // The simulated escape maps nothing, so the last tile stays empty there. Updates from user
    // mode do take effect, and tile 3 shows tile 3.
    EXPECT_EQ(tiles.Backing(tiles.Buffer)[3], escapes ? -1 : 3);
  }
}

TEST(TileMappings, TheLibraryFlushesInTheFormOfTheEngineThatRunsTheBatch) {
  Tiles tiles(InBatchInfo(false));
  // The escape comes while the library is at work, and flushes as the library would.
  tiles.Device.KernelCallbacks.Set(
      KernelCallback::Escape, [](RuntimeHandle, const D3DDDICB_ESCAPE* escape) {
        // The request carries the queue that the library was given, and the flush is written into
        // the batch through it.
        LayoutCommandCallbacks::EmitSingleFlush(
            static_cast<RlmTileRequest*>(escape->pPrivateDriverData)->Queue);
        return S_OK;
      });
  const auto flushes = [&] {
    const sim::GpuOperation batch = Submissions(tiles.Queue).at(0);
    return std::tuple(batch.Node, batch.Commands.Ran.Count<hw::FlushDw>(),
                      batch.Commands.Ran.Count<hw::PipeControl>());
  };

  // Work on the copy engine comes first, so that the update follows it there. Without it both
  // halves of the test would run on the render engine.
  tiles.Queue.Execute(TaggedList(tiles.Device, 1, {PipelineKind::CopyEngine}));
  tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);
  // The copy engine gets a FlushDw and the render engine below a PipeControl, and neither batch
  // may contain the other's form.
  EXPECT_THAT(flushes(), testing::FieldsAre(NodeOrdinal::Copy, 1, 0));

  const TiledResourceCoordinate to{1}, from{0};
  const TileRegionSize size{1};
  tiles.Queue.Check(QueueDdi::CopyTileMappings, tiles.Buffer, &to, tiles.Buffer, &from, &size, 0);
  EXPECT_THAT(flushes(), testing::FieldsAre(NodeOrdinal::Render, 0, 1));
}

TEST(TileMappings, ABatchIsNotWrittenOverWhileTheGpuMayReadIt) {
  Tiles tiles(InBatchInfo(false));
  // Creating the queue has already submitted a batch, and its address is where the buffer for
  // batches begins.
  const GpuAddress start = Submissions(tiles.Queue).at(0).Start;
  // While the GPU is held the first mapping's batch stays unread, so the second has to go behind
  // it.
  tiles.Device.Gpu.Hold();
  tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);
  tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);
  tiles.Device.Gpu.Resume();
  tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);

  std::vector<GpuAddress> starts;
  for (const sim::GpuOperation& batch : Submissions(tiles.Queue)) starts.push_back(batch.Start);
  // The second batch lies 12 bytes further on. After the GPU has caught up, the third may start at
  // the beginning again.
  EXPECT_EQ(starts, (std::vector{start, start + 12, start}));
}

// Several samples make this target need auxiliary surfaces, which a buffer does not have.
constexpr ResourceArgs MultisampledTarget =
    sim::WithLayout(sim::Multisampled(sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 128, 128), 4),
                    TextureLayout::UndefinedSwizzle);

TEST(TileMappings, AuxiliarySurfacesGetOneTableAndCompressedOnesTheirEntries) {
  sim::LayoutScript script;
  Tiles tiles(InfoWith([](AdapterInfo& info) { info.Features.Compression = true; }));
  tiles.Queue.MapTiles(tiles.Buffer, tiles.Heap);
  EXPECT_FALSE(tiles.Buffer.Driver().Backing);

  const auto target = sim::Resource::Reserved(tiles.Device, MultisampledTarget);
  tiles.Queue.MapTiles(target, tiles.Heap);
  // The second mapping finds the table in place but has to wait until it is resident.
  sim::Calls::Fail("MakeResident", E_PENDING);
  tiles.Queue.MapTiles(target, tiles.Heap);
  ASSERT_TRUE(target.Driver().Backing);
  const sim::Allocation table = tiles.Device.Memory.Find(target.Driver().Backing->Memory.Handle);
  EXPECT_EQ(table.Memory.size(), TileSize);
  // Two mappings made the one table resident twice, so the count is 2 while the size is still a
  // single tile.
  EXPECT_EQ(table.Residency, 2u);
  EXPECT_TRUE(Submissions(tiles.Queue).empty());

  // Up to here the target was uncompressed and mapping it submitted nothing. Setting the flag by
  // hand switches the same resource over, so the next mapping has compression entries to write.
  target.Driver().Main.LayoutResource->SetInfoFlags(InfoFlags::RenderCompressed,
                                                    InfoFlags::RenderCompressed);
  script.CompressionUpdates.clear();
  tiles.Queue.MapTiles(target, tiles.Heap);
  EXPECT_EQ(Submissions(tiles.Queue).size(), 1u);
  ASSERT_EQ(script.CompressionUpdates.size(), 1u);
  const RlmCompressionUpdate& update = script.CompressionUpdates[0];
  // The entries are written by commands in the queue's batch and not at once by the CPU, so the
  // update names a queue and is not immediate.
  EXPECT_TRUE(update.Queue && update.Address == target.Address() && update.Map &&
              !update.Immediate);
}

TEST(TileMappings, ReportBadArgumentsAndEveryFailure) {
  {
    // The script is confined to this block, so that the sweep below runs with a library that
    // accepts page tables.
    const sim::LayoutScript script({.DeclinesPageTables = true});
    Tiles tiles;
    const auto update = [&](D3D10DDI_HRESOURCE resource, uint32_t rangeCount) {
      return Guard([&] {
        tiles.Queue.Check(QueueDdi::UpdateTileMappings, resource, 1, nullptr, nullptr,
                          tiles.Heap.HeapHandle(), rangeCount, nullptr, nullptr, nullptr, 0);
      });
    };
    EXPECT_EQ(update({}, 1), E_INVALIDARG);
    // Two ranges without kinds or counts cannot be told apart. A single one may omit them, so the
    // last call gets past the checks and fails only in the library.
    EXPECT_EQ(update(tiles.Buffer, 2), E_INVALIDARG);
    EXPECT_EQ(update(tiles.Buffer, 1), E_FAIL);
    EXPECT_EQ(Guard([&] {
                tiles.Queue.Check(QueueDdi::CopyTileMappings, tiles.Buffer, nullptr, {}, nullptr,
                                  nullptr, 0);
              }),
              E_INVALIDARG);
  }
  // Batches, updates from user mode, the fence and compression are combined here, so the sweep
  // passes through the steps of all of them.
  AdapterInfo info = InBatchInfo(true, true);
  info.Features.Compression = true;
  SweepFailures({.Info = info},
                [](TestDevice& device) {
                  sim::CommandQueue queue(device);
                  const auto mapped = sim::Resource::Reserved(device, MultisampledTarget);
                  queue.MapTiles(mapped, sim::Resource::Heap(device, 8 * TileSize));
                  const auto copy = sim::Resource::Reserved(device, MultisampledTarget);
                  const TiledResourceCoordinate to{0}, from{0};
                  const TileRegionSize size{1};
                  queue.Check(QueueDdi::CopyTileMappings, copy, &to, mapped, &from, &size, 0);
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL}, .Tolerated = {"RlmCreateLayout"}});
}

}  // namespace
}  // namespace TORVA::test
