// How the metacommand checks refuse. The text says why, for whoever reads the code or steps
// through it; the runtime learns only the HRESULT.

#pragma once

#include "base/exception.h"

namespace TORVA {

[[noreturn]] inline void Refuse([[maybe_unused]] const char* why,
                                HRESULT result = DXGI_ERROR_UNSUPPORTED) {
  Throw(result);
}

// Findings that refuse a description only after the later checks have had their say.
class SoftRefusals {
 public:
  void Add(bool found, [[maybe_unused]] const char* why) { m_found |= found; }
  void ThrowIfAny() const {
    if (m_found) Refuse("an earlier finding");
  }

 private:
  bool m_found = false;
};

}  // namespace TORVA
