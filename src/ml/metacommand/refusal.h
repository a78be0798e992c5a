// How the metacommand checks refuse. A refusal carries the text that says why, formatted
// printf-style; the runtime learns only the HRESULT, and whoever catches the refusal by its own
// type (a debugger, a test) can read the text.

#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/exception.h"

namespace TORVA {

class MetaCommandRefusal : public Exception {
 public:
  static constexpr size_t Capacity = 1024;

  // `why` is the finished text; a longer one is cut at the capacity.
  MetaCommandRefusal(HRESULT result, const char* why);

  const char* Why() const { return m_why; }

 private:
  // A fixed block, so that neither the refusal nor a copy of it can fail to allocate.
  char m_why[Capacity];
};

// The texts print their values with %d, as the runtime's own diagnostics do.
inline int AsInt(uint64_t value) { return static_cast<int>(value); }

// The refusals that give a text as it stands; it is not read as a format.
[[noreturn]] void Refuse(const char* why, HRESULT result = DXGI_ERROR_UNSUPPORTED);

// The refusals whose text is a printf-style format of the values that decided them.
[[noreturn, gnu::format(printf, 2, 3)]] void RefuseWith(HRESULT result, const char* format, ...);

// Findings that refuse a description only after the later checks have had their say. Their
// texts are kept, one a line, for the refusal that they end in.
class SoftRefusals {
 public:
  [[gnu::format(printf, 3, 4)]] void Add(bool found, const char* format, ...);
  void Add(bool found);  // A finding that has no text.
  void ThrowIfAny() const;

 private:
  char m_why[MetaCommandRefusal::Capacity] = {};
  size_t m_length = 0;
  bool m_found = false;
};

}  // namespace TORVA
