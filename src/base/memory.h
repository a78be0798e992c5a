// Ownership of host memory and of clean-up steps.

#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace TORVA {

// Every driver object relies on this alignment from plain `new`.
inline constexpr size_t ObjectAlignment = 16;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= ObjectAlignment);

struct AlignedDelete {
  std::align_val_t Alignment{ObjectAlignment};
  void operator()(std::byte* block) const { ::operator delete(block, Alignment); }
};

using HostBlock = std::unique_ptr<std::byte[], AlignedDelete>;

// The block is not initialized.
inline HostBlock AllocateHostBlock(size_t size, size_t alignment = ObjectAlignment) {
  const std::align_val_t aligned{alignment};
  return HostBlock(static_cast<std::byte*>(::operator new(size, aligned)), {aligned});
}

// A base for types whose address others keep, or which own something that cannot be duplicated.
class Immovable {
 public:
  Immovable(const Immovable&) = delete;
  Immovable& operator=(const Immovable&) = delete;

 protected:
  Immovable() = default;
  ~Immovable() = default;
};

// Runs a step when its scope ends, unless it was dismissed.
template <class Step>
class [[nodiscard]] ScopeExit : Immovable {
 public:
  explicit ScopeExit(Step step) : m_step(std::move(step)) {}
  ~ScopeExit() {
    if (m_armed) m_step();
  }

  void Dismiss() { m_armed = false; }

 private:
  Step m_step;
  bool m_armed = true;
};

}  // namespace TORVA
