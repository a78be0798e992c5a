// State objects, the device-information DDIs and the background-processing option.

#include <gmock/gmock.h>

#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "descriptor/root_signature.h"
#include "descriptor/surface_encoding.h"
#include "pipeline/state_object.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/resource.h"
#include "sim/runtime/root_signature.h"
#include "tests/support/device.h"
#include "tests/support/noting_sibling.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Creates state objects and destroys them at the end of each test. The areas behind the handles
// live in a deque because its emplace_back leaves existing elements in place; in a vector, growth
// would move them and break the handles already given out.
class StateObjects : public testing::Test {
 protected:
  // Creates a state object, or grows `grown` into one.
  uint64_t Create(const StateObjectDesc& desc, std::optional<D3D12DDI_HSTATEOBJECT> grown = {}) {
    DdiHandleArea& area = m_areas.emplace_back();
    const D3D12DDI_HSTATEOBJECT handle{&area};
    if (grown) {
      const AddToStateObjectDesc addition{desc, *grown};
      EXPECT_EQ(device.Call(DeviceDdi::AddToStateObject, &addition, handle, nullptr), S_OK);
    } else {
      EXPECT_EQ(device.Call(DeviceDdi::CreateStateObject, &desc, handle, nullptr), S_OK);
    }
    return handle.Object()->Hash;
  }

  D3D12DDI_HSTATEOBJECT Last() { return {&m_areas.back()}; }

  ~StateObjects() override {
    for (DdiHandleArea& area : m_areas) {
      // A refused creation leaves an area without an object, and there is nothing to destroy. The
      // destructor body runs before the members go, so the device still exists.
      if (area.Object) device.Call(DeviceDdi::DestroyStateObject, {&area});
    }
  }

  TestDevice device;

 private:
  std::deque<DdiHandleArea> m_areas;
};

// The tests build the expected hashes step by step with these helpers: the seed is the hash so
// far, and a 64-bit value goes in as two words, the low one first.
uint64_t Hash(uint64_t seed, const std::vector<uint32_t>& words) { return SeededHash(seed, words); }
uint64_t Combine(uint64_t seed, uint32_t word) { return Hash(seed, {word}); }
std::vector<uint32_t> WordsOf(uint64_t value) { return {Low32(value), High32(value)}; }

TEST_F(StateObjects, HashTheirDescriptionsSubobjectBySubobject) {
  EXPECT_EQ(Create({.Type = 3}), Combine(Combine(0, 3), 0));
  // Same description as above: hashing no words returns the seed, so an object without subobjects
  // keeps the hash of its type and count.
  EXPECT_EQ(Create({.Type = 3}), Hash(Combine(Combine(0, 3), 0), {}));

  const uint32_t config[] = {7, 9};
  const StateSubobject first[] = {{StateSubobjectType::Config, config},
                                  {StateSubobjectType::ShaderConfig, config},
                                  {StateSubobjectType(3), nullptr}};
  // h0 covers the type 1 and the count 3; the others cover one subobject each, starting with its
  // type. Config, type 0, reads just the 7; ShaderConfig, type 9, reads 7 and 9; type 3 reads
  // nothing.
  const uint64_t h0 = Combine(Combine(0, 1), 3);
  const uint64_t h1 = Combine(Combine(0, 0), 7);
  const uint64_t h2 = Hash(Combine(0, 9), {7, 9});
  const uint64_t h3 = Combine(0, 3);
  EXPECT_EQ(Create({1, 3, first}),
            Hash(h0, {Low32(h1), High32(h1), Low32(h2), High32(h2), Low32(h3), High32(h3)}));

  // Equal descriptions give equal hashes, and the order of the subobjects counts.
  const uint64_t hash = Create({1, 3, first});
  EXPECT_EQ(Create({1, 3, first}), hash);
  const StateSubobject reordered[] = {first[1], first[0], first[2]};
  EXPECT_NE(Create({1, 3, reordered}), hash);
  // Types that carry nothing of their own count only by their place: what they point at is
  // not read.
  const uint32_t otherConfig[] = {8, 10};
  for (const uint32_t type : {3u, 4u, 7u, 8u}) {
    const StateSubobject one[] = {{StateSubobjectType(type), config}};
    const StateSubobject other[] = {{StateSubobjectType(type), otherConfig}};
    const uint64_t expected = Hash(Combine(Combine(0, 1), 1), WordsOf(Combine(0, type)));
    EXPECT_EQ(Create({1, 1, one}), expected) << type;
    EXPECT_EQ(Create({1, 1, other}), expected) << type;
  }
  const StateSubobject others[] = {first[0], first[1], {StateSubobjectType(8), config}};
  EXPECT_NE(Create({1, 3, others}), hash);
}

TEST_F(StateObjects, HashHalfOfEachNameAndFollowWhatTheyName) {
  EXPECT_EQ(NameHash(nullptr), 0u);
  EXPECT_EQ(NameHash(L""), 0u);
  // Of four characters only the first two count: abcd and abxy share them, abcd and axcd do not.
  EXPECT_EQ(NameHash(L"abcd"), NameHash(L"abxy"));
  EXPECT_NE(NameHash(L"abcd"), NameHash(L"axcd"));

  const sim::RootSignature root(device, {});
  const RootSignatureSubobject signature{root.Handle()};
  const StateSubobject withRoot[] = {{StateSubobjectType::GlobalRootSignature, &signature}};
  // The root signature enters by the hash of its description and not by its handle.
  const uint64_t rootHash = root.Handle().Object()->DescriptionHash();
  EXPECT_EQ(Create({0, 1, withRoot}),
            Hash(Combine(Combine(0, 0), 1),
                 WordsOf(Hash(Combine(0, 1), {Low32(rootHash), High32(rootHash)}))));

  // A collection is known by its hash, and an addition by the hash of what it grows.
  const uint64_t grown = Create({.Type = 1});
  // Taken now because a later Create changes what Last returns.
  const D3D12DDI_HSTATEOBJECT collection = Last();
  const ExportDesc exports[] = {{L"ab", nullptr, 3}};
  const ExistingCollectionSubobject existing{&collection, 1, exports};
  const StateSubobject withCollection[] = {{StateSubobjectType::ExistingCollection, &existing}};
  const uint64_t x = Hash(Combine(0, 6), {Low32(grown), High32(grown)});
  const uint64_t name = NameHash(L"ab");
  // The count of exports, 1, then the two words of the name's hash, 0 and 0 for the null second
  // name, the 3, and a zero word.
  const uint64_t expected = Hash(Combine(x, 1), {Low32(name), High32(name), 0, 0, 3, 0});
  const uint64_t described = Hash(Combine(Combine(0, 2), 1), WordsOf(expected));
  EXPECT_EQ(Create({2, 1, withCollection}), described);
  // The addition hashes its own description first and then the hash of the object it grows, so the
  // base of type 4 below gives another result.
  EXPECT_EQ(Create({2, 1, withCollection}, collection), Hash(described, WordsOf(grown)));
  Create({.Type = 4});
  EXPECT_NE(Create({2, 1, withCollection}, Last()), Hash(described, WordsOf(grown)));
}

TEST_F(StateObjects, RefuseWhatTheyCannotReadAndAnswerZeros) {
  DdiHandleArea area{};
  const D3D12DDI_HSTATEOBJECT handle{&area};
  EXPECT_EQ(device.Call(DeviceDdi::CreateStateObject, nullptr, handle, nullptr), E_INVALIDARG);
  const AddToStateObjectDesc lonely{};
  EXPECT_EQ(device.Call(DeviceDdi::AddToStateObject, &lonely, handle, nullptr), E_INVALIDARG);
  // A collection without a handle has no hash to take in, so the whole description is refused and
  // no object is left in the area.
  const ExistingCollectionSubobject unnamed{nullptr, 0, nullptr};
  const StateSubobject bad[] = {{StateSubobjectType::ExistingCollection, &unnamed}};
  const StateObjectDesc unreadable{0, 1, bad};
  EXPECT_EQ(device.Call(DeviceDdi::CreateStateObject, &unreadable, handle, nullptr), E_INVALIDARG);
  EXPECT_EQ(area.Object, nullptr);

  // Gives Last a live object without exports for the queries below, which answer 0 for it just as
  // for a null handle.
  Create({});
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateStateObjectSize, nullptr, nullptr), 24u);
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateAddToStateObjectSize, nullptr, nullptr), 32u);
  const DeviceFuncs& funcs = device.Funcs;
  EXPECT_EQ(funcs[DeviceDdi::GetShaderStackSize](Last(), L"main"), 0u);
  EXPECT_EQ(funcs[DeviceDdi::GetShaderIdentifier](Last(), L"main", nullptr), 0u);
  EXPECT_EQ(funcs[DeviceDdi::GetPipelineStackSize](Last()), 0u);
  EXPECT_EQ(funcs[DeviceDdi::GetPipelineStackSize]({}), 0u);
  funcs[DeviceDdi::SetPipelineStackSize]({}, 10);
  EXPECT_THAT(device.TakeErrors(), testing::IsEmpty());
}

TEST(DeviceInformation, DescribesOneNodeAndTellsTheSibling) {
  TestDevice device;
  using namespace DeviceDdi;
  device.Adapter.Driver().SiblingDeviceFuncs.Publish(
      NotingSibling<GetImplicitPhysicalAdapterMask, GetPresentPrivateDriverDataSize, QueryNodeMap,
                    SetDeviceOption64, CheckDriverMatchingIdentifier, ForwardOnlySlot121>());
  EXPECT_EQ(device.Call(GetImplicitPhysicalAdapterMask), 0u);
  EXPECT_EQ(device.Call(GetPresentPrivateDriverDataSize), 0u);
  // The sevens show which entries are written: asking for one node leaves the other two alone, and
  // asking for three sets those after node 0 to 0xFFFFFFFF.
  uint32_t map[3] = {7, 7, 7};
  device.Call(QueryNodeMap, 1, map);
  EXPECT_THAT(map, ElementsAre(0, 7, 7));
  device.Call(QueryNodeMap, 3, map);
  EXPECT_THAT(map, ElementsAre(0, 0xFFFFFFFF, 0xFFFFFFFF));
  EXPECT_EQ(device.Call(CheckDriverMatchingIdentifier, 0, nullptr), 0u);
  device.Call(ForwardOnlySlot121, nullptr);
  // 82 appears twice for the two QueryNodeMap calls. SetDeviceOption64 is published too, but isn't
  // called here and so leaves no number.
  EXPECT_THAT(TakeSiblingCalls(), ElementsAre(80, 81, 82, 82, 109, 121));
}

TEST(DeviceInformation, TheOptionSetsWhetherTasksAreQueued) {
  TestDevice device;
  TaskQueue& queue = device.Driver().TaskQueue;
  EXPECT_EQ(queue.Mode, BackgroundProcessingMode(3));
  EXPECT_FALSE(queue.AllowsBackgroundWork());
  const auto push = [&] { return queue.Push(TaskPriority::Normal, nullptr, nullptr, nullptr); };
  // Modes 0 and 1 queue the task, 2 and 3 refuse it. The order alternates between the two, so a
  // mode that failed to replace the one before would show.
  for (const auto& [mode, allows] : {std::pair{0u, true}, {2u, false}, {1u, true}, {3u, false}}) {
    device.Call(DeviceDdi::SetDeviceOption64, mode, 0);
    EXPECT_EQ(queue.Mode, BackgroundProcessingMode(mode));
    EXPECT_EQ(push() != 0, allows) << mode;
  }
  // The two accepted pushes are still waiting here; the refused ones were not kept.
  EXPECT_EQ(device.RunBackgroundWork(), 2u);
}

TEST(SamplerFeedbackView, WritesTheFeedbackMapsSurfaceWithOrWithoutATarget) {
  TestDevice device;
  const sim::DescriptorHeap heap(device, DescriptorHeapType::CbvSrvUav, 2);
  const auto map = sim::Resource::Committed(
      device, sim::TextureArgs(Format::R8G8B8A8Unorm, 64, 64, ResourceFlags::UnorderedAccess));
  // The view must equal the plain surface of the feedback map. Whether a target is given, as at
  // index 1, makes no difference to the bytes.
  const hw::SurfaceState expected = BuildResourceSurfaceState(&map.Driver());
  for (const uint32_t index : {0u, 1u}) {
    const D3D10DDI_HRESOURCE targeted = index == 0 ? D3D10DDI_HRESOURCE{} : map.Handle();
    device.Call(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, targeted, map.Handle(),
                heap.Cpu(index));
    EXPECT_EQ(0, std::memcmp(heap.Cpu(index).Address, &expected, sizeof expected));
  }
  // Unlike the target, the map and the destination are required: this call lacks the first and the
  // next one the second, and each reports E_INVALIDARG.
  device.Call(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, map.Handle(),
              D3D10DDI_HRESOURCE{}, heap.Cpu(0));
  device.Call(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, map.Handle(), map.Handle(),
              D3D12DDI_CPU_DESCRIPTOR_HANDLE{});
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG));
}

}  // namespace
}  // namespace TORVA::test
