/*
 * Runs a metacommand's own Initialize or Execute on the list inside a frame. The caller's pointer
 * and size first become a byte view through ParameterBytes. Execution data for the DStorage kind
 * is then copied by VersionedExecution into a fixed 88-byte record, while other kinds receive the
 * view as it came. The dispatch count rises after the operator returns, so a call that throws is
 * not counted.
 */
#include "ddi/commandlist/metacommand_ddis.h"

#include <array>
#include <cstring>

#include "commandlist/command_list.h"
#include "ddi/frames.h"
#include "ml/metacommand/dstorage.h"
#include "ml/metacommand/metacommand.h"

namespace TORVA {
namespace {

// Data that is null is taken for none, whatever size comes with it.
Bytes ParameterBytes(const void* parameters, uint64_t size) {
  // Null with a size of 64 gives an empty view, which VersionedExecution would then reject as too
  // short.
  return BytesAt(parameters, parameters ? size : 0);
}

// The stream-count form passes the record of the versioned form, without its status buffer.
std::array<std::byte, 88> VersionedExecution(Bytes parameters) {
  // This must precede the copy, which reads that many bytes whatever the caller supplied. Longer
  // data is accepted and its tail ignored.
  Require(parameters.size() >= sizeof(DStorageExecution));
  // The zeros behind the copied part stand for the absent status buffer. DStorageExecution must
  // fit in the 88 bytes, or the copy would overrun the record.
  std::array<std::byte, 88> record{};
  std::memcpy(record.data(), parameters.data(), sizeof(DStorageExecution));
  return record;
}

}  // namespace

void DdiCommandListMetaCommand::InitializeMetaCommand(D3D12DDI_HCOMMANDLIST hList,
                                                      D3D12DDI_HMETACOMMAND hMetaCommand,
                                                      const void* parameters,
                                                      uint64_t size) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.FlushBarrierBatch();
    Required(hMetaCommand).Initialize(list, ParameterBytes(parameters, size));
    ++list.Work.Dispatches;
  });
}

void DdiCommandListMetaCommand::ExecuteMetaCommand(D3D12DDI_HCOMMANDLIST hList,
                                                   D3D12DDI_HMETACOMMAND hMetaCommand,
                                                   const void* parameters, uint64_t size) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.FlushBarrierBatch();
    const MetaCommand& metaCommand = Required(hMetaCommand);
    const Bytes given = ParameterBytes(parameters, size);
    if (metaCommand.Kind == MetaCommandKind::DStorage) {
      // The record lives until the end of this block, so Execute must not keep a view of it.
      const std::array<std::byte, 88> record = VersionedExecution(given);
      metaCommand.Execute(list, record);
    } else {
      metaCommand.Execute(list, given);
    }
    ++list.Work.Dispatches;
  });
}

}  // namespace TORVA
