// Host memory for one buffer view that a kernel runs on, placed so that the GPU's bounds check
// shows: the view's last byte is followed by a wide reach of inaccessible pages, and its first
// byte is preceded by a filled lead within the page and inaccessible pages below that. A kernel
// that touches the inaccessible pages stops the process at once, with a report on standard error
// that names the buffer and the byte; one that writes into the lead is caught by the owner's
// check after the run. Reads of the lead pass, as the page holds no more than one view.
//
// Each buffer is owned by the run that made it. The report finds it through a fixed table of
// atomic entries, which orders no two threads, so that it hides no race from the thread sanitizer.

#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/memory.h"

namespace TORVA::sim {

class GuardedBuffer : Immovable {
 public:
  // Copies the bytes in. `name` says in a report which buffer a kernel overstepped.
  GuardedBuffer(std::span<const std::byte> bytes, std::string name);
  ~GuardedBuffer();

  // The view's bytes, ending where the inaccessible reach begins.
  std::span<std::byte> Bytes() const { return {m_data, m_size}; }
  const std::string& Name() const { return m_name; }

  // Whether every byte of the lead still holds what it was filled with.
  bool LeadIntact() const;

 private:
  std::byte* m_reservation = nullptr;
  size_t m_reservationSize = 0;
  std::byte* m_lead = nullptr;  // The first accessible byte.
  std::byte* m_data = nullptr;
  size_t m_size = 0;
  std::string m_name;
  size_t m_entry = 0;
};

}  // namespace TORVA::sim
