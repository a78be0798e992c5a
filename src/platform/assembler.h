// The GPU assembler and disassembler, a C library that the driver loads on first use.
//
// A context serves one thread, and owns the texts and binaries that its calls return.

#pragma once

#include <cstdint>

namespace TORVA {

inline constexpr char AssemblerLibraryName[] = "libgsa.so";

enum class GsaStatus : int32_t { Success = 0 };  // Any other value is a failure.

struct GsaContext;
struct GsaDiagnostic;

struct GsaContextOptions {
  uint32_t Size = sizeof(GsaContextOptions);
  uint32_t Flags = 0;
  uint32_t Platform = 0;
  uint32_t Reserved = 0;
};
static_assert(sizeof(GsaContextOptions) == 16);

struct GsaDisassembleOptions {
  uint32_t Size = sizeof(GsaDisassembleOptions);
  uint32_t Reserved[5] = {};
};
static_assert(sizeof(GsaDisassembleOptions) == 24);

// The defaults are the ones that the driver's own programs are written for.
struct GsaAssembleOptions {
  uint32_t Size = sizeof(GsaAssembleOptions);
  uint32_t Warnings = 5;
  uint32_t EncoderOptions = 4;
  uint32_t Reserved[3] = {};
  uint32_t ScoreboardCount = 16;
  uint32_t Padding = 0;
};
static_assert(sizeof(GsaAssembleOptions) == 32);

using GsaLabelFormatter = const char* (*)(int32_t offset, void* context);

// Each entry is exported under the name of its member.
struct AssemblerFuncs {
  GsaStatus (*gsa_create_context)(const GsaContextOptions*, GsaContext** context);
  GsaStatus (*gsa_release_context)(GsaContext*);
  GsaStatus (*gsa_disassemble)(GsaContext*, const GsaDisassembleOptions*, const void* kernel,
                               uint32_t size, GsaLabelFormatter, void* formatterContext,
                               const char** text);
  GsaStatus (*gsa_assemble)(GsaContext*, const GsaAssembleOptions*, const char* text,
                            const void** binary, uint32_t* size);
  GsaStatus (*gsa_get_errors)(GsaContext*, const GsaDiagnostic** errors, uint32_t* count);
  GsaStatus (*gsa_get_warnings)(GsaContext*, const GsaDiagnostic** warnings, uint32_t* count);
  GsaStatus (*gsa_diagnostic_get_message)(const GsaDiagnostic*, const char** message);
  const char* (*gsa_status_to_string)(GsaStatus);
};

}  // namespace TORVA
