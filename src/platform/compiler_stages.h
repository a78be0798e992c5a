// The stage table: for each stage its compiler entries and the shape of its record.
//
// Creation, serialization, compilation, keys and placement all walk this table, so that none of
// them is written once a stage.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "platform/compiler.h"

namespace TORVA {

// Where a record keeps one of the arrays that it points at.
struct ArrayField {
  uint32_t Offset;     // of the pointer, which the count follows
  uint32_t CountSize;  // 4 or 8; 0 when the array's length is kept outside the record
  uint32_t ElementSize;

  template <class Array>
  static constexpr ArrayField Of(size_t offset) {
    return {static_cast<uint32_t>(offset), sizeof(Array::Count), sizeof(*Array{}.Data)};
  }
};

// A record's fixed length, and its arrays in the order in which they are stored.
struct RecordFormat {
  uint32_t Size;
  std::span<const ArrayField> Arrays;
};

// A stage has at most one entry of each pair. Compute is created and compiled through entries of a
// shape of their own.
struct StageEntries {
  CreateShaderEntry CompilerTable::*Create = nullptr;
  CreateLinkedShaderEntry CompilerTable::*CreateLinked = nullptr;
  CompileStageEntry CompilerTable::*Compile = nullptr;
  DestroyShaderEntry CompilerTable::*Destroy = nullptr;
  DestroyNamedShaderEntry CompilerTable::*DestroyNamed = nullptr;
  ReleaseOutputEntry CompilerTable::*ReleaseOutput = nullptr;
};

struct StageInfo {
  ShaderStage Stage;
  const char* Name;
  uint32_t InputIndex;  // of the stage's fields in the compile input and in the root layout
  StageEntries Entries;
  RecordFormat Format;
  uint32_t KernelCount;  // the kernels are the first of the format's arrays, and lie side by side
  uint32_t InfoOffset;
  uint32_t ConstantsOffset;
  uint32_t PromotionsOffset;  // 0 for a stage without promotions
  uint32_t LinkOffset;        // 0 for a stage without a link block
  uint32_t GraphicsOffset;    // of the record in `GraphicsRecords`
};

inline constexpr size_t MaxStageRecordSize = sizeof(GeometryRecord);

constexpr bool StoresCandidates(ShaderStage stage) {
  return stage != ShaderStage::Mesh && stage != ShaderStage::Amplification;
}

namespace stage_table {

template <class Record>
constexpr uint32_t KernelCountOf() {
  return Record::Stage == ShaderStage::Pixel ? 3 : Record::Stage == ShaderStage::Domain ? 2 : 1;
}

template <class Record>
constexpr size_t FirstKernelOf() {
  if constexpr (Record::Stage == ShaderStage::Pixel) {
    return offsetof(Record, Kernels);
  } else {
    return offsetof(Record, Kernel);
  }
}

template <class Record>
constexpr auto ListArrays() {
  constexpr bool isCompute = Record::Stage == ShaderStage::Compute;
  constexpr bool storesCandidates = StoresCandidates(Record::Stage);
  constexpr size_t constants = offsetof(Record, Constants);

  std::array<ArrayField, KernelCountOf<Record>() + 2 + isCompute + storesCandidates> arrays{};
  size_t next = 0;
  for (; next < KernelCountOf<Record>(); ++next) {
    arrays[next] = ArrayField::Of<KernelCode>(FirstKernelOf<Record>() + next * sizeof(KernelCode));
  }
  arrays[next++] =
      ArrayField::Of<decltype(DriverConstants::Data)>(constants + offsetof(DriverConstants, Data));
  if constexpr (isCompute) {
    arrays[next++] = {
        .Offset = offsetof(Record, StaticConstants), .CountSize = 0, .ElementSize = 1};
  }
  arrays[next++] = ArrayField::Of<decltype(DriverConstants::Table)>(
      constants + offsetof(DriverConstants, Table));
  if constexpr (storesCandidates) {
    arrays[next++] = ArrayField::Of<decltype(KernelInfo::Candidates)>(
        offsetof(Record, Info) + offsetof(KernelInfo, Candidates));
  }
  return arrays;
}

template <class Record>
inline constexpr auto ArraysOf = ListArrays<Record>();

template <class Record>
constexpr StageInfo Row(const char* name, uint32_t inputIndex, uint32_t graphicsOffset,
                        const StageEntries& entries) {
  static_assert(sizeof(Record) <= MaxStageRecordSize);
  StageInfo row{.Stage = Record::Stage,
                .Name = name,
                .InputIndex = inputIndex,
                .Entries = entries,
                .Format = {sizeof(Record), ArraysOf<Record>},
                .KernelCount = KernelCountOf<Record>(),
                .InfoOffset = offsetof(Record, Info),
                .ConstantsOffset = offsetof(Record, Constants),
                .PromotionsOffset = 0,
                .LinkOffset = 0,
                .GraphicsOffset = graphicsOffset};
  if constexpr (requires { &Record::Link; }) {
    row.PromotionsOffset = offsetof(Record, Promotions);
    row.LinkOffset = offsetof(Record, Link);
  }
  return row;
}

}  // namespace stage_table

// The graphics stages in the order of their `InputIndex`, then compute.
inline constexpr StageInfo StageTable[] = {
    stage_table::Row<VertexRecord>("VS", 0, offsetof(GraphicsRecords, Vertex),
                                   {.Create = &CompilerTable::CreateVertexShader,
                                    .Compile = &CompilerTable::CompileVertexShader,
                                    .DestroyNamed = &CompilerTable::DestroyVertexShader,
                                    .ReleaseOutput = &CompilerTable::ReleaseVertexOutput}),
    stage_table::Row<HullRecord>("HS", 1, offsetof(GraphicsRecords, Hull),
                                 {.CreateLinked = &CompilerTable::CreateHullShader,
                                  .Compile = &CompilerTable::CompileHullShader,
                                  .DestroyNamed = &CompilerTable::DestroyHullShader,
                                  .ReleaseOutput = &CompilerTable::ReleaseHullOutput}),
    stage_table::Row<DomainRecord>("DS", 2, offsetof(GraphicsRecords, Domain),
                                   {.CreateLinked = &CompilerTable::CreateDomainShader,
                                    .Compile = &CompilerTable::CompileDomainShader,
                                    .DestroyNamed = &CompilerTable::DestroyDomainShader,
                                    .ReleaseOutput = &CompilerTable::ReleaseDomainOutput}),
    stage_table::Row<GeometryRecord>("GS", 3, offsetof(GraphicsRecords, Geometry),
                                     {.CreateLinked = &CompilerTable::CreateGeometryShader,
                                      .Compile = &CompilerTable::CompileGeometryShader,
                                      .Destroy = &CompilerTable::DestroyGeometryShader,
                                      .ReleaseOutput = &CompilerTable::ReleaseGeometryOutput}),
    stage_table::Row<PixelRecord>("PS", 4, offsetof(GraphicsRecords, Pixel),
                                  {.Create = &CompilerTable::CreatePixelShader,
                                   .Compile = &CompilerTable::CompilePixelShader,
                                   .DestroyNamed = &CompilerTable::DestroyPixelShader,
                                   .ReleaseOutput = &CompilerTable::ReleasePixelOutput}),
    stage_table::Row<AmplificationRecord>(
        "AS", 5, offsetof(GraphicsRecords, Amplification),
        {.CreateLinked = &CompilerTable::CreateAmplificationShader,
         .Compile = &CompilerTable::CompileAmplificationShader,
         .ReleaseOutput = &CompilerTable::ReleaseAmplificationOutput}),
    stage_table::Row<MeshRecord>("MS", 6, offsetof(GraphicsRecords, Mesh),
                                 {.CreateLinked = &CompilerTable::CreateMeshShader,
                                  .Compile = &CompilerTable::CompileMeshShader,
                                  .ReleaseOutput = &CompilerTable::ReleaseMeshOutput}),
    stage_table::Row<ComputeRecord>("CS", 7, 0, {.Destroy = &CompilerTable::DestroyComputeShader}),
};

inline constexpr std::span<const StageInfo, 7> GraphicsStages{StageTable, 7};
// Vertex, hull, domain, geometry and pixel: the stages whose kernels a pipeline places.
inline constexpr std::span<const StageInfo, 5> ClassicStages{StageTable, 5};

constexpr const StageInfo& StageInfoOf(ShaderStage stage) {
  const StageInfo* row = StageTable;
  while (row->Stage != stage) {
    ++row;
  }
  return *row;
}

// A stage record of any stage, with the fields that all stages share. It does not own the record.
template <class Byte>
class BasicStageRecord {
  template <class T>
  using Like = std::conditional_t<std::is_const_v<Byte>, const T, T>;

 public:
  BasicStageRecord(const StageInfo& stage, Like<void>* record)
      : m_stage(&stage), m_bytes(static_cast<Byte*>(record)) {}
  BasicStageRecord(const StageInfo& stage, Like<GraphicsRecords>& records)
      : m_stage(&stage), m_bytes(reinterpret_cast<Byte*>(&records) + stage.GraphicsOffset) {}
  template <class Record>
  requires std::is_same_v<decltype(Record::Stage), const ShaderStage> BasicStageRecord(
      Record& record)
      : BasicStageRecord(StageInfoOf(Record::Stage), &record) {}

  operator BasicStageRecord<const std::byte>() const requires(!std::is_const_v<Byte>) {
    return {*m_stage, m_bytes};
  }

  const StageInfo& Stage() const { return *m_stage; }
  std::span<Byte> Bytes() const { return {m_bytes, m_stage->Format.Size}; }

  template <class Record>
  Like<Record>& As() const {
    return *At<Record>(0);
  }
  Like<KernelInfo>& Info() const { return *At<KernelInfo>(m_stage->InfoOffset); }
  Like<DriverConstants>& Constants() const {
    return *At<DriverConstants>(m_stage->ConstantsOffset);
  }
  std::span<Like<KernelCode>> Kernels() const {
    return {At<KernelCode>(m_stage->Format.Arrays.front().Offset), m_stage->KernelCount};
  }
  std::span<Like<RootBufferPromotion>> Promotions() const {
    return {At<RootBufferPromotion>(m_stage->PromotionsOffset),
            m_stage->PromotionsOffset != 0 ? RootBufferPromotionCount : 0};
  }
  Byte* Link() const { return m_stage->LinkOffset != 0 ? m_bytes + m_stage->LinkOffset : nullptr; }

  void Clear() const { std::memset(m_bytes, 0, m_stage->Format.Size); }
  // The copy points at the same arrays as its source.
  void CopyFrom(BasicStageRecord<const std::byte> source) const {
    std::memcpy(m_bytes, source.Bytes().data(), m_stage->Format.Size);
  }

 private:
  template <class T>
  Like<T>* At(uint32_t offset) const {
    return reinterpret_cast<Like<T>*>(m_bytes + offset);
  }

  const StageInfo* m_stage;
  Byte* m_bytes;
};

using StageRecord = BasicStageRecord<std::byte>;
using ConstStageRecord = BasicStageRecord<const std::byte>;

}  // namespace TORVA
