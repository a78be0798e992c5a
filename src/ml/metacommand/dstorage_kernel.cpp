/*
 * Builds the storage kernel in a fixed order: a root signature, a shader created against it, a
 * compile with forced options, on one product family an assembled replacement, and last the upload
 * and dispatch state. Calls to the driver's own DDIs pass through CallOwn, which turns reported
 * failures into exceptions, so a failed creation ends the build. Release undoes what was reached
 * and serves both the failed constructor and the destructor.
 */
#include "ml/metacommand/dstorage_kernel.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "adapter/adapter.h"
#include "adapter/assembler_library.h"
#include "base/bits.h"
#include "descriptor/root_signature.h"
#include "device/device.h"
#include "device/own_calls.h"
#include "pipeline/compile/dxbc_container.h"
#include "pipeline/kernel/kernel_build.h"
#include "platform/ddi/device_ddis.h"
#include "platform/program.h"

namespace TORVA {
namespace {

constexpr int32_t AssembledFamily = 1270;
constexpr uint32_t ForceSimd16 = 1 << 1, ForceAllRegisters = 1 << 0;
constexpr uint32_t GroupsPerThread = 11;

// The programs of the shader, one for the product whose binary is assembled and one for the rest.
constexpr uint32_t GeneralProgram = 0x44530001, ProductProgram = 0x44530002;

// The kernel in the assembler's text, written for the SIMD16 dispatch of the compiled kernel.
constexpr char AssemblyText[] =
    ".kernel CSMain\n"
    ".registers 256\n"
    ".accumulators 8\n"
    ".scoreboard 16\n"
    "  // Decodes the streams of the control buffer from the input into the output.\n"
    "  eot\n"
    ".end_kernel\n";

// The private memory in which the decoder builds its code-length and symbol tables.
constexpr uint32_t DecoderTableBytes = 4096;

// A shader container with one program chunk.
std::vector<std::byte> ShaderContainer(uint32_t identity) {
  const Program program(identity, {.DataSize = DecoderTableBytes});
  // Nine words, so the one chunk starts at byte 36. The word at byte 24 is the container's total
  // size, left 0 here and stored once the vector has its length.
  const uint32_t header[] = {FourCharacterCode("DXBC"), 0, 0, 0, 0, 1, 0, 1, 36};
  const uint32_t chunk[] = {FourCharacterCode("SHEX"), uint32_t{sizeof program}};
  std::vector<std::byte> container(sizeof header + sizeof chunk + sizeof program);
  std::memcpy(container.data(), header, sizeof header);
  std::memcpy(container.data() + sizeof header, chunk, sizeof chunk);
  std::memcpy(container.data() + sizeof header + sizeof chunk, program.Words(), sizeof program);
  StoreUnaligned(container.data() + 24, static_cast<uint32_t>(container.size()));
  return container;
}

// Memory for a handle, taken from the metacommand's own pool.
DdiHandleArea* ReserveHandle(DeviceGpuPool& memory, uint64_t size) {
  // The zeroed area keeps Object null until a create call fills it in, which the creators check
  // afterwards and DestroyOwn checks before destroying.
  std::byte* const area = memory.Reserve(size);
  std::memset(area, 0, size);
  return reinterpret_cast<DdiHandleArea*>(area);
}

// Calls one of the driver's own device DDIs and throws what it reported.
template <class Signature, class... Args>
auto CallOwn(Device& device, Slot<Signature> ddi, Args... args) {
  // Must exist before the entry runs, so that ThrowFailure can raise what was reported during the
  // call. A result is returned only when nothing was; the branch for void entries has no result to
  // store.
  const OwnCall call;
  const auto entry = device.GetAdapter().InternalDeviceFuncs[ddi];
  if constexpr (std::is_void_v<decltype(entry(device.Handle(), args...))>) {
    entry(device.Handle(), args...);
    call.ThrowFailure();
  } else {
    const auto result = entry(device.Handle(), args...);
    call.ThrowFailure();
    return result;
  }
}

// Five root descriptors: the input and control buffers, then the output, scratch and status.
D3D12DDI_HROOTSIGNATURE CreateKernelRootSignature(Device& device, DeviceGpuPool& memory) {
  RootParameter parameters[5]{};
  const RootParameterType types[] = {
      RootParameterType::ShaderResourceView, RootParameterType::ShaderResourceView,
      RootParameterType::UnorderedAccessView, RootParameterType::UnorderedAccessView,
      RootParameterType::UnorderedAccessView};
  // Numbering restarts for each kind: the two shader resource views take registers 0 and 1, the
  // three unordered access views 0, 1 and 2.
  const uint32_t registers[] = {0, 1, 0, 1, 2};
  for (int i = 0; i < 5; ++i) {
    parameters[i].ParameterType = types[i];
    parameters[i].Descriptor = {.ShaderRegister = registers[i], .RegisterSpace = 0, .Flags = 0};
  }
  const RootSignatureDesc desc{5, parameters, 0, nullptr, 0};
  constexpr uint32_t Version1_1 = 2;
  const CreateRootSignatureArgs args{.Version = Version1_1, .Desc = &desc, .NodeMask = 1};
  // Creation takes two steps: the first call gives the size of the handle's memory, the second
  // creates the object in it. The shader is made the same way.
  const uint64_t size = CallOwn(device, DeviceDdi::CalcPrivateRootSignatureSize, &args);
  const D3D12DDI_HROOTSIGNATURE handle{ReserveHandle(memory, size)};
  ThrowIfFailed(CallOwn(device, DeviceDdi::CreateRootSignature, &args, handle));
  Require(handle.Area->Object, E_FAIL);
  return handle;
}

D3D12DDI_HSHADER CreateKernelShader(Device& device, DeviceGpuPool& memory,
                                    D3D12DDI_HROOTSIGNATURE rootSignature, Bytes program) {
  const ShaderArgs args{.RootSignature = rootSignature,
                        .Bytecode = reinterpret_cast<const uint32_t*>(program.data())};
  const uint64_t size = CallOwn(device, DeviceDdi::CalcPrivateShaderSize, &args);
  const D3D12DDI_HSHADER handle{ReserveHandle(memory, size)};
  CallOwn(device, DeviceDdi::CreateComputeShader, &args, handle);
  // No status is read from the creation, so a null object is the remaining sign of a failure that
  // CallOwn did not throw.
  Require(handle.Area->Object, E_FAIL);
  return handle;
}

template <class Handle, class Slot>
void DestroyOwn(Device& device, Slot ddi, Handle handle) noexcept {
  if (!handle || !handle.Area->Object) return;
  Guard([&] { CallOwn(device, ddi, handle); });
}

}  // namespace

uint32_t DStorageKernelFlags(const AdapterInfo& info) {
  // Family 1269 gives 2 and family 1270 gives 3. Families above 1270 also get both bits, although
  // Build assembles a kernel for 1270 alone.
  return info.ProductFamily < AssembledFamily ? ForceSimd16 : ForceSimd16 | ForceAllRegisters;
}

std::string DStorageKernelOptions(uint32_t flags) {
  std::string options;
  // Written without a blank between them: each number ends where the next name begins.
  if (flags & ForceSimd16) options += "-DFORCE_CS_SIMD=16";
  // With flags 3 the text is "-DFORCE_CS_SIMD=16-DFORCE_TOTAL_GRF_NUM=256".
  if (flags & ForceAllRegisters) options += "-DFORCE_TOTAL_GRF_NUM=256";
  return options;
}

bool AssembleKernelBinary(const AssemblerFuncs& assembler, const AdapterInfo& info,
                          const char* text, std::vector<std::byte>& binary) {
  const GsaContextOptions options{.Platform = AssemblerPlatformCode(info)};
  GsaContext* context = nullptr;
  if (assembler.gsa_create_context(&options, &context) != GsaStatus::Success) return false;
  const GsaAssembleOptions assembly;
  const void* output = nullptr;
  uint32_t size = 0;
  bool done =
      assembler.gsa_assemble(context, &assembly, text, &output, &size) == GsaStatus::Success;
  if (done && size != 0) {
    // The vector starts zeroed, so its tail is padding: 100 bytes of output become 128, the last
    // 28 of them 0. The output is copied while its context still exists.
    std::vector<std::byte> padded(AlignUp(size, 64));
    std::memcpy(padded.data(), output, size);
    binary = std::move(padded);
  }
  // The release is the left operand, so it runs after a failed assembly as well.
  done = assembler.gsa_release_context(context) == GsaStatus::Success && done;
  return done;
}

DStorageKernel::DStorageKernel(Device& device, DeviceGpuPool& memory)
    : Owner(device), Select(PipelineSelectKind::Gpgpu, device.Info()) {
  // A destructor does not run for an object whose constructor threw, so what Build had already
  // created is released here.
  try {
    Build(memory);
  } catch (...) {
    Release();
    throw;
  }
}

DStorageKernel::~DStorageKernel() { Release(); }

void DStorageKernel::Build(DeviceGpuPool& memory) {
  Device& device = Owner;
  const AdapterInfo& info = device.Info();
  const uint32_t flags = DStorageKernelFlags(info);
  const std::vector<std::byte> container =
      ShaderContainer(info.ProductFamily == AssembledFamily ? ProductProgram : GeneralProgram);
  const Bytes program = FindDxbcProgramChunk(container).value();
  RootSignature = CreateKernelRootSignature(device, memory);
  Layout = RootSignature.Object()->Layout();
  Shader = CreateKernelShader(device, memory, RootSignature, program);

  ApplyKernelDispatchOptions(device, &Layout, Compiled, container, DStorageKernelOptions(flags));
  // With a handle the record goes through the compiler; without one it is used as it stands,
  // provided that it has constant data.
  if (Compiled.Info.Handle) {
    const ComputeCompileInput input{.Record = Compiled};
    try {
      device.Compiler().Call(&CompilerTable::CompileComputePipeline, &input, &CompilerOutput,
                             &Layout);
    } catch (...) {
      Throw(E_FAIL);
    }
    // Program is a copy, so a later change of its kernel leaves CompilerOutput as Release must
    // hand it back.
    Program = CompilerOutput;
  } else if (Compiled.ConstantDataSize != 0) {
    Program.Record = Compiled;
  } else {
    Throw(E_FAIL);  // A compile that yields nothing leaves no kernel to dispatch.
  }

  if (info.ProductFamily == AssembledFamily) {
    // Without the assembler, or when it fails, the compiled binary stays. The compiler's binary
    // stays the compiler's to release.
    try {
      const AssemblerFuncs& assembler = LoadAssemblerLibrary(device.GetAdapter());
      if (AssembleKernelBinary(assembler, info, AssemblyText, AssembledBinary)) {
        // Program points into AssembledBinary, a member that must not be resized while Program is
        // in use.
        Program.Record.Kernel = {AssembledBinary.data(), uint32_t(AssembledBinary.size())};
      }
    } catch (const Exception&) {
    }
  }

  // Comes last, so that the binary uploaded is the one finally chosen.
  UploadKernel(device);
}

void DStorageKernel::UploadKernel(Device& device) {
  UploadKernelBinary(Upload, device, Program);
  BuildKernelDispatchState(Upload, device);
  KernelId = NextKernelId();
  ReportKernel(device, Upload, Program, KernelId);

  // The program's private data lies at an address that the driver hands it.
  const DriverConstants& constants = Program.Record.Constants;
  if (constants.DataAddress.Present && constants.Data.Count != 0) {
    // The new allocation is made before the old one is released, so an allocation that throws
    // leaves PrivateMemory as it was.
    AllocationInfo memory = device.CpuVisiblePool.Allocate(constants.Data.Count);
    device.CpuVisiblePool.Release(PrivateMemory);
    PrivateMemory = memory;
  }

  Compute = {.ConstantDataSize = Upload.ConstantDataSize,
             .StaticConstants = Program.Record.StaticConstants.View(),
             .VfeState = Upload.VfeState,
             .ComputeEngineVfeState = Upload.ComputeEngineVfeState,
             .InterfaceDescriptor = Upload.Descriptor,
             .Walker = Upload.Walker};
}

void DStorageKernel::Release() noexcept {
  const CompilerTable& compiler = Owner.Compiler();
  // The build may have stopped at an earlier step, so the compiler is asked to release only what
  // it produced.
  if (CompilerOutput.Record.Info.Handle || CompilerOutput.Record.Kernel.Data) {
    Guard([&] { compiler.Call(&CompilerTable::ReleaseComputePipeline, &CompilerOutput); });
  }
  if (Compiled.Info.Handle) {
    Guard([&] { compiler.Call(&CompilerTable::DestroyComputeShader, &Compiled.Info.Handle); });
  }
  Owner.CpuVisiblePool.Release(PrivateMemory);
  CompilerOutput = {};
  Compiled = {};
  // Their memory is the metacommand's, which is freed after this.
  DestroyOwn(Owner, DeviceDdi::DestroyShader, Shader);
  // The root signature goes after the shader that was created against it.
  DestroyOwn(Owner, DeviceDdi::DestroyRootSignature, RootSignature);
  Shader = {};
  RootSignature = {};
}

uint32_t DStorageKernel::ThreadGroups() const {
  // With a capacity of 100 threads this is 1100 groups.
  return static_cast<uint32_t>(GroupsPerThread * Owner.Info().Topology.ScratchThreadCapacity());
}

}  // namespace TORVA
