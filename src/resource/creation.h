// Creates what one CreateHeapAndResource or OpenHeapAndResource call asks for, and destroys it.

#pragma once

#include <optional>

#include "platform/ddi/resource.h"
#include "resource/description.h"
#include "resource/resource.h"

namespace TORVA {

// With both descriptions it is a committed resource. A resource alone is placed or reserved.
struct CreationRequest {
  const HeapArgs* HeapDescription = nullptr;
  const ClearValue* OptimizedClearValue = nullptr;
  ResourceIdentity Identity;
  D3D12DDI_HHEAP hHeap{};
  D3D10DDI_HRESOURCE hResource{};
  std::optional<ResourceDescription> Description;  // As the caller's record reads.
  bool OnExtensionHeap = false;
};

// Makes the changes that belong in the caller's own record, and answers whether it asked for an
// extension heap.
bool NormalizeResourceArgs(ResourceArgs& args, bool withHeap);

// On failure both handles are left without an object.
void CreateHeapAndResource(Device& device, const CreationRequest& request);

// For a call that fails after its objects were made.
void UndoCreation(const CreationRequest& request) noexcept;

// If the heap fails, the resource stays in its handle for the runtime to destroy.
void OpenHeapAndResource(Device& device, const OpenHeapArgs& args, const ResourceIdentity& identity,
                         D3D12DDI_HHEAP hHeap, D3D10DDI_HRESOURCE hResource);

// Either handle may be null, or without an object.
void DestroyHeapAndResource(Device& device, D3D12DDI_HHEAP hHeap, D3D10DDI_HRESOURCE hResource);

}  // namespace TORVA
