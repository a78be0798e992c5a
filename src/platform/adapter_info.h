// What the kernel-mode driver says about one GPU, as named values and flags.
//
// The runtime delivers it as a packed record, which the adapter decodes once;
// platform/adapter_info_record.h has the position of every field. Flags are named for what they
// make this driver do. All of it is constant once a device exists, and is read without a lock.

#pragma once

#include <array>
#include <cstdint>

#include "platform/adapter_traits.h"

namespace TORVA {

// What the hardware and the kernel-mode driver can do.
struct AdapterFeatures {
  // Engines.
  bool ComputeEngine{};        // Ask AdapterInfo::HasComputeEngine().
  bool SharedComputeEngine{};  // Ask AdapterInfo::HasComputeEngine().
  bool HardwareQueues{};       // Work is submitted to hardware queues instead of contexts.
  // Each engine gets a second, protected context, and a protected session marks its list.
  bool ProtectedContent{};
  // A context's private data carries its protected word at the later of two places.
  bool LateProtectedWord{};
  // Preempts within a thread. Ask AdapterInfo::UsesSystemRoutine().
  bool MidThreadPreemption{};

  // Memory.
  bool GpuMappedMode{};   // Allocations are mapped at GPU addresses. Otherwise:
  bool HostBackedMode{};  // The GPU may use the CPU addresses of locked allocations.
  // The GPU has memory of its own, which the CPU should only stream to: commands are written to
  // host shadows, descriptors are staged, and heaps get local placement.
  bool LocalMemory{};
  // With local memory, buffers that the CPU writes carry one more allocation flag.
  bool CpuVisibleLocalMemory{};
  bool PerDeviceLayoutSetup{};  // The layout library must hear of each device.
  // Withdraws a feature bit that only the layout library reads.
  bool RestrictLayoutFeatures{};
  // Tile mappings are carried by an internal batch of the queue.
  bool TileMappingInBatch{};
  // The driver builds such mappings itself. Otherwise they escape to the kernel-mode driver.
  bool TileMappingInUserMode{};

  // Compression.
  bool Compression{};                   // Ask Adapter::IsCompressionEnabled().
  bool CompressionFormats{};            // Resolves take the compression format into account.
  bool NoClearColorInLightRecords{};    // Light layout records get no clear-colour surface.
  bool MultisampledDepthCompression{};  // Also selects the partial resolve.
  bool SampleCompressedDepth{};         // Views of multisampled depth keep their auxiliary mode.
  bool CompressedResolveSource{};       // A depth source of a resolve keeps its auxiliary mode.
  bool BlitterConvertsLayouts{};        // The blitter copies between two kinds of tiling.

  // Capabilities reported to the runtime.
  bool NeedsDoubleEmulation{};  // Shaders have no native double precision.
  bool RowMajorTextures{};
  bool DescriptorHeapAtomics64{};
  bool MatrixOperations{};
  bool FirstOptionalCapability{};
  bool SecondOptionalCapability{};
  bool ProtectedSessions{};
  bool NoVideoTables{};  // Video tables are accepted and left unfilled.

  bool PresentTransition{};  // Present resolves the resource that it shows.
  bool CompilerOption{};     // Only handed to the compiler front ends.
};

// Hardware faults that the driver steers around.
struct AdapterWorkarounds {
  // Registers.
  // Commands that name a render-engine register ask for it to be remapped to their own engine.
  bool RemapRegisters{};
  bool LoadBesideRegisterStore{};  // A register store is paired with a load from its address.
  bool BracketInvalidations{};     // Register 0x20D8 is set around invalidating flushes.
  bool LoadRegister20EC{};         // In the set-up of a queue.
  bool LoadRegister7010{};         // In the set-up of a queue and the render-target preamble.
  bool OverrideRegister2580{};     // Follows the bound pipeline state, and is restored by Close.
  bool D16DepthMode{};             // Register 0x7010 follows the format of the depth buffer.

  // Flushes.
  bool StallBeforeFlush{};  // An extra stall before render flushes, blits and compute state.
  bool HdcFlush{};          // Targeted flushes also flush the data-port pipeline.
  bool FlushBeforeGpgpuSelect{};
  bool InvalidateStateBeforeGpgpuSelect{};
  bool SelectAroundBaseAddress{};  // STATE_BASE_ADDRESS is sent with the 3D pipeline.
  bool SelectOnComputeLists{};     // That also holds on compute lists.
  bool StallOnTimestamp{};
  bool BlitScratchWrite{};  // A post-sync write precedes each internal draw.

  // Compute.
  bool NoComputeEngine{};        // Ask AdapterInfo::HasComputeEngine().
  bool ComputeEngineUnusable{};  // Ask AdapterInfo::HasComputeEngine().
  bool RenderEngineFor3dWork{};  // A compute queue keeps the render engine for 3D segments.
  bool NoMidThreadPreemption{};  // Ask AdapterInfo::UsesSystemRoutine().
  bool DisableFusedDispatch{};   // Sets bit 6 of dword 3 of MEDIA_VFE_STATE.
  bool OffsetKernelStart{};      // Kernels on the compute engine start at an offset.

  // Draws.
  bool StallEveryFiftyDraws{};
  bool ReemitHullShader{};             // Ask ReemitsHullShader().
  bool ReemitHullShaderEachDraw{};     // Ask ReemitsHullShader().
  bool NoPreemptionOnStrips{};         // Ask GuardsStripPreemption().
  bool PreemptionControlledPerDraw{};  // Ask GuardsStripPreemption().
  bool OcclusionPixelState{};          // A draw that kills pixels resends the pixel state.
  bool TrackOcclusionQueries{};        // Ask TracksOcclusionQueries().
  bool NullPixelShaderForOcclusion{};  // Forced sample counts need a pixel shader to be counted.

  // Pipeline states.
  bool ForcePerPolygonDeref{};  // 3DSTATE_SF always gets deref block size 1.
  bool StallAfterStreamOutDeclarations{};
  bool ReprogramUrb{};  // A dummy URB partition precedes the real one.
  bool NoEarlyTestWithSimd32{};
  bool PushConstantsStartAt4K{};
  bool EmulateTypedUavLoads{};

  // Render targets.
  bool WriteAfterDepthState{};
  bool WriteOnStencilTypeChange{};
  bool RenderTargetPreamble{};
  bool NoFastClearOfSmallMultisampledFormats{};

  // Memory.
  bool PadChunks{};                 // With local memory, a spare page follows each chunk.
  bool FenceBatchedTileMappings{};  // Mappings in an internal batch use the update fence too.
  bool NoPlanarCompression{};       // Ask BarsVideoCompression().
  bool NoVideoCompression{};        // Ask BarsVideoCompression().
  bool NoPresentableCompression{};

  constexpr bool ReemitsHullShader() const { return ReemitHullShader || ReemitHullShaderEachDraw; }
  constexpr bool GuardsStripPreemption() const {
    return NoPreemptionOnStrips && PreemptionControlledPerDraw;
  }
  constexpr bool TracksOcclusionQueries() const {
    return OcclusionPixelState || TrackOcclusionQueries;
  }
  constexpr bool BarsVideoCompression() const { return NoPlanarCompression || NoVideoCompression; }
};

// Which DDI versions the kernel-mode driver is ready for. A version brings its features along.
struct DdiCapabilities {
  bool Ddi12_20{};
  bool Ddi12_30{};  // Brings the device option context.
  bool Ddi12_40{};
  bool Ddi12_50{};  // Brings metacommands and protected sessions.
  bool Ddi12_60{};  // Brings the normalisation metacommand.
  bool Ddi12_70{};  // Brings typed protected sessions and sampler feedback.
  bool Ddi12_80{};
  bool Ddi12_80Build2{};  // Counts only together with the next.
  bool Ddi12_80Build4{};
  bool Ddi12_80Build99{};

  constexpr bool HasOptionContext() const { return Ddi12_30; }
  constexpr bool HasMetaCommands() const { return Ddi12_50; }
  constexpr bool HasMvnMetaCommand() const { return Ddi12_60; }
};

// How many of each functional unit the GPU has.
struct GpuTopology {
  uint32_t ExecutionUnitCount{};
  uint32_t ThreadCount{};
  uint32_t UnitCount{};  // Slices.
  uint32_t SubsliceCount{};
  uint32_t HashConfiguration{};  // Selects the slice and subslice hash tables.
  uint32_t PixelDispatchUnitCount{};
  uint32_t SubsliceEnableCount{};  // How many of the next are valid. May exceed their number.
  std::array<uint8_t, 6> SubsliceEnabled{};

  uint32_t MaxExecutionUnitsPerSubslice{};
  uint32_t MaxThreadIndex{};
  uint32_t MaxSubslices{};

  // How many threads can hold scratch space at once. More than 64 bits hold gives the most they do.
  constexpr uint64_t ScratchThreadCapacity() const {
    uint64_t threads = 0;
    return __builtin_mul_overflow(MaxExecutionUnitsPerSubslice * (uint64_t{MaxThreadIndex} + 1),
                                  uint64_t{MaxSubslices}, &threads)
               ? UINT64_MAX
               : threads;
  }
};

// The unified return buffer, which is carved out of the ways of the cache.
struct UrbGeometry {
  uint32_t BankCount{};
  uint32_t WayBytes{};
  uint32_t WayGranularity{};
  uint32_t ReservedWays{};
  uint32_t PushConstantBytes{};
  uint32_t ReservedBytes{};
  uint32_t ChunkBytes{};
  uint32_t BlitEntryBytes{};
  uint32_t MaxBlitEntries{};
  uint32_t MaxComputeEngineBytes{};
  // With fewer entries than these, a stage needs per-polygon deref.
  uint32_t VertexDerefLimit{};
  uint32_t DomainDerefLimit{};
};

// Handed to applications by the capability query of the vendor extension.
struct GpuSummary {
  uint32_t MinFrequency{};
  uint32_t MaxFrequency{};
  uint32_t PackagePower{};
  uint32_t MaxFillRate{};
  uint32_t ExecutionUnitCount{};
};

struct GpuAddressRange {
  uint64_t Base{};
  uint64_t Limit{};
};

// The partition of the GPU's address space. The layout library sees it as it stands here, and
// may replace it when it sets a device up.
struct GpuAddressPartition {
  GpuAddressRange Ordinary;
  GpuAddressRange Alternative;
  std::array<GpuAddressRange, 3> LibraryRanges;
  GpuAddressRange Tiled;
  GpuAddressRange GeneralState;  // Instructions too.
  GpuAddressRange LibraryWindow;
  GpuAddressRange DynamicState;
  std::array<GpuAddressRange, 2> LibraryWindows;
};
static_assert(sizeof(GpuAddressPartition) == 176);

struct AdapterInfo {
  int32_t ProductFamily{};
  uint32_t DisplayGeneration{};
  int32_t CoreFamily{};
  uint32_t DeviceId{};  // Some readers compare only its low 16 bits.
  int32_t GraphicsTier{};

  AdapterFeatures Features;
  AdapterWorkarounds Workarounds;
  DdiCapabilities Ddi;
  GpuTopology Topology;
  UrbGeometry Urb;
  GpuSummary Summary;
  GpuAddressPartition AddressRanges;

  uint64_t BufferBaseAlignment{};
  int64_t LocalMemoryBalance{};  // May be negative. Decides where upload heaps can go.
  uint64_t WorkSize{};           // Bounds the bytes that one work group handles.
  uint32_t QueueScratchMiB{};
  uint32_t Granularity{};  // Ask PageSize().
  uint8_t DescriptorCountExponent{};
  uint64_t AdapterHandle{};  // The runtime's. The adapter enters it.
  // When either is non-zero, a context's private data names no engine word.
  std::array<uint8_t, 2> NoContextEngineWord{};

  // Only handed to the layout library.
  uint16_t AddressSpaceTag{};
  uint8_t AddressSpaceMode{};
  uint32_t LayoutLibraryValue{};

  constexpr bool IsFamilyA() const { return ProductFamily == ProductFamilyA; }

  constexpr bool HasComputeEngine() const {
    return (Features.ComputeEngine || Features.SharedComputeEngine) &&
           !Workarounds.NoComputeEngine && !Workarounds.ComputeEngineUnusable;
  }

  // Whether a device needs the system routine, and its queues and pipelines their own scratch.
  constexpr bool UsesSystemRoutine() const {
    return Features.MidThreadPreemption && !Workarounds.NoMidThreadPreemption;
  }

  // Whether buffers that the CPU writes carry the extra allocation flag.
  constexpr bool HasCpuVisibleLocalMemory() const {
    return Features.LocalMemory && Features.CpuVisibleLocalMemory;
  }

  constexpr uint32_t PageSize() const { return Granularity ? Granularity & -Granularity : 4096; }

  // The spare bytes behind each chunk.
  constexpr uint32_t ChunkPadding() const {
    return Features.LocalMemory && Workarounds.PadChunks ? Granularity & -Granularity : 0;
  }

  // The most descriptors that one heap of resource views may hold.
  constexpr uint32_t MaxDescriptorCount() const { return 1u << (DescriptorCountExponent & 31); }
};

}  // namespace TORVA
