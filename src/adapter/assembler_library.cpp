/*
 * Loads the GPU assembler once for each adapter and translates a GPU's family numbers into the
 * assembler's platform code. The binding's Library doubles as the sign that loading succeeded, so
 * it is stored last, after all entries are found. The code lookup is independent and needs no
 * loaded library.
 */
#include "adapter/assembler_library.h"

#include <mutex>
#include <optional>
#include <utility>

namespace TORVA {
namespace {

struct AssemblerPlatform {
  int32_t CoreFamily;
  std::optional<int32_t> ProductFamily;  // None where all products share a code.
  uint32_t Code;
};

// Core family 12 with product 22 gives 0x90001, while core family 9 gives 0x70000 for any product.
constexpr AssemblerPlatform AssemblerPlatforms[] = {
    {9, {}, 0x70000},    {10, {}, 0x70005},   {11, 16, 0x80000},   {11, 17, 0x80001},
    {12, 18, 0x90000},   {12, 19, 0x90005},   {12, 20, 0x90005},   {12, 22, 0x90001},
    {12, 23, 0x90001},   {15, {}, 0xB0000},   {17, {}, 0xC0005},   {18, {}, 0xC0001},
    {3077, {}, 0xC0005}, {3079, {}, 0xC0047}, {3081, {}, 0xC005A},
};

AssemblerFuncs FindAssemblerEntries(const DynamicLibrary& library) {
  const auto find = [&]<class Signature>(Signature*& entry, const char* symbol) {
    entry = library.Find<Signature>(symbol);
    Require(entry, E_FAIL);
  };
  AssemblerFuncs funcs;
  find(funcs.gsa_create_context, "gsa_create_context");
  find(funcs.gsa_release_context, "gsa_release_context");
  find(funcs.gsa_disassemble, "gsa_disassemble");
  find(funcs.gsa_assemble, "gsa_assemble");
  find(funcs.gsa_get_errors, "gsa_get_errors");
  find(funcs.gsa_get_warnings, "gsa_get_warnings");
  find(funcs.gsa_diagnostic_get_message, "gsa_diagnostic_get_message");
  find(funcs.gsa_status_to_string, "gsa_status_to_string");
  return funcs;
}

}  // namespace

const AssemblerFuncs& LoadAssemblerLibrary(Adapter& adapter) {
  AssemblerBinding& binding = adapter.Assembler;
  const std::lock_guard lock(binding.Mutex);
  if (!binding.Library) {
    // A local owner, so the library is unloaded again if an entry is missing and the search
    // throws.
    DynamicLibrary library(adapter.Libraries.Assembler);
    binding.Funcs = FindAssemblerEntries(library);
    binding.Library = std::move(library);
  }
  return binding.Funcs;
}

uint32_t AssemblerPlatformCode(const AdapterInfo& info) {
  for (const AssemblerPlatform& platform : AssemblerPlatforms) {
    // A row without a product borrows the GPU's own, which makes the second comparison true.
    if (platform.CoreFamily == info.CoreFamily &&
        platform.ProductFamily.value_or(info.ProductFamily) == info.ProductFamily) {
      return platform.Code;
    }
  }
  return 0;
}

}  // namespace TORVA
