#include "adapter/dynamic_library.h"

#include <dlfcn.h>

#include <string>

namespace TORVA {

DynamicLibrary::DynamicLibrary(const char* fileName) : m_handle(dlopen(fileName, RTLD_NOW)) {
  if (m_handle) return;
  // The loader puts in the folder of the calling object, as it was when that was loaded.
  const std::string besideDriver = std::string("$ORIGIN/") + fileName;
  m_handle.reset(dlopen(besideDriver.c_str(), RTLD_NOW));
}

void* DynamicLibrary::FindSymbol(const char* symbol) const {
  return m_handle ? dlsym(m_handle.get(), symbol) : nullptr;
}

void DynamicLibrary::Unload::operator()(void* handle) const { dlclose(handle); }

}  // namespace TORVA
