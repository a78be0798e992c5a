// The vendor extension's records: how they are answered, and what creation makes of them.

#include "resource/extension_channel.h"

#include <gmock/gmock.h>

#include <thread>

#include "device/pending_extension.h"
#include "resource/resource.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using sim::ExtensionCall;

// Reads the slot afresh at each call and gives the function code of the calling thread's pending
// record, or nothing when the slot is empty, so that a test can compare it with a plain number.
std::optional<uint32_t> PendingFunction() {
  const auto record = PendingExtension::Current();
  return record ? std::optional(ToUnderlying(record->Function())) : std::nullopt;
}

// Device must stay declared before Channel: the channel is built from it, and members are
// destroyed in reverse order.
class ExtensionChannelTest : public testing::Test {
 protected:
  static constexpr ResourceArgs Texture = sim::TextureArgs(Format::R8G8B8A8Unorm, 256, 256);
  static constexpr GpuAddress FreeAddress = 0x2000'0000'0000;

  // The runtime's own size query would step through a batch record.
  sim::Resource Create(const ResourceArgs& args = Texture) {
    return sim::Resource::Committed(Device, args, {.ByteSize = 4096});
  }

  TestDevice Device{{.Info = CompressionInfo()}};
  // The 512 bytes are a limit that the tests rely on: a record of 513 bytes is refused in
  // SizeRules and stays unanswered in MalformedRecordsStayUntouched.
  sim::ExtensionChannel Channel{Device, 512};
};

TEST_F(ExtensionChannelTest, SizeRules) {
  // Functions 7 and 20016 have a size that follows from their count: 36 + 2 * 64 = 164 and 36 + 2
  // * 24 = 84. The count of 1 << 26 guards the arithmetic: times 64 it is 2^32, which wraps to 0
  // in 32 bits and would make a size of 36 look right.
  const struct {
    uint32_t Function, Size, Count;
    HRESULT Expected;
  } cases[] = {
      {2, 312, 0, S_OK},
      {2, 311, 0, E_OUTOFMEMORY},
      {2, 513, 0, E_OUTOFMEMORY},
      {5, 68, 0, S_OK},
      {5, 69, 0, E_OUTOFMEMORY},
      {7, 164, 2, S_OK},
      {7, 165, 2, E_OUTOFMEMORY},
      {7, 36, 1u << 26, E_OUTOFMEMORY},
      {9, 48, 0, E_INVALIDARG},
      {17, 48, 0, S_OK},
      {19, 48, 0, E_INVALIDARG},
      {10000, 136, 0, S_OK},
      {10010, 48, 0, E_INVALIDARG},
      {10021, 48, 0, S_OK},
      {20003, 0, 0, S_OK},
      {20005, 48, 0, E_OUTOFMEMORY},
      {20009, 48, 0, E_INVALIDARG},
      {20016, 84, 2, S_OK},
  };
  const sim::ExtensionChannel earlier(Device);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Function 4 is armed first so that both outcomes show in the slot: an accepted record
    // replaces it, and a refused one leaves the 4 in place.
    earlier.Send(ExtensionCall(4, 72, "FUNC"));
    EXPECT_EQ(Channel.Send(ExtensionCall(c.Function, c.Size).Set(32, c.Count)), c.Expected);
    EXPECT_EQ(PendingFunction(), c.Expected == S_OK ? c.Function : 4);
  }
}

TEST_F(ExtensionChannelTest, MalformedRecordsStayUntouched) {
  // A wrong tag, an overwritten first word, a size one byte below the two accepted capability
  // queries (108 and 384) and a size beyond the buffer leave the result field as it was. That
  // differs from a refusal, which writes an error.
  for (const ExtensionCall& call : {ExtensionCall(18, 48, "FU03"), ExtensionCall(0, 48).Set(0, 18),
                                    ExtensionCall(18, 384).Set(0, 0), ExtensionCall(0, 383),
                                    ExtensionCall(0, 107, "FUNC"), ExtensionCall(0, 513)}) {
    EXPECT_EQ(Channel.Send(call), ExtensionCall::Unanswered);
  }
  // Arguments start at byte 32, so 31 bytes cannot hold even the part before them. The record is
  // written and the buffer unmapped without reading a result; what counts is that nothing becomes
  // pending.
  const sim::ExtensionChannel tiny(Device, 31);
  tiny.Write(ExtensionCall(20003, 0));
  tiny.Buffer().Unmap();
  EXPECT_EQ(PendingFunction(), std::nullopt);
  EXPECT_EQ(Guard([&] { sim::ExtensionChannel(Device, 4 * GiB); }), E_OUTOFMEMORY);
}

TEST_F(ExtensionChannelTest, CapabilityReplies) {
  using Words = std::array<uint32_t, 6>;
  constexpr Words Gpu{1300, 300, 33, 96, 28, 24};
  const sim::ExtensionChannel other(Device);

  // The second channel arms function 18 before both queries, which shows how they differ: the
  // 108-byte form empties the slot, and the 384-byte form leaves 18 pending.
  other.Send(ExtensionCall(18, 48));
  EXPECT_EQ(Channel.Send(ExtensionCall(0, 108, "FUNC").Set(32, 7)), S_OK);
  // The 7 was sent in this word and comes back unchanged; the reply proper begins in the word
  // after it.
  EXPECT_EQ((Channel.Read<std::array<uint32_t, 3>>(32)), (std::array{7u, 0x04010002u, 1001024u}));
  EXPECT_EQ(Channel.Read<Words>(44), Gpu);
  EXPECT_EQ(PendingFunction(), std::nullopt) << "the first query clears the slot";

  other.Send(ExtensionCall(18, 48));
  EXPECT_EQ(Channel.Send(ExtensionCall(0, 384).Set(40, 7)), S_OK);
  EXPECT_EQ((Channel.Read<std::array<uint32_t, 4>>(40)), (std::array{7u, 3u, 4u, 1u}));
  EXPECT_EQ(Channel.Read<uint32_t>(68), 1001024u);
  // The text has 13 characters, so the 14 bytes read here include its terminator.
  EXPECT_STREQ((Channel.Read<std::array<char, 14>>(72).data()), "12.0.100.1024");
  EXPECT_EQ(Channel.Read<Words>(104), Gpu);
  EXPECT_EQ(PendingFunction(), 18u);

  TestDevice listed({.Info = InfoWith([](AdapterInfo& info) { info.DeviceId = 0x1'7A11; })});
  const sim::ExtensionChannel channel(listed);
  channel.Send(ExtensionCall(0, 384));
  // These words depend on the adapter: this one answers 4, 6, 0 where the fixture's answers 3, 4,
  // 1.
  EXPECT_EQ((channel.Read<std::array<uint32_t, 3>>(44)), (std::array{4u, 6u, 0u}));
}

TEST_F(ExtensionChannelTest, RecordBelongsToItsThreadAndDiesWithItsHeap) {
  std::optional<sim::ExtensionChannel> channel(Device);
  channel->Send(ExtensionCall(18, 48));
  // The record is armed on the main thread, but the heap is destroyed on this one. The main
  // thread's slot must still read as empty afterwards, so a record may not outlive its heap
  // whichever thread releases it. Joining at once keeps the captured reference valid and the two
  // threads from overlapping.
  std::jthread([&] {
    EXPECT_EQ(PendingFunction(), std::nullopt);
    channel.reset();
  }).join();
  EXPECT_EQ(PendingFunction(), std::nullopt);
}

TEST_F(ExtensionChannelTest, ReservesAnAddressAndPlacesAHeapThere) {
  // The upper 16 bits of the address are filled with ones on purpose. The heaps below land on the
  // plain FreeAddress, so those bits must be dropped before the reservation.
  const auto reserve =
      ExtensionCall(10020, 48).Set(32, FreeAddress | 0xFFFFull << 48).Set(40, uint64_t{1 * MiB});
  // E_PENDING from the reservation is not an error: the record must still report S_OK.
  sim::Calls::Fail("ReserveGpuVirtualAddress", E_PENDING);
  EXPECT_EQ(Channel.Send(reserve), S_OK);
  EXPECT_EQ(PendingFunction(), 10020u);
  EXPECT_EQ(Channel.Send(reserve), E_OUTOFMEMORY) << "it is taken";
  EXPECT_EQ(PendingFunction(), std::nullopt);

  // Two functions carry the address, at byte 40 and at byte 64. One creation uses the record up.
  // The created heap is a temporary that dies within its statement, which leaves the address free
  // for the second round.
  for (const ExtensionCall& place : {ExtensionCall(10021, 48).Set(40, FreeAddress),
                                     ExtensionCall(10002, 76).Set(64, FreeAddress)}) {
    Channel.Send(place);
    EXPECT_EQ(Create().Address(), FreeAddress);
    EXPECT_EQ(PendingFunction(), std::nullopt);
  }
  // Without an address the creation finds one by itself, and the record is used up all the same.
  Channel.Send(ExtensionCall(10021, 48));
  EXPECT_NE(Create().Address(), 0u);
  EXPECT_EQ(PendingFunction(), std::nullopt);
  // The reservation made above still belongs to the test after the heaps are gone.
  Device.Memory.Free(FreeAddress, 1 * MiB);
}

// A reservation is the application's from the moment that the record reports success, and the
// application frees it. One that reports failure leaves nothing reserved, also when the paging
// queue was busy and the wait for it failed.
TEST(ExtensionReservations, SurviveEveryFailure) {
  constexpr GpuAddress Address = 0x2000'0000'0000;
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "a busy paging queue" : "an idle paging queue");
    SweepFailures({},
                  [&](TestDevice& device) {
                    device.DefersPaging = busy;
                    const sim::ExtensionChannel channel(device, 512);
                    const HRESULT reserved = channel.Send(
                        ExtensionCall(10020, 48).Set(32, Address).Set(40, uint64_t{1 * MiB}));
                    // The range is given back before anything can throw, because after S_OK nobody
                    // else frees it.
                    if (reserved == S_OK) device.Memory.Free(Address, 1 * MiB);
                    ThrowIfFailed(reserved);
                    // ThrowIfFailed lets other success codes through; this check admits S_OK
                    // alone.
                    EXPECT_EQ(reserved, S_OK);
                  },
                  // The layout library's failures are worked around.
                  {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
  }
}

TEST_F(ExtensionChannelTest, OverridesTheFormatAndStaysArmed) {
  ResourceArgs readable = Texture;
  readable.Flags = ResourceFlags::ShaderReadable;
  // One record serves the three creations that follow. Setting word 40 matters only for a
  // shader-readable resource: the plain texture takes the new format but not the ExtensionLayout
  // flag.
  Channel.Send(ExtensionCall(5, 68).Set(40, 1).Set(48, 133));
  EXPECT_EQ(Create().Driver().Desc.Format, Format{133});
  EXPECT_FALSE(Create().Driver().Main.LayoutResource->Has(InfoFlags::ExtensionLayout));
  EXPECT_TRUE(Create(readable).Driver().Main.LayoutResource->Has(InfoFlags::ExtensionLayout));

  Channel.Send(ExtensionCall(5, 68).Set(48, 189));
  EXPECT_TRUE(Create().Driver().Has(AuxMask::SamplerFeedback));

  Channel.Send(ExtensionCall(5, 68).Set(48, 134));
  EXPECT_EQ(Guard([&] { Create(); }), E_INVALIDARG);
}

TEST_F(ExtensionChannelTest, OptionsServeOneCreation) {
  // The count is a 16-bit value at byte 56, hence the size of 58. The first creation takes 4 mip
  // levels and loses its compression; the second gets the texture's own settings back.
  Channel.Send(ExtensionCall(20002, 58).Set(40, 1).Set(48, 1).Set(56, uint16_t{4}));
  const auto first = Create(), second = Create();
  EXPECT_EQ(first.Driver().Desc.MipLevels, 4);
  EXPECT_FALSE(first.Driver().Has(AuxMask::Compression));
  EXPECT_EQ(second.Driver().Desc.MipLevels, 1);
  EXPECT_TRUE(second.Driver().Has(AuxMask::Compression));

  const sim::ExtensionChannel tooShortForTheCount(Device, 56);
  // The record asks for a mip count but ends at byte 56, where the count would begin. The count
  // then reads as 0 and the creation goes on.
  tooShortForTheCount.Send(ExtensionCall(20002, 56).Set(40, 1));
  EXPECT_EQ(Create().Driver().Desc.MipLevels, 0);
}

TEST_F(ExtensionChannelTest, CreationTakesTheBatchEntryThatQueriesHaveReached) {
  // The entries start at byte 36 and take 24 bytes, so 36 + 24 + 16 = 76 is a word of the second
  // entry. Only that entry turns compression off, which tells the two apart.
  const auto batch = ExtensionCall(20016, 84).Set(32, 2).Set(36 + 24 + 16, 1);
  Channel.Send(batch);
  // The query moves the batch on to its second entry. Create gives a byte size and so makes no
  // query that would move it again; without this line, as in the second half, creation takes the
  // first entry.
  sim::QueryAllocation(Device, Texture);
  EXPECT_FALSE(Create().Driver().Has(AuxMask::Compression));
  EXPECT_EQ(PendingFunction(), std::nullopt);

  Channel.Send(batch);
  EXPECT_TRUE(Create().Driver().Has(AuxMask::Compression));
}

TEST_F(ExtensionChannelTest, CopyFromAnExtensionHeapIsACall) {
  const Resource* const source = &Channel.Buffer().Driver();
  uint64_t value = ~0ull;
  // A copy from an ordinary resource is no call: the function returns false, and the caller has to
  // carry out the copy.
  EXPECT_FALSE(HandleExtensionCopy(&Create().Driver(), value));

  Device.Driver().ExtensionWord = 5;
  for (const auto& [function, result] :
       {std::pair{20008u, E_OUTOFMEMORY}, {18u, E_INVALIDARG}, {20009u, S_OK}}) {
    // The record is 40 bytes long: 32 before the arguments and the 64-bit value 42. The value
    // reaches the caller only with S_OK; after the two refusals it is still all ones.
    Channel.Write(ExtensionCall(function, 40).Set(32, uint64_t{42}));
    EXPECT_TRUE(HandleExtensionCopy(source, value));
    EXPECT_EQ(Channel.Result(), result);
    EXPECT_EQ(value, result == S_OK ? 42 : ~0ull);
  }
  EXPECT_EQ(Device.Driver().ExtensionWord, 0u);

  Channel.Write(ExtensionCall(20009, 40, "FU03"));
  // A wrong tag gives no result in the record: the call throws, and Guard turns that into the
  // error code.
  EXPECT_EQ(Guard([&] { HandleExtensionCopy(source, value); }), E_INVALIDARG);
}

TEST(ExtensionArming, SurvivesEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  const sim::DescriptorHeap samplers(device, DescriptorHeapType::Sampler, 1);
                  const sim::ExtensionChannel channel(device);
                  ThrowIfFailed(channel.Send(sim::ExtensionCall(10003, 48).Set(40, 1u)));
                  // The sampler is written while function 10003 is armed, so that the sweep also
                  // covers failures on that path.
                  samplers.Write(0, sim::DefaultSampler);
                  ThrowIfFailed(channel.Send(sim::ExtensionCall(0, 384)));
                },
                // The layout library's failures are worked around.
                {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
