// Vendor extension records. The input is the whole extension heap, so a read past a record's end is
// a read past an allocation. It is sent again before each DDI that may consume it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ddi/adapter/adapter_ddis.h"
#include "device/pending_extension.h"
#include "fuzz/ledger_audit.h"
#include "resource/extension_channel.h"
#include "sim/common/ledger.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "sim/runtime/fixed_function.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "sim/runtime/video_memory.h"

namespace TORVA {
namespace {

using enum ExtensionFunction;

constexpr ResourceArgs TextureArgs = sim::TextureArgs(
    Format::R8G8B8A8Unorm, 64, 64, ResourceFlags::RenderTarget | ResourceFlags::ShaderReadable);

// Records that build OpenCL C load the runtime's compiler, before whose handlers abort() would
// end the run without the input.
[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  StopOnViolation();
}

sim::Adapter OpenCompressingAdapter() {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Features.Compression = true;
  return sim::Adapter(info,
                      [](OpenAdapterArgs* args) { return DdiAdapter::OpenAdapter(args, {}); });
}

// The DDIs that may consume a record, on one device that serves every input. Each gets the records
// of the functions that it looks for; a record of any other function goes to all of them.
class Consumers {
 public:
  Consumers()
      : m_device(m_adapter),
        m_texture(sim::Resource::Committed(m_device, TextureArgs)),
        m_targets(m_device, DescriptorHeapType::RenderTarget, 1),
        m_samplers(m_device, DescriptorHeapType::Sampler, 1),
        m_root(m_device, {}) {}

  sim::Device& Device() { return m_device; }

  void SendToEach(Bytes record) {
    const sim::ExtensionChannel& channel = ChannelOf(record.size());
    const std::optional<ExtensionFunction> armed = Send(channel, record);
    for (const Consumer& consumer : m_consumers) {
      if (!armed || (!consumer.Takes(*armed) && Knows(*armed))) continue;
      Send(channel, record);
      Guard(consumer.Consume);
    }
    uint64_t listValue = 0;
    channel.Write(record);
    Guard([&] { HandleExtensionCopy(&channel.Buffer().Driver(), listValue); });
    PendingExtension::Clear();
  }

 private:
  struct Consumer {
    std::function<void()> Consume;
    std::vector<ExtensionFunction> Functions;

    bool Takes(ExtensionFunction function) const {
      return std::ranges::count(Functions, function) != 0;
    }
  };

  // The function of the record that the unmap has armed, if it armed one.
  std::optional<ExtensionFunction> Send(const sim::ExtensionChannel& channel, Bytes record) {
    channel.Write(record);
    const std::vector<GpuAddress> reserved = m_device.Memory.Reservations();
    channel.Buffer().Unmap();
    FreeReservation(channel, reserved);
    const auto armed = PendingExtension::Current();
    return armed ? std::optional(armed->Function()) : std::nullopt;
  }

  // A reservation is the application's from the moment that its record reports success, and the
  // application frees it. A record that reports anything else reserves nothing.
  void FreeReservation(const sim::ExtensionChannel& channel,
                       const std::vector<GpuAddress>& reservedBefore) {
    std::vector<GpuAddress> added;
    std::ranges::set_difference(m_device.Memory.Reservations(), reservedBefore,
                                std::back_inserter(added));
    if (added.empty()) return;
    const auto header = channel.Read<ExtensionHeader>(0);
    if (ExtensionFunction{header.Function} != ReserveGpuAddress || header.Result != S_OK ||
        added.size() != 1) {
      Finding("a record that did not report a reservation left addresses reserved");
    }
    m_device.Memory.Free(added.front(), 0);
  }

  // The heap is as large as the record, and is kept for the next record of that size.
  const sim::ExtensionChannel& ChannelOf(size_t size) {
    const auto found = m_channels.find(size);
    if (found != m_channels.end()) return found->second;
    return m_channels.try_emplace(size, m_device, size).first->second;
  }

  bool Knows(ExtensionFunction function) const {
    return std::ranges::any_of(m_consumers,
                               [&](const Consumer& consumer) { return consumer.Takes(function); });
  }

  sim::Adapter m_adapter = OpenCompressingAdapter();
  sim::Device m_device;
  const sim::Resource m_texture;
  const sim::DescriptorHeap m_targets;
  const sim::DescriptorHeap m_samplers;
  const sim::RootSignature m_root;
  std::map<size_t, const sim::ExtensionChannel> m_channels;

  const std::vector<ExtensionFunction> m_resourceFunctions{
      ResourcePlacement, ResourcePlacement2, AllocationAddress, ResourceOptions, ResourceBatch};
  const Consumer m_consumers[9] = {
      {[&] { sim::Resource::Committed(m_device, TextureArgs); }, m_resourceFunctions},
      {[&] {
         sim::Resource::Reserved(m_device,
                                 sim::WithLayout(TextureArgs, TextureLayout::UndefinedSwizzle));
       },
       m_resourceFunctions},
      {[&] { m_targets.Write(0, sim::RtvDesc(m_texture)); },
       {RenderTargetView, RenderTargetView2, ResourcePlacement2}},
      {[&] { m_samplers.Write(0, sim::DefaultSampler); }, {Sampler, Sampler2}},
      {[&] { const sim::ElementLayout layout(m_device); }, {GraphicsPipeline, GraphicsPipeline2}},
      {[&] { const sim::GraphicsPipeline pipeline(m_device, m_root); },
       {GraphicsPipeline, GraphicsPipeline2}},
      {[&] { const sim::ComputePipeline pipeline(m_device, m_root); },
       {ComputePipeline, ComputePipeline2}},
      // A queue takes its priority from the record whatever its engine, and a copy queue is the
      // quickest to set up.
      {[&] { const sim::CommandQueue queue(m_device, QueueFlags::Copy); },
       {CommandQueue, CommandQueue2}},
      {[&] {
         const Viewport viewport{0, 0, 64, 64, 0, 1};
         sim::CommandList(m_device).Check(ListDdi::RsSetViewports, 1, &viewport);
       },
       {Viewports, Viewports2, UniformShadingRate}},
  };
};

std::string OpenEntries() {
  std::string text;
  for (const std::string& entry : sim::Ledger::OpenEntries()) text += " " + entry;
  return text;
}

// The device keeps some memory for later calls. What the same input leaves behind a second time
// is lost.
class Bench {
 public:
  void Test(Bytes record) {
    m_consumers.SendToEach(record);
    Audit();
    if (sim::Ledger::Size() == m_held) return;
    m_held = sim::Ledger::Size();
    m_consumers.SendToEach(record);
    Audit();
    if (sim::Ledger::Size() != m_held) {
      Finding("every send of the record leaves more behind:" + OpenEntries());
    }
  }

 private:
  static void Audit() {
    for (const std::string& violation : sim::Ledger::TakeViolations()) Finding(violation);
  }

  Consumers m_consumers;
  size_t m_held = sim::Ledger::Size();
};

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TORVA::Bench bench;
  bench.Test(TORVA::BytesAt(data, size));
  return 0;
}
