// The programs that an extension record carries: a graphics record's replacement programs and a
// compute record's kernel, whose containers, chunk tables and sources are the application's. The
// input is the record's payload, armed once as each function.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ddi/adapter/adapter_ddis.h"
#include "fuzz/ledger_audit.h"
#include "sim/runtime/extension.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"

namespace TORVA {
namespace {

void CreatePipelines(Bytes payload) {
  const sim::Adapter adapter(sim::DefaultAdapterInfo(), [](OpenAdapterArgs* args) {
    return DdiAdapter::OpenAdapter(args, {});
  });
  sim::Device device(adapter);
  const sim::RootSignature root(device, {});
  const sim::ExtensionChannel channel(device, 32 + payload.size() + 320);
  for (const uint32_t function : {10000u, 2u, 20001u, 3u}) {
    sim::ExtensionCall call(function, function == 2 ? 312 : 136);
    call.SetBytes(32, payload);
    if (channel.Send(call) != S_OK) continue;
    Guard([&] { const sim::GraphicsPipeline pipeline(device, root); });
    Guard([&] { const sim::ComputePipeline pipeline(device, root); });
  }
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TORVA::CreatePipelines(TORVA::BytesAt(data, size));
  TORVA::AuditLedger();
  return 0;
}
