// Which descriptor and root-signature calls the video sibling hears of.

#include <gmock/gmock.h>

#include "sim/runtime/descriptors.h"
#include "sim/runtime/root_signature.h"
#include "tests/support/device.h"
#include "tests/support/noting_sibling.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

DeviceFuncs DescriptorSibling() {
  using namespace DeviceDdi;
  return NotingSibling<CreateShaderResourceView, CreateConstantBufferView, CreateSampler,
                       CreateUnorderedAccessView, CreateRenderTargetView, CreateDepthStencilView,
                       CalcPrivateRootSignatureSize, CreateRootSignature, DestroyRootSignature,
                       CopyDescriptors, CopyDescriptorsSimple>();
}

TEST(DescriptorDdis, TellTheSiblingOfEveryViewThatIsNotRefused) {
  TestDevice device;
  const sim::DescriptorHeap heap(device, DescriptorHeapType::DepthStencil, 1);
  device.Adapter.Driver().SiblingDeviceFuncs.Publish(DescriptorSibling());

  // Dimension 0 has no writer, which only a render-target view takes for an error.
  heap.Write(0, ShaderResourceViewDesc{});
  heap.Write(0, ConstantBufferViewDesc{});
  heap.Write(0, UnorderedAccessViewDesc{});
  // The refused view leaves no call behind, so the single 52 expected below comes from the
  // Texture2D view that follows.
  EXPECT_THROW(heap.Write(0, RenderTargetViewDesc{}), Exception);
  heap.Write(0, RenderTargetViewDesc{.Dimension = ViewDimension::Texture2D});
  heap.Write(0, DepthStencilViewDesc{});
  EXPECT_THAT(TakeSiblingCalls(), ElementsAre(48, 49, 51, 52, 53));
}

TEST(DescriptorDdis, TellTheSiblingOfAnEmptyCopyOnlyInItsSimpleForm) {
  constexpr auto Type = DescriptorHeapType::Sampler;
  TestDevice device;
  const sim::DescriptorHeap heap(device, Type, 2);
  device.Adapter.Driver().SiblingDeviceFuncs.Publish(DescriptorSibling());

  const auto to = heap.Cpu(0), from = heap.Cpu(1);
  // The round with count 0 reaches the sibling through the simple copy alone, as 67; the round
  // with count 1 adds 66 and then 67.
  for (const uint32_t count : {0, 1}) {
    device.Check(DeviceDdi::CopyDescriptors, 1, &to, &count, 1, &from, &count, Type);
    device.Check(DeviceDdi::CopyDescriptorsSimple, count, to, from, Type);
  }
  EXPECT_THAT(TakeSiblingCalls(), ElementsAre(67, 66, 67));
}

// The version decides which creation calls are passed on: the sampler's 50 is absent at the newest
// version, and the root signature's 54 and 55 are absent at Interface12_2, where its destruction,
// 56, still arrives.
TEST(DescriptorDdis, CallTheSiblingOnlyInTheFormsThatItKnows) {
  const std::pair<DdiVersion, std::vector<uint32_t>> cases[] = {
      {{Interface12_2}, {50, 56}},
      {{Interface12_10}, {50, 54, 55, 56}},
      {NewestDdiVersion, {54, 55, 56}},
  };
  for (const auto& [version, slots] : cases) {
    TestDevice device({.Version = version});
    const sim::DescriptorHeap heap(device, DescriptorHeapType::Sampler, 1);
    device.Adapter.Driver().SiblingDeviceFuncs.Publish(DescriptorSibling());
    heap.Write(0, sim::DefaultSampler);
    // The unnamed root signature is destroyed at the end of this statement, so its destruction is
    // already among the calls read on the next line.
    sim::RootSignature(device, {});
    // Taking the calls must also clear them, since the expected list covers this round's version
    // and no earlier one.
    EXPECT_EQ(TakeSiblingCalls(), slots) << version.Minor();
  }
}

}  // namespace
}  // namespace TORVA::test
