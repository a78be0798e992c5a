/*
 * Throws refusals that hold their text in a fixed buffer, and gathers soft findings into one such
 * text until they are thrown together.
 */
#include "ml/metacommand/refusal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace TORVA {

MetaCommandRefusal::MetaCommandRefusal(HRESULT result, const char* why) : Exception(result) {
  std::snprintf(m_why, sizeof m_why, "%s", why);
}

void Refuse(const char* why, HRESULT result) { throw MetaCommandRefusal(result, why); }

void RefuseWith(HRESULT result, const char* format, ...) {
  char why[MetaCommandRefusal::Capacity];
  va_list values;
  va_start(values, format);
  std::vsnprintf(why, sizeof why, format, values);
  va_end(values);
  throw MetaCommandRefusal(result, why);
}

void SoftRefusals::Add(bool found, const char* format, ...) {
  if (!found) return;
  if (m_found && m_length + 1 < sizeof m_why) m_why[m_length++] = '\n';
  m_found = true;
  // A full buffer drops further texts, but the finding itself is already noted.
  if (m_length + 1 >= sizeof m_why) return;
  va_list values;
  va_start(values, format);
  const int written = std::vsnprintf(m_why + m_length, sizeof m_why - m_length, format, values);
  va_end(values);
  // The formatter returns the length of the uncut text, so it is clamped: 100 characters added at
  // 1000 leave the length at 1023, on the terminator.
  if (written > 0) m_length = std::min(m_length + static_cast<size_t>(written), sizeof m_why - 1);
}

void SoftRefusals::Add(bool found) { m_found |= found; }

void SoftRefusals::ThrowIfAny() const {
  if (m_found) throw MetaCommandRefusal(DXGI_ERROR_UNSUPPORTED, m_why);
}

}  // namespace TORVA
