// Handles of driver objects. The runtime allocates the memory behind a handle, in the size that the
// driver asked for; the first 24 bytes are the driver's and the rest the video sibling's.

#pragma once

#include <cstdint>

namespace TORVA {

struct DdiHandleArea {
  void* Object;         // Null before creation and after destruction.
  void* OptionContext;  // Only a device's area has one.
  uint64_t Reserved;
};
static_assert(sizeof(DdiHandleArea) == 24);

// Passed like a pointer. Only the driver knows the object's type.
template <class T>
struct DdiHandle {
  DdiHandleArea* Area;

  T* Object() const { return static_cast<T*>(Area->Object); }
  T* ObjectOrNull() const { return Area ? Object() : nullptr; }

  explicit operator bool() const { return Area != nullptr; }
  bool operator==(const DdiHandle&) const = default;
};

using D3D12DDI_HADAPTER = DdiHandle<class Adapter>;
using D3D12DDI_HDEVICE = DdiHandle<class Device>;
using D3D12DDI_HBLENDSTATE = DdiHandle<class BlendState>;
using D3D12DDI_HCOMMANDALLOCATOR = DdiHandle<class CommandAllocator>;
using D3D12DDI_HCOMMANDLIST = DdiHandle<class CommandList>;
using D3D12DDI_HCOMMANDPOOL = DdiHandle<class CommandPool>;
using D3D12DDI_HCOMMANDQUEUE = DdiHandle<class CommandQueue>;
using D3D12DDI_HCOMMANDRECORDER = DdiHandle<class CommandRecorder>;
using D3D12DDI_HCOMMANDSIGNATURE = DdiHandle<class CommandSignature>;
using D3D12DDI_HDEPTHSTENCILSTATE = DdiHandle<class DepthStencilState>;
using D3D12DDI_HDESCRIPTORHEAP = DdiHandle<class DescriptorHeap>;
using D3D12DDI_HELEMENTLAYOUT = DdiHandle<class ElementLayout>;
using D3D12DDI_HFENCE = DdiHandle<class Fence>;
using D3D12DDI_HHEAP = DdiHandle<class Heap>;
using D3D12DDI_HMETACOMMAND = DdiHandle<class MetaCommand>;
using D3D12DDI_HPIPELINELIBRARY = DdiHandle<class PipelineLibrary>;
using D3D12DDI_HPIPELINESTATE = DdiHandle<class PipelineState>;
using D3D12DDI_HPROTECTEDRESOURCESESSION = DdiHandle<class ProtectedResourceSession>;
using D3D12DDI_HQUERYHEAP = DdiHandle<class QueryHeap>;
using D3D12DDI_HRASTERIZERSTATE = DdiHandle<class RasterizerState>;
using D3D10DDI_HRESOURCE = DdiHandle<class Resource>;
using D3D12DDI_HROOTSIGNATURE = DdiHandle<class RootSignature>;
using D3D12DDI_HSHADER = DdiHandle<class Shader>;
using D3D12DDI_HSTATEOBJECT = DdiHandle<class StateObject>;
using ExtensionObjectHandle = DdiHandle<class ExtensionObject>;

// The runtime's own name for an object, which the driver only hands back.
using RuntimeHandle = void*;

using GpuAddress = uint64_t;

}  // namespace TORVA
