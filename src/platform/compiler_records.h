// The records in which the shader compiler returns a compiled stage, and the root layout.
//
// They are packed and lie at any address, so read and write their fields by value. A record points
// at arrays on the heap; those belong to whoever filled the record. The shader cache and pipeline
// libraries store records byte for byte, which makes every position here permanent. Flags are bytes
// rather than bools because stored records come back from outside the process.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/shader_stage.h"

namespace TORVA {

// The compiler's name for a program that it has accepted; 0 is none.
struct [[gnu::packed]] CompilerHandle {
  uint64_t Value;

  explicit operator bool() const { return Value != 0; }
};

template <class Element, class Length = uint32_t>
struct [[gnu::packed]] RecordArray {
  const Element* Data;
  Length Count;

  // A null array is empty, whatever its count says.
  std::span<const Element> View() const { return {+Data, Data ? size_t{Count} : 0}; }
};

using KernelCode = RecordArray<std::byte>;

// A hardware command as the compiler pre-encoded it.
template <size_t DwordCount>
struct [[gnu::packed]] CommandImage {
  uint32_t Dwords[DwordCount];

  template <class Command>
  Command As() const {
    return std::bit_cast<Command>(*this);
  }
  template <class Command>
  void Store(const Command& command) {
    *this = std::bit_cast<CommandImage>(command);
  }
};

enum class CandidateKind : uint32_t { TableConstant = 0, RootConstant = 1, RootBufferConstant = 2 };

// A constant whose value, if known, would let the compiler make a better kernel.
struct [[gnu::packed]] SpecializationCandidate {
  CandidateKind Kind;
  uint32_t RootOffset;      // of the root argument; for a root constant, of the constant itself
  uint32_t ConstantOffset;  // in the constant buffer
  uint32_t TableOffset;     // in the descriptor table
  uint8_t AnyValue;
  uint32_t Value;
  uint8_t Reserved[14];
  uint32_t Weight;
};
static_assert(sizeof(SpecializationCandidate) == 39);
static_assert(offsetof(SpecializationCandidate, Value) == 17);
static_assert(offsetof(SpecializationCandidate, Weight) == 35);

// What every stage record says about its kernel.
struct [[gnu::packed]] KernelInfo {
  uint32_t ScratchSize;  // per thread
  uint32_t SpillSize;    // per thread; it also asks for a scratch block
  uint8_t ReservedAfterScratch[4];
  RecordArray<SpecializationCandidate> Candidates;
  uint8_t ReservedAfterCandidates[48];
  uint64_t Key;
  uint8_t ReservedAfterKey[8];
  // These three are only passed on to an instrumentation tool.
  uint64_t DebugData;
  uint8_t ReservedAfterDebugData[4];
  uint64_t DebugMap;
  uint32_t DebugDataSize;
  uint32_t ComputeFlushValue;
  uint8_t ReservedAfterFlushValue[4];
  uint8_t NeedsPipelineSelect;
  uint8_t NeedsEndOfWorkFlush;
  uint8_t ReservedAfterFlags[7];
  uint8_t NeedsNonRootVariant;  // the quickly compiled variant differs from the final one
  CompilerHandle Handle;
};
static_assert(offsetof(KernelInfo, Candidates) == 12);
static_assert(offsetof(KernelInfo, Key) == 72);
static_assert(offsetof(KernelInfo, DebugData) == 88);
static_assert(offsetof(KernelInfo, DebugMap) == 100);
static_assert(offsetof(KernelInfo, ComputeFlushValue) == 112);
static_assert(offsetof(KernelInfo, NeedsPipelineSelect) == 120);
static_assert(offsetof(KernelInfo, NeedsNonRootVariant) == 129);
static_assert(offsetof(KernelInfo, Handle) == 130);

struct [[gnu::packed]] DriverConstantEntry {
  uint64_t Offset;  // in the stage's driver-constant block
  uint32_t Size;
};

// A driver constant that a kernel may ask for.
struct [[gnu::packed]] DriverConstant {
  uint32_t Index;  // into `DriverConstants::Table`
  uint8_t Reserved[4];
  uint8_t Present;
};

enum class GpuDataMode : uint32_t { None = 0, OneBuffer = 1, TwoBuffers = 2 };

// The values that the driver hands to a kernel beside the root arguments.
struct [[gnu::packed]] DriverConstants {
  static constexpr uint32_t BlockSize = 32;

  RecordArray<DriverConstantEntry> Table;
  uint32_t BlockCount;
  uint8_t ReservedAfterBlockCount[4];
  DriverConstant StaticSamplers;  // the root signature's first static sampler pointer
  DriverConstant HeapBase;        // the address of the shader-resource descriptor heap
  DriverConstant DataAddress;     // the address of `Data`; when present, `Data` is uploaded
  RecordArray<std::byte, uint64_t> Data;
  DriverConstant NullAddress;  // always written as 0
  GpuDataMode DataMode;
  uint8_t Reserved[17];

  uint64_t OffsetOf(uint32_t index) const { return Table.Data[index].Offset; }
};
static_assert(offsetof(DriverConstants, BlockCount) == 12);
static_assert(offsetof(DriverConstants, StaticSamplers) == 20);
static_assert(offsetof(DriverConstants, HeapBase) == 29);
static_assert(offsetof(DriverConstants, DataAddress) == 38);
static_assert(offsetof(DriverConstants, Data) == 47);
static_assert(offsetof(DriverConstants, DataMode) == 72);

// A root constant-buffer view that the kernel reads as a hardware constant buffer.
struct [[gnu::packed]] RootBufferPromotion {
  uint32_t RootOffset;   // of the view's address in the root-argument block
  uint32_t AddedOffset;  // to that address
  uint32_t ReadLength;   // in units of 32 bytes; 0 when nothing is promoted
};
inline constexpr size_t RootBufferPromotionCount = 4;

// What a stage tells the stages before it about the inputs that it consumes.
template <size_t WordCount>
struct [[gnu::packed]] LinkBlock {
  uint8_t WordsPresent;
  uint32_t Words[WordCount];
  uint8_t OptionPresent;
  uint32_t Option;
};
using WideLinkBlock = LinkBlock<64>;
using NarrowLinkBlock = LinkBlock<32>;

struct [[gnu::packed]] ArrayIndexOutputs {
  uint8_t Viewport;
  uint8_t RenderTarget;
};

enum class ViewInstancingMode : uint32_t { None = 0, Replay = 1, Replication = 2 };

struct [[gnu::packed]] VertexRecord {
  static constexpr ShaderStage Stage = ShaderStage::Vertex;

  CommandImage<3> UrbAllocation;
  KernelInfo Info;
  CommandImage<9> Vs;
  CommandImage<2> VfSgvs;
  KernelCode Kernel;
  uint32_t UrbOutputSize;  // in units of 32 bytes
  ArrayIndexOutputs WritesArrayIndex;
  uint8_t HasDriverRootSlot;  // a root parameter that the driver sets at each draw
  uint32_t DriverRootSlot;
  RootBufferPromotion Promotions[RootBufferPromotionCount];
  DriverConstants Constants;
  DriverConstant ViewConstants;  // the first of three
  ViewInstancingMode ViewMode;
  uint8_t InputComponentMasks[32];  // by input element
  uint8_t Link;                     // no stage precedes this one, so nobody reads it
  uint8_t ShiftsOutputRegisters;
  uint8_t ReadsDrawArguments;  // the driver root slot takes an indirect draw's argument address
  uint8_t Reserved[5];
};
static_assert(sizeof(VertexRecord) == 411);
static_assert(offsetof(VertexRecord, Vs) == 150);
static_assert(offsetof(VertexRecord, Kernel) == 194);
static_assert(offsetof(VertexRecord, WritesArrayIndex) == 210);
static_assert(offsetof(VertexRecord, Constants) == 265);
static_assert(offsetof(VertexRecord, ViewMode) == 367);
static_assert(offsetof(VertexRecord, Link) == 403);

struct [[gnu::packed]] HullRecord {
  static constexpr ShaderStage Stage = ShaderStage::Hull;

  CommandImage<3> UrbAllocation;
  KernelInfo Info;
  CommandImage<9> Hs;
  CommandImage<5> Te;
  KernelCode Kernel;
  uint32_t UrbOutputSize;  // in units of 32 bytes
  uint32_t InputControlPoints;
  uint8_t Reserved[5];
  RootBufferPromotion Promotions[RootBufferPromotionCount];
  DriverConstants Constants;
  WideLinkBlock Link;
};
static_assert(sizeof(HullRecord) == 634);
static_assert(offsetof(HullRecord, Hs) == 150);
static_assert(offsetof(HullRecord, Kernel) == 206);
static_assert(offsetof(HullRecord, Constants) == 279);
static_assert(offsetof(HullRecord, Link) == 372);

struct [[gnu::packed]] DomainRecord {
  static constexpr ShaderStage Stage = ShaderStage::Domain;

  CommandImage<3> UrbAllocation;
  KernelInfo Info;
  CommandImage<11> Ds;
  KernelCode Kernel;
  KernelCode DualPatchKernel;
  uint32_t UrbOutputSize;  // in units of 32 bytes
  ArrayIndexOutputs WritesArrayIndex;
  RootBufferPromotion Promotions[RootBufferPromotionCount];
  DriverConstants Constants;
  uint8_t ReservedAfterConstants[24];
  WideLinkBlock Link;
  uint8_t ShiftsOutputRegisters;
  uint8_t Reserved;
};
static_assert(sizeof(DomainRecord) == 653);
static_assert(offsetof(DomainRecord, Kernel) == 194);
static_assert(offsetof(DomainRecord, WritesArrayIndex) == 222);
static_assert(offsetof(DomainRecord, Constants) == 272);
static_assert(offsetof(DomainRecord, Link) == 389);
static_assert(offsetof(DomainRecord, ShiftsOutputRegisters) == 651);

struct [[gnu::packed]] GeometryRecord {
  static constexpr ShaderStage Stage = ShaderStage::Geometry;

  CommandImage<3> UrbAllocation;
  KernelInfo Info;
  CommandImage<10> Gs;
  CommandImage<5> Streamout;
  CommandImage<3 + 2 * 128> SoDeclList;
  KernelCode Kernel;
  uint32_t UrbOutputSize;  // in units of 64 bytes
  ArrayIndexOutputs WritesArrayIndex;
  uint8_t HasStreamOutput;
  uint32_t StreamOutputEntryCount;
  uint8_t ReservedAfterStreamOutput;
  uint8_t NeedsWideOutputVertex;  // heeded on `ProductFamilyA` only
  RootBufferPromotion Promotions[RootBufferPromotionCount];
  DriverConstants Constants;
  WideLinkBlock Link;
  uint8_t PassesInputsThrough;
  uint8_t ShiftsOutputRegisters;
  uint8_t Reserved;
};
static_assert(sizeof(GeometryRecord) == 1677);
static_assert(offsetof(GeometryRecord, SoDeclList) == 210);
static_assert(offsetof(GeometryRecord, Kernel) == 1246);
static_assert(offsetof(GeometryRecord, HasStreamOutput) == 1264);
static_assert(offsetof(GeometryRecord, NeedsWideOutputVertex) == 1270);
static_assert(offsetof(GeometryRecord, Constants) == 1319);
static_assert(offsetof(GeometryRecord, Link) == 1412);
static_assert(offsetof(GeometryRecord, ShiftsOutputRegisters) == 1675);

// The dispatch widths for which a pixel stage was compiled.
struct PixelWidth {
  static constexpr uint32_t Simd8 = 1;
  static constexpr uint32_t Simd16 = 2;
  static constexpr uint32_t Simd32 = 4;
};

struct [[gnu::packed]] PixelRecord {
  static constexpr ShaderStage Stage = ShaderStage::Pixel;

  KernelInfo Info;
  CommandImage<12> Ps;
  CommandImage<2> PsExtra;
  CommandImage<2> Wm;
  CommandImage<6> Sbe;
  KernelCode Kernels[3];
  uint8_t UsesNonPerspectiveBarycentrics;
  uint8_t RunsPerSample;  // copied to the command list when the pipeline is bound
  uint8_t DisablesScissorClamp;
  uint8_t AllowsDepthTestTightening;
  uint8_t ForbidsEarlyTests;
  RootBufferPromotion Promotions[RootBufferPromotionCount];
  DriverConstants Constants;
  uint32_t VariantMask;  // of `PixelWidth` bits
  uint8_t NeedsRegisterOverride;
  uint8_t HasNoSideEffects;
  uint8_t ReservedAfterSideEffects[51];
  NarrowLinkBlock Link;
  uint8_t WritesSecondColor;
  uint8_t Reserved[3];
};
static_assert(sizeof(PixelRecord) == 603);
static_assert(offsetof(PixelRecord, Ps) == 138);
static_assert(offsetof(PixelRecord, Kernels) == 226);
static_assert(offsetof(PixelRecord, AllowsDepthTestTightening) == 265);
static_assert(offsetof(PixelRecord, Constants) == 315);
static_assert(offsetof(PixelRecord, Link) == 465);
static_assert(offsetof(PixelRecord, WritesSecondColor) == 599);

struct [[gnu::packed]] AmplificationRecord {
  static constexpr ShaderStage Stage = ShaderStage::Amplification;

  KernelInfo Info;
  KernelCode Kernel;
  DriverConstants Constants;
  uint8_t Reserved[10];
};
static_assert(sizeof(AmplificationRecord) == 253);
static_assert(offsetof(AmplificationRecord, Constants) == 150);

struct [[gnu::packed]] MeshRecord {
  static constexpr ShaderStage Stage = ShaderStage::Mesh;

  KernelInfo Info;
  KernelCode Kernel;
  uint8_t ReservedAfterKernel;
  DriverConstants Constants;
  ViewInstancingMode ViewMode;
  uint8_t ReservedAfterViewMode[18];
  ArrayIndexOutputs WritesArrayIndex;
  uint8_t Reserved[4];
};
static_assert(sizeof(MeshRecord) == 272);
static_assert(offsetof(MeshRecord, Constants) == 151);
static_assert(offsetof(MeshRecord, WritesArrayIndex) == 266);

struct [[gnu::packed]] ComputeRecord {
  static constexpr ShaderStage Stage = ShaderStage::Compute;

  KernelInfo Info;
  CommandImage<8> InterfaceDescriptor;
  CommandImage<9> VfeState;
  CommandImage<15> Walker;
  KernelCode Kernel;
  // What a dispatch's indirect data carries behind the root arguments and the driver constants.
  // Only a front-end kernel is sure to have its count set: pipelines derive their own length.
  RecordArray<std::byte> StaticConstants;
  uint32_t ConstantDataSize;  // of the whole indirect data
  uint8_t DispatchAlongY;
  uint32_t KernelStartOffset;  // on a compute engine
  DriverConstants Constants;
};
static_assert(sizeof(ComputeRecord) == 392);
static_assert(offsetof(ComputeRecord, InterfaceDescriptor) == 138);
static_assert(offsetof(ComputeRecord, Kernel) == 266);
static_assert(offsetof(ComputeRecord, ConstantDataSize) == 290);
static_assert(offsetof(ComputeRecord, Constants) == 299);

// A finished compute program, from the compiler or the OpenCL front end.
struct [[gnu::packed]] ComputeOutput {
  ComputeRecord Record;
  RecordArray<std::byte> PatchTokens;  // front-end kernels only
  uint8_t Reserved[25];
};
static_assert(sizeof(ComputeOutput) == 429);

// What the front end returns beside a kernel and its argument layout.
struct [[gnu::packed]] KernelExtras {
  uint64_t ProgramId;
  uint32_t SurfaceCount;
  RecordArray<std::byte> Surfaces;  // the program-scope surfaces with their initial data
};

// A kernel of the vector-compute language. It is the compiler's until released.
struct VectorComputeOutput {
  const std::byte* Binary;  // null when the source did not compile
  uint32_t BinarySize;
  uint32_t ArgumentCount;
  uint32_t SimdWidth;
  uint32_t GroupSize[3];  // 0 counts as 1
  uint32_t ScratchSize;   // per thread
  uint64_t Handle;        // the compiler's
};

struct [[gnu::packed]] NamedEntryBinding {
  uint8_t Opaque[16];
};

struct [[gnu::packed]] NamedEntryBody {
  uint8_t Reserved[48];
  RecordArray<DriverConstantEntry> Constants;
  uint8_t ReservedAfterConstants[4];
  RecordArray<NamedEntryBinding> Bindings;
  uint8_t ReservedAfterBindings[4];
  KernelCode Code;
  uint8_t ReservedAfterCode[28];
  const std::byte* Data;
  uint8_t ReservedAfterData[12];
  uint32_t DataSize;
  uint8_t ReservedAfterDataSize[216];
};
static_assert(sizeof(NamedEntryBody) == 360);
static_assert(offsetof(NamedEntryBody, Bindings) == 64);
static_assert(offsetof(NamedEntryBody, Code) == 80);
static_assert(offsetof(NamedEntryBody, Data) == 120);
static_assert(offsetof(NamedEntryBody, DataSize) == 140);

struct [[gnu::packed]] NamedEntry {
  const char* Name;
  NamedEntryBody Body;
};

// Compiled functions by name. The driver only carries them through the shader cache.
struct [[gnu::packed]] NamedEntryCollection {
  RecordArray<std::byte, uint64_t> Code;
  RecordArray<std::byte, uint64_t> Data;
  RecordArray<NamedEntry, uint64_t> Entries;
};
static_assert(sizeof(NamedEntryCollection) == 48);

// The result of linking a geometry stage with its pixel stage before either is compiled.
struct [[gnu::packed]] LinkRecord {
  uint8_t FirstPresent;
  uint8_t SecondPresent;
  uint32_t FirstWords[128];
  uint32_t SecondWords[32];
};
static_assert(sizeof(LinkRecord) == 642);

struct [[gnu::packed]] GraphicsRecords {
  VertexRecord Vertex;
  HullRecord Hull;
  DomainRecord Domain;
  GeometryRecord Geometry;
  PixelRecord Pixel;
  AmplificationRecord Amplification;
  MeshRecord Mesh;
};

// The output of a whole-pipeline compile.
struct [[gnu::packed]] PipelineOutput {
  CompilerHandle Handle;
  uint8_t ReservedAfterHandle[24];
  GraphicsRecords Stages;
  uint8_t Reserved[881];
};
static_assert(sizeof(PipelineOutput) == 5416);
static_assert(offsetof(PipelineOutput, Stages) == 32);

// Where the root arguments of a root signature, or the arguments of a kernel, lie in their block.
// The bytes from `BlockSize` up to `ExtraCount` enter cache keys, and hold no pointer.
struct [[gnu::packed]] RootLayout {
  CompilerHandle Handle;
  const uint64_t* Offsets;  // one a parameter, then `ExtraCount` more; may be null
  uint64_t BlockSize;
  uint64_t ParameterCount;
  uint64_t OffsetsSize;  // in bytes
  uint64_t Flags;
  uint64_t StageWords[7];  // what each stage sees of the layout, by `StageInfo::InputIndex`
  uint8_t ExtraCount;
  uint8_t Reserved[16];
};
static_assert(sizeof(RootLayout) == 121);
static_assert(offsetof(RootLayout, Offsets) == 8);
static_assert(offsetof(RootLayout, BlockSize) == 16);
static_assert(offsetof(RootLayout, OffsetsSize) == 32);
static_assert(offsetof(RootLayout, StageWords) == 48);
static_assert(offsetof(RootLayout, ExtraCount) == 104);

// Overrides for one compute compile. All zero leaves every choice to the compiler.
struct [[gnu::packed]] ComputeOptions {
  ShaderHash Hash;  // of the shader that `ForcedSimdWidth` is meant for
  uint32_t ForcedSimdWidth;
  uint32_t ForcedRegisterCount;
  uint32_t ForcedThreadLimit;
  uint32_t DisableLoopUnroll;
  const void* KeyRecords;  // the constants to specialise for, 20 bytes each
  uint32_t KeyRecordCount;
  uint64_t Seed;
  uint32_t Variant;  // the compile mode: 0 for the final (root) variant
  uint8_t CapsFlag;
  uint8_t ReservedAfterCapsFlag[58];
  uint8_t DispatchAlongX;
  uint8_t ReservedAfterDispatch[8];
  uint8_t ForceTileYWalk;
  uint8_t Reserved[15];
};
static_assert(sizeof(ComputeOptions) == 140);
static_assert(offsetof(ComputeOptions, ForcedSimdWidth) == 16);
static_assert(offsetof(ComputeOptions, DisableLoopUnroll) == 28);
static_assert(offsetof(ComputeOptions, DispatchAlongX) == 115);
static_assert(offsetof(ComputeOptions, ForceTileYWalk) == 124);

}  // namespace TORVA
