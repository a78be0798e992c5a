#include "sim/gpu/opencl_runner.h"

#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "sim/gpu/guarded_buffer.h"

namespace TORVA::sim {
namespace {

void Check(cl_int status, const char* what) {
  if (status != CL_SUCCESS) {
    throw OpenClError(std::string(what) + " failed with OpenCL status " + std::to_string(status));
  }
}

template <class Handle, cl_int (*Release)(Handle)>
struct Owned {
  explicit Owned(Handle handle = nullptr) : Value(handle) {}
  Owned(Owned&& other) noexcept : Value(std::exchange(other.Value, nullptr)) {}
  Owned& operator=(Owned&&) = delete;
  ~Owned() {
    if (Value) Release(Value);
  }
  Handle Value;
};

using Program = Owned<cl_program, clReleaseProgram>;
using Kernel = Owned<cl_kernel, clReleaseKernel>;
using Memory = Owned<cl_mem, clReleaseMemObject>;
using Queue = Owned<cl_command_queue, clReleaseCommandQueue>;

// The CPU device of the runtime, and the programs built on it so far.
class Runtime {
 public:
  static Runtime& Get() {
    static Runtime runtime;
    return runtime;
  }

  cl_context Context() const { return m_context; }
  cl_device_id Device() const { return m_device; }

  // Built once; a source that does not build throws every time.
  cl_program ProgramOf(std::string_view source, std::string_view options) {
    const std::lock_guard lock(m_mutex);
    auto key = std::make_pair(std::string(source), std::string(options));
    if (const auto found = m_programs.find(key); found != m_programs.end()) {
      return found->second.Value;
    }
    const char* text = key.first.data();
    const size_t length = key.first.size();
    cl_int status = CL_SUCCESS;
    Program program(clCreateProgramWithSource(m_context, 1, &text, &length, &status));
    Check(status, "clCreateProgramWithSource");
    const std::string buildOptions = key.second + " -cl-kernel-arg-info";
    if (clBuildProgram(program.Value, 1, &m_device, buildOptions.c_str(), nullptr, nullptr) !=
        CL_SUCCESS) {
      size_t size = 0;
      clGetProgramBuildInfo(program.Value, m_device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
      std::string log(size, '\0');
      clGetProgramBuildInfo(program.Value, m_device, CL_PROGRAM_BUILD_LOG, size, log.data(),
                            nullptr);
      throw OpenClError("the kernel does not build: " + log);
    }
    return m_programs.emplace(std::move(key), std::move(program)).first->second.Value;
  }

 private:
  Runtime() {
    cl_uint count = 0;
    Check(clGetPlatformIDs(0, nullptr, &count), "clGetPlatformIDs");
    std::vector<cl_platform_id> platforms(count);
    Check(clGetPlatformIDs(count, platforms.data(), nullptr), "clGetPlatformIDs");
    for (cl_platform_id platform : platforms) {
      if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &m_device, nullptr) == CL_SUCCESS) break;
    }
    if (!m_device) throw OpenClError("the OpenCL runtime has no CPU device");
    cl_int status = CL_SUCCESS;
    m_context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
    Check(status, "clCreateContext");
  }
  // The runtime lives as long as the process, and is left to it.

  cl_device_id m_device = nullptr;
  cl_context m_context = nullptr;
  std::mutex m_mutex;  // Guards the programs.
  std::map<std::pair<std::string, std::string>, Program> m_programs;
};

Kernel KernelOf(const OpenClKernel& kernel) {
  Runtime& runtime = Runtime::Get();
  const cl_program program = runtime.ProgramOf(kernel.Source, kernel.Options);
  cl_int status = CL_SUCCESS;
  Kernel made(clCreateKernel(program, std::string(kernel.Name).c_str(), &status));
  Check(status, "clCreateKernel");
  return made;
}

std::string ArgumentType(cl_kernel kernel, cl_uint index) {
  size_t size = 0;
  Check(clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_TYPE_NAME, 0, nullptr, &size),
        "clGetKernelArgInfo");
  std::string type(size, '\0');
  Check(clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_TYPE_NAME, size, type.data(), nullptr),
        "clGetKernelArgInfo");
  type.resize(type.find('\0'));
  return type;
}

OpenClSignature SignatureOf(cl_kernel kernel) {
  cl_uint count = 0;
  Check(clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr),
        "clGetKernelInfo");
  OpenClSignature signature;
  for (cl_uint i = 0; i < count; ++i) {
    cl_kernel_arg_address_qualifier qualifier = 0;
    Check(clGetKernelArgInfo(kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof qualifier,
                             &qualifier, nullptr),
          "clGetKernelArgInfo");
    // The GPU hands a kernel views of buffers, global or constant, and words. An image, a sampler
    // or local memory it cannot give, and no kernel that takes one runs around the views' guards.
    const std::string type = ArgumentType(kernel, i);
    const bool pointer = type.ends_with('*');
    const bool buffer = pointer && (qualifier == CL_KERNEL_ARG_ADDRESS_GLOBAL ||
                                    qualifier == CL_KERNEL_ARG_ADDRESS_CONSTANT);
    if (!buffer && (pointer || qualifier != CL_KERNEL_ARG_ADDRESS_PRIVATE)) {
      throw OpenClError("argument " + std::to_string(i) + ", of type " + type +
                        ", is neither a buffer nor a word");
    }
    signature.IsBuffer.push_back(buffer);
  }
  Check(clGetKernelWorkGroupInfo(kernel, Runtime::Get().Device(), CL_KERNEL_COMPILE_WORK_GROUP_SIZE,
                                 sizeof signature.GroupSize, signature.GroupSize.data(), nullptr),
        "clGetKernelWorkGroupInfo");
  for (size_t& size : signature.GroupSize) size = std::max<size_t>(size, 1);
  return signature;
}

// One run of the kernel on copies of the regions whose `edge` touches inaccessible memory. The
// copies, which hold what the kernel left, are returned.
std::vector<std::unique_ptr<GuardedBuffer>> RunOnCopies(
    const OpenClKernel& kernel, cl_kernel made, const OpenClSignature& signature,
    std::span<const OpenClArgument> arguments, std::span<const std::span<std::byte>> regions,
    std::span<const std::string> names, const std::array<size_t, 3>& global, GuardedEdge edge) {
  Runtime& runtime = Runtime::Get();
  cl_int status = CL_SUCCESS;
  std::vector<std::unique_ptr<GuardedBuffer>> guarded;
  std::vector<Memory> buffers;
  for (size_t r = 0; r < regions.size(); ++r) {
    std::string name = r < names.size() ? names[r] : "buffer " + std::to_string(r);
    guarded.push_back(std::make_unique<GuardedBuffer>(
        regions[r], std::move(name) + " of the kernel " + std::string(kernel.Name), edge));
    // The runtime runs the kernel on the copy's own memory, so its guards are the bounds. An empty
    // view is given its first inaccessible byte, which nothing may touch.
    const std::span<std::byte> bytes = guarded.back()->Bytes();
    buffers.emplace_back(clCreateBuffer(runtime.Context(), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR,
                                        std::max<size_t>(bytes.size(), 1), bytes.data(), &status));
    Check(status, "clCreateBuffer");
  }
  for (cl_uint i = 0; i < arguments.size(); ++i) {
    const OpenClArgument& argument = arguments[i];
    const void* const value = argument.IsBuffer
                                  ? static_cast<const void*>(&buffers[argument.Value].Value)
                                  : &argument.Value;
    Check(
        clSetKernelArg(made, i, argument.IsBuffer ? sizeof(cl_mem) : sizeof argument.Value, value),
        "clSetKernelArg");
  }

  const Queue queue(
      clCreateCommandQueueWithProperties(runtime.Context(), runtime.Device(), nullptr, &status));
  Check(status, "clCreateCommandQueueWithProperties");
  Check(clEnqueueNDRangeKernel(queue.Value, made, 3, nullptr, global.data(),
                               signature.GroupSize.data(), 0, nullptr, nullptr),
        "clEnqueueNDRangeKernel");
  // The kernel ends before any check can throw and take the copies from under it.
  Check(clFinish(queue.Value), "clFinish");
  // Mapping a buffer of the host's memory must answer that memory, or the kernel ran on a copy
  // whose bounds nothing kept.
  std::vector<void*> mapped(regions.size());
  for (size_t r = 0; r < regions.size(); ++r) {
    const std::span<std::byte> bytes = guarded[r]->Bytes();
    if (bytes.empty()) continue;
    mapped[r] = clEnqueueMapBuffer(queue.Value, buffers[r].Value, CL_TRUE, CL_MAP_READ, 0,
                                   bytes.size(), 0, nullptr, nullptr, &status);
    Check(status, "clEnqueueMapBuffer");
    Check(clEnqueueUnmapMemObject(queue.Value, buffers[r].Value, mapped[r], 0, nullptr, nullptr),
          "clEnqueueUnmapMemObject");
  }
  Check(clFinish(queue.Value), "clFinish");
  for (size_t r = 0; r < regions.size(); ++r) {
    const GuardedBuffer& buffer = *guarded[r];
    if (!buffer.Bytes().empty() && mapped[r] != buffer.Bytes().data()) {
      throw OpenClError("the OpenCL runtime ran the kernel on a copy of " + buffer.Name());
    }
    if (!buffer.PaddingIntact()) {
      throw OpenClError(
          (edge == GuardedEdge::End ? "the kernel wrote before " : "the kernel wrote past ") +
          buffer.Name());
    }
  }
  return guarded;
}

}  // namespace

OpenClSignature SignatureOf(const OpenClKernel& kernel) {
  return SignatureOf(KernelOf(kernel).Value);
}

void RunOpenClKernel(const OpenClKernel& kernel, std::span<const OpenClArgument> arguments,
                     std::span<const std::span<std::byte>> regions,
                     const std::array<uint32_t, 3>& groups, std::span<const std::string> names) {
  const Kernel made = KernelOf(kernel);
  const OpenClSignature signature = SignatureOf(made.Value);
  if (signature.IsBuffer.size() != arguments.size()) {
    throw OpenClError("the kernel takes " + std::to_string(signature.IsBuffer.size()) +
                      " arguments, not " + std::to_string(arguments.size()));
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].IsBuffer != signature.IsBuffer[i] ||
        (arguments[i].IsBuffer && arguments[i].Value >= regions.size())) {
      throw OpenClError("argument " + std::to_string(i) + " is of another kind");
    }
  }

  const std::array<size_t, 3> global{groups[0] * signature.GroupSize[0],
                                     groups[1] * signature.GroupSize[1],
                                     groups[2] * signature.GroupSize[2]};
  if (!global[0] || !global[1] || !global[2]) return;
  // A read of the padding beside a view passes unseen. So the kernel runs with the ends of its
  // views against inaccessible memory, and once more with their starts there where a view leaves
  // padding; the second run sees the reads before a view. What the first run left is kept.
  const auto copies = RunOnCopies(kernel, made.Value, signature, arguments, regions, names, global,
                                  GuardedEdge::End);
  if (std::ranges::any_of(copies, [](const auto& copy) { return copy->HasPadding(); })) {
    RunOnCopies(kernel, made.Value, signature, arguments, regions, names, global,
                GuardedEdge::Start);
  }
  for (size_t r = 0; r < regions.size(); ++r) {
    std::ranges::copy(copies[r]->Bytes(), regions[r].begin());
  }
}

}  // namespace TORVA::sim

// The CPU runtime and its compiler keep allocations of their own, which their worker threads may
// still hold when the process ends. They are no part of the driver, so the leak checker of a
// sanitized build leaves them out.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\n";
}
