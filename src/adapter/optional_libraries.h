// The adapter's members for the libraries that are loaded only when first needed.

#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "adapter/dynamic_library.h"
#include "base/exception.h"
#include "base/memory.h"
#include "platform/adapter_info_record.h"
#include "platform/assembler.h"
#include "platform/ddi/version.h"
#include "platform/opencl_front_end.h"

namespace TORVA {

// Zero. Every compiler binding is told where they are.
using CompilerOptionBytes = std::array<uint8_t, 8>;

// What a compiler front end is told of the GPU, and its entries once it has been loaded. The mutex
// guards the loading, as several devices and threads build kernels at once; once loaded, the
// entries are called without it.
struct OpenClFrontEnd : Immovable {
  OpenClFrontEnd(const AdapterInfoRecord& record, const AdapterInfo& info,
                 const CompilerOptionBytes& optionBytes)
      : OptionBytes(optionBytes),
        Gpu{record.Features, record.HardwareTable},
        Platform(record.Platform),
        CompilerOption(info.Features.CompilerOption) {}

  ~OpenClFrontEnd() {
    if (Release) Guard([this] { Release(*this); });
  }

  // Installed by whoever loads the front end.
  void (*Release)(OpenClFrontEnd&) = nullptr;

  const CompilerOptionBytes& OptionBytes;
  const uint32_t InterfaceVersion = Interface12_2;
  const FrontEndGpuDescription Gpu;
  const PlatformBlock Platform;
  const bool CompilerOption;

  std::mutex Mutex;
  DynamicLibrary Library;
  FrontEndFuncs Funcs;
  void* Context = nullptr;  // The front end's, which it sets when it starts.
  bool Usable = false;
};

// The mutex guards the loading. Once loaded, the entries are called without it.
struct AssemblerBinding {
  std::mutex Mutex;
  DynamicLibrary Library;
  AssemblerFuncs Funcs{};
};

}  // namespace TORVA
