// The entries of the stand-in front end. OpenCL objects are made once and shared, as the runtime
// makes them safe to share between threads.

#include "sim/front_end/front_end.h"

// The OpenCL headers declare functions according to this number, so it has to be defined before
// cl.h is included.
#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "base/bits.h"
#include "base/bytes.h"
#include "hw/compute_commands.h"
#include "platform/compiler_records.h"
#include "platform/ddi/version.h"
#include "platform/opencl_front_end.h"
#include "platform/program.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

// The ledger pairs entries by this name and an id: Compile enters a program under it and
// ReleaseOutput strikes it out, so both must use the same name.
constexpr std::string_view ProgramEntry = "front-end program";
constexpr uint32_t GroupThreads = 1;

// State shared by every caller of the front end. Initialize hands out the address of the single
// instance, and Compile accepts no other pointer. Apart from the mutex itself, its fields are read
// and written under Mutex.
struct Context {
  std::mutex Mutex;
  // Set before the build starts, so it also shows a compile that then failed to build.
  FrontEnd::Call LastCall;
  // Counts finished compiles, including quick kernels and binaries, which skip the CPU build. A
  // compile that throws is not counted, and a release does not lower the number.
  uint64_t Builds = 0;
  // Starts at 1, so the first program does not get the id 0.
  uint64_t NextId = 1;
  // What each program's outputs point at.
  std::map<uint64_t, std::vector<std::vector<std::byte>>> Programs;
};

Context g_context;

// For mistakes of the caller, as opposed to sources that do not build, which end in E_FAIL through
// Require. The violation goes to the ledger before the throw, so it stays on record even if the
// exception is caught.
void Expects(bool condition, std::string_view what) {
  if (condition) return;
  Ledger::Violation("front end: " + std::string(what));
  Throw(E_INVALIDARG);
}

// The CPU device on which OpenCL C is built. Without one every build fails.
struct CpuRuntime {
  // Callers must test this one. Device may be set while Context is null, when a CPU device was
  // found but no context could be made for it.
  cl_context Context = nullptr;
  cl_device_id Device = nullptr;
};

// The search runs once, on first use, and the language makes concurrent first calls wait for it.
// Its result is kept for the life of the process, a failure included, and the context is not
// released.
const CpuRuntime& Runtime() {
  static const CpuRuntime runtime = [] {
    CpuRuntime found;
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) return found;
    std::vector<cl_platform_id> platforms(count);
    clGetPlatformIDs(count, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
      // Asks for one CPU device per platform. A platform without one, or whose context cannot be
      // created, is passed over and the next is tried.
      if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &found.Device, nullptr) == CL_SUCCESS) {
        found.Context = clCreateContext(nullptr, 1, &found.Device, nullptr, nullptr, nullptr);
        if (found.Context) break;
      }
    }
    return found;
  }();
  return runtime;
}

// What the build tells about a kernel. The default value, with no name and no arguments, also
// describes programs that are accepted unbuilt.
struct BuiltKernel {
  std::string Name;
  uint32_t ArgumentCount = 0;
};

// Whether every option that takes a separate argument has one, in options split at `separators`.
bool OptionArgumentsArePresent(std::string_view options, std::string_view separators) {
  bool argumentDue = false;
  for (size_t start = options.find_first_not_of(separators); start != std::string_view::npos;) {
    // The last option has no separator behind it, so find_first_of gives npos and min turns that
    // into the end of the text. The next search then starts at the end, finds nothing and stops
    // the loop.
    const size_t end = std::min(options.find_first_of(separators, start), options.size());
    const std::string_view option = options.substr(start, end - start);
    // The word after a bare "-I" or "-D" is its argument, whatever it looks like. "-D -D"
    // therefore passes, the second being the argument of the first, while "-D -D -D" leaves the
    // third without one. "-DX" carries its own argument and matches neither.
    argumentDue = !argumentDue && (option == "-I" || option == "-D");
    start = options.find_first_not_of(separators, end);
  }
  return !argumentDue;
}

// Whether the source is a text followed by nothing but NUL bytes, as a stored source block is.
// The runtime reads a source only up to its first NUL, and stops on one that it so reads as empty.
bool IsTextEndedByNuls(std::string_view source) {
  // "a\0\0" passes, with its first NUL at 1 and nothing else behind it; "a\0b" fails because of
  // the b at 2. An empty source has no NUL and passes too, which is why the caller tests for
  // emptiness separately.
  const size_t end = source.find('\0');
  return end != 0 && (end == std::string_view::npos ||
                      source.find_first_not_of('\0', end) == std::string_view::npos);
}

// Throws E_FAIL when the options or the source do not build, or the source is empty, holds a NUL
// byte within its text or has no kernel.
BuiltKernel BuildOnCpu(std::string_view source, const std::string& options) {
  const CpuRuntime& runtime = Runtime();
  // A machine without a CPU device gives a violation and E_INVALIDARG, so it cannot be mistaken
  // for a source that does not build.
  Expects(runtime.Context != nullptr, "no CPU OpenCL device");
  // A compiler refuses "-I" or "-D" at the end of its options, which it splits at any white
  // space; the runtime splits them at spaces alone and reads past the end of its copy instead.
  Require(
      OptionArgumentsArePresent(options, " \t\n\v\f\r") && OptionArgumentsArePresent(options, " "),
      E_FAIL);
  // Given a length of 0, the runtime would look for the end of the source itself, past its bytes.
  Require(!source.empty() && IsTextEndedByNuls(source), E_FAIL);
  const char* text = source.data();
  const size_t length = source.size();
  cl_int status = CL_SUCCESS;
  // The owner is set up before the status is checked, so that each Require below may throw without
  // leaking the program. A failed creation gives null, for which unique_ptr does not call the
  // release.
  const std::unique_ptr<std::remove_pointer_t<cl_program>, decltype(&clReleaseProgram)> program(
      clCreateProgramWithSource(runtime.Context, 1, &text, &length, &status), clReleaseProgram);
  Require(status == CL_SUCCESS, E_FAIL);
  // Without a callback the call returns only when the build is done, so its status is the result
  // of the build.
  Require(clBuildProgram(program.get(), 1, &runtime.Device, options.c_str(), nullptr, nullptr) ==
              CL_SUCCESS,
          E_FAIL);

  cl_kernel kernel = nullptr;
  cl_uint kernels = 0;
  // There is room for one kernel, and the standard has the runtime refuse a smaller array than the
  // program needs, so a source with several kernels fails here as well. The count catches a
  // program that builds but has none.
  Require(clCreateKernelsInProgram(program.get(), 1, &kernel, &kernels) == CL_SUCCESS && kernels,
          E_FAIL);
  BuiltKernel built;
  char name[256] = {};
  // The last byte stays out of the runtime's reach, so the name ends in a NUL.
  clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof name - 1, name, nullptr);
  clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof built.ArgumentCount, &built.ArgumentCount,
                  nullptr);
  clReleaseKernel(kernel);
  built.Name = name;
  return built;
}

// Pads with zero bytes to a whole number of 32-bit words, so the next text starts on a word. A
// name of 5 bytes takes 8. The record keeps the unpadded sizes, so whoever reads the texts must
// round each size up to find the next.
void AppendPadded(std::vector<std::byte>& code, std::string_view text) {
  const auto bytes = std::as_bytes(std::span(text));
  code.insert(code.end(), bytes.begin(), bytes.end());
  code.resize(AlignUp(code.size(), sizeof(uint32_t)));
}

// Lays out the record and behind it the name, source and options, in the order of the three sizes
// in Parameters. With a null kernel the result is the bare record with its default operation.
std::vector<std::byte> KernelCode(const BuiltKernel* kernel, std::string_view source,
                                  std::string_view options) {
  ProgramRecord record;
  if (kernel) {
    record.Operation = ProgramOperation::RunOpenClKernel;
    record.Parameters[0] = uint32_t(kernel->Name.size());
    record.Parameters[1] = uint32_t(source.size());
    record.Parameters[2] = uint32_t(options.size());
  }
  // Room for the record comes first, but it is copied in last, because its word count is known
  // only once the texts are appended. The count includes the record itself.
  std::vector<std::byte> code(sizeof record);
  if (kernel) {
    AppendPadded(code, kernel->Name);
    AppendPadded(code, source);
    AppendPadded(code, options);
  }
  record.WordCount = uint32_t(code.size() / sizeof(uint32_t));
  std::memcpy(code.data(), &record, sizeof record);
  return code;
}

// A token is either a bare header or a structure with a Header member, and the size sits in a
// different place in each. It is filled in here and covers the whole token, so callers leave it
// out.
template <class Token>
void AddToken(std::vector<std::byte>& tokens, Token token) {
  if constexpr (std::is_same_v<Token, PatchTokenHeader>) {
    token.Size = sizeof token;
  } else {
    token.Header.Size = sizeof token;
  }
  const auto bytes = BytesOf(token);
  tokens.insert(tokens.end(), bytes.begin(), bytes.end());
}

// The argument base and the local and global sizes, behind the arguments.
std::vector<std::byte> PatchTokens(uint32_t argumentCount, bool quick) {
  std::vector<std::byte> tokens;
  if (quick) AddToken(tokens, PatchTokenHeader{ToUnderlying(PatchTokenType::QuickKernel)});
  AddToken(tokens,
           ValueToken{{ToUnderlying(PatchTokenType::ArgumentBase)}, {}, FrontEnd::ArgumentBase});
  AddToken(tokens, ExecutionEnvironmentToken{{ToUnderlying(PatchTokenType::ExecutionEnvironment)}});
  // With 3 arguments of 8 bytes the sizes start at 32 + 24 = 56: the local ones at 56, 60 and 64,
  // the global ones at 68, 72 and 76. The offset runs on through both loops, so the order of the
  // kinds decides the layout.
  uint32_t offset = FrontEnd::ArgumentBase + argumentCount * uint32_t{sizeof(uint64_t)};
  for (DataParameterKind kind :
       {DataParameterKind::LocalWorkSize, DataParameterKind::GlobalWorkSize}) {
    for (int component = 0; component < 3; ++component, offset += sizeof(uint32_t)) {
      AddToken(tokens,
               DataParameterToken{
                   {ToUnderlying(PatchTokenType::DataParameter)}, ToUnderlying(kind), 0, offset});
    }
  }
  return tokens;
}

// A failure injected by the call is returned as a code, whereas a misuse throws from Expects. No
// allocation is made for the context, so there is nothing to release.
int32_t Initialize(void** context, const FrontEndGpuDescription* gpu, uint32_t interface) {
  const StandInCall call("InitializeFrontEnd");
  if (call.Fails()) return call.Result();
  Expects(context && gpu, "initialization lacks an argument");
  Expects(interface == Interface12_2, "unknown interface version");
  *context = &g_context;
  return 0;
}

// Checks the input, builds it if it is source, and fills the outputs with pointers into byte
// arrays that g_context then keeps under the new program id. Those pointers are good until
// ReleaseOutput is called with that id.
void Compile(void* context, const FrontEndInput* input, RootLayout* layout, ComputeOutput* output,
             KernelExtras* extras) {
  const StandInCall call("CompileKernelSource");
  call.ThrowIfFails();
  Expects(context == &g_context, "not the front end's context");
  Expects(input && layout && output && extras, "a compile lacks an argument");
  Expects(input->Source && input->Options && input->CommandLine, "an input text is null");
  Expects(input->Reserved == 0, "a reserved byte is set");
  const std::string_view source(input->Source, input->SourceLength);
  const std::string options(input->Options, input->OptionsLength);
  const std::string_view commandLine(input->CommandLine, input->CommandLineLength);
  Expects(commandLine == FrontEndCommandLine, "not the front end's command line");
  {
    // The lock is dropped before the build, so a long build does not hold up other threads that
    // compile or ask for counts.
    const std::lock_guard lock(g_context.Mutex);
    g_context.LastCall = {std::string(source), options, std::string(commandLine),
                          input->DirectAccess};
  }

  const bool quick = options.find("-qkc") != std::string::npos;
  // The spaces are part of the search, so "-clbin" at the very start or end of the options is not
  // recognised, while "-qkc" is found anywhere.
  const bool unbuilt = quick || options.find(" -clbin ") != std::string::npos;
  BuiltKernel kernel;
  if (!unbuilt) kernel = BuildOnCpu(source, options);

  std::vector<std::vector<std::byte>> arrays;
  arrays.reserve(4);  // The references below must stay valid.
  const auto& code = arrays.emplace_back(KernelCode(unbuilt ? nullptr : &kernel, source, options));
  const auto& tokens = arrays.emplace_back(PatchTokens(kernel.ArgumentCount, quick));
  const auto& perThread = arrays.emplace_back(FrontEnd::PerThreadDataSize, std::byte{0x5A});
  // Keeps one unused entry for a kernel without arguments, so the layout still gets a pointer to
  // real storage. The count and size given with it stay 0.
  auto& offsets = arrays.emplace_back(std::max<size_t>(kernel.ArgumentCount, 1) * sizeof(uint64_t));
  for (uint32_t i = 0; i < kernel.ArgumentCount; ++i) {
    StoreUnaligned(offsets.data() + i * sizeof(uint64_t), uint64_t{FrontEnd::ArgumentBase + 8 * i});
  }

  // The cross-thread data holds the arguments and the six work sizes behind them.
  const uint32_t crossThread = AlignUp(FrontEnd::ArgumentBase + kernel.ArgumentCount * 8 + 24, 32);
  ComputeRecord& record = output->Record;
  record.Kernel = {code.data(), uint32_t(code.size())};
  record.StaticConstants = {perThread.data(), FrontEnd::PerThreadDataSize};
  // With 3 arguments the cross-thread data is 32 + 24 + 24 = 80 bytes, rounded up to 96, and the
  // per-thread data makes it 128. The descriptor below gives both lengths in units of 32 bytes,
  // here 3 and 1, so the 1 has to change along with PerThreadDataSize.
  record.ConstantDataSize = crossThread + FrontEnd::PerThreadDataSize;
  hw::InterfaceDescriptor descriptor;
  descriptor.Set(descriptor.PerThreadReadLength, 1);
  descriptor.Set(descriptor.ThreadsPerGroup, GroupThreads);
  descriptor.Set(descriptor.CrossThreadReadLength, crossThread / 32);
  record.InterfaceDescriptor.Store(descriptor);
  hw::MediaVfeState vfe;
  vfe.Set(vfe.MaxThreads, 64);
  record.VfeState.Store(vfe);
  hw::GpgpuWalker walker;
  walker.Set(walker.Simd, hw::SimdSize::Simd16);
  walker.Set(walker.RightExecutionMask, 0xFFFF);
  walker.Set(walker.BottomExecutionMask, ~0u);
  record.Walker.Store(walker);
  output->PatchTokens = {tokens.data(), uint32_t(tokens.size())};

  *layout = {};
  layout->Offsets = reinterpret_cast<const uint64_t*>(offsets.data());
  layout->ParameterCount = kernel.ArgumentCount;
  layout->OffsetsSize = kernel.ArgumentCount * sizeof(uint64_t);
  // Ends behind the arguments and leaves out the work sizes: 56 bytes for 3 arguments.
  layout->BlockSize = FrontEnd::ArgumentBase + kernel.ArgumentCount * sizeof(uint64_t);

  const std::lock_guard lock(g_context.Mutex);
  const uint64_t id = g_context.NextId++;
  ++g_context.Builds;
  // Moving the outer vector hands over its storage, so the inner arrays stay where they are and
  // the pointers already written to the outputs remain valid. A copy would leave them dangling.
  g_context.Programs.emplace(id, std::move(arrays));
  Ledger::Enter(ProgramEntry, id);
  *extras = {.ProgramId = id, .SurfaceCount = 0, .Surfaces = {}};
}

void ReleaseOutput(uint64_t* programId, uint64_t* reserved) {
  const StandInCall call("ReleaseKernelSource", CallKind::Infallible);
  Expects(programId && reserved && *reserved == 0, "a release lacks an argument");
  const std::lock_guard lock(g_context.Mutex);
  // Erases only what the ledger confirms as entered, and thereby frees the arrays behind the
  // compile's outputs.
  if (Ledger::Strike(ProgramEntry, *programId)) g_context.Programs.erase(*programId);
}

}  // namespace

// Returns a copy made under the lock, so a later compile cannot change what the caller holds.
FrontEnd::Call FrontEnd::LastCall() {
  const std::lock_guard lock(g_context.Mutex);
  return g_context.LastCall;
}

uint64_t FrontEnd::BuildCount() {
  const std::lock_guard lock(g_context.Mutex);
  return g_context.Builds;
}

uint64_t FrontEnd::HeldPrograms() {
  const std::lock_guard lock(g_context.Mutex);
  return g_context.Programs.size();
}

// The entry from which the others are reached: it fills the caller's table with the three
// functions above. C linkage keeps the exported name unmangled, so it can be looked up by name.
extern "C" void OpenCompilerDX_OCL(FrontEndOpenArgs* args) {
  const StandInCall call("OpenFrontEnd");
  call.ThrowIfFails();
  Expects(args && args->Funcs, "no table to fill");
  Expects(args->InterfaceVersion == Interface12_2, "unknown interface version");
  args->Funcs->Set(FrontEndOp::Initialize, Initialize);
  args->Funcs->Set(FrontEndOp::Compile, Compile);
  args->Funcs->Set(FrontEndOp::ReleaseOutput, ReleaseOutput);
}

}  // namespace TORVA::sim
