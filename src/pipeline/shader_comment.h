// The text in which the runtime's tools read the disassembled kernels of a pipeline state.

#pragma once

#include <cstdint>
#include <string>

#include "pipeline/pipeline_state.h"
#include "platform/assembler.h"

namespace TORVA {

// Each wide character holds one UTF-16 code unit. A failure of the assembler throws E_FAIL.
std::wstring BuildShaderComment(const AssemblerFuncs& assembler, PipelineState& pipeline);

// Copies the text with its terminator. Where `size` bytes at `buffer` are no room for that, it
// answers DXGI_ERROR_MORE_DATA and the size that is needed.
HRESULT DeliverShaderComment(const std::wstring& text, wchar_t* buffer, uint64_t& size);

}  // namespace TORVA
