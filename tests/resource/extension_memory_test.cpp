// The buffer that a device shares with an outside component, against a double of that component.

#include <gmock/gmock.h>

#include "ddi/device/extension_memory_ddis.h"
#include "resource/extension_memory_context.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using Entries = DdiDeviceExtensionMemory;

// Holds a copy of the last request that reached the double. It lives at namespace scope because
// the double's entries capture nothing.
SharedBufferDispatch lastDispatch;

constexpr uint32_t ComponentElementSize = 48;
constexpr uint64_t ComponentRegistration = 0xABC;

// The entries report success as 0 and failure as another value. Three of them ask StandInCall by
// name whether to fail, which lets a test or a sweep fail them singly; Dispatch always succeeds.
const ExtensionComponent ComponentDouble = [] {
  ExtensionComponent component{.Context = 0xC0};
  component.Entries.Set(ComponentEntry::QuerySize,
                        [](SharedSizeKind kind, uint32_t* size, uint32_t element) -> uint32_t {
                          *size =
                              kind == SharedSizeKind::Element ? ComponentElementSize : element + 16;
                          // The size is written even when the call fails, so the caller has to go
                          // by the result and not by the output.
                          return sim::StandInCall("QuerySize").Fails();
                        });
  component.Entries.Set(ComponentEntry::RegisterBuffer,
                        [](auto*, uint64_t* handle, auto) -> uint32_t {
                          // Here a failure leaves the handle unwritten, unlike in the two entries
                          // that fill their output first.
                          if (sim::StandInCall("RegisterBuffer").Fails()) return 1;
                          *handle = ComponentRegistration;
                          return 0;
                        });
  component.Entries.Set(ComponentEntry::CreateHandle,
                        [](uint64_t context, uint32_t timeout, uint64_t* handle) -> uint32_t {
                          *handle = context + timeout;
                          // The sum lets a test see both inputs in the handle: 0xC0 + 30000 shows
                          // the context and the timeout that were passed.
                          return sim::StandInCall("CreateHandle").Fails();
                        });
  component.Entries.Set(ComponentEntry::Dispatch, [](const SharedBufferDispatch* dispatch) {
    lastDispatch = *dispatch;
    return 0u;
  });
  return component;
}();

// The component and its capabilities have to be in place before Enable, which answers
// E_ACCESSDENIED without them.
void EnableComponent(TestDevice& device) {
  device.Driver().ExtensionContext.Component = &ComponentDouble;
  device.Driver().ExtensionContext.Capabilities = 1;
  ThrowIfFailed(Entries::Enable(device.Handle(), 1));
}

TEST(ExtensionMemory, RefusesUntilEnabledAndWhatCannotBeBuilt) {
  TestDevice device;
  ExtensionMemoryArgs args{.ElementCount = 1};
  EXPECT_EQ(Entries::Enable(device.Handle(), 1), E_ACCESSDENIED);
  EXPECT_EQ(Entries::Create(device.Handle(), &args), E_ACCESSDENIED);

  EnableComponent(device);
  args = {.MustBeZero = 1};
  EXPECT_EQ(Entries::Create(device.Handle(), &args), E_INVALIDARG);
  // With the double an element takes 48 + 16 = 64 bytes, so 1 << 26 elements fill exactly 4 GiB
  // and one more goes beyond it.
  args = {.ElementCount = (1u << 26) + 1};
  EXPECT_EQ(Entries::Create(device.Handle(), &args), E_OUTOFMEMORY);
}

TEST(ExtensionMemory, SharesABufferAndHandsRequestsOn) {
  TestDevice device;
  EnableComponent(device);
  ExtensionMemoryArgs args{.ElementCount = 100};
  ASSERT_EQ(Entries::Create(device.Handle(), &args), S_OK);
  const DdiHandle<ExtensionMemoryContext> context{static_cast<DdiHandleArea*>(args.Object)};
  // 100 elements of 48 + 16 bytes make 6400: the width comes from the component's padded size, not
  // from the bare 48.
  EXPECT_EQ(context.Object()->Buffer().LayoutResource->Width(), 6400u);

  ExtensionMemoryRequest request{};
  // An empty request is a question about sizes: it is answered with the element size in ByteCount.
  EXPECT_EQ(Entries::Query(device.Handle(), args.Object, &request), S_OK);
  EXPECT_EQ(request.ByteCount, ComponentElementSize);
  // The byte count has to agree with the element count: 2 * 48 = 96 is handed on to the component.
  // Raising the count to 3 below would need 144 bytes, so the unchanged 96 is refused.
  request = {7, 2, 2 * ComponentElementSize, 0x1000};
  EXPECT_EQ(Entries::Query(device.Handle(), args.Object, &request), S_OK);
  EXPECT_EQ(lastDispatch.Registration, ComponentRegistration);
  EXPECT_EQ(lastDispatch.Address, 0x1000u);
  request.ElementCount = 3;
  EXPECT_EQ(Entries::Query(device.Handle(), args.Object, &request), E_INVALIDARG);
  EXPECT_EQ(Entries::Destroy(device.Handle(), args.Object), S_OK);

  uint64_t handle = 0;
  const std::vector<uint64_t>& handles = device.Driver().ExtensionContext.RuntimeHandles;
  EXPECT_EQ(Entries::RegisterRuntimeHandle(device.Handle(), &handle), S_OK);
  // The failed registration must leave the list alone: it still holds the first handle and nothing
  // else.
  sim::Calls::Fail("CreateHandle");
  EXPECT_EQ(Entries::RegisterRuntimeHandle(device.Handle(), &handle), E_FAIL);
  EXPECT_THAT(handles, testing::ElementsAre(0xC0 + 30000));
  EXPECT_EQ(Entries::UnregisterRuntimeHandle(device.Handle(), &handle), S_OK);
  EXPECT_TRUE(handles.empty());
}

TEST(ExtensionMemory, SurvivesEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  EnableComponent(device);
                  ExtensionMemoryArgs args{.ElementCount = 4};
                  // If Create fails, this throws and Destroy is not reached, so a failed Create
                  // has to release what it took by itself.
                  ThrowIfFailed(sim::CallDriver(Entries::Create, device.Handle(), &args));
                  sim::CallDriver(Entries::Destroy, device.Handle(), args.Object);
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL}});
}

}  // namespace
}  // namespace TORVA::test
