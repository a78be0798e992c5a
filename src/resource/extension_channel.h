// The two doors of the vendor extension: unmapping an extension heap, and copying from a buffer on
// one. Either way the record at the start of the heap is a call, and its result field the answer.

#pragma once

#include <cstdint>
#include <memory>

namespace TORVA {

class Device;
class ExtensionHeap;
class Resource;

// Answers the record, or arms it for the next DDI on this thread that knows its function. What is
// not a well-formed record is left untouched.
void DispatchExtension(Device& device, const std::shared_ptr<ExtensionHeap>& heap) noexcept;

// Answers whether a copy from `source` was a call, in which case nothing is to be copied.
// `listValue` is the command list's word that such a call can set.
bool HandleExtensionCopy(const Resource* source, uint64_t& listValue);

}  // namespace TORVA
