// The parameters of each metacommand by stage, as EnumerateMetaCommandParameters hands them out.
// The creation table is also the layout of the creation record, and a binding's position in its
// stage's table is the index by which the runtime names it.

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ml/metacommand/catalogue.h"

namespace TORVA {

// Nothing for a stage that the kind does not know; empty for one that it has but that takes
// nothing. The records and their names live as long as the process.
std::optional<std::span<const MetaCommandParameterDesc>> MetaCommandParameters(
    MetaCommandKind kind, MetaCommandStage stage);

// The bytes of the creation record that the creation table lays out.
uint64_t CreationRecordSize(MetaCommandKind kind);

// The positions of the bindings, for the operators that read them.
namespace Binding {
inline constexpr uint32_t GemmA = 0, GemmB = 1, GemmC = 2, GemmOutput = 3, GemmPersistent = 4;
inline constexpr uint32_t MvnInput = 0, MvnScale = 1, MvnBias = 2, MvnOutput = 3, MvnPersistent = 4;
inline constexpr uint32_t InitPersistentOf3 = 3;  // Of kinds 3, 4 and 5 at initialisation.
inline constexpr uint32_t PoolingInput = 0, PoolingOutput = 1, PoolingPersistent = 2;
inline constexpr uint32_t LstmTensorCount = 11, LstmPersistent = 11, LstmTemporary = 12;
}  // namespace Binding

}  // namespace TORVA
