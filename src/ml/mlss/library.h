// The outer face of the kernel library: the factory that turns registered kernels into selectors,
// the entry points that make a shader for a convolution or GEMM description or describe the
// bindings that the library would accept for a support query, the buffer layout of a made shader
// and the cleanup. The driver's own metacommands do not call these; they are the interface of a
// host that creates metacommand shaders through the library.
//
// "Not supported" is a null holder or an empty result, never an error; only memory exhaustion
// throws. Everything keeps its state in process globals and runs under the library's one-thread
// rule (options.h): CreateOptions and CreateSelectors come first, CleanupGlobals last.

#pragma once

#include <cstdint>
#include <memory>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/support_query.h"
#include "ml/mlss/options.h"
#include "ml/mlss/shader.h"

namespace MLSS {

// Fills the registry when it is empty, then appends the selectors that the options choose. A
// second call appends a second copy of each.
void CreateSelectors(const LibraryOptions& options);

std::unique_ptr<ShaderHolder> CreateConvolutionShader(const LibraryOptions& options,
                                                      const ConvolutionDesc& desc);
std::unique_ptr<ShaderHolder> CreateGemmShader(const LibraryOptions& options, const GemmDesc& desc);
std::unique_ptr<ShaderHolder> CreateCopyShader(const TensorRecord& region);

void DescribeConvolutionBindings(const LibraryOptions& options, const ConvolutionQuery& query,
                                 BindingResult& result);
void DescribeGemmBindings(const LibraryOptions& options, const GemmQuery& query,
                          BindingResult& result);

// The tensors of a description that a shader's buffers hold: input (A), filter (B), the bias (C)
// unless it is left out, and the output.
struct BufferTensors {
  const TORVA::MetaCommandTensorDesc& first;
  const TORVA::MetaCommandTensorDesc& second;
  const TORVA::Optional<TORVA::MetaCommandTensorDesc>& third;
  const TORVA::MetaCommandTensorDesc& output;
};
BufferTensors BufferTensorsOf(const ConvolutionDesc& desc);
BufferTensors BufferTensorsOf(const GemmDesc& desc);

// Places the shader's data, and that of its passes, in the metacommand's persistent buffer (what
// lives across executions: kept tensors and the passes' outputs over them) and its temporary one,
// in regions of 64-byte multiples, and hands each shader its offsets.
void LayoutShaderBuffers(ShaderHolder& holder, const BufferTensors& tensors,
                         uint64_t& persistentBytes, uint64_t& temporaryBytes);

// Deletes every selector and empties the lists; frees the options when given. The registry stays.
void CleanupGlobals(LibraryOptions* options);

}  // namespace MLSS
