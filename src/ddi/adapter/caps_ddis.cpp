// The answers of GetCaps. A word that an answer does not name keeps what the caller put there.

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"
#include "base/exception.h"
#include "ddi/adapter/adapter_ddis.h"
#include "ml/metacommand/support_query.h"
#include "platform/ddi/metacommand_ids.h"
#include "platform/layout_library.h"

namespace TORVA {
namespace {

// The last layout and the last swizzle pattern are not the device's own, and have no description.
constexpr uint32_t DeviceLayoutCount = 15;

// Which address bits hold each coordinate of a texel.
constexpr std::array<RlmSwizzleMasks, DeviceLayoutCount> DeviceSwizzles{{
    {3599, 496, 0},
    {511, 3584, 0},
    {3605, 490, 0},
    {43535, 22000, 0},
    {43663, 21872, 0},
    {43727, 21808, 0},
    {36879, 18992, 9664},
    {37391, 18736, 9408},
    {37647, 18480, 9408},
    {2575, 1520, 0},
    {2703, 1392, 0},
    {2767, 1328, 0},
    {15, 2608, 1472},
    {527, 2352, 1216},
    {783, 2096, 1216},
}};

// GetValueList either copies this whole array or reports its length, 18. Adding an entry therefore
// changes both the count that the caller sizes its array by and the amount that is then copied.
constexpr std::array<uint32_t, 18> ShaderModels{
    0x50015, 0x60000, 0x60005, 0x60010, 0x60015, 0x60020, 0x60025, 0x60030, 0x60035,
    0x60040, 0x60045, 0x60050, 0x60055, 0x60060, 0x60065, 0x60070, 0x60075, 0x60080};

// The order carries meaning. GetHighestSupportedLevel takes the first entry that is not above the
// request, and the FeatureLevel question is answered with the front entry.
constexpr std::array FeatureLevelsFromHighest{FeatureLevel::Level12_1, FeatureLevel::Level12_0,
                                              FeatureLevel::Level11_1, FeatureLevel::Level11_0,
                                              FeatureLevel::ComputeOnly};

// The one session type that GetSiblingCapsDefault reports, written only when typed sessions are
// supported.
constexpr Guid HardwareProtectedSession{
    0x62B0084E, 0xC70E, 0x4DAA, {0xA1, 0x09, 0x30, 0xFF, 0x8D, 0x5A, 0x04, 0x82}};

// For the answers whose size the runtime does not state.
template <class Caps>
Caps& UncheckedOutput(const GetCapsArgs& args) {
  // Only the pointer is checked here. The cast relies on the capability type alone to say how
  // large the caller's record is.
  return Required(static_cast<Caps*>(args.Output));
}

// Demands the exact size before it looks at the pointer, so a record of another length is refused
// before anything is written.
template <class Caps>
Caps& ExactOutput(const GetCapsArgs& args) {
  Require(args.OutputSize == sizeof(Caps));
  return UncheckedOutput<Caps>(args);
}

// Reads the question's 32-bit selector, such as a layout or a pattern index. A null input is
// refused, so callers that allow one must test args.Input first.
uint32_t InputWord(const GetCapsArgs& args) {
  return Required(static_cast<const uint32_t*>(args.Input));
}

// Lets `answer` fill a whole record, of which the caller gets the part that it has room for.
template <class Caps>
void AnswerFirstPart(const GetCapsArgs& args, std::initializer_list<uint32_t> sizes, auto answer) {
  // The sizes are the record lengths that the question accepts. Each one must be no larger than
  // Caps, because both copies below go by the caller's size.
  Require(args.Output && std::ranges::find(sizes, args.OutputSize) != sizes.end());
  Caps caps{};
  // The caller's bytes are loaded before the answer runs, so an answer can hand some of them back,
  // as GetCaps1006 does. Members beyond the caller's size stay zero.
  std::memcpy(&caps, args.Output, args.OutputSize);
  answer(caps);
  // Members beyond the caller's size are computed but dropped here, so a short record is never
  // overrun.
  std::memcpy(args.Output, &caps, args.OutputSize);
}

// A question about one layout is answered with the swizzle pattern of each of its parts.
void GetLayoutSwizzles(const GetCapsArgs& args, size_t wordCount) {
  // Pattern numbers for the device's layouts start here: layout 3 is answered with 259 in each
  // word.
  constexpr uint32_t FirstDeviceSwizzle = 256;
  uint32_t* const words = &UncheckedOutput<uint32_t>(args);
  const uint32_t layout = InputWord(args);
  // Cleared before the range check, so a refused layout leaves zero in the first word. The layout
  // has already been read by then.
  words[0] = 0;
  // The bound is inclusive: layout 15, which has no row in DeviceSwizzles, is still answered, with
  // 271.
  Require(layout <= DeviceLayoutCount);
  std::fill_n(words, wordCount, FirstDeviceSwizzle + layout);
}

// The size is both the only length accepted and the number of bytes returned, which lets two
// questions share one record type.
void GetTextureLayouts(const Adapter& adapter, const GetCapsArgs& args, uint32_t size) {
  AnswerFirstPart<TextureLayoutCaps>(args, {size}, [&](TextureLayoutCaps& caps) {
    caps = {.LayoutCount = DeviceLayoutCount,
            .SwizzleCount = DeviceLayoutCount,
            .RowMajorTextures = adapter.Info.Features.RowMajorTextures};
  });
}

// An input turns this into a question about one layout, answered with two words. Without one, the
// general record is returned, cut off just before IndexedSwizzles.
void GetLevelCaps(const Adapter& adapter, const GetCapsArgs& args) {
  if (args.Input) return GetLayoutSwizzles(args, 2);
  GetTextureLayouts(adapter, args, offsetof(TextureLayoutCaps, IndexedSwizzles));
}

// Works as GetLevelCaps does, but gives six words for one layout and the whole record,
// IndexedSwizzles included, for the general question.
void GetLevelCaps1060(const Adapter& adapter, const GetCapsArgs& args) {
  if (args.Input) return GetLayoutSwizzles(args, 6);
  GetTextureLayouts(adapter, args, sizeof(TextureLayoutCaps));
}

// Shared by the basic and the extended pattern question, which differ in record type and in the
// library call passed as `describe`. Indices 0 to 14 are described from DeviceSwizzles, 15
// succeeds with an empty record, and anything higher is refused.
template <class Caps>
void GetSwizzlePattern(const GetCapsArgs& args, auto describe) {
  constexpr uint32_t StackedPatternCount = 3, StacksDepthSlices = 1;
  Caps& caps = ExactOutput<Caps>(args);
  // Cleared before the index is read and checked, so a failure leaves an empty record and index 15
  // needs no further work.
  caps = {};
  const uint32_t index = InputWord(args);
  Require(index <= DeviceLayoutCount);
  if (index == DeviceLayoutCount) return;
  describe(DeviceSwizzles[index], &caps);
  // Set after `describe`, which receives the whole record and could otherwise overwrite it.
  // Patterns 0 to 2 get the flag.
  if (index < StackedPatternCount) caps.Flags = StacksDepthSlices;
}

// The masks come from the table above; the layout library turns them into the record, which it
// takes as an untyped pointer.
void GetLayoutCaps(const Adapter& adapter, const GetCapsArgs& args) {
  GetSwizzlePattern<BasicSwizzlePatternCaps>(args, [&](const auto& swizzle, void* caps) {
    adapter.Layout().DescribeSwizzle(swizzle, caps);
  });
}

void GetLayoutCaps1061(const Adapter& adapter, const GetCapsArgs& args) {
  GetSwizzlePattern<ExtendedSwizzlePatternCaps>(args, [&](const auto& swizzle, void* caps) {
    adapter.Layout().DescribeWideSwizzle(swizzle, caps);
  });
}

// Treats an adapter without local memory as unified, and reports cache coherence only in that
// case.
void GetMemoryArchitecture(const Adapter& adapter, const GetCapsArgs& args) {
  const uint32_t size = args.OutputSize;
  // Any size other than 12 or the full record returns early: the output is left alone and no
  // failure is raised.
  if (size != 12 && size != sizeof(MemoryArchitectureCaps)) return;
  AnswerFirstPart<MemoryArchitectureCaps>(args, {size}, [&](MemoryArchitectureCaps& caps) {
    const bool unified = !adapter.Info.Features.LocalMemory;
    caps = {.UnifiedMemory = unified,
            .IoCoherent = true,
            .CacheCoherent = unified,
            .HeapSerializationTier = 0,
            .ResourceSerializationTier = 1};
  });
}

void GetTextureLayoutLimits(const GetCapsArgs& args) {
  // Limits exist for the row-major layout alone. For another layout the output is neither checked
  // nor written, and the call still succeeds.
  if (InputWord(args) != RowMajorLayoutCaps::RowMajorLayout) return;
  ExactOutput<RowMajorLayoutCaps>(args) = {.Sets = {{{0xFFFF, 512, 256, 256}, {0xFFFF, 0, 0, 0}}}};
}

// Takes the adapter as mutable because answering can clear CapsFlag. The accepted sizes are
// successive lengths of one growing record, and the caller's size also influences some of the
// answers.
void GetCaps1004(Adapter& adapter, const GetCapsArgs& args) {
  const AdapterInfo& info = adapter.Info;
  AnswerFirstPart<ShaderCaps>(args, {20, 36, 40, 44, 60, 64}, [&](ShaderCaps& caps) {
    constexpr uint32_t MinPrecision16Bit = 2, MatrixTier = 5;
    // Families from ProductFamilyB on report waves of 8 to 32 lanes, earlier ones a fixed 16.
    // TotalLanes uses the maximum, so 96 execution units give 3072 lanes with variable waves and
    // 1536 without.
    const bool variableWaves = info.ProductFamily >= ProductFamilyB;
    const uint32_t maxWaveLanes = variableWaves ? 32 : 16;
    // True when the record reaches past the start of Native16BitOperations. ProductFamilyC reports
    // 64-bit integers only to such callers; other families report them at every size.
    const bool knows16Bit = args.OutputSize > offsetof(ShaderCaps, Native16BitOperations);
    caps = {
        .MinPrecision = MinPrecision16Bit,
        .DoubleOperations = !info.Features.NeedsDoubleEmulation ||
                            adapter.AilFeatures.AilEnableShaderDoublePrecisionEmulation.IsEnabled(),
        .StencilReferenceOutput = true,
        .TypedUavLoads = true,
        .RasterizerOrderedViews = true,
        .WaveOperations = true,
        .MinWaveLanes = variableWaves ? 8u : 16u,
        .MaxWaveLanes = maxWaveLanes,
        .TotalLanes = maxWaveLanes * info.Summary.ExecutionUnitCount,
        .Int64Operations = knows16Bit || info.ProductFamily != ProductFamilyC,
        .Native16BitOperations = true,
        .MatrixOperationsTier = info.Features.MatrixOperations ? MatrixTier : 0,
        .DescriptorHeapAtomics64 = info.Features.DescriptorHeapAtomics64};
    // A side effect on the adapter, not part of the answer: a record long enough to reach into
    // TypedAtomics64 clears the flag, and nothing in these answers sets it again.
    if (args.OutputSize > offsetof(ShaderCaps, TypedAtomics64)) adapter.CapsFlag = false;
  });
}

// Mixes fixed tiers with a few answers that depend on application settings or on the DDI version.
// Where the driver declines to answer, the caller's own value is handed back.
void GetCaps1006(const Adapter& adapter, const GetCapsArgs& args) {
  constexpr uint32_t DirectComputeAndCopyQueues = 7, FirstSamplerFeedbackTier = 90;
  const AilFeatureSet& features = adapter.AilFeatures;
  const auto sizes = {28u, 36u, 52u, 60u, 68u, 72u, 92u, 100u, 104u, 108u, 116u, 120u, 124u};
  AnswerFirstPart<OptionsCaps>(args, sizes, [&](OptionsCaps& caps) {
    // The assignment below replaces the whole record, so the caller's values that must survive are
    // saved first.
    const OptionsCaps passed = caps;
    // Both conditions are needed. When they hold, BackgroundProcessing keeps the caller's value
    // instead of becoming 1.
    const bool hideBackground = features.AilD3D9on12.Marker && features.AilCapsOverride.IsEnabled();
    // SamplerFeedbackTier is raised to 90 only from Ddi12_70 on, and MeshShaderDetails is passed
    // through at every version.
    caps = {.ResourceBindingTier = 3,
            .ConservativeRasterizationTier = 3,
            .TiledResourcesTier = 3,
            .ArrayIndexFromAnyShader = true,
            .LogicOperations = true,
            .ResourceHeapTier = 2,
            .DepthBoundsTest = !features.AilDisableDepthBoundsTest.IsEnabled(),
            .SamplePositionsTier = 1,
            .CopyQueueTimestamps = true,
            .ImmediateWriteQueues = DirectComputeAndCopyQueues,
            .ViewInstancingTier = 2,
            .ReservedBufferPlacement = true,
            .VariableShadingTier = 1,
            .AdditionalShadingRates = true,
            .BackgroundProcessing = hideBackground ? passed.BackgroundProcessing : 1,
            .SamplerFeedbackTier =
                adapter.Info.Ddi.Ddi12_70 ? FirstSamplerFeedbackTier : passed.SamplerFeedbackTier,
            .MeshShaderDetails = passed.MeshShaderDetails,
            .ShadingRateSumCombiner = true};
  });
}

// Serves a two-step query. With Models null the caller learns the count, 18; with an array it gets
// the values. The copy goes by the list's own length, so the array must have room for all of them.
void GetValueList(const GetCapsArgs& args) {
  const auto& caps = ExactOutput<ShaderModelCaps>(args);
  if (caps.Models) {
    std::ranges::copy(ShaderModels, caps.Models);
  } else {
    Required(caps.Count) = ShaderModels.size();
  }
}

// Picks the best level that does not exceed the request: for Level12_0, the first entry is too
// high and the second matches. A request above the list gets Level12_1, and one below ComputeOnly
// is refused.
void GetHighestSupportedLevel(const GetCapsArgs& args) {
  auto& caps = ExactOutput<HighestFeatureLevelCaps>(args);
  const auto level = std::ranges::find_if(
      FeatureLevelsFromHighest, [&](FeatureLevel level) { return level <= caps.Requested; });
  Require(level != FeatureLevelsFromHighest.end());
  caps.Supported = *level;
}

constexpr uint64_t ScratchBytesPerStream = 4;

// Grants as many streams as were asked for, capped at UINT32_MAX, with four bytes of scratch for
// each: 1000 streams need 4000 bytes. The product is 64-bit, so even the cap does not overflow.
void QueryDStorage(const MetaCommandCaps& caps) {
  const uint64_t wanted = Required(static_cast<const uint64_t*>(caps.QueryInput));
  const uint64_t streams = std::min<uint64_t>(wanted, UINT32_MAX);
  Required(static_cast<DStorageQueryOutput*>(caps.QueryOutput)) = {
      .MaxStreamCount = streams, .ScratchSize = streams * ScratchBytesPerStream};
}

void QueryDStorageStreams(const MetaCommandCaps& caps) {
  // Copied by value, so the input stays intact while the output is written.
  const auto input = Required(static_cast<const DStorageStreamsQueryInput*>(caps.QueryInput));
  auto& output = Required(static_cast<DStorageStreamsQueryOutput*>(caps.QueryOutput));
  // Resets the output but keeps the caller's Reserved. This comes before the format check, so an
  // unsupported format succeeds with Version and the limits left at their reset values.
  output = {.Reserved = output.Reserved};
  if (input.Format != DStorageStreamsQueryInput::SupportedFormat) return;
  output.Version = 1;
  output.MaxStreamCount = input.StreamCount;
  output.ScratchSize = input.StreamCount * ScratchBytesPerStream;
}

// The storage commands are answered here and every other identifier goes to AnswerSupportQuery,
// whose false result becomes a failure. The record itself is only read; results go through its
// QueryOutput pointer.
void GetMetaCommandCaps(const Adapter& adapter, const GetCapsArgs& args) {
  using namespace MetaCommandId;
  Require(adapter.Info.Ddi.HasMetaCommands());
  const auto& caps = UncheckedOutput<MetaCommandCaps>(args);
  if (caps.Id == DStorage) return QueryDStorage(caps);
  if (caps.Id == DStorageStreams || caps.Id == DStorageStreamsAlternate) {
    return QueryDStorageStreams(caps);
  }
  Require(AnswerSupportQuery(caps.Id, caps.QueryInput, caps.QueryOutput, adapter.Info));
}

// Dispatches one question to its answer. Nothing is returned: a failure leaves as an exception,
// which the Guard in GetCaps turns into the result. Short answers are written in place, and
// whether the size is checked varies by question.
void AnswerCaps(Adapter& adapter, const GetCapsArgs& args) {
  constexpr uint32_t DirectComputeAndCopy = 7, EveryQueueKind = 127;
  const AdapterFeatures& features = adapter.Info.Features;
  switch (args.Type) {
    case CapsType::TextureLayouts: return GetLevelCaps(adapter, args);
    case CapsType::ExtendedTextureLayouts: return GetLevelCaps1060(adapter, args);
    case CapsType::SwizzlePattern: return GetLayoutCaps(adapter, args);
    case CapsType::ExtendedSwizzlePattern: return GetLayoutCaps1061(adapter, args);
    case CapsType::MemoryArchitecture: return GetMemoryArchitecture(adapter, args);
    case CapsType::TextureLayoutLimits: return GetTextureLayoutLimits(args);
    case CapsType::Shader: return GetCaps1004(adapter, args);
    case CapsType::Options: return GetCaps1006(adapter, args);
    case CapsType::ShaderModels: return GetValueList(args);
    case CapsType::HighestFeatureLevel: return GetHighestSupportedLevel(args);
    case CapsType::MetaCommand: return GetMetaCommandCaps(adapter, args);
    // A known type that is refused with a code of its own, whereas an unknown type gets
    // E_INVALIDARG.
    case CapsType::Retired: Throw(E_NOTIMPL);

    case CapsType::FeatureLevel:
      UncheckedOutput<FeatureLevel>(args) = FeatureLevelsFromHighest.front();
      return;
    case CapsType::GpuAddressBits: {
      uint32_t& bits = ExactOutput<uint32_t>(args);
      bits = adapter.Layout().PlatformInfo().AddressBitsPerResource;
      return;
    }
    // GpuMappedMode rules these queues out altogether, so the mask is then zero instead of 7.
    case CapsType::HostBackedQueues:
      ExactOutput<uint32_t>(args) = features.GpuMappedMode ? 0 : DirectComputeAndCopy;
      return;
    case CapsType::PrioritizedQueues: ExactOutput<uint32_t>(args) = EveryQueueKind; return;
    case CapsType::HardwareScheduling: ExactOutput<uint32_t>(args) = 0; return;
    case CapsType::TileBasedRenderer:
    case CapsType::LastLateOption: UncheckedOutput<uint32_t>(args) = false; return;
    case CapsType::ParallelExecution:
    case CapsType::FirstLateOption: UncheckedOutput<uint32_t>(args) = true; return;
    case CapsType::ProgressMarkers:
      UncheckedOutput<uint32_t>(args) = true;
      // The question also changes the adapter: once it has been asked, the flag stays set.
      adapter.ExecutionFlag = true;
      return;
    case CapsType::LateOptionSet: UncheckedOutput<std::array<uint32_t, 4>>(args).fill(true); return;
    case CapsType::OptionalCapabilities:
      UncheckedOutput<std::array<uint32_t, 2>>(args) = {features.FirstOptionalCapability,
                                                        features.SecondOptionalCapability};
      return;
    default: Throw(E_INVALIDARG);
  }
}

}  // namespace

// The sibling is asked first and has the last word only with S_OK. Any other result, even another
// success code, passes the same arguments to AnswerCaps.
HRESULT DdiAdapter::GetCaps(D3D12DDI_HADAPTER hAdapter, const GetCapsArgs* args) noexcept {
  return Guard([&] {
    Adapter& adapter = Required(hAdapter);
    Require(args);
    const auto askSibling = adapter.SiblingAdapterFuncs[AdapterDdi::GetCaps];
    if (!askSibling || askSibling(hAdapter, args) != S_OK) AnswerCaps(adapter, *args);
  });
}

// Has no Guard, so it checks its pointers itself and returns codes rather than throwing. E_NOTIMPL
// for other types is what lets GetCaps go on to the driver's own answers.
HRESULT DdiAdapter::GetSiblingCapsDefault(D3D12DDI_HADAPTER hAdapter,
                                          const GetCapsArgs* args) noexcept {
  const Adapter* const adapter = hAdapter.ObjectOrNull();
  if (!adapter || !args) return E_FAIL;
  const AdapterInfo& info = adapter->Info;
  const bool hasSessions = info.Features.ProtectedSessions && info.Ddi.Ddi12_50;
  const bool hasTypedSessions = info.Features.ProtectedSessions && info.Ddi.Ddi12_70;

  switch (args->Type) {
    case CapsType::ProtectedSessions:
    case CapsType::ProtectedSessionTypeCount: {
      auto* const caps = static_cast<ProtectedSessionCaps*>(args->Output);
      // When asked through GetCaps, this code does not reach the caller: AnswerCaps has no case
      // for these types and fails with E_INVALIDARG.
      if (!caps) return E_POINTER;
      // For the type count, the boolean doubles as the number, 0 or 1, which matches the single
      // GUID written below.
      caps->Answer = args->Type == CapsType::ProtectedSessions ? hasSessions : hasTypedSessions;
      return S_OK;
    }
    case CapsType::ProtectedSessionTypes: {
      const auto* const caps = static_cast<ProtectedSessionTypesCaps*>(args->Output);
      if (!caps || !caps->Types) return E_POINTER;
      // Without typed sessions the array is left alone and the call still succeeds, in keeping
      // with a reported count of 0.
      if (hasTypedSessions) *caps->Types = HardwareProtectedSession;
      return S_OK;
    }
    default: return E_NOTIMPL;
  }
}

}  // namespace TORVA
