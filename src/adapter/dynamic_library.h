// Owns one reference on a shared object that is loaded at run time.
//
// An exception that a library threw must not outlive it. Calls that are followed by unloading when
// they fail therefore run under Guard, and the driver throws the result anew.

#pragma once

#include <memory>

namespace TORVA {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;

  // Looks on the usual search path, then beside the driver. Empty when neither has it.
  explicit DynamicLibrary(const char* fileName);

  explicit operator bool() const { return m_handle != nullptr; }

  // Null when the library is empty or lacks the symbol.
  template <class Signature>
  Signature* Find(const char* symbol) const {
    return reinterpret_cast<Signature*>(FindSymbol(symbol));
  }

  // Gives the reference up without unloading.
  void KeepLoaded() { static_cast<void>(m_handle.release()); }

 private:
  struct Unload {
    void operator()(void* handle) const;
  };

  void* FindSymbol(const char* symbol) const;

  std::unique_ptr<void, Unload> m_handle;
};

}  // namespace TORVA
