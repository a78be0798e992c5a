// The metacommands that the driver offers: their identifiers, the operator each one selects, the
// names and interface versions under which they are listed, and the handle memory each one asks
// for.

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/ddi/metacommand.h"

namespace TORVA {

enum class MetaCommandKind : uint32_t {
  LegacyConvolution = 0,
  LegacyGemm = 1,
  LegacyPooling = 2,
  Convolution = 3,
  Gemm = 4,
  Mvn = 5,
  Pooling = 6,
  Lstm = 7,
  DStorage = 8,         // Described by its stream count alone.
  DStorageStreams = 9,  // Described by version, format, stream count and flags.
  Refused = 11,         // Known, and never created.
};

struct CatalogueEntry {
  Guid Id;
  MetaCommandKind Kind;
  uint32_t ListedFrom;  // The interface version; 0 lists it in every one.
  const wchar_t* Name;
};

// In the order in which they are listed.
std::span<const CatalogueEntry> MetaCommandCatalogue();

// Nothing for an identifier outside the catalogue.
std::optional<MetaCommandKind> KindFromGuid(const Guid& id);

// How many entries the runtime is told of. One less than it may list: the refused entry is last.
uint32_t ListedMetaCommandCount(uint32_t interfaceVersion);

// What the runtime allocates behind a metacommand's handle. The driver writes only the first 24
// bytes; the rest keeps the sizes that the runtime has always been told.
uint64_t PrivateMetaCommandSize(MetaCommandKind kind);

// The pipeline state and compute root signature, which every metacommand leaves changed.
inline constexpr uint32_t MetaCommandDirtyState = 0x1020;

}  // namespace TORVA
