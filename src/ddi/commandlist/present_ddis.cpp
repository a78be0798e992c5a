// Presentation. The runtime shows the surface itself; the driver makes it readable for the display
// and says which allocation it is and which context it was rendered on.

#include <cstring>
#include <type_traits>

#include "adapter/debug_output.h"
#include "commandlist/barrier/color_resolve.h"
#include "ddi/commandlist/list_ddis.h"
#include "ddi/frames.h"
#include "queue/command_queue.h"

namespace TORVA {
namespace {

// A missing resource is reported as handle 0.
KernelHandle PresentedAllocation(const Resource* resource) {
  return resource ? resource->Main.Handle : 0;
}

// Answers whether that took work on the GPU.
bool MakePresentable(CommandList& list, const Resource& source) {
  const ColorResolve resolve{.Compression = source.Has(AuxMask::Compression),
                             .FastClear = source.Has(AuxMask::ColorCompression)};
  // With nothing to resolve, or without the PresentTransition feature, no commands are added and
  // the caller reports no GPU work.
  if (!resolve.Resolves() || !list.Info().Features.PresentTransition) return false;
  TransitionResourceState(list, source, AllSubresources, resolve);
  return true;
}

// `nameQueue` fills in what differs between the versions.
template <class Output, class NameQueue>
void PresentFrame(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HCOMMANDQUEUE hQueue,
                  const PresentArgs* args, Output* output, NameQueue nameQueue) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // The source array may be null only when SourceCount is 0. All of this is checked before
    // anything is counted or written to the output.
    Require(args && output && (args->SourceCount == 0 || args->Sources));
    const CommandQueue& queue = Required(hQueue);
    ++list.Work.Copies;
    // Barriers recorded earlier must reach the list before the transition that MakePresentable may
    // add.
    list.FlushBarrierBatch();
    // The test also holds when Output is PresentOutput_Ddi12_2 itself. The clearing has to come
    // before the assignments below and before nameQueue, which may write Context into the same
    // structure. An output of another type keeps whatever the fields not assigned here held.
    if constexpr (std::is_base_of_v<PresentOutput_Ddi12_2, Output>)
      std::memset(output, 0, sizeof *output);

    const uint32_t count = args->SourceCount;
    // The last source is the one presented: with SourceCount 3 it is Sources[2]. With a count of 0
    // the source is null, so the output gets allocation 0 and no added GPU work.
    const Resource* source = count ? args->Sources[count - 1].hResource.ObjectOrNull() : nullptr;
    output->AddedGpuWork = source && MakePresentable(list, *source);
    output->Source = PresentedAllocation(source);
    output->Destination = PresentedAllocation(args->hDestination.ObjectOrNull());
    nameQueue(queue);
    // The counter belongs to the device, which several lists may share, so the increment is
    // atomic. Relaxed order is enough for a count that publishes no other data.
    list.GetDevice().PresentCount.fetch_add(1, std::memory_order_relaxed);
    TraceNoOp();
  });
}

}  // namespace

void DdiCommandList::Blt(D3D12DDI_HCOMMANDLIST) noexcept {}

void DdiCommandList::Present_V1(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HCOMMANDQUEUE hQueue,
                                const PresentArgs* args, PresentOutput_Ddi12_2* output) noexcept {
  PresentFrame(hList, hQueue, args, output,
               [&](const CommandQueue& queue) { output->Context = queue.GraphicsContext(); });
}

void DdiCommandList::Present_V2(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HCOMMANDQUEUE hQueue,
                                const PresentArgs* args, PresentOutput_Ddi12_20* output) noexcept {
  PresentFrame(hList, hQueue, args, output,
               [&](const CommandQueue& queue) { output->Context = queue.GraphicsContext(); });
}

void DdiCommandList::Present(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HCOMMANDQUEUE hQueue,
                             const PresentArgs* args, PresentOutput* output,
                             PresentContexts* contexts, PresentHardwareQueues* queues) noexcept {
  // This version names the context and the hardware queue in two separate structures rather than
  // in the output. Either may be null and is then skipped.
  PresentFrame(hList, hQueue, args, output, [&](const CommandQueue& queue) {
    if (contexts) {
      contexts->Context = queue.GraphicsContext();
      // The graphics context is the only one named, so the broadcast list is empty.
      contexts->BroadcastCount = 0;
    }
    if (queues) {
      queues->Count = 1;
      queues->First = queue.GraphicsHardwareQueue();
    }
  });
}

}  // namespace TORVA
