/*
 * Answers the assembler library's C entries with canned behaviour. A context is entered in the
 * ledger when created and struck from it on release, and in between it owns the text of its latest
 * listing. Most entries first make a StandInCall, which counts the call and may carry a planned
 * failure. Malformed requests are recorded as violations and refused. The last platform and the
 * footer are shared by all contexts.
 */
#include "sim/assembler/assembler.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/bytes.h"
#include "platform/assembler.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"

namespace TORVA {

struct GsaContext {
  std::string Text;  // The latest listing.
};

namespace sim {
namespace {

constexpr std::string_view ContextEntry = "assembler context";
constexpr GsaStatus Refused{1};
constexpr size_t DwordsPerLine = 4;

std::atomic<uint32_t> g_lastPlatform;
std::mutex g_footerMutex;
std::string g_footer;

GsaStatus Refuse(std::string_view what) {
  Ledger::Violation(what);
  return Refused;
}

// Counts from one so that every fourth dword ends its line, as does the last: 20 bytes give a line
// of four and a line of one. One to three trailing bytes are not listed.
std::string ListDwords(Bytes kernel) {
  std::string text;
  BoundedReader reader(kernel);
  for (size_t count = 1; reader.Remaining() >= sizeof(uint32_t); ++count) {
    char dword[9];
    std::snprintf(dword, sizeof(dword), "%08x", reader.Read<uint32_t>());
    text += dword;
    text += count % DwordsPerLine == 0 || reader.Remaining() < sizeof(uint32_t) ? '\n' : ' ';
  }
  // Held until the footer has been copied into the result, as SetFooter may replace it from
  // another thread.
  const std::lock_guard lock(g_footerMutex);
  return text + g_footer;
}

GsaStatus NoDiagnostics(const GsaDiagnostic** diagnostics, uint32_t* count) {
  *diagnostics = nullptr;
  *count = 0;
  return GsaStatus::Success;
}

}  // namespace

uint32_t Assembler::LastPlatform() { return g_lastPlatform; }

void Assembler::SetFooter(std::string footer) {
  const std::lock_guard lock(g_footerMutex);
  g_footer = std::move(footer);
}

extern "C" {

GsaStatus gsa_create_context(const GsaContextOptions* options, GsaContext** context) {
  const StandInCall call("gsa_create_context");
  if (call.Fails()) return Refused;
  if (options->Size != sizeof(*options)) return Refuse("assembler: malformed context options");
  // Set only past both refusals, so a failed creation leaves the earlier platform in place.
  g_lastPlatform = options->Platform;
  *context = new GsaContext;
  Ledger::Enter(ContextEntry, *context);
  return GsaStatus::Success;
}

GsaStatus gsa_release_context(GsaContext* context) {
  const StandInCall call("gsa_release_context");
  // Struck before the delete, so a context that the ledger does not hold is refused untouched.
  if (!Ledger::Strike(ContextEntry, context)) return Refused;
  delete context;
  // A planned failure is reported only now, when the context is already gone; the caller must not
  // release it again.
  return call.Fails() ? Refused : GsaStatus::Success;
}

GsaStatus gsa_disassemble(GsaContext* context, const GsaDisassembleOptions* options,
                          const void* kernel, uint32_t size, GsaLabelFormatter, void*,
                          const char** text) {
  const StandInCall call("gsa_disassemble");
  if (call.Fails()) return Refused;
  if (options->Size != sizeof(*options) || !kernel) return Refuse("assembler: malformed request");
  // Replaces the previous listing, so the returned pointer holds only until the context's next
  // disassembly or its release.
  context->Text = ListDwords(BytesAt(kernel, size));
  *text = context->Text.c_str();
  return GsaStatus::Success;
}

GsaStatus gsa_assemble(GsaContext*, const GsaAssembleOptions*, const char*, const void**,
                       uint32_t*) {
  // Infallible calls are counted and logged but use up no planned failure; the answer is a refusal
  // either way.
  const StandInCall call("gsa_assemble", CallKind::Infallible);
  return Refused;
}

// Makes no StandInCall, so this query is neither counted nor failed.
GsaStatus gsa_get_errors(GsaContext*, const GsaDiagnostic** errors, uint32_t* count) {
  return NoDiagnostics(errors, count);
}

GsaStatus gsa_get_warnings(GsaContext*, const GsaDiagnostic** warnings, uint32_t* count) {
  return NoDiagnostics(warnings, count);
}

GsaStatus gsa_diagnostic_get_message(const GsaDiagnostic*, const char**) {
  return Refuse("assembler: a diagnostic that it never gave out");
}

const char* gsa_status_to_string(GsaStatus status) {
  return status == GsaStatus::Success ? "success" : "refused";
}

}  // extern "C"

}  // namespace sim
}  // namespace TORVA
