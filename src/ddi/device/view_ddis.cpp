/*
 * Turns one view or sampler description per call into the hardware descriptor at the given heap
 * address. Each body runs in VoidFrame, which checks the device handle, runs the lambda and then
 * calls the sibling with the same arguments. A lambda that throws has its error reported through
 * the device, and the sibling is not called. Constant buffers, shader resources, unordered access
 * views and samplers go through helpers that pick a write path by the LocalMemory feature, while
 * render targets and depth stencils use StoreDescriptor.
 */
#include "ddi/device/view_ddis.h"

#include <array>
#include <cstring>
#include <memory>

#include "ddi/frames.h"
#include "descriptor/descriptor_copy.h"
#include "descriptor/sampler.h"
#include "descriptor/surface_encoding.h"
#include "descriptor/views.h"
#include "device/pending_extension.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// A GPU with memory of its own maps shader-visible heaps write-combined. Heaps of views and
// samplers keep their descriptors aligned, so elsewhere one can be constructed in place.
template <class State, class... Args>
void WriteDescriptor(const Device& device, D3D12DDI_CPU_DESCRIPTOR_HANDLE to, const Args&... args) {
  if (device.Info().Features.LocalMemory) {
    // The state is complete on the stack before the first byte goes to the heap, because
    // write-combined memory is slow to read back and works best with whole, sequential writes. A
    // constructor that throws here leaves the slot as it was.
    const State staged(args...);
    StreamDescriptor(to.Address, &staged, sizeof staged);
  } else {
    // Placement new overwrites the slot without destroying what was there, so descriptors must not
    // own anything. The address must meet the alignment of State.
    new (to.Address) State(args...);
  }
}

// Builds a surface state where it will lie, so that no copy of it waits for the narrow stores
// that made it; a write-combined heap gets it built on the stack and streamed. `build` answers
// whether there is a descriptor to write, and when it answers false or throws, the descriptor that
// was there is put back.
template <class Build>
void BuildDescriptor(const Device& device, D3D12DDI_CPU_DESCRIPTOR_HANDLE to, Build build) {
  if (device.Info().Features.LocalMemory) {
    hw::SurfaceState staged;
    // A false answer skips the stream, so the old descriptor survives with nothing to put back.
    if (build(staged)) StreamDescriptor(to.Address, &staged, sizeof staged);
    return;
  }
  // The old bytes must be saved before construct_at, which already begins to overwrite them.
  std::array<std::byte, sizeof(hw::SurfaceState)> previous;
  std::memcpy(previous.data(), to.Address, previous.size());
  // The guard exists before the build starts, so it covers both a false answer and an exception.
  // In the second case the slot is whole again before VoidFrame catches the exception and reports
  // it.
  ScopeExit restore([&] { std::memcpy(to.Address, previous.data(), previous.size()); });
  if (build(*std::construct_at(reinterpret_cast<hw::SurfaceState*>(to.Address)))) {
    restore.Dismiss();
  }
}

// A placement record stays pending after the creation that it served, until the resource is viewed.
void DropPlacementRequest() { PendingExtension::Take(ExtensionFunction::ResourcePlacement2); }

// Both sampler entry points share this body and call it inside their frames, so what it throws
// reaches the error callback. Sampler::Init runs while the arguments are evaluated, so a
// description that it rejects by throwing never touches the heap.
void WriteSampler(Device& device, const CreateSamplerArgs* args,
                  D3D12DDI_CPU_DESCRIPTOR_HANDLE to) {
  // The order matters: args is tested before Desc is read through it.
  Require(args && args->Desc && to);
  WriteDescriptor<hw::SamplerState>(device, to, Sampler::Init(device, *args->Desc));
}

}  // namespace

void DdiDeviceView::CreateConstantBufferView(D3D12DDI_HDEVICE hDevice,
                                             const ConstantBufferViewDesc* view,
                                             Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateConstantBufferView, view, to), [&](Device& device) {
    Require(view && to);
    // The caching bits come from the adapter's policy for constant buffers, not from the view, and
    // are handed to the descriptor's constructor beside it.
    const uint32_t cacheControl = device.GetAdapter().CacheControl(CachePolicy::ConstantBuffer);
    WriteDescriptor<ConstantBufferView>(device, to, *view, cacheControl);
  });
}

void DdiDeviceView::CreateSamplerFeedbackUnorderedAccessView(D3D12DDI_HDEVICE hDevice,
                                                             D3D10DDI_HRESOURCE targeted,
                                                             D3D10DDI_HRESOURCE feedback,
                                                             Destination to) noexcept {
  // The targeted resource goes to the sibling alone; the descriptor below is built from the
  // feedback resource only.
  const auto sibling =
      Sibling(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, targeted, feedback, to);
  VoidFrame(hDevice, sibling, [&](Device& device) {
    Require(to);
    // A null feedback handle throws while the argument is evaluated, before the slot is written.
    WriteDescriptor<hw::SurfaceState>(device, to, BuildResourceSurfaceState(&Required(feedback)));
  });
}

void DdiDeviceView::CreateShaderResourceView(D3D12DDI_HDEVICE hDevice,
                                             const ShaderResourceViewDesc* view,
                                             Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateShaderResourceView, view, to), [&](Device& device) {
    Require(view && to);
    // The pending request is dropped before the build, so it is gone even if the build answers
    // false or throws. A call that fails the check above leaves it pending.
    DropPlacementRequest();
    BuildDescriptor(device, to, [&](hw::SurfaceState& state) {
      // A false answer is not an error: the slot keeps its former descriptor, nothing is reported
      // and the sibling is still called.
      return ShaderResourceView::Init(*view, state);
    });
  });
}

void DdiDeviceView::CreateUnorderedAccessView(D3D12DDI_HDEVICE hDevice,
                                              const UnorderedAccessViewDesc* view,
                                              Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateUnorderedAccessView, view, to), [&](Device& device) {
    Require(view && to);
    // An empty result is accepted silently. The slot stays as it was and the sibling still hears
    // of the call.
    if (const auto state = UnorderedAccessView::Init(*view)) {
      WriteDescriptor<hw::SurfaceState>(device, to, *state);
    }
  });
}

void DdiDeviceView::CreateRenderTargetView(D3D12DDI_HDEVICE hDevice,
                                           const RenderTargetViewDesc* view,
                                           Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateRenderTargetView, view, to), [&](Device& device) {
    Require(view && to);
    DropPlacementRequest();
    const auto descriptor = RenderTargetView::Init(*view);
    // Here an empty result is an error, unlike for unordered access and depth stencil views. It
    // throws before either the slot or the device's flag changes.
    Require(descriptor);
    StoreDescriptor(to, *descriptor);
    // A view may name no resource. The descriptor is still stored, and the flag keeps the value
    // that an earlier view gave it.
    if (const Resource* resource = view->hResource.ObjectOrNull()) {
      // The flag belongs to the whole device, so the latest view of a resource decides it, also
      // across threads. Relaxed order makes the store itself atomic but publishes no other memory,
      // so a reader must not infer from the flag that the descriptor is visible.
      device.RenderTargetLayoutFlag.store(
          resource->Main.LayoutResource->Has(InfoFlags::MediaCompressed),
          std::memory_order_relaxed);
    }
  });
}

void DdiDeviceView::CreateDepthStencilView(D3D12DDI_HDEVICE hDevice,
                                           const DepthStencilViewDesc* view,
                                           Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateDepthStencilView, view, to), [&](Device&) {
    Require(view && to);
    // A description that yields no descriptor leaves the slot alone and reports nothing.
    if (const auto descriptor = DepthStencilView::Init(*view)) StoreDescriptor(to, *descriptor);
  });
}

void DdiDeviceView::CreateSampler(D3D12DDI_HDEVICE hDevice, const CreateSamplerArgs* args,
                                  Destination to) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CreateSampler, args, to),
            [&](Device& device) { WriteSampler(device, args, to); });
}

void DdiDeviceView::CreateSampler_Build99(D3D12DDI_HDEVICE hDevice, const CreateSamplerArgs* args,
                                          Destination to) noexcept {
  // The write is the same as in CreateSampler, but NoSibling keeps the call from being passed on.
  VoidFrame(hDevice, NoSibling, [&](Device& device) { WriteSampler(device, args, to); });
}

}  // namespace TORVA
