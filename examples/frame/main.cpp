// Drives the driver's shared object through one frame, as an application would. The frame is in
// frame.h, and what it draws with in assets.h.

#include <cstdio>
#include <exception>

#include "examples/frame/frame.h"
#include "examples/frame/report.h"

using namespace TORVA;

int main() try {
  const sim::Adapter adapter;  // Loads libtorva.so and opens it.
  sim::Device device(adapter);
  example::PrintDevice(adapter, device);

  example::Frame frame(device);
  example::PrintWork(frame.Render());

  const uint32_t wrong = frame.CountWrongPixels();
  std::printf("Read back and presented %u x %u pixels, %u of them wrong\n", example::Width,
              example::Height, wrong);
  return wrong == 0 ? 0 : 1;
} catch (const Exception& failure) {
  std::fprintf(stderr, "The driver failed with 0x%08X\n", static_cast<unsigned>(failure.Result()));
  return 1;
} catch (const std::exception& failure) {
  std::fprintf(stderr, "%s\n", failure.what());
  return 1;
}
