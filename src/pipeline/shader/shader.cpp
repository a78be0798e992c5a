#include "pipeline/shader/shader.h"

#include "base/hash.h"
#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/cache/stored_checks.h"
#include "pipeline/shader/compute_shader.h"

namespace TORVA {
namespace {

bool TakesStoredRecord(const ShaderDesc& desc) {
  if (!desc.Stored) return false;
  switch (desc.Stage) {
    case ShaderStage::Mesh:
    case ShaderStage::Amplification: return false;
    // Static samplers lie elsewhere in this process than in the one that compiled the kernel.
    case ShaderStage::Pixel: return !desc.Root || desc.Root->StaticSamplerPointers().empty();
    default: return true;
  }
}

}  // namespace

uint64_t HashBytecode(const uint32_t* bytecode) {
  return bytecode ? CityHash64(BytesAt(bytecode, ProgramSize(bytecode))) : 0;
}

void CreateCompilerShader(const CompilerTable& compiler, const ShaderDesc& desc, ShaderHash& hash) {
  const StageInfo& stage = StageInfoOf(desc.Stage);
  const RootLayout* const layout = RootLayoutOf(desc.Root);
  CompilerHandle* const handle = &StageRecord(stage, &hash + 1).Info().Handle;
  if (desc.StreamOutput) {
    compiler.Call(&CompilerTable::CreateStreamOutputShader, desc.Bytecode, &hash, layout,
                  desc.StreamOutput, desc.Signatures, desc.Flags, handle);
  } else if (stage.Entries.CreateLinked) {
    compiler.Call(stage.Entries.CreateLinked, desc.Bytecode, &hash, layout, desc.Signatures,
                  desc.Flags, handle);
  } else {
    compiler.Call(stage.Entries.Create, desc.Bytecode, &hash, layout, desc.Flags, handle);
  }
}

void DestroyCompilerShader(const CompilerTable& compiler, StageRecord record,
                           D3D12DDI_HSHADER handle) noexcept {
  const StageEntries& entries = record.Stage().Entries;
  CompilerHandle* const compilerHandle = &record.Info().Handle;
  if (entries.DestroyNamed) compiler.Call(entries.DestroyNamed, compilerHandle, handle.Area);
  if (entries.Destroy) compiler.Call(entries.Destroy, compilerHandle);
  record.Clear();
}

Shader& Shader::Create(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc) {
  if (desc.Stage == ShaderStage::Compute) return CreateObject<ComputeShader>(handle, device, desc);
  return CreateObject<Shader>(handle, device, desc);
}

// The compiler is called after everything else that can fail, so that a failed creation never has
// a handle to give back.
Shader::Shader(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc)
    : DdiObject(handle),
      m_compiler(device.Compiler()),
      m_stage(StageInfoOf(desc.Stage)),
      m_bytecode(desc.Bytecode),
      m_bytecodeHash(HashBytecode(desc.Bytecode)),
      m_libraryBacked(TakesStoredRecord(desc)),
      m_compiled{.Hash = desc.Hash},
      m_scratchSet(device) {
  if (desc.StreamOutput) CopyStreamOutput(desc.StreamOutput->Declaration);
  std::byte storedBytes[MaxStageRecordSize];
  const StageRecord stored(m_stage, storedBytes);
  if (m_libraryBacked) ReadStoredRecord(device, desc, stored);

  // A compute shader first meets the compiler when its pipeline state is created.
  if (desc.Stage != ShaderStage::Compute) CreateCompilerShader(m_compiler, desc, m_compiled.Hash);

  if (m_libraryBacked) {
    stored.Info().Handle = GetCompilerHandle();
    MutableRecord().CopyFrom(stored);
  }
}

// A shader whose record came from a library was still made known to the compiler, which keeps
// what it made for it until it is destroyed. A ComputeShader has already given back whatever was
// compiled for it.
Shader::~Shader() {
  if (Stage() != ShaderStage::Compute) DestroyCompilerShader(m_compiler, MutableRecord(), Handle());
}

void Shader::CopyStreamOutput(const StreamOutputDeclaration& declaration) {
  m_streamOutput = {
      .Entries{declaration.Entries, declaration.Entries + declaration.EntryCount},
      .Strides{declaration.Strides, declaration.Strides + declaration.StrideCount},
      .RasterizedStream = declaration.RasterizedStream,
  };
  if (!m_bytecode) return;
  m_ownBytecode.assign(m_bytecode, m_bytecode + ProgramSize(m_bytecode) / sizeof(uint32_t));
  m_bytecode = m_ownBytecode.data();
}

// The record reaches the GPU as it is, so it must be one that the driver and the compiler write.
void Shader::ReadStoredRecord(const Device& device, const ShaderDesc& desc, StageRecord record) {
  BoundedReader reader(desc.Stored->Entry);
  reader.Take(desc.Stored->Offset);
  ClonePayload(reader, record, m_libraryArrays, desc.Stored->StaticConstantsSize);
  const HRESULT checked = Guard([&] {
    if (desc.Stage != ShaderStage::Compute) return CheckStoredStage(device, record, desc.Root);
    const auto& compute = record.As<ComputeRecord>();
    CheckStoredKernel(device, compute);
    Require(desc.Stored->StaticConstantsSize <= compute.ConstantDataSize, E_FAIL);
  });
  Require(Succeeded(checked));
}

}  // namespace TORVA
