// A command signature: what one command of an ExecuteIndirect call holds, and all that executing
// such commands needs that can be worked out once. Commands are executed on the GPU: a patch
// program of the driver's own copies a prepared command template once a command into a command
// buffer, writes the command's arguments into it and into a root-argument block of its own, and
// the list then calls the command buffer as a second-level batch. A signature of nothing but a
// draw, an indexed draw or a dispatch can instead be executed through the registers that such
// commands take their counts from.
//
// A signature is built whole by its constructor and never changes, so lists on any thread may
// execute it at once. It takes no lock; the pools that it draws on guard themselves.

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "device/pipeline_select.h"
#include "hw/compute_commands.h"
#include "hw/mi_commands.h"
#include "pipeline/cache/compile_record.h"
#include "platform/ddi/command_signature.h"
#include "platform/ddi/object.h"

namespace TORVA {

class Device;
class RootSignature;

// One argument of the application's argument record goes to one place of what a program writes.
struct IndirectPatch {
  uint32_t Destination;  // byte offset in the command template, or in a command's root block
  uint32_t Source;       // byte offset in the argument record
};

// What a patch program is given besides its two patch lists, for a dispatch signature and for a
// draw signature. A draw stage's words are in the order vertex, hull, domain, geometry, pixel.
struct DispatchProgramConstants {
  uint32_t TemplateSize;
  uint32_t CommandStride;
  uint32_t CommandPatchCount;
  uint32_t ByteStride;
  uint32_t RootPatchCount;
  uint32_t One = 1;
  // Byte offsets of the walker's dwords that the program fills in.
  uint32_t IndirectDataStart;
  uint32_t IndirectDataLength;
  uint32_t ThreadLimits;
  uint32_t RightMask;
  uint32_t BottomMask;
  uint32_t Reserved[9];
};
static_assert(sizeof(DispatchProgramConstants) == 20 * sizeof(uint32_t));

inline constexpr uint32_t DrawStageCount = 5;

struct DrawProgramConstants {
  uint32_t TemplateSize;
  uint32_t CommandStride;
  uint32_t CommandPatchCount;
  uint32_t RootArgumentStride;
  uint32_t ByteStride;
  uint32_t HasRootArguments;
  // Byte offsets in the template of each stage's constant command's dwords, 0 without one.
  uint32_t Buffer1Address[DrawStageCount];
  uint32_t Buffer2Address[DrawStageCount];
  uint32_t Buffer3Address[DrawStageCount];
  uint32_t Buffer01Lengths[DrawStageCount];
  uint32_t Buffer23Lengths[DrawStageCount];
  uint32_t Reserved31;
  uint32_t HasIndexBuffer;
  uint32_t IndexFormatSource;  // byte offset of the view's Format in the argument record
  uint32_t IndexFormatField;   // byte offset in the template of the command's format dword
  uint32_t RootPatchCount;
  uint32_t One = 1;
  uint32_t AllStages;  // else vertex and pixel only
  uint32_t Reserved38[2];
  uint32_t HasRootViews;
  uint32_t Reserved41[2];
};
static_assert(sizeof(DrawProgramConstants) == 43 * sizeof(uint32_t));
static_assert(offsetof(DrawProgramConstants, IndexFormatSource) == 33 * sizeof(uint32_t));

class CommandSignature : public DdiObject<CommandSignature> {
 public:
  // Its descriptors, its template page and its patch kernels, with the addresses at which the GPU
  // sees them, for the runtime's debug layers.
  struct Block {
    const AllocationInfo& Record;
    GpuAddress Start;
  };
  std::array<Block, 3> Allocations() const;

  static constexpr uint32_t PatchGroupWidth = 16;  // commands that one thread group patches
  static constexpr uint32_t TemplatePageSize = 4096;
  static constexpr uint32_t DescriptorBufferSize = 4096;
  static constexpr uint32_t ProgramCount = 3;
  // A miss in a root-view map.
  static constexpr int32_t NoPatchIndex = -2;

  // The stages whose constant commands a draw program writes.
  struct StageSelection {
    bool Stages[DrawStageCount];
  };
  static constexpr StageSelection AllStages{{true, true, true, true, true}};
  static constexpr StageSelection VertexAndPixel{{true, false, false, false, true}};

  // One variant of the patch program, specialised for this signature.
  struct PatchProgram {
    bool Present = false;
    std::optional<CompileRecord> Compiled;  // holds the compiler's output, or the cache's
    uint32_t TemplateSize = 0;              // the stride of the command buffer it writes
    // The commands that launch it, but for its group count and constant data.
    hw::MediaVfeState VfeState;
    hw::MediaStateFlush StateFlush;
    hw::InterfaceDescriptorLoad DescriptorLoad;
    hw::GpgpuWalker Walker;
    std::byte* Descriptor = nullptr;  // in the descriptor buffer
    // From a root view's root-argument offset to the first of its two root patches.
    std::map<uint32_t, uint32_t> RootViewPatches;

    const ComputeRecord& Code() const { return std::get<ComputeOutput>(Compiled->Output).Record; }
    uint32_t ConstantDataSize() const { return Code().ConstantDataSize; }
    bool DispatchAlongY() const { return Code().DispatchAlongY != 0; }
    // Behind the root arguments of its constant data.
    Bytes StaticConstants() const;
    int32_t PatchIndexOf(uint32_t rootOffset) const;
  };

  CommandSignature(D3D12DDI_HCOMMANDSIGNATURE handle, Device& device,
                   const CreateCommandSignatureArgs& args);
  ~CommandSignature();

  const PatchProgram& Program(uint32_t index) const { return m_programs[index]; }
  const RootLayout& BindingLayout() const { return *m_bindingLayout; }
  GpuAddress KernelAddress() const { return m_kernelBuffer.GpuVa; }

  const uint32_t ArgumentCount;
  const uint32_t ByteStride;
  bool Simple = true;
  bool Indexed = false;
  bool Dispatch = false;
  bool MeshDispatch = false;
  bool RayDispatch = false;
  bool RootArguments = false;
  bool RootViews = false;
  bool IndexBuffer = false;
  bool VertexBuffers = false;
  bool FirstArgumentIsDraw = false;
  uint32_t VertexBufferCount = 0;
  uint32_t RootArgumentStride = 0;  // of a command's root-argument block

  const PipelineSelectCommands PipelineSelect;
  hw::BatchBufferStart BatchStart{0, true};

 private:
  // The program's inputs, which the builders make.
  struct ProgramInputs {
    std::vector<IndirectPatch> CommandPatches;
    std::vector<IndirectPatch> RootPatches;
    std::vector<uint32_t> Constants;
  };

  void Build(const CreateCommandSignatureArgs& args);
  void Classify(std::span<const IndirectArgumentDesc> descs);
  void Release() noexcept;

  // Templates and patch lists, in the template page.
  void BuildDispatchProgram(const CreateCommandSignatureArgs& args, uint32_t index);
  void BuildDrawProgram(const CreateCommandSignatureArgs& args, uint32_t index,
                        const StageSelection& stages);
  void BuildDispatchTemplate(const CreateCommandSignatureArgs& args, ProgramInputs& inputs,
                             DispatchProgramConstants& record, uint32_t index);
  void BuildDrawTemplate(const CreateCommandSignatureArgs& args, const StageSelection& stages,
                         ProgramInputs& inputs, DrawProgramConstants& record, uint32_t index);
  void BuildConstantCommands(const CreateCommandSignatureArgs& args, const StageSelection& stages,
                             DrawProgramConstants& record);
  template <class Command>
  Command& AppendToTemplate();
  // Completes the record and obtains the program from its inputs.
  template <class Constants>
  void AcquireProgram(const CreateCommandSignatureArgs& args, uint32_t index, ProgramInputs& inputs,
                      Constants& record);

  // The programs themselves.
  void CreateBindingLayout();
  void GetIndirectPatchProgram(const RootSignature* root, const ProgramInputs& inputs,
                               uint32_t index);
  uint64_t ComputePatchProgramKey(const RootSignature* root, const ProgramInputs& inputs,
                                  uint32_t index) const;
  void EncodeDispatchBlock(PatchProgram& program);
  void UploadPatchKernels();
  void ReleaseProgram(PatchProgram& program) noexcept;

  Device& m_device;
  const ComputeOptions m_compileOptions{};
  GpuMemoryPool m_descriptorPool;
  MemoryChunk m_descriptors;
  uint64_t m_descriptorBytesUsed = 0;
  GpuMemoryPool m_hostPool;
  AllocationInfo m_templatePage;
  uint64_t m_templateBytesUsed = 0;
  std::unique_ptr<RootLayout> m_bindingLayout;
  std::array<PatchProgram, ProgramCount> m_programs;
  AllocationInfo m_kernelBuffer;
};

}  // namespace TORVA
