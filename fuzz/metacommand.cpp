// Metacommand creation and execution records. The first byte picks the metacommand, the second
// splits the rest into the creation record and the parameters of an initialisation and an
// execution on a list; a successful creation is also asked every size that it answers.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ddi/adapter/adapter_ddis.h"
#include "fuzz/ledger_audit.h"
#include "ml/metacommand/catalogue.h"
#include "sim/runtime/command_list.h"
#include "sim/runtime/device.h"

namespace TORVA {
namespace {

void CreateAndRecord(const Guid& id, Bytes creation, Bytes execution) {
  const sim::Adapter adapter(sim::DefaultAdapterInfo(), [](OpenAdapterArgs* args) {
    return DdiAdapter::OpenAdapter(args, {});
  });
  sim::Device device(adapter);
  const uint64_t privateSize =
      device.Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, creation.data(), creation.size());
  std::vector<uint64_t> memory((std::max<uint64_t>(privateSize, 24) + 7) / 8);
  const D3D12DDI_HMETACOMMAND handle{reinterpret_cast<DdiHandleArea*>(memory.data())};
  // Copied, so that a read past the record is a read past an allocation.
  const std::vector<std::byte> record(creation.begin(), creation.end());
  if (device.Call(DeviceDdi::CreateMetaCommand, id, 1, record.data(), record.size(), handle,
                  nullptr) != S_OK) {
    return;
  }
  for (uint32_t stage = 0; stage < 4; ++stage) {
    for (uint32_t index = 0; index < 16; ++index) {
      uint64_t size = 0;
      device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(handle, MetaCommandStage{stage},
                                                                   index, &size);
    }
  }
  {
    sim::CommandList list(device);
    const std::vector<std::byte> parameters(execution.begin(), execution.end());
    list.Call(ListDdi::InitializeMetaCommand, handle, parameters.data(), parameters.size());
    list.Call(ListDdi::ExecuteMetaCommand, handle, parameters.data(), parameters.size());
    list.TakeErrors();
  }
  device.Call(DeviceDdi::DestroyMetaCommand, handle);
  device.TakeErrors();
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto catalogue = TORVA::MetaCommandCatalogue();
  const TORVA::Guid id = catalogue[data[0] % catalogue.size()].Id;
  const TORVA::Bytes rest = TORVA::BytesAt(data + 2, size - 2);
  const size_t split = std::min<size_t>(rest.size(), size_t{data[1]} * 16);
  TORVA::CreateAndRecord(id, rest.first(split), rest.subspan(split));
  TORVA::AuditLedger();
  return 0;
}
