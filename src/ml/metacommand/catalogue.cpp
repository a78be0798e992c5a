/*
 * Answers lookups against one constant table that ties each metacommand identifier to an operator
 * kind, the interface version it is listed from and a display name. A GUID is turned into a kind
 * here, and the kind then selects the handle size. The listed counts are written out by hand
 * instead of being derived from the table, so a change to the table has to be carried into them.
 */
#include "ml/metacommand/catalogue.h"

#include <algorithm>
#include <array>

#include "platform/ddi/version.h"

namespace TORVA {
namespace {

using enum MetaCommandKind;

// Two identifiers share DStorageStreams, so a kind does not lead back to a single identifier. The
// refused entry has version 0 and must stay last, since the counts below leave out one entry.
constexpr CatalogueEntry Entries[] = {
    {{0x8D5FAE79, 0x108F, 0x42D7, {0xA9, 0x0A, 0x08, 0xDB, 0x67, 0xC8, 0x12, 0xB0}},
     LegacyConvolution,
     Interface12_50,
     L"Conv (Convolution)"},
    {{0x88685729, 0x4AEF, 0x42F5, {0xB3, 0x55, 0xEC, 0x7E, 0xB2, 0xA3, 0xC8, 0x1C}},
     LegacyGemm,
     Interface12_50,
     L"GEMM (General matrix multiply)"},
    {{0x5428B5ED, 0x9F25, 0x4016, {0x80, 0x9D, 0x99, 0xB3, 0xE9, 0x8D, 0xBA, 0x86}},
     LegacyPooling,
     Interface12_50,
     L"Pooling"},
    {{0x17804D6B, 0xEBFE, 0x426F, {0x88, 0xFC, 0xFE, 0xA7, 0x2E, 0x3F, 0x33, 0x56}},
     Convolution,
     Interface12_60,
     L"Conv (Convolution)"},
    {{0x1E52EBAB, 0x25BA, 0x463A, {0xA2, 0x85, 0x0A, 0x78, 0x8E, 0xEF, 0x5D, 0x01}},
     Gemm,
     Interface12_60,
     L"GEMM (General matrix multiply)"},
    {{0x71FDE7BE, 0x1295, 0x4E13, {0x84, 0x7C, 0x40, 0x16, 0x45, 0xF8, 0x23, 0x5E}},
     Mvn,
     Interface12_60,
     L"MVN (Mean Variance Normalization)"},
    {{0xFAF24E4F, 0xC6D0, 0x418F, {0xAE, 0xE1, 0x3D, 0xAE, 0xC7, 0xB6, 0x29, 0x1B}},
     Pooling,
     Interface12_60,
     L"Pooling"},
    {{0xDC6D11D0, 0x1264, 0x4DE4, {0xB6, 0x38, 0xB5, 0xBC, 0x22, 0xFC, 0x36, 0x1D}},
     Lstm,
     Interface12_70,
     L"LSTM (Long Short-Term Memory)"},
    {{0x1BDDD090, 0xC47E, 0x459C, {0x8F, 0x81, 0x42, 0xC9, 0xF9, 0x7A, 0x53, 0x08}},
     DStorageStreams,
     Interface12_50,
     L"DStorageCustom Metacommand"},
    {{0xCF72C406, 0x3DB8, 0x4FA4, {0xB9, 0x7D, 0x06, 0x49, 0x06, 0xCC, 0xEA, 0xEA}},
     DStorage,
     Interface12_50,
     L""},
    {{0x8B6C84CD, 0x054A, 0x482D, {0x9E, 0xDE, 0x73, 0x50, 0x51, 0xA2, 0x14, 0xBF}},
     DStorageStreams,
     Interface12_50,
     L""},
    {{0x9C365CB6, 0xAF13, 0x49B6, {0xBA, 0x9C, 0x4B, 0x74, 0xE1, 0x0F, 0xCD, 0xE1}},
     Refused,
     0,
     L""},
};

}  // namespace

std::span<const CatalogueEntry> MetaCommandCatalogue() { return Entries; }

std::optional<MetaCommandKind> KindFromGuid(const Guid& id) {
  const auto entry = std::ranges::find(Entries, id, &CatalogueEntry::Id);
  // The refused identifier does not end here: it is found and yields the kind Refused, which is
  // distinct from no result.
  if (entry == std::end(Entries)) return std::nullopt;
  return entry->Kind;
}

// Six entries are listed from 12_50, four more from 12_60 and the LSTM from 12_70, giving 6, 10
// and 11. The six are not the first six rows, so a listing has to filter by ListedFrom.
uint32_t ListedMetaCommandCount(uint32_t interfaceVersion) {
  if (interfaceVersion >= Interface12_70) return 11;
  if (interfaceVersion >= Interface12_60) return 10;
  if (interfaceVersion >= Interface12_50) return 6;
  return 0;
}

uint64_t PrivateMetaCommandSize(MetaCommandKind kind) {
  switch (kind) {
    case LegacyConvolution:
    case Convolution: return 135632;
    case LegacyGemm:
    case Gemm: return 39408;
    case LegacyPooling:
    case Pooling: return 20000;
    case Mvn: return 20256;
    case Lstm: return 119200;
    case DStorage:
    case DStorageStreams: return 58160;
    case Refused: return 0;
  }
  return 0;
}

}  // namespace TORVA
