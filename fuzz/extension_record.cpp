// Vendor extension records. The input is the whole extension heap, so a read past a record's end is
// a read past an allocation. It is sent again before each DDI that may consume it.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ddi/adapter/adapter_ddis.h"
#include "fuzz/ledger_audit.h"
#include "resource/extension_channel.h"
#include "sim/common/ledger.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "sim/runtime/fixed_function.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"

namespace TORVA {
namespace {

sim::Adapter OpenCompressingAdapter() {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Features.Compression = true;
  return sim::Adapter(info,
                      [](OpenAdapterArgs* args) { return DdiAdapter::OpenAdapter(args, {}); });
}

void SendToEveryConsumer(Bytes record) {
  constexpr ResourceArgs Args = sim::TextureArgs(
      Format::R8G8B8A8Unorm, 64, 64, ResourceFlags::RenderTarget | ResourceFlags::ShaderReadable);
  const sim::Adapter adapter = OpenCompressingAdapter();
  sim::Device device(adapter);
  const auto texture = sim::Resource::Committed(device, Args);
  const sim::DescriptorHeap targets(device, DescriptorHeapType::RenderTarget, 1);
  const sim::DescriptorHeap samplers(device, DescriptorHeapType::Sampler, 1);
  const sim::RootSignature root(device, {});
  const sim::ExtensionChannel channel(device, record.size());
  uint64_t listValue = 0;

  const std::function<void()> consumers[] = {
      [&] { sim::Resource::Committed(device, Args); },
      [&] {
        sim::Resource::Reserved(device, sim::WithLayout(Args, TextureLayout::UndefinedSwizzle));
      },
      [&] { targets.Write(0, sim::RtvDesc(texture)); },
      [&] { samplers.Write(0, sim::DefaultSampler); },
      [&] { const sim::ElementLayout layout(device); },
      [&] { const sim::GraphicsPipeline pipeline(device, root); },
      [&] { const sim::ComputePipeline pipeline(device, root); },
      [&] { const sim::CommandQueue queue(device); },
      [&] {
        const Viewport viewport{0, 0, 64, 64, 0, 1};
        sim::CommandList(device).Check(ListDdi::RsSetViewports, 1, &viewport);
      },
      [&] { HandleExtensionCopy(&channel.Buffer().Driver(), listValue); },
  };
  for (const auto& consume : consumers) {
    channel.Write(record);
    channel.Buffer().Unmap();
    Guard(consume);
  }
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TORVA::SendToEveryConsumer(TORVA::BytesAt(data, size));
  // Addresses that a record reserves are the application's to free. All else must be gone.
  TORVA::AuditLedger(TORVA::sim::Ledger::Count(TORVA::sim::ReservationEntry));
  return 0;
}
