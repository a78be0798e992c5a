// Values from the runtime's shader cache. The first byte chooses a stage or a compile kind. What is
// read is written again, which walks every array, and must come out as long as it went in.

#include <cstdlib>

#include "pipeline/cache/blob.h"

namespace TORVA {
namespace {

constexpr size_t KindCount = 5;

// Both answer the length of the value written again, or 0 where it need not be the same.
size_t RereadStage(BoundedReader& reader, const StageInfo& stage) {
  std::vector<std::byte> bytes(stage.Format.Size);
  const StageRecord record(stage, bytes.data());
  RecordArrays arrays;
  ClonePayload(reader, record, arrays);
  return Flatten([&](auto& writer) { WritePayload(writer, record); }).size();
}

size_t RereadBlob(BoundedReader& reader, CompileKind kind) {
  CompileRecord record(kind);
  ReadBlob(reader, record);
  const size_t length = WriteBlob(record).size();
  // A header may announce a stage that has no kernel, and a name may end early.
  return kind == CompileKind::GraphicsPipeline || kind == CompileKind::NamedEntries ? 0 : length;
}

void Reread(Bytes input) {
  const size_t choice = std::to_integer<size_t>(input[0]) % (std::size(StageTable) + KindCount);
  BoundedReader reader(input.subspan(1));
  const size_t length = choice < KindCount ? RereadBlob(reader, CompileKind(choice + 1))
                                           : RereadStage(reader, StageTable[choice - KindCount]);
  if (length != 0 && length != reader.Position()) std::abort();
}

}  // namespace
}  // namespace TORVA

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace TORVA;
  if (size == 0) return 0;
  const HRESULT result = Guard([&] { Reread(BytesAt(data, size)); });
  if (result != S_OK && result != E_INVALIDARG) std::abort();
  return 0;
}
