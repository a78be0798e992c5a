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

  // The component has no entry that would take a handle back, so room for it is made first.
  std::vector<uint64_t>& handles = device.ExtensionContext.RuntimeHandles;
  uint64_t& handle = handles.emplace_back();
  ScopeExit forget([&] { handles.pop_back(); });
  CallComponent(component, ComponentEntry::CreateHandle, component.Context, TimeoutMs, &handle);
  forget.Dismiss();
  return handle;
}

void UnregisterRuntimeHandle(Device& device, uint64_t handle) {
  std::vector<uint64_t>& handles = device.ExtensionContext.RuntimeHandles;
  const auto found = std::ranges::find(handles, handle);
  if (handle != 0 && found != handles.end()) handles.erase(found);
}

}  // namespace TORVA
