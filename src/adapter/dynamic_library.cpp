#include "adapter/dynamic_library.h"

#include <dlfcn.h>

#include <string>

namespace TORVA {
namespace {

void* LoadBesideDriver(const char* fileName) {
  Dl_info driver{};
  if (!dladdr(reinterpret_cast<void*>(&LoadBesideDriver), &driver)) return nullptr;

  // A relative name meant the working directory of the moment when the driver was loaded.
  std::string path = driver.dli_fname;
  if (!path.starts_with('/')) return nullptr;
  path.replace(path.rfind('/') + 1, std::string::npos, fileName);
  return dlopen(path.c_str(), RTLD_NOW);
}

}  // namespace

DynamicLibrary::DynamicLibrary(const char* fileName) : m_handle(dlopen(fileName, RTLD_NOW)) {
  if (!m_handle) m_handle.reset(LoadBesideDriver(fileName));
}

void* DynamicLibrary::FindSymbol(const char* symbol) const {
  return m_handle ? dlsym(m_handle.get(), symbol) : nullptr;
}

void DynamicLibrary::Unload::operator()(void* handle) const { dlclose(handle); }

}  // namespace TORVA
