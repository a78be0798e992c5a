/*
 * Creates, fills, serialises and destroys pipeline libraries, and for interface 12.2 turns one
 * pipeline state into a stored record and back. Most library calls hand the sibling's call to the
 * frame along with the driver's own work; serialisation calls the sibling itself, because the
 * order of the two parts matters. On the 12.2 path, QueryObjectBlob writes an entry that
 * ReleaseObjectBlob later frees, and CreateTypedObject builds a pipeline state from such an entry.
 */
#include "ddi/device/pipeline_library_ddis.h"

#include <cstdlib>
#include <limits>

#include "ddi/frames.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/library/pipeline_library.h"

namespace TORVA {
namespace {

// A stored record of interface 12.2 comes without its length.
Bytes UnsizedRecord(const void* record) {
  // The length is only a ceiling and says nothing of where the record really ends. It keeps start
  // plus length within the ptrdiff_t range and the length within half of that range. On 64 bits, a
  // record at 0x10000 gets the second limit, 0x3FFFFFFFFFFFFFFF bytes.
  const uintptr_t start = reinterpret_cast<uintptr_t>(record);
  return BytesAt(record, std::min<uintptr_t>(std::numeric_limits<ptrdiff_t>::max() - start,
                                             std::numeric_limits<ptrdiff_t>::max() / 2));
}

}  // namespace

uint64_t DdiDevicePipelineLibrary::CalcPrivatePipelineLibrarySize(
    D3D12DDI_HDEVICE hDevice, const PipelineLibraryArgs* args) noexcept {
  // No body is passed, so on the driver's side the size cannot depend on args.
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivatePipelineLibrarySize, args));
}

HRESULT DdiDevicePipelineLibrary::CreatePipelineLibrary(
    D3D12DDI_HDEVICE hDevice, const PipelineLibraryArgs* args,
    D3D12DDI_HPIPELINELIBRARY hLibrary) noexcept {
  const auto sibling = Sibling(DeviceDdi::CreatePipelineLibrary, args, hLibrary);
  return ResultFrame(hDevice, sibling,
                     [&](Device&) { CreateObject<PipelineLibrary>(hLibrary, Required(args)); });
}

void DdiDevicePipelineLibrary::DestroyPipelineLibrary(D3D12DDI_HDEVICE hDevice,
                                                      D3D12DDI_HPIPELINELIBRARY hLibrary) noexcept {
  DestroyFrame(DeviceDdi::DestroyPipelineLibrary, hDevice, hLibrary);
}

HRESULT DdiDevicePipelineLibrary::AddPipelineStateToLibrary(D3D12DDI_HDEVICE hDevice,
                                                            D3D12DDI_HPIPELINELIBRARY hLibrary,
                                                            D3D12DDI_HPIPELINESTATE hState,
                                                            uint32_t index) noexcept {
  const auto sibling = Sibling(DeviceDdi::AddPipelineStateToLibrary, hLibrary, hState, index);
  return ResultFrame(hDevice, sibling, [&](Device&) { Required(hLibrary).Add(index, hState); });
}

uint64_t DdiDevicePipelineLibrary::CalcSerializedLibrarySize(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HPIPELINELIBRARY hLibrary) noexcept {
  return SizeFrame(
      hDevice, Sibling(DeviceDdi::CalcSerializedLibrarySize, hLibrary),
      [&](Device& device) { return Required(hLibrary).SerializedSize(device.GetAdapter()); });
}

HRESULT DdiDevicePipelineLibrary::SerializeLibrary(D3D12DDI_HDEVICE hDevice,
                                                   D3D12DDI_HPIPELINELIBRARY hLibrary,
                                                   void* blob) noexcept {
  // The frame gets no sibling, because the sibling's call needs the end of the driver's data,
  // which is known only once Serialize returns. If the driver's part throws, the sibling is not
  // called.
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    std::byte* const end =
        Required(hLibrary).Serialize(device.GetAdapter(), static_cast<std::byte*>(blob));
    const auto sibling = device.GetAdapter().SiblingDeviceFuncs[DeviceDdi::SerializeLibrary];
    // The sibling writes straight after the driver's part, so the blob needs room for both. Its
    // result is dropped.
    if (sibling) sibling(hDevice, hLibrary, end);
  });
}

HRESULT DdiDeviceLegacy::QueryObjectBlob_Ddi12_2(D3D12DDI_HDEVICE hDevice, uint32_t,
                                                 D3D12DDI_HPIPELINESTATE hState, uint64_t* size,
                                                 void** blob) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device&) {
    Require(size && blob);
    const PipelineState& pipeline = Required(hState);
    // This is the room set aside before writing. The size reported to the caller is the one
    // WriteEntry returns, which may differ.
    const uint64_t reserved = ReservedEntrySize(pipeline);
    void* const record = std::malloc(reserved);
    Require(record, E_OUTOFMEMORY);
    // Guard turns an exception into a result code, so that the record can be freed before the
    // failure is thrown on; otherwise the malloc block would leak. The caller's blob pointer is
    // set only after success.
    const HRESULT written = Guard([&] {
      *size = WriteEntry(pipeline, {static_cast<std::byte*>(record), reserved});
    });
    if (Failed(written)) std::free(record);
    ThrowIfFailed(written);
    *blob = record;
  });
}

void DdiDeviceLegacy::ReleaseObjectBlob_Ddi12_2(D3D12DDI_HDEVICE hDevice, uint32_t,
                                                void* blob) noexcept {
  // A null blob is harmless, as free accepts it. Without a device handle the call does nothing.
  if (hDevice) std::free(blob);
}

uint64_t DdiDeviceLegacy::CalcPrivateTypedObjectSize_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                             uint32_t type, const void*,
                                                             const void* record) noexcept {
  return SizeFrame(hDevice, NoSibling, [&](Device&) {
    Require(type == TypedPipelineStateObject && record);
    // The private storage is just the handle area, whatever the record holds.
    return sizeof(DdiHandleArea);
  });
}

HRESULT DdiDeviceLegacy::CreateTypedObject_Ddi12_2(D3D12DDI_HDEVICE hDevice, uint32_t type,
                                                   uint64_t required, const void* record,
                                                   D3D12DDI_HPIPELINESTATE hState) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(type == TypedPipelineStateObject && required != 0 && record && hState);
    const Bytes entry = UnsizedRecord(record);
    // The kind at offset 0 picks the class, and a kind other than Graphics is taken as compute.
    // The compute description is left empty, so the entry has to supply what the state needs.
    if (BoundedReader(entry).ReadAt<EntryKind>(0) == EntryKind::Graphics) {
      CreateObject<GraphicsPipelineState>(hState, device, entry);
    } else {
      CreateObject<ComputePipelineState>(hState, device, ComputePipelineDescription{}, entry);
    }
  });
}

}  // namespace TORVA
