// The bytes that each resource binding of a created metacommand must hold, by stage and binding
// position. A refusal throws DXGI_ERROR_UNSUPPORTED; nothing is answered for a stage that the
// operator passes over.

#pragma once

#include <cstdint>
#include <optional>

#include "ml/metacommand/catalogue.h"
#include "ml/metacommand/descriptions.h"

namespace TORVA {

using RequiredSize = std::optional<uint64_t>;

RequiredSize GemmRequiredSize(const GemmDesc& desc, MetaCommandKind kind, MetaCommandStage stage,
                              uint32_t index);
RequiredSize MvnRequiredSize(const MvnDesc& desc, MetaCommandStage stage, uint32_t index);
RequiredSize PoolingRequiredSize(const PoolingDesc& desc, MetaCommandKind kind,
                                 MetaCommandStage stage, uint32_t index);
// The persistent and temporary sizes come from the convolution's plan.
RequiredSize ConvolutionRequiredSize(const ConvolutionDesc& desc, MetaCommandKind kind,
                                     uint64_t persistent, uint64_t temporary,
                                     MetaCommandStage stage, uint32_t index);
RequiredSize LstmRequiredSize(const LstmDesc& desc, MetaCommandStage stage, uint32_t index);

}  // namespace TORVA
