// Host memory for one buffer view that a kernel runs on, placed so that the GPU's bounds check
// shows. One edge of the view touches a wide reach of inaccessible pages: its last byte, or its
// first. On the other side the view shares its page with filled padding, beyond which lie
// inaccessible pages too. A kernel that touches the inaccessible pages stops the process at once,
// with a report on standard error that names the buffer and the byte; one that writes into the
// padding is caught by the owner's check after the run. A read of the padding passes, so a run
// that must see every access outside the view runs once with each edge placed (see
// opencl_runner.h).
//
// Each buffer is owned by the run that made it. The report finds it through a fixed table of
// atomic entries, which orders no two threads, so that it hides no race from the thread sanitizer.

#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/memory.h"

namespace TORVA::sim {

// The edge of a view that touches inaccessible memory.
enum class GuardedEdge { End, Start };

class GuardedBuffer : Immovable {
 public:
  // Copies the bytes in. `name` says in a report which buffer a kernel overstepped.
  GuardedBuffer(std::span<const std::byte> bytes, std::string name, GuardedEdge edge);
  ~GuardedBuffer();

  // The view's bytes, one edge of them where the inaccessible reach begins.
  std::span<std::byte> Bytes() const { return {m_data, m_size}; }
  const std::string& Name() const { return m_name; }

  // Whether the view leaves padding in its pages, and whether every byte of it still holds what
  // it was filled with.
  bool HasPadding() const { return m_size != m_accessibleSize; }
  bool PaddingIntact() const;

 private:
  std::byte* m_reservation = nullptr;
  size_t m_reservationSize = 0;
  std::byte* m_accessible = nullptr;  // The pages that hold the view and its padding.
  size_t m_accessibleSize = 0;
  std::byte* m_data = nullptr;
  size_t m_size = 0;
  std::string m_name;
  size_t m_entry = 0;
};

}  // namespace TORVA::sim
