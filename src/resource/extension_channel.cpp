#include "resource/extension_channel.h"

#include <algorithm>
#include <string_view>

#include "device/device.h"
#include "device/pending_extension.h"
#include "platform/extension_record.h"
#include "resource/extension_heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// What the functions from First to Last demand of their record's size.
struct SizeRule {
  enum class Kind { AtLeast, Exactly, ListOf, Any, Never };

  ExtensionFunction First;
  ExtensionFunction Last;
  Kind Demand;
  uint32_t Bytes;  // For a list, of one entry.
};

constexpr auto SizeRules = [] {
  using enum ExtensionFunction;
  using enum SizeRule::Kind;
  const auto one = [](ExtensionFunction function, SizeRule::Kind demand, uint32_t bytes = 0) {
    return SizeRule{function, function, demand, bytes};
  };
  return std::to_array<SizeRule>({
      one(GraphicsPipeline, AtLeast, 312),
      one(GraphicsPipeline2, AtLeast, 136),
      one(ComputePipeline, AtLeast, 56),
      one(ComputePipeline2, AtLeast, 56),
      one(ResourcePlacement, Exactly, 68),
      one(ResourcePlacement2, Exactly, 76),
      one(Sampler, Exactly, 56),
      one(Sampler2, Exactly, 48),
      one(Viewports, ListOf, 64),
      one(Viewports2, ListOf, 64),
      one(Barriers, ListOf, 16),
      one(Barriers2, ListOf, 16),
      {ShaderResourceView, CopyTextureRegion, Exactly, 48},
      {ShaderResourceView2, CopyTextureRegion2, Exactly, 48},
      one(CommandQueue, AtLeast, 48),
      one(CommandQueue2, AtLeast, 48),
      one(ReserveGpuAddress, Exactly, 48),
      one(AllocationAddress, Exactly, 48),
      one(ResourceOptions, AtLeast, 56),
      one(ResourceBatch, ListOf, ResourceBatchRecord::EntrySize),

      // Accepted, although no DDI consumes them.
      one(UniformShadingRate, Exactly, 72),
      one(ExtensionFunction{10001}, Exactly, 72),
      one(ExtensionFunction{20003}, Any),

      // Known, and so not E_INVALIDARG, but never served.
      {ExtensionFunction{20004}, ListCommand, Never, 0},
      {ExtensionFunction{20010}, ExtensionFunction{20015}, Never, 0},
  });
}();

bool Satisfies(const SizeRule& rule, uint64_t size, const BoundedReader& heap) {
  if (rule.Demand == SizeRule::Kind::Any) return true;
  if (size > heap.Size()) return false;
  switch (rule.Demand) {
    case SizeRule::Kind::AtLeast: return size >= rule.Bytes;
    case SizeRule::Kind::Exactly: return size == rule.Bytes;
    case SizeRule::Kind::ListOf:
      return size >= ExtensionList::Entries &&
             size - ExtensionList::Entries ==
                 uint64_t{rule.Bytes} * heap.ReadAt<uint32_t>(ExtensionList::Count);
    default: return false;
  }
}

template <size_t Length>
bool Spells(const std::array<char, Length>& field, std::string_view text) {
  return std::string_view(field.data(), Length) == text;
}

bool IsCall(const ExtensionHeader& header) {
  return Spells(header.Magic, ExtensionCallMagic) &&
         (Spells(header.Revision, ExtensionFirstRevision) ||
          Spells(header.Revision, ExtensionSecondRevision));
}

void Answer(MutableBytes record, HRESULT result) {
  StoreUnaligned(record.data() + offsetof(ExtensionHeader, Result), result);
}

ExtensionGpuInfo GpuInfoOf(const AdapterInfo& info) {
  const GpuSummary& gpu = info.Summary;
  return {gpu.MaxFrequency,       gpu.MinFrequency, info.ProductFamily,
          gpu.ExecutionUnitCount, gpu.PackagePower, gpu.MaxFillRate};
}

void ReplyCapsFunc(const AdapterInfo& info, ExtensionCapsFunc& reply) {
  reply.InterfaceVersion = 0x0401'0002;
  reply.BuildNumber = AdapterTraits_Vela2::DriverBuildNumber;
  reply.Gpu = GpuInfoOf(info);
}

void ReplyCapsFu02(const AdapterInfo& info, ExtensionCapsFu02& reply) {
  using Traits = AdapterTraits_Vela2;
  const bool extended =
      std::ranges::count(Traits::ExtendedInterfaceDevices, static_cast<uint16_t>(info.DeviceId));
  reply.FeatureLevel = extended ? 4 : 3;
  reply.ApiVersion = extended ? 6 : 4;
  reply.PlatformFlag = !extended && !info.IsFamilyA();
  reply.BuildNumber = Traits::DriverBuildNumber;
  std::ranges::copy(Traits::DriverVersion, reply.DriverVersion.begin());
  reply.Gpu = GpuInfoOf(info);
}

template <class Reply>
void AnswerCaps(Device& device, MutableBytes record, void (*fill)(const AdapterInfo&, Reply&)) {
  auto reply = BoundedReader(record).ReadAt<Reply>(0);
  if (reply.Header.Size < sizeof(Reply) || reply.Header.Size > record.size()) return;
  if (!device.ExtensionCapsQueried.exchange(true)) PendingExtension::Clear();
  fill(device.Info(), reply);
  reply.Header.Result = S_OK;
  StoreUnaligned(record.data(), reply);
}

bool ReserveExtensionVirtualAddress(const Device& device, const BoundedReader& record) {
  D3DDDI_RESERVEGPUVIRTUALADDRESS request{
      .hPagingQueue = device.PagingQueue.Handle,
      .BaseAddress =
          record.ReadAt<GpuAddress>(ReserveGpuAddressRecord::Address) & ExtensionAddressMask,
      .Size = record.ReadAt<uint64_t>(ReserveGpuAddressRecord::Size),
      .Type = ReservationType::Zero};
  const HRESULT result =
      device.Callbacks.Kernel(KernelCallback::ReserveGpuVirtualAddress, &request);
  if (device.PagingQueue.Complete(result, request.PagingFenceValue) == S_OK) return true;
  // The application hears of a failure, so it will never free what a pending request reserved.
  if (result == E_PENDING) {
    const D3DDDICB_FREEGPUVIRTUALADDRESS reserved{request.VirtualAddress, request.Size};
    device.Callbacks.Kernel(KernelCallback::FreeGpuVirtualAddress, &reserved);
  }
  return false;
}

HRESULT ArmCall(Device& device, const std::shared_ptr<ExtensionHeap>& heap,
                const ExtensionHeader& header) {
  const ExtensionFunction function{header.Function};
  const auto rule = std::ranges::find_if(SizeRules, [&](const SizeRule& candidate) {
    return function >= candidate.First && function <= candidate.Last;
  });
  if (rule == SizeRules.end()) return E_INVALIDARG;
  const BoundedReader record(heap->Buffer());
  if (!Satisfies(*rule, header.Size, record)) return E_OUTOFMEMORY;

  if (function == ExtensionFunction::ReserveGpuAddress) {
    PendingExtension::Clear();
    if (!ReserveExtensionVirtualAddress(device, record)) return E_OUTOFMEMORY;
  }
  PendingExtension::Arm(heap, heap->Buffer());
  return S_OK;
}

}  // namespace

void DispatchExtension(Device& device, const std::shared_ptr<ExtensionHeap>& heap) noexcept {
  // A read beyond the buffer throws, which leaves the record untouched.
  Guard([&] {
    const MutableBytes record = heap->Buffer();
    const auto header = BoundedReader(record).ReadAt<ExtensionHeader>(0);
    if (ExtensionFunction{header.Function} != ExtensionFunction::QueryCaps) {
      if (IsCall(header)) Answer(record, ArmCall(device, heap, header));
    } else if (Spells(header.Magic, ExtensionCapsMagic)) {
      if (Spells(header.Revision, ExtensionSecondRevision)) {
        AnswerCaps(device, record, ReplyCapsFu02);
      } else if (Spells(header.Revision, ExtensionFirstRevision)) {
        AnswerCaps(device, record, ReplyCapsFunc);
      }
    }
  });
}

bool HandleExtensionCopy(const Resource* source, uint64_t& listValue) {
  if (!source || !source->Extension) return false;
  const MutableBytes record = source->Extension->Buffer();
  const BoundedReader reader(record);
  const auto header = reader.ReadAt<ExtensionHeader>(0);
  Require(IsCall(header));

  switch (ExtensionFunction{header.Function}) {
    case ExtensionFunction::ListValue:
      listValue = reader.ReadAt<uint64_t>(ListValueRecord::Value);
      source->GetDevice().ExtensionWord = 0;
      Answer(record, S_OK);
      break;
    case ExtensionFunction::ListCommand: Answer(record, E_OUTOFMEMORY); break;
    default: Answer(record, E_INVALIDARG);
  }
  return true;
}

}  // namespace TORVA
