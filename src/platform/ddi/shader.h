// The arguments of the shader DDIs.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/handles.h"
#include "platform/shader_stage.h"

namespace TORVA {

// Names the stored pipeline that an object belongs to.
struct LibraryReference {
  D3D12DDI_HPIPELINELIBRARY Library;  // Null when there is none.
  uint32_t Index;
};
static_assert(sizeof(LibraryReference) == 16);

struct ShaderArgs_Ddi12_10 {
  D3D12DDI_HROOTSIGNATURE RootSignature;
  const uint32_t* Bytecode;
  uint64_t Signatures;  // This and the flags are only passed on to the compiler.
  uint32_t Flags;
  LibraryReference Library;
};
static_assert(offsetof(ShaderArgs_Ddi12_10, Library) == 32);

struct ShaderArgs {
  D3D12DDI_HROOTSIGNATURE RootSignature;
  const uint32_t* Bytecode;
  uint64_t Signatures;
  uint32_t Flags;
  LibraryReference Library;
  ShaderHash Hash;
};
static_assert(offsetof(ShaderArgs, Hash) == 48);

struct StreamOutputEntry {
  static constexpr uint32_t Hole = 0xFFFFFFFF;

  uint32_t Stream;
  uint32_t OutputSlot;
  uint32_t RegisterIndex;  // Or `Hole`.
  uint8_t RegisterMask;
};
static_assert(sizeof(StreamOutputEntry) == 16);

struct StreamOutputDeclaration {
  static constexpr uint32_t NoRasterizedStream = 0xFFFFFFFF;

  const StreamOutputEntry* Entries;
  uint32_t EntryCount;
  const uint32_t* Strides;
  uint32_t StrideCount;
  uint32_t RasterizedStream;
};

// In all three, the bytecode is null when the stage before the geometry stage is streamed out.
struct StreamOutputShaderArgs_Ddi12_2 {
  const uint32_t* Bytecode;
  D3D12DDI_HROOTSIGNATURE RootSignature;
  StreamOutputDeclaration Declaration;
};

struct StreamOutputShaderArgs_Ddi12_10 {
  ShaderArgs_Ddi12_10 Shader;
  StreamOutputDeclaration Declaration;
};

// The compiler takes this form too.
struct StreamOutputShaderArgs {
  ShaderArgs Shader;
  StreamOutputDeclaration Declaration;
};
static_assert(offsetof(StreamOutputShaderArgs, Declaration) == 64);
static_assert(sizeof(StreamOutputShaderArgs) == 96);

}  // namespace TORVA
