// Runs OpenCL C kernels on the machine's CPU OpenCL runtime, as the simulated GPU's execution
// units would run the kernels that the front end built. A program is built once for each source
// and option string in the process. The kernel runs on copies of its buffers that end where
// inaccessible memory begins, and again on copies that start there, so that a kernel that reads or
// writes outside its view stops the process with a report, as a GPU fault would stop the GPU, or
// fails the run (see guarded_buffer.h).

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TORVA::sim {

class OpenClError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpenClKernel {
  std::string_view Name;
  std::string_view Source;
  std::string_view Options;
};

// Which of the kernel's arguments are buffers, in its order, and its work-group size.
struct OpenClSignature {
  std::vector<bool> IsBuffer;
  std::array<size_t, 3> GroupSize;  // The kernel's required one; 1s where it names none.
};

// A kernel argument: a buffer by its index among the regions, or a 32-bit scalar.
struct OpenClArgument {
  static OpenClArgument Buffer(uint32_t region) { return {true, region}; }
  static OpenClArgument Scalar(uint32_t value) { return {false, value}; }

  bool IsBuffer;
  uint32_t Value;
};

// Throws OpenClError when the runtime is missing or the kernel does not build.
OpenClSignature SignatureOf(const OpenClKernel& kernel);

// Runs the kernel over `groups` work groups. Arguments that name one region share its memory, and
// what the kernel leaves in the regions is copied back into them. `names`, by region, say in a
// report which buffer the kernel overstepped. Throws OpenClError also for a kernel that takes an
// argument other than a buffer or a word, or wrote into the padding beside a view.
void RunOpenClKernel(const OpenClKernel& kernel, std::span<const OpenClArgument> arguments,
                     std::span<const std::span<std::byte>> regions,
                     const std::array<uint32_t, 3>& groups,
                     std::span<const std::string> names = {});

}  // namespace TORVA::sim
