// The stand-in for the assembler library, as tests see it. It knows no instruction set: it lists a
// kernel's dwords, four to a line, and assembles nothing.
//
// Calls are counted and failed under the names of the library's entries.

#pragma once

#include <cstdint>
#include <string>

namespace TORVA::sim {

class Assembler {
 public:
  // The platform code of the context that was created last.
  static uint32_t LastPlatform();

  // UTF-8 text that ends every listing from now on.
  static void SetFooter(std::string footer);
};

}  // namespace TORVA::sim
