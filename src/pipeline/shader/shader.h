// A shader of any stage: its identity, the compiler's handle for it, and its stage record. It holds
// no GPU code of its own; kernels are compiled with the pipeline states that name it.
//
// The runtime's handle owns it. It does not change after its creation, but for its scratch set,
// which has its own lock, and for what ComputeShader says.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/kernel_memory.h"
#include "pipeline/cache/payload.h"
#include "platform/compiler_stages.h"
#include "platform/ddi/object.h"
#include "platform/ddi/shader.h"

namespace TORVA {

// Where a pipeline library keeps the record of one stage.
struct StoredStageRecord {
  Bytes Entry;      // From the start of the pipeline's entry to the end of the library's blob.
  uint64_t Offset;  // In the entry.
  uint64_t StaticConstantsSize = 0;  // Of a compute record.
};

// The creation arguments of every interface version.
struct ShaderDesc {
  ShaderStage Stage;
  const RootSignature* Root = nullptr;
  const uint32_t* Bytecode = nullptr;
  uint64_t Signatures = 0;
  uint32_t Flags = 0;
  ShaderHash Hash{};
  const StreamOutputShaderArgs* StreamOutput = nullptr;
  std::optional<StoredStageRecord> Stored;
};

// A geometry shader's own copy of what it streams out.
struct StreamOutputBlock {
  std::vector<StreamOutputEntry> Entries;
  std::vector<uint32_t> Strides;
  uint32_t RasterizedStream;
};

// 0 for no bytecode.
uint64_t HashBytecode(const uint32_t* bytecode);

// Calls a graphics stage's creation entry. The stage's zeroed record must directly follow `hash`.
void CreateCompilerShader(const CompilerTable& compiler, const ShaderDesc& desc, ShaderHash& hash);
// Calls the stage's destroy entry, if it has one, and zeroes the record.
void DestroyCompilerShader(const CompilerTable& compiler, StageRecord record,
                           D3D12DDI_HSHADER handle = {}) noexcept;

// A shader hash with room for any stage's record behind it, as the creation entries expect them.
struct HashAndRecord {
  ShaderHash Hash{};
  std::byte Record[MaxStageRecordSize]{};
};

class Shader : public DdiObject<Shader> {
 public:
  // Makes a ComputeShader for the compute stage.
  static Shader& Create(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc);

  Shader(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc);
  virtual ~Shader();

  ShaderStage Stage() const { return m_stage.Stage; }
  // The runtime's memory, except that a stream-output shader has a copy. It may be null.
  const uint32_t* Bytecode() const { return m_bytecode; }
  uint64_t BytecodeHash() const { return m_bytecodeHash; }
  const ShaderHash& Hash() const { return m_compiled.Hash; }

  ConstStageRecord Record() const { return {m_stage, m_compiled.Record}; }
  CompilerHandle GetCompilerHandle() const { return Record().Info().Handle; }
  // Whether the record is a compiled one, copied from a pipeline library.
  bool IsLibraryBacked() const { return m_libraryBacked; }

  // Null unless this is a geometry shader with stream output.
  const StreamOutputBlock* StreamOutput() const {
    return m_streamOutput ? &*m_streamOutput : nullptr;
  }

  ShaderKernelAllocations& ScratchSet() { return m_scratchSet; }

 protected:
  const CompilerTable& Compiler() const { return m_compiler; }
  StageRecord MutableRecord() { return {m_stage, m_compiled.Record}; }

 private:
  void CopyStreamOutput(const StreamOutputDeclaration& declaration);
  // One that leaves the library's blob, or that the driver would not have written, is
  // E_INVALIDARG.
  void ReadStoredRecord(const Device& device, const ShaderDesc& desc, StageRecord record);

  const CompilerTable& m_compiler;
  const StageInfo& m_stage;
  const uint32_t* m_bytecode;
  const uint64_t m_bytecodeHash;
  const bool m_libraryBacked;
  HashAndRecord m_compiled;
  ShaderKernelAllocations m_scratchSet;
  RecordArrays m_libraryArrays;
  std::optional<StreamOutputBlock> m_streamOutput;
  std::vector<uint32_t> m_ownBytecode;
};

}  // namespace TORVA
