/*
 * Checks the metacommands that the driver offers, from listing them to recording their work. The
 * first tests ask for the catalogue and the parameter tables, both directly and through the device
 * entry points, where a call without records asks for a count and a second call fills them. The
 * object tests then ask for a private size, create an object in memory of that size and destroy
 * it, and check that refusals leave nothing behind. The recording tests execute storage objects on
 * a command list and inspect the dispatches, the constants and what a tool is told.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/dstorage.h"
#include "ml/metacommand/dstorage_kernel.h"
#include "ml/metacommand/parameters.h"
#include "platform/ddi/metacommand_ids.h"
#include "sim/common/calls.h"
#include "sim/compiler/compiler.h"
#include "sim/gpu/work_trace.h"
#include "tests/ml/descriptions.h"
#include "tests/support/device.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Enumeration can list this id, but it has no private size and creating it is refused.
constexpr Guid Refused{
    0x9C365CB6, 0xAF13, 0x49B6, {0xBA, 0x9C, 0x4B, 0x74, 0xE1, 0x0F, 0xCD, 0xE1}};
constexpr Guid Unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr Guid LegacyGemm{
    0x88685729, 0x4AEF, 0x42F5, {0xB3, 0x55, 0xEC, 0x7E, 0xB2, 0xA3, 0xC8, 0x1C}};

// Only the interface version is chosen here; the rest of the setup keeps its defaults.
DeviceSetup At(uint32_t interface) { return {.Version = DdiVersion::Of(interface)}; }

DeviceSetup WithoutMetaCommands() {
  // Only the capability bit is cleared and the version is left alone, so the entry points are
  // still there and the answers tested are the driver's own.
  return {.Info = InfoWith([](AdapterInfo& info) { info.Ddi.Ddi12_50 = false; })};
}

// Copies the names so that the matcher compares text instead of pointers. Each record must have a
// name, because a wstring cannot be built from null; callers cut off unfilled records first.
std::vector<std::wstring> Names(const std::vector<MetaCommandDescRecord>& records) {
  std::vector<std::wstring> names;
  for (const auto& record : records) names.emplace_back(record.Name);
  return names;
}

TEST(MetaCommandCatalogue, CountsAndListsByInterface) {
  const struct {
    uint32_t Interface;
    uint32_t Count;
  } versions[] = {{Interface12_40, 0},
                  {Interface12_50, 6},
                  {Interface12_60, 10},
                  {Interface12_70, 11},
                  {Interface12_80, 11}};
  for (const auto& version : versions) {
    // The device is made before the skip below, so the oldest interface still proves that a device
    // can be created for it.
    TestDevice device(At(version.Interface));
    if (version.Interface < Interface12_50) continue;  // Its table has no such slot.
    // No expected count is 99, so a driver that leaves the value untouched is noticed.
    uint32_t count = 99;
    EXPECT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, &count, nullptr), S_OK);
    EXPECT_EQ(count, version.Count);
    EXPECT_TRUE(device.Driver().MetaCommandsEnumerated);
  }

  TestDevice device(At(Interface12_60));
  std::vector<MetaCommandDescRecord> records(20);
  uint32_t count = 10;
  ASSERT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, &count, records.data()), S_OK);
  records.resize(10);
  EXPECT_THAT(Names(records),
              ElementsAre(L"Conv (Convolution)", L"GEMM (General matrix multiply)", L"Pooling",
                          L"Conv (Convolution)", L"GEMM (General matrix multiply)",
                          L"MVN (Mean Variance Normalization)", L"Pooling",
                          L"DStorageCustom Metacommand", L"", L""));
  // Convolution, GEMM and pooling each appear twice under the same name, so only the id shows
  // which of the two a record describes.
  EXPECT_EQ(records[4].Id, MetaCommandId::Gemm);
  EXPECT_EQ(records[8].Id, MetaCommandId::DStorage);
  EXPECT_EQ(records[0].InitializationDirtyState, 0x1020u);
  EXPECT_EQ(records[0].ExecutionDirtyState, 0x1020u);

  // A larger count lists the refused entry last.
  records.assign(20, {});
  count = 20;
  ASSERT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, &count, records.data()), S_OK);
  EXPECT_EQ(records[10].Id, Refused);
  // The count promises room for 20, but only 11 entries exist. The records were cleared before the
  // call, so a null name here shows that nothing was written past the last entry.
  EXPECT_EQ(records[11].Name, nullptr);

  EXPECT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, nullptr, nullptr), E_INVALIDARG);
}

TEST(MetaCommandCatalogue, WithoutTheCapability) {
  TestDevice device(WithoutMetaCommands());
  uint32_t count = 5;
  EXPECT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, &count, nullptr), S_OK);
  EXPECT_EQ(count, 0u);
  // The capability is looked at before the pointer: the same call gives E_INVALIDARG on a device
  // that has metacommands. Asking for the count alone is still a success, with an answer of 0.
  EXPECT_EQ(device.Call(DeviceDdi::EnumerateMetaCommands, nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(device.Call(DeviceDdi::EnumerateMetaCommandParameters, MetaCommandId::Gemm,
                        MetaCommandStage::Creation, &count, nullptr),
            DXGI_ERROR_UNSUPPORTED);
}

TEST(MetaCommandParameters, TablesAddUpToTheRecords) {
  using enum MetaCommandKind;
  // Inside this test the unqualified kind names are enumerators brought in by the using enum
  // declaration. They hide the Guid constants of the same name at the top, such as LegacyGemm.
  const struct {
    MetaCommandKind Kind;
    size_t Creation, Initialization, Execution;
    uint64_t RecordSize;
  } kinds[] = {
      {LegacyConvolution, 84, 1, 6, LegacyConvolutionDescSize},
      {LegacyGemm, 67, 1, 6, sizeof(LegacyGemmDesc)},
      {LegacyPooling, 44, 1, 4, sizeof(LegacyPoolingDesc)},
      {Convolution, 108, 5, 6, sizeof(ConvolutionDesc)},
      {Gemm, 91, 5, 6, sizeof(GemmDesc)},
      {Mvn, 91, 5, 6, MvnDesc::RecordSize},
      {Pooling, 56, 3, 4, sizeof(PoolingDesc)},
      {Lstm, 252, 10, 13, LstmDesc::RecordSize},
      {DStorage, 1, 0, 9, 8},
      {DStorageStreams, 4, 0, 11, 32},
  };
  size_t total = 0;
  for (const auto& kind : kinds) {
    const auto size = [&](MetaCommandStage stage) {
      return MetaCommandParameters(kind.Kind, stage).value().size();
    };
    EXPECT_EQ(size(MetaCommandStage::Creation), kind.Creation);
    EXPECT_EQ(size(MetaCommandStage::Initialization), kind.Initialization);
    EXPECT_EQ(size(MetaCommandStage::Execution), kind.Execution);
    EXPECT_EQ(CreationRecordSize(kind.Kind), kind.RecordSize);
    for (auto stage : {MetaCommandStage::Creation, MetaCommandStage::Initialization,
                       MetaCommandStage::Execution}) {
      const auto table = MetaCommandParameters(kind.Kind, stage).value();
      for (const MetaCommandParameterDesc& parameter : table) {
        EXPECT_EQ(parameter.StructureOffset, 0u);
        // Numbers passed by value refer to no resource and so need no state; the remaining types
        // do.
        const bool scalar = parameter.Type == MetaCommandParameterType::Float ||
                            parameter.Type == MetaCommandParameterType::Uint64;
        EXPECT_EQ(parameter.RequiredResourceState, scalar ? 0u : 8u);
      }
    }
    // Only creation tables are summed in the loop, because kinds share some of the later ones and
    // those would be counted twice. The sum here is 798; the initialization tables add 29 and the
    // execution tables 55, which makes 882.
    total += kind.Creation;
  }
  // The shared tables once each: 882 records in all.
  EXPECT_EQ(total + 1 + 5 + 5 + 5 + 3 + 10 + 6 + 6 + 6 + 4 + 13 + 9 + 11, 882u);
  // Comparing data() compares addresses, so two equal copies of the table would fail; both forms
  // have to use one table.
  EXPECT_EQ(MetaCommandParameters(Convolution, MetaCommandStage::Execution)->data(),
            MetaCommandParameters(LegacyConvolution, MetaCommandStage::Execution)->data());
  EXPECT_FALSE(MetaCommandParameters(Refused, MetaCommandStage::Creation));
}

// The two forms name their tensor blocks and attributes differently, which neither the counts nor
// the record sizes show.
TEST(MetaCommandParameters, EachFormNamesItsFields) {
  using enum MetaCommandKind;
  using Type = MetaCommandParameterType;
  // The indices follow from the size of a tensor block. A legacy block has 14 fields and the
  // optional tensor adds IsNull, so 14 + 14 + 15 + 14 puts the first attribute at 57. Legacy
  // pooling starts with Function, so its attributes resume at 1 + 14 + 14 = 29. The newer blocks
  // have 20 fields: 20 + 20 + 21 + 20 = 81, and ATransform follows at 82. A field added to a block
  // shifts everything behind it.
  const struct {
    MetaCommandKind Kind;
    size_t Index;
    const wchar_t* Name;
    Type Expected;
  } fields[] = {
      {LegacyConvolution, 1, L"DescIn.Layout", Type::Uint64},
      {LegacyConvolution, 13, L"DescIn.Stride[4]", Type::Uint64},
      {LegacyConvolution, 42, L"DescBias.IsNull", Type::Uint64},
      {LegacyConvolution, 57, L"Mode", Type::Uint64},
      {LegacyGemm, 57, L"Precision", Type::Uint64},
      {LegacyGemm, 58, L"TransA", Type::Uint64},
      {LegacyGemm, 60, L"Alpha", Type::Float},
      {LegacyGemm, 65, L"Activation.IsNull", Type::Uint64},
      {LegacyPooling, 0, L"Function", Type::Uint64},
      {LegacyPooling, 2, L"DescIn.Layout", Type::Uint64},
      {LegacyPooling, 29, L"Precision", Type::Uint64},
      {Gemm, 1, L"ADesc.Flags", Type::Uint64},
      {Gemm, 19, L"ADesc.PhysicalSizeInElements", Type::Uint64},
      {Gemm, 60, L"CDesc.IsNull", Type::Uint64},
      {Gemm, 82, L"Attributes.ATransform", Type::Uint64},
      {Gemm, 84, L"Attributes.Alpha", Type::Float},
      {Gemm, 90, L"Attributes.BindFlags", Type::Uint64},
  };
  for (const auto& field : fields) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(field.Kind) << ": " << field.Index);
    const auto table = MetaCommandParameters(field.Kind, MetaCommandStage::Creation).value();
    // Stops this test before the lines below index past the end of a table that is too short.
    ASSERT_LT(field.Index, table.size());
    EXPECT_EQ(std::wstring(table[field.Index].Name), field.Name);
    EXPECT_EQ(table[field.Index].Type, field.Expected);
  }
}

TEST(MetaCommandParameters, ThroughTheDdi) {
  TestDevice device;
  // The stage is a plain number so that values outside the enumeration can be passed too. Stage 0
  // is creation, 1 initialization and 2 execution. Leaving out the records asks for the count
  // only.
  const auto ask = [&](const Guid& id, uint32_t stage, uint32_t* count,
                       MetaCommandParameterDesc* records = nullptr) {
    return device.Call(DeviceDdi::EnumerateMetaCommandParameters, id, MetaCommandStage{stage},
                       count, records);
  };
  // Room for 300 records exceeds the largest table, the 252 creation parameters of the LSTM.
  std::vector<MetaCommandParameterDesc> records(300);
  uint32_t count = 0;
  EXPECT_EQ(ask(MetaCommandId::Convolution, 0, &count), S_OK);
  EXPECT_EQ(count, 108u);
  count = 107;
  EXPECT_EQ(ask(MetaCommandId::Convolution, 0, &count, records.data()), DXGI_ERROR_UNSUPPORTED);
  // A count one short of 108 is refused as a whole; no partial table is written.
  EXPECT_EQ(records[0].Name, nullptr);
  count = 108;
  ASSERT_EQ(ask(MetaCommandId::Convolution, 0, &count, records.data()), S_OK);
  EXPECT_EQ(std::wstring(records[0].Name), L"InputDesc.DataType");
  EXPECT_EQ(std::wstring(records[104].Name), L"Attributes.Activation.Params.first");
  EXPECT_EQ(records[104].Type, MetaCommandParameterType::Float);
  EXPECT_EQ(std::wstring(records[107].Name), L"Attributes.BindFlags");

  count = 91;
  // MVN and GEMM both have 91 creation parameters, so the names, not the count, show that the
  // right table was returned.
  ASSERT_EQ(ask(MetaCommandId::Mvn, 0, &count, records.data()), S_OK);
  EXPECT_EQ(std::wstring(records[85].Name), L"Attributes.Epsilon");
  EXPECT_EQ(std::wstring(records[86].Name), L"Attributes.Activation.Function");

  count = 13;
  ASSERT_EQ(ask(MetaCommandId::Lstm, 2, &count, records.data()), S_OK);
  EXPECT_EQ(std::wstring(records[10].Name), L"CellSingleOutputResource");
  EXPECT_EQ(records[10].Flags, MetaCommandParameterFlags::Output);
  EXPECT_EQ(records[12].Flags, MetaCommandParameterFlags::InputOutput);

  // The storage kinds answer a mismatch and a stage without parameters with nothing.
  count = 5;
  EXPECT_EQ(ask(MetaCommandId::DStorageStreams, 2, &count, records.data()), S_OK);
  // The count is not set to 0 here but keeps the 5 from before, so a caller cannot rely on it
  // after this success.
  EXPECT_EQ(ask(MetaCommandId::DStorage, 1, &count), S_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(ask(MetaCommandId::DStorage, 3, &count), DXGI_ERROR_UNSUPPORTED);
  count = 11;
  ASSERT_EQ(ask(MetaCommandId::DStorageStreams, 2, &count, records.data()), S_OK);
  EXPECT_EQ(std::wstring(records[9].Name), L"StatusBuffer");
  EXPECT_EQ(records[9].Flags, MetaCommandParameterFlags::InputOutput);
  EXPECT_EQ(records[2].Type, MetaCommandParameterType::GpuVirtualAddress);
  EXPECT_EQ(records[2].Flags, MetaCommandParameterFlags::Output);

  count = 5;
  // Unlike the storage kinds above, a GEMM reports a count that differs from its 6 execution
  // parameters as an error.
  EXPECT_EQ(ask(MetaCommandId::Gemm, 2, &count, records.data()), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(ask(MetaCommandId::Gemm, 3, &count), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(ask(MetaCommandId::Gemm, 0, nullptr), DXGI_ERROR_UNSUPPORTED);
  count = 7;
  // Ids without a table succeed and leave the count alone, although creating an object with the
  // same ids is refused.
  EXPECT_EQ(ask(Unknown, 0, &count), S_OK);
  EXPECT_EQ(ask(Refused, 0, &count), S_OK);
  EXPECT_EQ(count, 7u);
}

TEST(MetaCommandObjects, PrivateSizes) {
  TestDevice device;
  const uint64_t record[4] = {};
  // The device is a parameter because the end of the test asks one without the capability. The
  // size of 8 is far less than a GEMM's record, which shows that the private size does not depend
  // on a complete record.
  const auto size = [&](TestDevice& on, const Guid& id, const void* creation = nullptr) {
    return on.Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, creation ? creation : record, 8);
  };
  EXPECT_EQ(size(device, MetaCommandId::Lstm), 119200u);
  EXPECT_EQ(size(device, MetaCommandId::Gemm), 39408u);
  EXPECT_EQ(size(device, Refused), 0u);
  EXPECT_EQ(size(device, Unknown), 0u);
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateMetaCommandSize, MetaCommandId::Gemm, 1, nullptr, 0),
            0u);
  // The size query returns no HRESULT, so a null record yields 0 and the error arrives by another
  // way. Exactly one error is expected, which also shows that the zero sizes of the two ids before
  // it were not reported as errors.
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG));

  // The storage kinds can be created without the capability, so they still need their memory.
  TestDevice without(WithoutMetaCommands());
  EXPECT_EQ(size(without, MetaCommandId::Gemm), 0u);
  EXPECT_EQ(size(without, MetaCommandId::DStorage), 58160u);
  EXPECT_EQ(size(without, MetaCommandId::DStorageStreams), 58160u);
}

// A metacommand's handle, in memory of the size that the driver asks for.
struct MetaCommandHandle {
  // The id's own address serves as a record that is not null, since a null one would be reported
  // as an error. The byte size is rounded up to whole 64-bit words, which also align the memory,
  // and the words start as zero, so the object pointer reads as null before creation. The struct
  // does not destroy the object; a test must do that while the handle still exists.
  explicit MetaCommandHandle(TestDevice& device, const Guid& id)
      : Memory((device.Call(DeviceDdi::CalcPrivateMetaCommandSize, id, 1, &id, 0) + 7) / 8) {}

  // The handle points into Memory, so it is valid only while this struct lives and the vector is
  // not resized.
  D3D12DDI_HMETACOMMAND Handle() { return {reinterpret_cast<DdiHandleArea*>(Memory.data())}; }

  std::vector<uint64_t> Memory;
};

// The size is passed apart from the record so that a test can understate it or combine it with a
// null record.
HRESULT Create(TestDevice& device, const Guid& id, const void* record, uint64_t size,
               MetaCommandHandle& handle) {
  return device.Call(DeviceDdi::CreateMetaCommand, id, 1, record, size, handle.Handle(), nullptr);
}

TEST(MetaCommandObjects, StorageObjects) {
  TestDevice device(WithoutMetaCommands());
  MetaCommandHandle handle(device, MetaCommandId::DStorage);
  const uint64_t noStreams = 0;
  ASSERT_EQ(Create(device, MetaCommandId::DStorage, &noStreams, 8, handle), S_OK);
  ASSERT_NE(handle.Handle().Area->Object, nullptr);
  uint64_t size = 10;
  // The answer comes only through the size pointer, so a value of 10 beforehand separates an
  // answer of 0 from a refusal. Index 3 is the last valid one, and its size is 0 because this
  // object has no streams.
  device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(
      handle.Handle(), MetaCommandStage::Execution, 3, &size);
  EXPECT_EQ(size, 0u);
  size = 10;
  device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(
      handle.Handle(), MetaCommandStage::Execution, 4, &size);
  EXPECT_EQ(size, 10u);  // Refused, so the caller's value stays.
  device.Check(DeviceDdi::DestroyMetaCommand, handle.Handle());
  EXPECT_EQ(handle.Handle().Area->Object, nullptr);

  const struct {
    DStorageDesc Desc;
    HRESULT Result;
  } streams[] = {{{1, 1, 0, 0}, S_OK},
                 {{1, 2, 0, 0}, DXGI_ERROR_UNSUPPORTED},
                 {{2, 1, 0, 0}, DXGI_ERROR_UNSUPPORTED}};
  for (const auto& c : streams) {
    MetaCommandHandle versioned(device, MetaCommandId::DStorageStreams);
    // The memory was sized under one id and the object is created under the alternate one, so both
    // must fit the same private size.
    EXPECT_EQ(Create(device, MetaCommandId::DStorageStreamsAlternate, &c.Desc, 32, versioned),
              c.Result);
    EXPECT_EQ(versioned.Handle().Area->Object != nullptr, c.Result == S_OK);
    // This also runs after the refused creations, so destroying a handle whose object pointer is
    // null has to be accepted.
    device.Check(DeviceDdi::DestroyMetaCommand, versioned.Handle());
  }
  // A record shorter than its kind's is refused before anything is made.
  MetaCommandHandle shortRecord(device, MetaCommandId::DStorageStreams);
  // 31 is one byte less than the four 64-bit fields need. The same fields with the full size
  // succeed above, so the size alone causes the refusal.
  EXPECT_EQ(Create(device, MetaCommandId::DStorageStreams, &streams[0].Desc, 31, shortRecord),
            E_INVALIDARG);
  EXPECT_EQ(Create(device, MetaCommandId::DStorage, nullptr, 8, shortRecord), E_INVALIDARG);
}

TEST(MetaCommandObjects, AStorageKernelThatCompilesToNothingFails) {
  TestDevice device;
  // The number is taken after the device exists, so shaders that it already holds do not disturb
  // the comparison at the end.
  const size_t liveShaders = sim::Compiler::LiveShaders();
  MetaCommandHandle handle(device, MetaCommandId::DStorageStreams);
  const DStorageDesc desc{1, 1, 16, 0};
  // S_FALSE counts as success for the SUCCEEDED macro, so checking the result that way is not
  // enough; the creation must notice that no shader came back and turn this into E_FAIL.
  sim::Calls::Fail("CreateComputeShader", S_FALSE);
  EXPECT_EQ(Create(device, MetaCommandId::DStorageStreams, &desc, sizeof desc, handle), E_FAIL);
  EXPECT_EQ(handle.Handle().Area->Object, nullptr);
  EXPECT_EQ(sim::Compiler::LiveShaders(), liveShaders);
}

TEST(MetaCommandObjects, RefusalsLeaveNoObject) {
  TestDevice device;
  MetaCommandHandle handle(device, MetaCommandId::Gemm);
  // One handle serves all the cases, since none may store an object in it. The record is rebuilt
  // with GemmOf between the changed fields, so each refusal has a single cause.
  GemmDesc gemm = GemmOf(4, 4, 4);
  EXPECT_EQ(Create(device, Refused, &gemm, sizeof gemm, handle), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(Create(device, Unknown, &gemm, sizeof gemm, handle), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(Create(device, MetaCommandId::Gemm, nullptr, sizeof gemm, handle), E_INVALIDARG);
  EXPECT_EQ(Create(device, MetaCommandId::Gemm, &gemm, sizeof gemm - 1, handle), E_INVALIDARG);
  gemm.ADesc.StrideAlignment[2] = 3;
  EXPECT_EQ(Create(device, MetaCommandId::Gemm, &gemm, sizeof gemm, handle),
            DXGI_ERROR_UNSUPPORTED);
  gemm = GemmOf(4, 4, 4);
  gemm.OutputDesc.Flags = 2;
  EXPECT_EQ(Create(device, MetaCommandId::Gemm, &gemm, sizeof gemm, handle),
            DXGI_ERROR_UNSUPPORTED);
  gemm = GemmOf(4, 4, 4);
  // An empty dimension makes the record invalid and gives E_INVALIDARG, whereas the two changes
  // before it are reported as unsupported.
  gemm.ADesc.Size[0] = 0;
  EXPECT_EQ(Create(device, MetaCommandId::Gemm, &gemm, sizeof gemm, handle), E_INVALIDARG);
  EXPECT_EQ(handle.Handle().Area->Object, nullptr);

  LegacyGemmDesc legacy{};
  legacy.Attributes.Precision = 1;
  // No using enum is in force here, so LegacyGemm is the Guid from the top.
  EXPECT_EQ(Create(device, LegacyGemm, &legacy, sizeof legacy, handle), DXGI_ERROR_UNSUPPORTED);

  // A GEMM's record is shorter than a convolution's.
  EXPECT_EQ(Create(device, MetaCommandId::Convolution, &gemm, sizeof gemm, handle), E_INVALIDARG);

  TestDevice without(WithoutMetaCommands());
  // The first device answered this call with E_INVALIDARG because the record is too short. Here
  // the capability decides first, so the order of the two checks is visible in the result.
  EXPECT_EQ(Create(without, MetaCommandId::Convolution, &gemm, sizeof gemm, handle),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(Create(without, MetaCommandId::Gemm, &gemm, sizeof gemm, handle),
            DXGI_ERROR_UNSUPPORTED);
}

TEST(MetaCommandRecording, StorageExecutionsAreChecked) {
  Recording recording;
  TestDevice& device = recording.Device;
  MetaCommandHandle plain(device, MetaCommandId::DStorage),
      versioned(device, MetaCommandId::DStorageStreams);
  const uint64_t noStreams = 0;
  const DStorageDesc desc{1, 1, 0, 0};
  ASSERT_EQ(Create(device, MetaCommandId::DStorage, &noStreams, 8, plain), S_OK);
  ASSERT_EQ(Create(device, MetaCommandId::DStorageStreams, &desc, 32, versioned), S_OK);

  // The fields are address and size pairs for input, output, control and scratch, then the stream
  // count. The control size of 12 is 8 * 1 + 4 and the scratch size is 4 * 1, enough for one
  // stream. When the count becomes 1 below, the refusal therefore comes from the object's limit
  // and not from small buffers.
  DStorageExecution execution{0x10000, 64, 0x20000, 64, 0x30000, 12, 0x40000, 4, 0};
  // An empty vector stands for success and a single element for the code of the exception, so one
  // matcher covers both outcomes.
  const auto execute = [&](MetaCommandHandle& handle, const void* parameters,
                           uint64_t size) -> std::vector<HRESULT> {
    try {
      recording.List.Check(ListDdi::ExecuteMetaCommand, handle.Handle(), parameters, size);
      return {};
    } catch (const Exception& error) {
      return {error.Result()};
    }
  };
  // No streams records nothing and succeeds; a stream beyond the object's none is refused.
  EXPECT_THAT(execute(plain, &execution, sizeof execution), ElementsAre());
  EXPECT_THAT(execute(versioned, &execution, sizeof execution), ElementsAre());
  execution.StreamCount = 1;
  EXPECT_THAT(execute(versioned, &execution, sizeof execution), ElementsAre(E_INVALIDARG));
  // Parameters that the kind reads past are refused.
  EXPECT_THAT(execute(plain, &execution, sizeof execution - 1), ElementsAre(E_INVALIDARG));
  EXPECT_THAT(execute(plain, nullptr, sizeof execution), ElementsAre(E_INVALIDARG));
  EXPECT_THAT(execute(versioned, nullptr, 0), ElementsAre(E_INVALIDARG));
  // The storage kind has no initialization parameters, so null with a size of 0 is valid here,
  // while an execution without parameters is refused.
  recording.List.Check(ListDdi::InitializeMetaCommand, plain.Handle(), nullptr, 0);
  EXPECT_THROW(
      recording.List.Check(ListDdi::ExecuteMetaCommand, D3D12DDI_HMETACOMMAND{}, nullptr, 0),
      Exception);
  // Two executions and the initialisation count.
  EXPECT_EQ(recording.Driver().Work.Dispatches, 3u);
  EXPECT_TRUE(recording.Finish().empty());

  // The handles free only their memory when they go out of scope, so the objects have to be
  // destroyed here.
  device.Check(DeviceDdi::DestroyMetaCommand, plain.Handle());
  device.Check(DeviceDdi::DestroyMetaCommand, versioned.Handle());
}

TEST(MetaCommandRecording, StorageExecutionsRecordTheirAddresses) {
  Recording recording;
  TestDevice& device = recording.Device;
  MetaCommandHandle handle(device, MetaCommandId::DStorageStreams);
  const DStorageDesc desc{1, 1, 16, 0};
  ASSERT_EQ(Create(device, MetaCommandId::DStorageStreams, &desc, 32, handle), S_OK);
  std::vector<uint64_t> sizes;
  for (uint32_t index = 0; index < 4; ++index) {
    uint64_t size = 0;
    device.Entry(DeviceDdi::GetMetaCommandRequiredParameterInfo)(
        handle.Handle(), MetaCommandStage::Execution, index, &size);
    sizes.push_back(size);
  }
  // With 16 streams the control buffer needs 8 * 16 + 4 = 132 bytes and the scratch buffer 4 * 16
  // = 64. The execution below uses exactly these two sizes.
  EXPECT_THAT(sizes, ElementsAre(134217728, 268435456, 132, 64));

  // Addresses with bit 47 set reach the kernel sign-extended.
  const uint64_t high = uint64_t{1} << 47;
  DStorageExecution execution{high | 0x10000, 64,      0x20000, 64, 0x30000,
                              8 * 16 + 4,     0x40000, 4 * 16,  16};
  // One byte less than the 64 that 16 streams need must be refused. The size is put back before
  // the next case, so that 17 streams fail on their own.
  execution.ScratchBufferSize = 4 * 16 - 1;
  EXPECT_THROW(recording.List.Check(ListDdi::ExecuteMetaCommand, handle.Handle(), &execution,
                                    sizeof execution),
               Exception);
  execution.ScratchBufferSize = 4 * 16;
  execution.StreamCount = 17;
  EXPECT_THROW(recording.List.Check(ListDdi::ExecuteMetaCommand, handle.Handle(), &execution,
                                    sizeof execution),
               Exception);
  execution.StreamCount = 16;
  recording.List.Check(ListDdi::ExecuteMetaCommand, handle.Handle(), &execution, sizeof execution);
  const sim::WorkTrace work(recording.Execute());
  // Only the last of the three executions was valid, so a single dispatch shows that the refused
  // ones left nothing in the list.
  ASSERT_EQ(work.Dispatches.size(), 1u);
  const sim::TracedDispatch& dispatch = work.Dispatches[0];
  const AdapterInfo& info = device.Driver().Info();
  EXPECT_EQ(dispatch.Walker.Get(dispatch.Walker.GroupsX),
            11 * info.Topology.ScratchThreadCapacity());
  EXPECT_EQ(dispatch.Walker.Get(dispatch.Walker.GroupsY), 1u);
  // The input, the control, the output and the scratch buffer, in this order.
  std::vector<uint64_t> addresses;
  // Each pair of neighbouring words is read as a 64-bit value, low word first, in steps of one
  // word, so the test needs no knowledge of where the addresses lie. Other constants are skipped.
  for (size_t i = 0; i + 1 < dispatch.Constants.size(); ++i) {
    const uint64_t value = uint64_t{dispatch.Constants[i + 1]} << 32 | dispatch.Constants[i];
    if (value == (0xFFFF0000'00000000 | high | 0x10000) || value == 0x20000 || value == 0x30000 ||
        value == 0x40000) {
      addresses.push_back(value);
    }
  }
  // The order is that of the constants, which differs from the execution record: there the output
  // comes before the control buffer. The first address had bit 47 set, so bits 48 to 63 are filled
  // with ones.
  EXPECT_THAT(addresses, ElementsAre(0xFFFF8000'00010000, 0x30000, 0x20000, 0x40000));
  device.Check(DeviceDdi::DestroyMetaCommand, handle.Handle());
}

TEST(MetaCommandRecording, AToolHearsOfTheStorageKernelUnderItsNumber) {
  std::vector<uint64_t> reported, heard;
  DeviceSetup setup;
  // The callbacks hold references to the two vectors, which are declared before the recording and
  // therefore outlive it.
  setup.Config.Tool = {
      .Enabled = true,
      .ReportKernel = [&](Device&,
                          const KernelReport& report) { reported.push_back(report.ReportId); },
      .NotifyDispatch = [&](Device&,
                            const ReportedCall& call) { heard.push_back(call.PipelineId); }};
  Recording recording(setup);
  TestDevice& device = recording.Device;
  MetaCommandHandle handle(device, MetaCommandId::DStorageStreams);
  const DStorageDesc desc{1, 1, 16, 0};
  ASSERT_EQ(Create(device, MetaCommandId::DStorageStreams, &desc, 32, handle), S_OK);

  // The program keeps its tables in private memory of its own, which the object holds.
  const DStorageKernel& kernel =
      *static_cast<const MetaCommandDStorageCustom*>(handle.Handle().Area->Object)->Kernel();
  const uint64_t tables = kernel.Program.Record.Constants.Data.Count;
  // Without this check a program with no tables would pass the size comparison below trivially.
  EXPECT_NE(tables, 0u);
  EXPECT_TRUE(kernel.Program.Record.Constants.DataAddress.Present);
  EXPECT_GE(kernel.PrivateMemory.Size, tables);

  ASSERT_NE(kernel.KernelId, 0u);
  // The report carries the kernel's number shifted by four bits with 8 added, so number 3 would be
  // reported as 56. The report is made during creation, before anything is executed.
  EXPECT_THAT(reported, ElementsAre(kernel.KernelId * 16 + 8));
  DStorageExecution execution{0x10000, 64, 0x20000, 64, 0x30000, 8 * 16 + 4, 0x40000, 4 * 16, 16};
  recording.List.Check(ListDdi::ExecuteMetaCommand, handle.Handle(), &execution, sizeof execution);
  // The notification carries the plain number instead of the report's form. It arrives while the
  // list is being recorded, as this test never runs the list.
  EXPECT_THAT(heard, ElementsAre(kernel.KernelId));
  device.Check(DeviceDdi::DestroyMetaCommand, handle.Handle());
}

}  // namespace
}  // namespace TORVA::test
