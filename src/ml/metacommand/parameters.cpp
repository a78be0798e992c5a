/*
 * Describes the parameters of each metacommand kind at creation, initialisation and execution, and
 * hands them out as views. All tables are built together on first use and stay unchanged
 * afterwards. TableWriter appends the rows, and their order is a contract: creation rows lay out
 * the record byte by byte, and the place of a binding row is the index by which operators read it.
 * Moving, adding or removing a row therefore changes what callers must pass, and the constants in
 * Binding have to move with it.
 */
#include "ml/metacommand/parameters.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace TORVA {
namespace {

using enum MetaCommandKind;
using Table = std::vector<MetaCommandParameterDesc>;
using Type = MetaCommandParameterType;
using Flags = MetaCommandParameterFlags;

// Equal to D3D12_RESOURCE_STATE_UNORDERED_ACCESS. Add assigns it to resource parameters, while
// plain values get 0.
constexpr uint32_t UnorderedAccess = 8;

// Appends records whose names it keeps for the life of the process.
class TableWriter {
 public:
  // A writer of the legacy form writes the tensor blocks of the legacy records.
  TableWriter(std::deque<std::wstring>& names, Table& table, bool legacy = false)
      : m_names(names), m_table(table), m_legacy(legacy) {}

  void Add(const std::wstring& name, Type type, Flags flags = Flags::Input) {
    const uint32_t state = type == Type::Float || type == Type::Uint64 ? 0 : UnorderedAccess;
    // The row keeps a raw pointer into the stored name. A deque does not move its elements when it
    // grows at the end; a vector would, and short strings held inside their objects would leave
    // dangling pointers.
    m_table.push_back({m_names.emplace_back(name).c_str(), type, flags, state, 0});
  }
  void Value(const std::wstring& name) { Add(name, Type::Uint64); }
  void Float(const std::wstring& name) { Add(name, Type::Float); }
  // A name of "InputDesc.Size" with a count of 5 gives rows from "InputDesc.Size[0]" to
  // "InputDesc.Size[4]".
  void Values(const std::wstring& name, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Value(name + L"[" + std::to_wstring(i) + L"]");
  }

  // UINT64 fields under one prefix.
  void Fields(const std::wstring& prefix, std::initializer_list<const wchar_t*> fields) {
    for (const wchar_t* field : fields) Value(prefix + field);
  }

  // The name must bring its own trailing dot. The current form takes 20 values, or 160 bytes. The
  // legacy form has a Layout field but no alignments or physical size, which makes 14 values, or
  // 112 bytes.
  void Tensor(const std::wstring& name) {
    if (m_legacy) {
      Fields(name, {L"DataType", L"Layout", L"Flags", L"DimensionCount"});
    } else {
      Fields(name, {L"DataType", L"Flags", L"DimensionCount"});
    }
    Values(name + L"Size", 5);
    Values(name + L"Stride", 5);
    if (m_legacy) return;
    Values(name + L"StrideAlignment", 5);
    Value(name + L"BaseAlignmentInBytes");
    Value(name + L"PhysicalSizeInElements");
  }
  // The tensor block is written in full even though the tensor may be left out, with the flag
  // behind it. Later fields thus keep their offsets whether or not the tensor is given.
  void OptionalTensor(const std::wstring& name) {
    Tensor(name);
    Value(name + L"IsNull");
  }
  // The operands of a record: those it needs, one that it may leave out, and its output.
  void Operands(std::initializer_list<const wchar_t*> needed, const wchar_t* optional,
                const wchar_t* output) {
    for (const wchar_t* tensor : needed) Tensor(tensor);
    OptionalTensor(optional);
    Tensor(output);
  }

  // Takes 24 bytes with the null flag and 16 without it, since the two floats together fill one
  // 8-byte slot.
  void Activation(const std::wstring& name, bool optional = true) {
    Value(name + L".Function");
    Float(name + L".Params.first");
    Float(name + L".Params.second");
    if (optional) Value(name + L".IsNull");
  }

  // The attributes that convolutions of both forms share, under a prefix.
  void ConvolutionAttributes(const std::wstring& prefix) {
    Fields(prefix, {L"Mode", L"Direction", L"Precision"});
    for (const wchar_t* field : {L"Stride", L"Dilation", L"StartPadding", L"EndPadding"}) {
      Values(prefix + field, 3);
    }
    Value(prefix + L"DimensionCount");
    Values(prefix + L"OutputPadding", 5);
    Value(prefix + L"GroupCount");
    Activation(prefix + L"Activation");
    Value(prefix + L"BindFlags");
  }
  // Function and precision are left to the caller, because the legacy record puts its tensors
  // between the two while the current one keeps them together.
  void PoolingAttributes(const std::wstring& prefix) {
    for (const wchar_t* field : {L"Stride", L"WindowSize", L"StartPadding", L"EndPadding"}) {
      Values(prefix + field, 3);
    }
    Value(prefix + L"DimensionCount");
    Value(prefix + L"BindFlags");
  }

  void Resources(std::initializer_list<const wchar_t*> names, Flags flags) {
    for (const wchar_t* name : names) Add(name, Type::GpuDescriptorHandle, flags);
  }

 private:
  std::deque<std::wstring>& m_names;
  Table& m_table;
  const bool m_legacy;
};

// Rows in the tables point into Names, so a copy of this object would still refer to the strings
// of the original. It is built in place once and then used by reference.
struct Tables {
  Tables();

  std::deque<std::wstring> Names;
  // Indexed by the numeric value of the kind, so each of the ten kinds with a creation table needs
  // a value below 10.
  std::array<Table, 10> Creation;
  Table LegacyInitialization, ConvolutionInitialization, GemmInitialization, MvnInitialization,
      PoolingInitialization, LstmInitialization;
  Table ConvolutionExecution, GemmExecution, MvnExecution, PoolingExecution, LstmExecution,
      DStorageExecution, DStorageStreamsExecution;

  // The writer holds references to Names and to the table, so it must not outlive this object.
  TableWriter Writer(Table& table, bool legacy = false) { return {Names, table, legacy}; }
};

// The names of a GEMM record's fields, which the two forms spell differently.
struct GemmFieldNames {
  MetaCommandKind Kind;
  const wchar_t *A, *B, *C, *Output;
  std::wstring Attributes;
  const wchar_t *TransformA, *TransformB;
};

void WriteCreationTables(Tables& tables) {
  // The kind settles both the table to fill and the form of its tensor blocks, so the calls below
  // need not repeat that choice.
  const auto creation = [&](MetaCommandKind kind) {
    const bool legacy = kind == LegacyConvolution || kind == LegacyGemm || kind == LegacyPooling;
    return tables.Writer(tables.Creation[static_cast<size_t>(kind)], legacy);
  };

  auto legacyConvolution = creation(LegacyConvolution);
  legacyConvolution.Operands({L"DescIn.", L"DescFilter."}, L"DescBias.", L"DescOut.");
  legacyConvolution.ConvolutionAttributes(L"");
  auto convolution = creation(Convolution);
  convolution.Operands({L"InputDesc.", L"FilterDesc."}, L"BiasDesc.", L"OutputDesc.");
  convolution.ConvolutionAttributes(L"Attributes.");

  // Both forms have the same fields in the same order and differ in names and tensor blocks, so
  // one body writes them both. A field added here enters both records.
  for (const GemmFieldNames& names :
       {GemmFieldNames{LegacyGemm, L"DescA.", L"DescB.", L"DescC.", L"DescOut.", L"", L"TransA",
                       L"TransB"},
        GemmFieldNames{Gemm, L"ADesc.", L"BDesc.", L"CDesc.", L"OutputDesc.", L"Attributes.",
                       L"ATransform", L"BTransform"}}) {
    auto gemm = creation(names.Kind);
    gemm.Operands({names.A, names.B}, names.C, names.Output);
    gemm.Fields(names.Attributes, {L"Precision", names.TransformA, names.TransformB});
    gemm.Float(names.Attributes + L"Alpha");
    gemm.Float(names.Attributes + L"Beta");
    gemm.Activation(names.Attributes + L"Activation");
    gemm.Value(names.Attributes + L"BindFlags");
  }

  auto mvn = creation(Mvn);
  // Written out by hand because two tensors may be left out here, while Operands allows for one.
  mvn.Tensor(L"InputDesc.");
  mvn.OptionalTensor(L"ScaleDesc.");
  mvn.OptionalTensor(L"BiasDesc.");
  mvn.Tensor(L"OutputDesc.");
  mvn.Fields(L"Attributes.", {L"Precision", L"CrossChannel", L"NormalizeVariance"});
  mvn.Float(L"Attributes.Epsilon");
  mvn.Activation(L"Attributes.Activation");
  mvn.Value(L"Attributes.BindFlags");

  auto legacyPooling = creation(LegacyPooling);
  legacyPooling.Value(L"Function");
  legacyPooling.Tensor(L"DescIn.");
  legacyPooling.Tensor(L"DescOut.");
  legacyPooling.Value(L"Precision");
  legacyPooling.PoolingAttributes(L"");

  auto pooling = creation(Pooling);
  pooling.Tensor(L"InputDesc.");
  pooling.Tensor(L"OutputDesc.");
  pooling.Value(L"Attributes.Function");
  pooling.Value(L"Attributes.Precision");
  pooling.PoolingAttributes(L"Attributes.");

  auto lstm = creation(Lstm);
  for (const wchar_t* tensor : {L"InputDesc.", L"WeightDesc.", L"RecurrenceDesc."}) {
    lstm.Tensor(tensor);
  }
  // The optional tensors stand in the order of their bindings, which start at 3 for the bias and
  // end at 10 for the cell output.
  for (const wchar_t* tensor :
       {L"BiasDesc.", L"HiddenInitDesc.", L"CellMemInitDesc.", L"SequenceLengthsDesc.",
        L"PeepholeDesc.", L"SingleOutputDesc.", L"SequenceOutputDesc.", L"CellSingleOutputDesc."}) {
    lstm.OptionalTensor(tensor);
  }
  lstm.Value(L"Attributes.Precision");
  // These six carry no null flag, so each takes 16 bytes and together they take 96.
  for (int i = 0; i < 6; ++i) {
    lstm.Activation(L"Attributes.Activation[" + std::to_wstring(i) + L"]", false);
  }
  lstm.Value(L"Attributes.Direction");
  lstm.Float(L"Attributes.ClipThreshold");
  lstm.Fields(L"Attributes.", {L"UseClipThreshold", L"CoupleInputForget", L"BindFlags"});

  creation(DStorage).Value(L"MaxStreams");
  auto streams = creation(DStorageStreams);
  streams.Fields(L"", {L"Version", L"Format", L"MaxStreams", L"Flags"});
}

void WriteBindingTables(Tables& tables) {
  constexpr auto In = Flags::Input, Out = Flags::Output, Both = Flags::InputOutput;
  const auto scratch = {L"PersistentResource", L"TemporaryResource"};

  // The three legacy kinds share this table, whose one binding is the persistent resource.
  tables.Writer(tables.LegacyInitialization).Resources({L"PersistentResource"}, Both);

  // Inputs come first in both tables, so an input has the same index at either stage. Outputs
  // appear at execution only and push the two scratch resources back: with three inputs and one
  // output, the persistent resource is at 3 for initialisation and at 4 for execution.
  const auto operatorTables = [&](Table& initialization, Table& execution,
                                  std::initializer_list<const wchar_t*> inputs,
                                  std::initializer_list<const wchar_t*> outputs) {
    auto init = tables.Writer(initialization);
    init.Resources(inputs, Both);
    init.Resources(scratch, Both);
    auto exec = tables.Writer(execution);
    exec.Resources(inputs, In);
    exec.Resources(outputs, Out);
    exec.Resources(scratch, Both);
  };
  operatorTables(tables.ConvolutionInitialization, tables.ConvolutionExecution,
                 {L"InputResource", L"FilterResource", L"BiasResource"}, {L"OutputResource"});
  operatorTables(tables.GemmInitialization, tables.GemmExecution,
                 {L"AResource", L"BResource", L"CResource"}, {L"OutputResource"});
  operatorTables(tables.MvnInitialization, tables.MvnExecution,
                 {L"InputResource", L"ScaleResource", L"BiasResource"}, {L"OutputResource"});
  operatorTables(tables.PoolingInitialization, tables.PoolingExecution, {L"InputResource"},
                 {L"OutputResource"});
  // Eight inputs and three outputs put the persistent resource at 11 and the temporary one at 12.
  operatorTables(tables.LstmInitialization, tables.LstmExecution,
                 {L"InputResource", L"WeightResource", L"RecurrenceResource", L"BiasResource",
                  L"HiddenInitResource", L"CellMemInitResource", L"SequenceLengthsResource",
                  L"PeepholeResource"},
                 {L"SingleOutputResource", L"SequenceOutputResource", L"CellSingleOutputResource"});

  const auto buffers = [&](Table& table) {
    auto writer = tables.Writer(table);
    for (const wchar_t* area : {L"Input", L"Output", L"Control", L"Scratch"}) {
      writer.Add(std::wstring(area) + L"Buffer", Type::GpuVirtualAddress,
                 area == std::wstring(L"Output") ? Out : In);
      writer.Value(std::wstring(area) + L"BufferSize");
    }
    writer.Value(L"StreamCount");
  };
  buffers(tables.DStorageExecution);
  buffers(tables.DStorageStreamsExecution);
  // Both storage kinds start with the same nine rows. The status pair is appended behind them, at
  // 9 and 10, so the shared indices stay equal.
  auto status = tables.Writer(tables.DStorageStreamsExecution);
  status.Add(L"StatusBuffer", Type::GpuVirtualAddress, Both);
  status.Value(L"StatusBufferSize");
}

Tables::Tables() {
  WriteCreationTables(*this);
  WriteBindingTables(*this);
}

// A local static is initialised once even when several threads arrive together. It lasts until the
// process exits, which keeps the returned spans and names valid.
const Tables& AllTables() {
  static const Tables tables;
  return tables;
}

const Table* InitializationTable(const Tables& tables, MetaCommandKind kind) {
  switch (kind) {
    case LegacyConvolution:
    case LegacyGemm:
    case LegacyPooling: return &tables.LegacyInitialization;
    case Convolution: return &tables.ConvolutionInitialization;
    case Gemm: return &tables.GemmInitialization;
    case Mvn: return &tables.MvnInitialization;
    case Pooling: return &tables.PoolingInitialization;
    case Lstm: return &tables.LstmInitialization;
    default: return nullptr;
  }
}

// Legacy kinds share the execution table of their current counterparts, so one Execute can read
// the bindings of both.
const Table* ExecutionTable(const Tables& tables, MetaCommandKind kind) {
  switch (kind) {
    case LegacyConvolution:
    case Convolution: return &tables.ConvolutionExecution;
    case LegacyGemm:
    case Gemm: return &tables.GemmExecution;
    case Mvn: return &tables.MvnExecution;
    case LegacyPooling:
    case Pooling: return &tables.PoolingExecution;
    case Lstm: return &tables.LstmExecution;
    case DStorage: return &tables.DStorageExecution;
    case DStorageStreams: return &tables.DStorageStreamsExecution;
    default: return nullptr;
  }
}

}  // namespace

std::optional<std::span<const MetaCommandParameterDesc>> MetaCommandParameters(
    MetaCommandKind kind, MetaCommandStage stage) {
  // Turned away before its value could be used as an index into the creation tables.
  if (kind == Refused) return std::nullopt;
  const Tables& tables = AllTables();
  const Table* table = nullptr;
  switch (stage) {
    case MetaCommandStage::Creation: table = &tables.Creation.at(static_cast<size_t>(kind)); break;
    case MetaCommandStage::Initialization:
      // The lookup gives null for these kinds, which would come out below as an unknown stage. An
      // empty span says that the stage exists and takes nothing.
      if (kind == DStorage || kind == DStorageStreams)
        return std::span<const MetaCommandParameterDesc>{};
      table = InitializationTable(tables, kind);
      break;
    case MetaCommandStage::Execution: table = ExecutionTable(tables, kind); break;
  }
  if (!table) return std::nullopt;
  // Returns a view of the static table without copying its rows.
  return *table;
}

// Adds up field sizes with no alignment gaps. The normalisation record has a lone float, Epsilon,
// ahead of 8-byte fields, and comes to 716 bytes, which is not a multiple of 8. A refused kind
// gives 0.
uint64_t CreationRecordSize(MetaCommandKind kind) {
  const auto table = MetaCommandParameters(kind, MetaCommandStage::Creation);
  if (!table) return 0;
  uint64_t size = 0;
  for (const MetaCommandParameterDesc& parameter : *table) {
    size += parameter.Type == Type::Float ? sizeof(float) : sizeof(uint64_t);
  }
  return size;
}

}  // namespace TORVA
