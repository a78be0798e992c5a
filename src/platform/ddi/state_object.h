// What the runtime tells the driver of a state object: the groups of shaders with their
// configuration that ray tracing uses. The driver keeps no more of them than a hash.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/handles.h"

namespace TORVA {

// Names are wide strings of four bytes a character.
using WideName = const wchar_t*;

enum class StateSubobjectType : uint32_t {
  Config = 0,
  GlobalRootSignature = 1,
  LocalRootSignature = 2,
  LibraryCode = 5,
  ExistingCollection = 6,
  ShaderConfig = 9,
  PipelineConfig = 10,
  HitGroup = 11,
  ExportSummary = 0x100000,  // The runtime's own.
};

struct StateSubobject {
  StateSubobjectType Type;
  const void* Desc;
};
static_assert(sizeof(StateSubobject) == 16);

struct StateObjectDesc {
  uint32_t Type;
  uint32_t SubobjectCount;
  const StateSubobject* Subobjects;
};
static_assert(sizeof(StateObjectDesc) == 16);

// An addition grows an existing state object into a new one.
struct AddToStateObjectDesc {
  StateObjectDesc Addition;
  D3D12DDI_HSTATEOBJECT Existing;
};
static_assert(offsetof(AddToStateObjectDesc, Existing) == 16);

struct ExportDesc {
  WideName Name;
  WideName RenameTarget;
  uint32_t Flags;
};
static_assert(sizeof(ExportDesc) == 24);

struct RootSignatureSubobject {
  D3D12DDI_HROOTSIGNATURE RootSignature;
};

struct LibraryCodeSubobject {
  const uint32_t* Code;  // A program: its second word is its length in words.
  uint32_t ExportCount;
  const ExportDesc* Exports;
};
static_assert(offsetof(LibraryCodeSubobject, Exports) == 16);

struct ExistingCollectionSubobject {
  const D3D12DDI_HSTATEOBJECT* Collection;
  uint32_t ExportCount;
  const ExportDesc* Exports;
};
static_assert(offsetof(ExistingCollectionSubobject, Exports) == 16);

struct HitGroupSubobject {
  WideName HitGroupExport;
  uint32_t Type;
  WideName AnyHitImport;
  WideName ClosestHitImport;
  WideName IntersectionImport;
  uint32_t Flags;
};
static_assert(offsetof(HitGroupSubobject, AnyHitImport) == 16);
static_assert(offsetof(HitGroupSubobject, Flags) == 40);

struct ExportSummaryEntry {
  WideName Name;
  WideName OtherName;
  uint32_t Kind;
  uint8_t Reserved[12];
  uint32_t Flags;
  uint8_t ReservedAfterFlags[4];
};
static_assert(sizeof(ExportSummaryEntry) == 40);
static_assert(offsetof(ExportSummaryEntry, Flags) == 32);

struct ExportSummarySubobject {
  uint32_t Count;
  const ExportSummaryEntry* Entries;
  uint32_t Flags;
};
static_assert(offsetof(ExportSummarySubobject, Flags) == 16);

}  // namespace TORVA
