/*
 * Takes an adapter through opening, table negotiation, device creation and closing against a
 * simulated runtime and simulated libraries. Some tests change the raw info record just before the
 * driver reads it, others script a failing library call or a failing host allocation. Results are
 * judged by the returned HRESULT, by what the driver object holds afterwards and by what the
 * simulated libraries were told.
 */
#include "tests/support/adapter.h"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "adapter/shader_compiler.h"
#include "base/bytes.h"
#include "ddi/tables.h"
#include "sim/compiler/compiler.h"
#include "sim/layout/layout_script.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

// The adapter lives only inside the lambda, so it is closed again before Guard returns. Guard
// turns an exception from opening into the HRESULT that the tests compare.
HRESULT OpenAndClose(const AdapterConfig& config = {}) {
  return Guard([&] { TestAdapter adapter(sim::DefaultAdapterInfo(), config); });
}

// Opens with a record that has been changed behind the named fields.
sim::OpenFunction OpenPatched(std::function<void(uint8_t* record)> patch,
                              AdapterConfig config = {}) {
  // Everything is captured by value, because the returned function is called after OpenPatched has
  // ended.
  return [=](OpenAdapterArgs* args) {
    patch(reinterpret_cast<uint8_t*>(&args->InfoBlock->Record));
    return DdiAdapter::OpenAdapter(args, config);
  };
}

sim::OpenFunction OpenWithCapabilityWord(uint16_t word) {
  // Covers bytes 736 and 737 with the low byte first, so 0x0020 sets a bit in byte 736 and 0x2100
  // sets two in byte 737.
  return OpenPatched([=](uint8_t* record) { StoreUnaligned(record + 736, word); });
}

TEST(Adapter, AFailedAllocationAnywhereInOpeningLeaksNothing) {
  // The settings give opening more to allocate, such as the shader table that this feature fills
  // when it is enabled.
  const AdapterConfig config{
      .SelectFeatures = [](AilFeatureSet& set) { set.AilSottrDisableShaderLoopUnroll.Enable(); },
      .CacheExcludedShaders = {1, 2, 3}};
  // Each round lets one more allocation through before the failure, so every allocation in turn is
  // the one that fails. The loop ends with the first round in which opening succeeds.
  for (size_t passing = 0;; ++passing) {
    HostAllocationWatch watch;
    watch.Fail(passing);
    const HRESULT result = OpenAndClose(config);
    EXPECT_EQ(watch.Live(), 0u) << passing;
    // Has to be an ASSERT: with an EXPECT, an opening that kept returning some other error would
    // loop for ever.
    ASSERT_EQ(result, watch.HasFailed() ? E_OUTOFMEMORY : S_OK) << passing;
    if (result == S_OK) {
      // Success after only a few allocations would mean that the watch does not see those of the
      // driver, and the rounds before would prove nothing.
      EXPECT_GT(passing, 3u);
      break;
    }
  }
}

TEST(Adapter, ALibraryThatIsMissingOrDoesNotStartFailsTheOpening) {
  const HostAllocationWatch watch;
  // The first name cannot be loaded at all. The second is the C math library, which loads but has
  // none of the expected entry points.
  for (const char* library : {"libmissing.so", "libm.so.6"}) {
    EXPECT_EQ(OpenAndClose({.Libraries = {.Compiler = library}}), E_FAIL);
    EXPECT_EQ(OpenAndClose({.Libraries = {.Layout = library}}), E_FAIL);
  }
  // S_FALSE is a success code by the usual COM test, yet opening must treat it as a failure. The
  // library's own code is not passed on either: E_OUTOFMEMORY also comes out as E_FAIL.
  const std::pair<const char*, HRESULT> faults[] = {{"InitializeRlm", E_FAIL},
                                                    {"OpenCompiler", E_FAIL},
                                                    {"InitializeCompiler", S_FALSE},
                                                    {"InitializeCompiler", E_OUTOFMEMORY}};
  for (const auto& [call, result] : faults) {
    sim::Calls::Fail(call, result);
    EXPECT_EQ(OpenAndClose(), E_FAIL) << call;
  }
  EXPECT_EQ(watch.Live(), 0u);
}

TEST(Adapter, ALibraryWithoutItsEntryIsUnloaded) {
  constexpr const char* Bystander = "libanl.so.1";
  // Shows that the library exists and can be loaded. Otherwise the openings below could fail for
  // lack of the file, and the test would pass without having tried the unloading.
  ASSERT_TRUE(DynamicLibrary(Bystander));
  EXPECT_EQ(OpenAndClose({.Libraries = {.Compiler = Bystander}}), E_FAIL);
  EXPECT_EQ(OpenAndClose({.Libraries = {.Layout = Bystander}}), E_FAIL);
  // RTLD_NOLOAD yields a handle only for a library that is still in the process, so null shows
  // that both failed openings let go of it. Nothing else in the test program may keep this library
  // loaded.
  EXPECT_EQ(dlopen(Bystander, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Adapter, TheLibrariesAreToldOfTheGpu) {
  const sim::LayoutScript layout;
  const auto patch = [](uint8_t* record) {
    // The pattern repeats after 251 bytes, a prime, so a field read from a place that is off by a
    // power of two does not match by accident. Byte 300 holds 49.
    for (size_t i = 0; i < 5048; ++i) record[i] = i % 251;
    record[583] = 0x04;
    record[727] = 0xFF;
  };
  const AdapterConfig config{
      .SelectFeatures = [](AilFeatureSet& set) { set.AilVertexShaderMadMatch.Enable(); },
      .Tool = {.Enabled = true}};
  const sim::Adapter runtime({}, OpenPatched(patch, config));
  const Adapter& adapter = *runtime.Handle().Object();

  // Starts as the same patched record and then takes on the two changes that opening makes: the
  // top bit of byte 727 is cleared, and the name of the runtime's adapter is stored from byte 4681
  // on.
  std::vector<uint8_t> expected(5048);
  patch(expected.data());
  expected[727] = 0x7F;
  StoreUnaligned(&expected[4681], runtime.RuntimeName());
  const auto block = [&](size_t offset, size_t size) {
    return testing::ElementsAreArray(&expected[offset], size);
  };
  const auto* const kept = reinterpret_cast<const uint8_t*>(&adapter.InfoRecord);
  EXPECT_THAT(std::vector(kept, kept + 5048), block(0, 5048));
  EXPECT_EQ(adapter.Info.AdapterHandle, uintptr_t(runtime.RuntimeName()));
  EXPECT_EQ(adapter.RuntimeAdapterData, sim::Adapter::RuntimeData);

  const RlmInitRecord& rlm = layout.Initialization;
  EXPECT_THAT(rlm.Platform, block(520, 52));
  // Compares addresses, not contents: the layout library is given pointers into the copy that the
  // adapter keeps, not into the record that the runtime passed.
  EXPECT_THAT((std::array{rlm.DeviceName, rlm.Features, rlm.Workarounds, rlm.HardwareTables}),
              testing::ElementsAre(kept + 8, kept + 572, kept + 796, kept + 1517));
  EXPECT_EQ(rlm.BusAddress, LoadUnaligned<uint32_t>(kept + 4896));

  const sim::Compiler::Start compiler = sim::Compiler::LastStart();
  EXPECT_EQ(compiler.InterfaceVersion, 0xC0002u);
  EXPECT_THAT(compiler.OpenedPlatform, block(520, 52));
  EXPECT_THAT(compiler.InitializedPlatform, block(520, 52));
  EXPECT_THAT(compiler.Init.Features, block(572, 224));
  EXPECT_THAT(compiler.Init.HardwareTable, block(1517, 3072));
  // This is the option bit of AilVertexShaderMadMatch, which the configuration above enables. It
  // shows that the selection is made before the compiler is initialized.
  EXPECT_EQ(compiler.Init.Options, 0x400000u);
  EXPECT_TRUE(compiler.Tool.InstrumentationEnabled);
  EXPECT_NE(adapter.Compiler->Context, nullptr);
}

TEST(Adapter, CachePoliciesComeFromTheLayoutLibrary) {
  const TestAdapter adapter;
  using enum CachePolicy;
  // Pairs each policy with the usage number that the layout library is asked about. The mapping is
  // not one to one: SurfaceState and Bindless both use 35.
  const std::pair<CachePolicy, uint32_t> usages[] = {
      {VertexBuffer, 73},     {ConstantBuffer, 49}, {ShaderResource, 52},
      {UnorderedAccess, 78},  {RenderTarget, 51},   {Depth, 31},
      {Stencil, 54},          {SurfaceState, 35},   {HierarchicalDepth, 43},
      {DynamicState, 36},     {Instructions, 42},   {IndirectObjects, 41},
      {BindingTablePool, 28}, {Bindless, 35},       {CrossAdapterRenderTarget, 62}};
  for (const auto& [policy, usage] : usages) {
    EXPECT_EQ(adapter.Driver().CacheControl(policy), sim::CacheControlFor(RlmUsage{usage}));
  }
}

TEST(Adapter, TheCapabilityWordDecidesVersionsAndTheOwnTable) {
  // Newest packs the interface into the upper 32 bits and the version into the lower ones. An
  // OwnTable of -1 means that the adapter has no table of its own, which also holds for 0x3000
  // although it offers ten versions.
  const struct {
    uint16_t Word;
    size_t Count;
    uint64_t Newest;
    int OwnTable;  // Among the six of the version table.
    DdiVersion OwnVersion;
  } cases[] = {
      {0x0000, 2, 0xC000A'00050000, -1},
      {0x0020, 3, 0xC0014'00080000, -1},
      {0x0040, 4, 0xC001E'00040000, 0, {0xC001E}},
      {0x10C0, 5, 0xC0028'00030000, 1, {0xC0028}},
      {0x2100, 6, 0xC0032'00040000, 2, {0xC0032}},
      {0x0200, 7, 0xC003C'00040000, 3, {0xC003C}},
      {0x07FF, 8, 0xC0046'00060000, 4, {0xC0046}},
      {0x0800, 9, 0xC0050'00010000, 5, {0xC0050, 0x80000}},
      {0x3000, 10, 0xC0050'00040000, -1},
      {0x4800, 14, 0xC0050'00630000, 5, {0xC0050, 0x80000}},
  };
  for (const auto& [word, count, newest, ownTable, ownVersion] : cases) {
    SCOPED_TRACE(word);
    const sim::Adapter runtime({}, OpenWithCapabilityWord(word));
    const std::vector<DdiVersion> versions = runtime.SupportedVersions();
    EXPECT_EQ(versions.size(), count);
    // Taking the last element as the newest relies on the ascending order that is checked next.
    EXPECT_EQ(versions.back().Packed(), newest);
    EXPECT_TRUE(std::ranges::is_sorted(versions));

    const Adapter& adapter = *runtime.Handle().Object();
    // All six slots start out null and at most one is filled, so the comparison also proves that
    // the adapter's own table appears in no other slot.
    std::array<const DeviceFuncs*, 6> tables{};
    if (ownTable >= 0) tables[ownTable] = &adapter.OwnDeviceFuncs;
    EXPECT_EQ(adapter.VersionTable.DeviceTables, tables);
    EXPECT_EQ(adapter.OwnDeviceFuncs.Entries,
              (ownTable >= 0 ? MakeDeviceFuncs(ownVersion) : DeviceFuncs{}).Entries);
  }
}

TEST(Adapter, TablesFollowTheNegotiatedVersionAndOnlyAcceptedOnesAreRemembered) {
  const TestAdapter adapter;
  CommandListFuncs table;
  // Only the addresses matter. They serve as three names that can be told apart, and the values
  // are never read.
  int direct, bundle, refused;
  const auto fill = [&](uint32_t variant, uint64_t size, RuntimeHandle name) {
    return adapter.Call(AdapterDdi::FillDdiTable, DdiTableType{1}, &table, size,
                        CommandListTableVariant{variant}, name);
  };
  // No version has been negotiated yet, so even the size that is accepted below is refused.
  EXPECT_EQ(fill(0, 544, &refused), E_INVALIDARG);

  adapter.Driver().SetVersion({Interface12_70});
  EXPECT_EQ(fill(1, 544, &bundle), S_OK);
  EXPECT_EQ(fill(0, 544, &direct), S_OK);
  // One 8-byte entry short of the accepted size. This call and the next follow the accepted ones
  // on purpose: the names checked below must not have been replaced by a refused call.
  EXPECT_EQ(fill(0, 536, &refused), E_INVALIDARG);
  EXPECT_EQ(fill(2, 544, &refused), E_INVALIDARG);
  EXPECT_EQ(adapter.Driver().RuntimeCommandListTable, &direct);
  EXPECT_EQ(adapter.Driver().RuntimeBundleTable, &bundle);
  EXPECT_EQ(adapter.Driver().InternalCommandListFuncs.Entries, table.Entries);
}

TEST(Adapter, NullArgumentsAreRefused) {
  const TestAdapter adapter;
  const AdapterFuncs& funcs = adapter.Funcs();
  uint32_t count;
  // Returns a size and not an HRESULT, so its refusal is a zero. DestroyDevice has nothing to
  // report, and here it only has to come back without crashing.
  EXPECT_EQ(funcs[AdapterDdi::CalcPrivateDeviceSize]({}, nullptr), 0u);
  funcs[AdapterDdi::DestroyDevice]({});
  // The first four calls get an empty adapter handle. The rest reach a real adapter and lack only
  // their arguments.
  EXPECT_THAT((std::array{
                  funcs[AdapterDdi::CloseAdapter]({}),
                  funcs[AdapterDdi::GetSupportedVersions]({}, &count, nullptr),
                  funcs[AdapterDdi::GetOptionalDdiTables]({}, &count),
                  funcs[AdapterDdi::GetCaps]({}, nullptr),
                  adapter.Call(AdapterDdi::CreateDevice, nullptr),
                  adapter.Call(AdapterDdi::GetSupportedVersions, nullptr, nullptr),
                  adapter.Call(AdapterDdi::GetOptionalDdiTables, nullptr),
                  adapter.Call(AdapterDdi::FillDdiTable, DdiTableType{2}, nullptr, 56, {}, nullptr),
              }),
              testing::Each(E_INVALIDARG));
}

TEST(Adapter, CreateDeviceStoresTheVersionThatItRefuses) {
  const TestAdapter adapter;
  const CreateDeviceArgs args{.Interface = 0xD0000, .Version = 0x70001};
  EXPECT_EQ(adapter.Call(AdapterDdi::CreateDevice, &args), E_INVALIDARG);
  EXPECT_EQ(adapter.Driver().Version().Packed(), 0xD0000'00070001u);
}

TEST(Adapter, CreateDeviceSetsTheLayoutLibraryUpWhereItNeedsTheEscape) {
  const struct {
    AdapterFeatures Features;
    int32_t CoreFamily;
    bool HasEscape;
    HRESULT Expected;  // E_INVALIDARG when it gets as far as the missing device handle.
  } cases[] = {
      {{.HostBackedMode = true}, 12, false, E_FAIL},
      {{.GpuMappedMode = true, .TileMappingInBatch = true}, 12, false, E_FAIL},
      {{.GpuMappedMode = true, .PerDeviceLayoutSetup = true}, 12, false, E_INVALIDARG},
      {{.HostBackedMode = true, .PerDeviceLayoutSetup = true}, 12, true, E_OUTOFMEMORY},
      {{.HostBackedMode = true, .PerDeviceLayoutSetup = true}, 11, true, E_INVALIDARG},
      {{.HostBackedMode = true}, 12, true, E_INVALIDARG},
  };
  // Makes the set-up call visible by letting it fail. Only the fourth case, with the escape,
  // per-device set-up and core family 12, reaches it and ends in E_OUTOFMEMORY. The fifth differs
  // only in the family and the sixth only in the missing feature, and both get past.
  sim::Calls::Fail("RlmSetUpDevice", E_FAIL, 0, std::size(cases));
  for (const auto& [features, coreFamily, hasEscape, expected] : cases) {
    const TestAdapter adapter({.CoreFamily = coreFamily, .Features = features});
    D3DDDI_DEVICECALLBACKS callbacks;
    // An empty function is enough to make the escape count as present.
    if (hasEscape) callbacks.Entries[9] = [] {};
    const CreateDeviceArgs args{.Interface = Interface12_80, .pKTCallbacks = &callbacks};
    EXPECT_EQ(adapter.Call(AdapterDdi::CreateDevice, &args), expected);
  }
}

TEST(Adapter, FrontEndsAreReleasedInReverseEvenIfOneThrows) {
  // Static because the release functions below are lambdas without captures and can reach nothing
  // local. It is cleared for the sake of repeated runs in one process.
  static std::vector<const OpenClFrontEnd*> released;
  std::vector<const OpenClFrontEnd*> expected;
  released.clear();
  {
    // The front ends are released when this scope destroys the adapter, so the comparison has to
    // stand after it.
    const TestAdapter adapter;
    Adapter& driver = adapter.Driver();
    expected = {&driver.CompilerRecordB, &driver.CompilerRecordA};
    driver.CompilerRecordA.Release = driver.CompilerRecordB.Release = [](OpenClFrontEnd& record) {
      released.push_back(&record);
      // Throws only after recording the call. If the exception stopped the closing, the second
      // record would be missing from the list.
      Throw(E_FAIL);
    };
  }
  EXPECT_EQ(released, expected);
}

}  // namespace
}  // namespace TORVA::test
