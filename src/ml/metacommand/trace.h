// What a recording says of itself: the text of each execution, composed from the sizes that it ran
// with. The driver writes these texts nowhere and formats one only for whoever asks, a debugger or
// a test, so that composing costs a recording no more than copying a few words.

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "ml/metacommand/descriptions.h"

namespace TORVA {

struct ExecutionTrace {
  const char* Format = "";  // printf-style, of as many values as it names.
  std::array<int, 14> Values{};

  std::string Text() const;
};

ExecutionTrace TraceConvolutionExecution(const ConvolutionDesc& desc);
ExecutionTrace TraceGemmExecution(const GemmDesc& desc);
// The element's two passes, GEMM and element-wise: those of the first element of a direction
// are written a little differently from those of the later ones.
std::pair<ExecutionTrace, ExecutionTrace> TraceLstmPasses(const LstmDesc& desc, bool first,
                                                          uint32_t element, uint32_t direction);

}  // namespace TORVA
