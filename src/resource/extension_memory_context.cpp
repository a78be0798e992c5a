#include "resource/extension_memory_context.h"

#include <algorithm>

#include "device/device.h"

namespace TORVA {
namespace {

const ExtensionComponent& ComponentOf(const Device& device) {
  Require(device.ExtensionContext.Component, E_FAIL);
  return *device.ExtensionContext.Component;
}

template <class Signature, class... Args>
void CallComponent(const ExtensionComponent& component, Slot<Signature> slot, Args... args) {
  const auto entry = component.Entries[slot];
  Require(entry && entry(args...) == 0, E_FAIL);
}

}  // namespace

ExtensionMemoryContext::ExtensionMemoryContext(DdiHandle<ExtensionMemoryContext> handle,
                                               Device& device, const ExtensionMemoryArgs& args)
    : DdiObject(handle),
      m_component(ComponentOf(device)),
      m_pool(device, {.Usage = RlmUsage::Query, .CpuView = PoolCpuView::LockedAndUnlocked}) {
  uint32_t blockSize = 0;
  CallComponent(m_component, ComponentEntry::QuerySize, SharedSizeKind::Element, &m_elementSize,
                0u);
  CallComponent(m_component, ComponentEntry::QuerySize, SharedSizeKind::Block, &blockSize,
                m_elementSize);
  const uint64_t size = uint64_t{blockSize} * args.ElementCount;
  Require(Fits32(size), E_OUTOFMEMORY);

  m_buffer = m_pool.Allocate(size);
  ScopeExit release([this] { m_pool.Release(m_buffer); });
  std::fill_n(m_buffer.CpuVa, size, std::byte{0});
  const SharedBufferRegistration registration{
      m_component.Context, ExtensionComponent::Direct3D12Client, args.ElementCount};
  CallComponent(m_component, ComponentEntry::RegisterBuffer, &registration, &m_registration,
                m_component.Context);
  release.Dismiss();
}

ExtensionMemoryContext::~ExtensionMemoryContext() {
  if (const auto unregister = m_component.Entries[ComponentEntry::UnregisterBuffer]) {
    Guard([&] { unregister(m_registration, Handle().Area); });
  }
  m_pool.Release(m_buffer);
}

void ExtensionMemoryContext::Dispatch(ExtensionMemoryRequest& request) const {
  if (request.Address == 0) {
    request.ElementCount = 1;
    request.ByteCount = m_elementSize;
  } else if (request.ElementCount != 0) {
    Require(request.ByteCount / request.ElementCount == m_elementSize);
    const SharedBufferDispatch dispatch{ExtensionComponent::Direct3D12Client,
                                        m_registration,
                                        request.Request,
                                        request.ElementCount,
                                        request.ByteCount,
                                        request.Address};
    CallComponent(m_component, ComponentEntry::Dispatch, &dispatch);
  }
}

uint64_t RegisterRuntimeHandle(Device& device) {
  constexpr uint32_t TimeoutMs = 30'000;
  const ExtensionComponent& component = ComponentOf(device);
  ExtensionContext& extension = device.ExtensionContext;

  // The component has no entry that would take a handle back, so room for it is made first. The
  // component is called without the lock, and writes into a handle of this thread's own.
  {
    std::scoped_lock lock(extension.HandlesMutex);
    extension.RuntimeHandles.emplace_back(0);
  }
  // Fills one room, or gives it up for 0.
  const auto place = [&](uint64_t handle) {
    std::scoped_lock lock(extension.HandlesMutex);
    const auto room = std::ranges::find(extension.RuntimeHandles, 0);
    handle != 0 ? void(*room = handle) : void(extension.RuntimeHandles.erase(room));
  };
  uint64_t handle = 0;
  ScopeExit forget([&] { place(0); });
  CallComponent(component, ComponentEntry::CreateHandle, component.Context, TimeoutMs, &handle);
  forget.Dismiss();
  place(handle);
  return handle;
}

void UnregisterRuntimeHandle(Device& device, uint64_t handle) {
  ExtensionContext& extension = device.ExtensionContext;
  std::scoped_lock lock(extension.HandlesMutex);
  const auto found = std::ranges::find(extension.RuntimeHandles, handle);
  if (handle != 0 && found != extension.RuntimeHandles.end()) extension.RuntimeHandles.erase(found);
}

}  // namespace TORVA
