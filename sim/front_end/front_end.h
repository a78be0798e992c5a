// The stand-in OpenCL C front end. It builds OpenCL C for real on the machine's CPU OpenCL runtime,
// so that a kernel that does not compile fails as it would on the GPU, and describes the kernel by
// its real arguments. Quick kernels and binaries ("-qkc", " -clbin ") are accepted unbuilt.
//
// A kernel's code is a program record of `RunOpenClKernel`, followed by the kernel's name, source
// and options, which the simulated GPU runs; that of a quick kernel or binary runs nothing.

#pragma once

#include <cstdint>
#include <string>

namespace TORVA::sim {

class FrontEnd {
 public:
  // What the driver handed to the latest compile.
  struct Call {
    std::string Source;  // in the length that the input gave
    std::string Options;
    std::string CommandLine;
    bool DirectAccess = false;
  };

  static Call LastCall();
  // Programs built so far, and those still held by the driver.
  static uint64_t BuildCount();
  static uint64_t HeldPrograms();

  // The per-thread data, bytes of constant data and argument positions of every kernel.
  static constexpr uint32_t ArgumentBase = 32;
  static constexpr uint32_t PerThreadDataSize = 32;
};

}  // namespace TORVA::sim
