// Sends every fuzz target's findings to its build folder, wherever it is run from. libFuzzer
// writes a crashing, leaking or slow input to the working folder unless told otherwise, so a
// target run by hand at the top of the tree would leave it among the sources. A prefix given on
// the command line still wins: of two values of a flag, libFuzzer keeps the last.

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char prefix[] = "-artifact_prefix=" TORVA_FUZZ_ARTIFACTS;
  static std::vector<char*> arguments;
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + (*argc > 0), prefix);
  *argc = int(arguments.size());
  arguments.push_back(nullptr);
  *argv = arguments.data();
  return 0;
}
