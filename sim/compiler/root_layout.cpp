// The entries that lay out root arguments and encode descriptor pointers.

#include <algorithm>
#include <span>

#include "base/bits.h"
#include "base/hash.h"
#include "platform/compiler_stages.h"
#include "platform/ddi/root_signature.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/compiler/compiler.h"
#include "sim/compiler/entries.h"

namespace TORVA::sim {
namespace {

constexpr std::string_view RootLayoutEntry = "root layout";

struct ArgumentShape {
  uint64_t Size;
  uint64_t Alignment;
};

ArgumentShape ShapeOf(const RootParameter& parameter) {
  switch (parameter.ParameterType) {
    case RootParameterType::DescriptorTable: return {sizeof(uint32_t), sizeof(uint32_t)};
    case RootParameterType::Constants:
      return {parameter.Constants.Num32BitValues * sizeof(uint32_t), sizeof(uint32_t)};
    default: return {sizeof(uint64_t), sizeof(uint64_t)};
  }
}

uint64_t HashOf(const RootParameter& parameter) {
  const uint64_t type = ToUnderlying(parameter.ParameterType);
  if (parameter.ParameterType != RootParameterType::DescriptorTable) {
    return Hash128To64(type, CityHash64(BytesAt(&parameter.Constants, sizeof(RootConstants))));
  }
  return Hash128To64(type, CityHash64(std::as_bytes(parameter.DescriptorTable.Ranges())));
}

// The visibilities of single stages are in the order of the stages' input indices.
bool IsVisible(const RootParameter& parameter, const StageInfo& stage) {
  return parameter.Visibility == ShaderVisibility::All ||
         ToUnderlying(parameter.Visibility) == stage.InputIndex + 1;
}

void CreateRootLayout(CompilerContext* context, const RootLayoutRequest* request,
                      RootLayout* layout) {
  const StandInCall call("CreateRootLayout");
  call.ThrowIfFails();
  CheckContext(context);
  const RootSignatureDesc& desc = *request->Description;
  CompilerExpects(!desc.Parameters().empty(), "a layout of no parameters");
  CompilerExpects((desc.NumStaticSamplers != 0) == (request->StaticSamplerPointers != nullptr),
                  "the static sampler pointers do not match the description");
  CompilerExpects(!layout->Offsets, "the root layout is in use");

  // Static samplers get an extra entry, which marks the end of the arguments.
  layout->ExtraCount = desc.NumStaticSamplers != 0;
  const size_t offsetCount = desc.NumParameters + layout->ExtraCount;
  auto* const offsets = new uint64_t[offsetCount];
  uint64_t end = 0;
  for (uint32_t i = 0; i < desc.NumParameters; ++i) {
    const RootParameter& parameter = desc.RootParameters[i];
    const ArgumentShape shape = ShapeOf(parameter);
    offsets[i] = AlignUp(end, shape.Alignment);
    end = offsets[i] + shape.Size;
    for (const StageInfo& stage : GraphicsStages) {
      if (!IsVisible(parameter, stage)) continue;
      layout->StageWords[stage.InputIndex] =
          Hash128To64(layout->StageWords[stage.InputIndex] + offsets[i], HashOf(parameter));
    }
  }
  std::fill(offsets + desc.NumParameters, offsets + offsetCount, end);

  layout->Offsets = offsets;
  layout->BlockSize = request->ForApplication ? end : AlignUp(end, DriverConstants::BlockSize);
  layout->ParameterCount = desc.NumParameters;
  layout->OffsetsSize = offsetCount * sizeof(uint64_t);
  layout->Flags = desc.Flags;
  Ledger::Enter(RootLayoutEntry, offsets);
}

void ReleaseRootLayout(RootLayout* layout) {
  const StandInCall call("ReleaseRootLayout", CallKind::Infallible);
  const uint64_t* const offsets = layout->Offsets;
  if (offsets && Ledger::Strike(RootLayoutEntry, offsets)) delete[] offsets;
}

// The library may read past the record that it is given. It relies on finding all three, one after
// the other: for tables of resources, for static samplers and for tables of samplers.
void CheckEncodingRecords(const PointerEncoding* encoding) {
  constexpr uint32_t Words[] = {0, 1, 1, 0, 1, 1};
  const uint32_t inSamplerHeap = encoding->InSamplerHeap, isTable = encoding->IsTable;
  CompilerExpects(inSamplerHeap <= 1 && isTable <= 1 && (inSamplerHeap | isTable) != 0,
                  "unknown pointer encoding");
  const uint32_t* first = &encoding->InSamplerHeap - 2 * (2 * inSamplerHeap + isTable - 1);
  CompilerExpects(std::equal(first, first + std::size(Words), Words),
                  "pointer encodings that do not follow one another");
}

uint32_t EncodePointer(CompilerContext* context, uint32_t offset, const PointerEncoding* encoding) {
  if (Compiler::WatchEncodePointer) StandInCall("EncodePointer").ThrowIfFails();
  CheckContext(context);
  CheckEncodingRecords(encoding);
  if (!encoding->InSamplerHeap) return offset;
  return offset | (encoding->IsTable ? Compiler::SamplerTableTag : Compiler::StaticSamplerTag);
}

}  // namespace

std::atomic<bool> Compiler::WatchEncodePointer;

void AddRootLayoutEntries(CompilerTable& table) {
  table.CreateRootLayout = CreateRootLayout;
  table.ReleaseRootLayout = ReleaseRootLayout;
  table.EncodePointer = EncodePointer;
}

}  // namespace TORVA::sim
